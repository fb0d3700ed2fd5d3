#include "lesson_address.h"

#include <cctype>
#include <optional>
#include <string>

#include "http/url_resolve.h"

namespace ch {
namespace {

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ) ":".
bool HasScheme(std::string_view link) {
  if (link.empty() || !std::isalpha(static_cast<unsigned char>(link.front()))) {
    return false;
  }
  for (const char c : link.substr(1)) {
    if (c == ':') {
      return true;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return false;
}

// What the page request reads as an address of its own: one that begins with "https://" or holds
// "http://" anywhere, in any letter case.
bool IsReadAsAbsolute(const Text& link) {
  const Text lowered = LowerText(link);
  return TextLeft(lowered, 8) == Text("https://") || FindText(lowered, "http://") != -1;
}

}  // namespace

Text LessonAddressToRequest(const Text& link, const Text& coursePage) {
  if (link.IsEmpty() || IsReadAsAbsolute(link) || HasScheme(link.View())) {
    return link;
  }
  const std::optional<std::string> resolved = ResolveUrl(coursePage.View(), link.View());
  return resolved ? Text(*resolved) : link;
}

}  // namespace ch
