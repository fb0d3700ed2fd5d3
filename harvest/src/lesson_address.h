// Where a lesson link leads.
#pragma once

#include "text/text.h"

namespace ch {

// The address to request for the link address `link` found on the course page at `coursePage`
// (its address after redirections). An empty link, one the page request reads as an address of
// its own (it begins with "https://" or holds "http://" anywhere, in any letter case, as a garbled
// link may) and one with another scheme ("name:...") are taken as they are; any other (a path,
// "lesson/1.html", "/lesson/1.html", "//host/x") is resolved against the course page by RFC 3986,
// and taken as it is when that gives no http or https address.
Text LessonAddressToRequest(const Text& link, const Text& coursePage);

}  // namespace ch
