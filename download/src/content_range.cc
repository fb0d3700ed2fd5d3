#include "content_range.h"

#include "attribute_list.h"

namespace ch {
namespace {

constexpr std::string_view kUnit = "bytes ";

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view value) {
  if (!value.starts_with(kUnit)) {
    return std::nullopt;
  }
  value.remove_prefix(kUnit.size());
  const size_t slash = value.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const std::string_view range = value.substr(0, slash);
  const std::string_view total = value.substr(slash + 1);
  ContentRange parsed;
  if (total != "*") {
    parsed.total = ParseDecimalInteger(total);
    if (!parsed.total) {
      return std::nullopt;
    }
  }
  if (range == "*") {
    return parsed.total ? std::optional(parsed) : std::nullopt;
  }
  const size_t dash = range.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  parsed.first = ParseDecimalInteger(range.substr(0, dash));
  parsed.last = ParseDecimalInteger(range.substr(dash + 1));
  // For example, "bytes 0-99/100" is accepted, but "bytes 0-100/100" is refused because last must
  // stay below total.
  if (!parsed.first || !parsed.last || *parsed.last < *parsed.first ||
      (parsed.total && *parsed.last >= *parsed.total)) {
    return std::nullopt;
  }
  return parsed;
}

}  // namespace ch
