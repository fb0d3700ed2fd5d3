// The system clipboard (on X11 the CLIPBOARD selection).
#pragma once

#include "text/text.h"

namespace ch {

// Puts `text`, converted from GBK, on the clipboard; "" for an absent text.
void SetClipboardText(const Text& text);

}  // namespace ch
