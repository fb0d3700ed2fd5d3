// The wait a server asks for before a request is tried again.
#pragma once

#include <string_view>

namespace ch {

// The seconds the last "Retry-After:" line of `headerBlock` asks for: a number of seconds, or an
// HTTP date from which the seconds until then are counted (0 when it has passed); -1 without such
// a line or with a value of neither form.
int RetryAfterSeconds(std::string_view headerBlock);

}  // namespace ch
