// libav's own messages, as the program lets them through: errors only, each written to stderr
// with its control bytes escaped, so that bytes from a downloaded file that a message quotes can
// neither move the cursor nor colour the terminal.
#pragma once

#include <string>
#include <string_view>

namespace ch {

// Sets libav's level and message writer; any number of calls, from any thread, do it once.
void InstallLibavLog();

// `text` with every C0 control byte but the line feed, and DEL, written "\xNN".
std::string EscapeControlBytes(std::string_view text);

}  // namespace ch
