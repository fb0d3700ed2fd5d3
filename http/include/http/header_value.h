// Reading the value of one header line.
#pragma once

#include "text/text.h"

namespace ch {

// The text after the first ":" of `line`, trimmed of spaces; "" when `line` holds no ":".
// "Host: a:b" -> "a:b".
Text HeaderValue(const Text& line);

}  // namespace ch
