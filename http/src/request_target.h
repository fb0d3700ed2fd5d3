// Turning an address into the scheme, host, port and object name a request goes to.
#pragma once

#include <string>

#include "curl_handles.h"
#include "text/text.h"

namespace ch {

// The URL curl is given for `url`, from one SplitUrl: https when IsHttpsAddress, host UrlHost(url),
// port UrlPort(url) (0: the scheme's own), object name UrlPath(url) without its fragment, with
// spaces, control and non-ASCII bytes percent-escaped. Null, with the reason in `refusal` when
// given, for an address holding CR, LF or NUL, a host part holding user information ("@"), a host
// that is no valid host name, or a port outside 0..65535.
UrlHandle MakeRequestUrl(const Text& url, std::string* refusal = nullptr);

}  // namespace ch
