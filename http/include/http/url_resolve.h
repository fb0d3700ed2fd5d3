// Resolving a reference found in a document (a playlist's segment or key address) against the
// document's own address, by RFC 3986 reference resolution.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ch {

// The absolute address that `reference` names when read in the document at `base`. Only http
// and https results are given: a base or a result of any other scheme (file, ftp, data, ...), a
// base that is not absolute, or either one unparsable gives no result. Dot segments are removed
// and an empty path after a host becomes "/". ("http://a/b/c/d;p?q", "../g") -> "http://a/b/g".
std::optional<std::string> ResolveUrl(std::string_view base, std::string_view reference);

}  // namespace ch
