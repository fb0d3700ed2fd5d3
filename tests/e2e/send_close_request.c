// send_close_request WINDOW: asks an X client to close one of its top-level windows, as a
// window manager's close button does, by sending it the WM_DELETE_WINDOW client message.
// WINDOW is the window id in decimal or 0x-prefixed hexadecimal (as xdotool prints it).
// Exits 0 once the server has taken the message, 1 when the display cannot be opened or the window
// does not exist (Xlib's default error handler reports it), 2 on a bad argument.
#include <X11/Xlib.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

static int ParseWindow(const char* text, Window* window) {
  char* end = NULL;
  errno = 0;
  const unsigned long value = strtoul(text, &end, 0);
  if (errno != 0 || end == text || *end != '\0' || value == 0) {
    return 0;
  }
  *window = (Window)value;
  return 1;
}

static void SendDeleteWindow(Display* display, Window window) {
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // Round trip, so that the message has reached the server before we exit.
  XSync(display, False);
}

int main(int argc, char** argv) {
  Window window = 0;
  if (argc != 2 || !ParseWindow(argv[1], &window)) {
    fprintf(stderr, "usage: send_close_request WINDOW\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "send_close_request: cannot open display\n");
    return 1;
  }
  SendDeleteWindow(display, window);
  XCloseDisplay(display);
  return 0;
}
