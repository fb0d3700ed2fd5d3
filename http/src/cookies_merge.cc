#include <functional>
#include <string_view>
#include <unordered_set>

#include "http/cookies.h"

namespace ch {

namespace {

// Texts already met. A response may set thousands of cookies, so the membership tests of the
// merge are hashed instead of rescanning the lists, which would make a merge quadratic; the
// results are those of the plain scans (HasCookieName, FindInTextArray).
struct TextHash {
  std::size_t operator()(const Text& text) const {
    return std::hash<std::string_view>{}(text.View());
  }
};
using TextSet = std::unordered_set<Text, TextHash, std::equal_to<Text>, DyingAllocator<Text>>;

bool IsDeletionMarker(const Text& item) {
  return TextRight(item, 8) == Text("=deleted");
}

// The new items, then every old item whose name is not yet among them.
TextArray ItemsByName(const Text& oldCookies, const Text& newCookies) {
  TextArray items = SplitText(newCookies, Text(";"));
  TextSet names;
  const int newCount = items.Size();
  for (int i = 1; i <= newCount; ++i) {
    names.insert(CookieName(items.At(i)));
  }
  const TextArray oldItems = SplitText(oldCookies, Text(";"));
  const int oldCount = oldItems.Size();
  for (int i = 1; i <= oldCount; ++i) {
    if (names.insert(CookieName(oldItems.At(i))).second) {
      items.Append(oldItems.At(i));
    }
  }
  return items;
}

Text JoinWithoutDeletions(const TextArray& items) {
  Text joined;
  const int n = items.Size();
  for (int i = 1; i <= n; ++i) {
    if (!IsDeletionMarker(items.At(i))) {
      joined.Append(items.At(i).View());
      joined.Append("; ");
    }
  }
  return TextLeft(joined, TextLength(joined) - 2);
}

}  // namespace

Text MergeCookies(Text& oldCookies, Text& newCookies) {
  oldCookies = RemoveSpaces(oldCookies);
  newCookies = RemoveSpaces(newCookies);
  const Text merged = JoinDistinct(JoinWithoutDeletions(ItemsByName(oldCookies, newCookies)), "; ");
  oldCookies = merged;
  return merged;
}

Text JoinDistinct(const Text& source, const Text& separator) {
  const TextArray pieces = SplitText(source, separator);
  TextSet seen;
  Text joined;
  const int n = pieces.Size();
  for (int i = 1; i <= n; ++i) {
    if (seen.insert(pieces.At(i)).second) {
      joined.Append(pieces.At(i).View());
      joined.Append(separator.View());
    }
  }
  return TextLeft(joined, TextLength(joined) - TextLength(separator));
}

}  // namespace ch
