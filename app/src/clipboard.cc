/*
 * Converts a text to a QString and puts it on the system clipboard in Clipboard mode.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "qt_text.h"

namespace ch {

void SetClipboardText(const Text& text) {
  QGuiApplication::clipboard()->setText(ToQString(text), QClipboard::Clipboard);
}

}  // namespace ch
