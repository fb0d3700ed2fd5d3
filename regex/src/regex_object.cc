/*
 * Keeps three shared pieces, the compiled engine, the collected matches and the searched text, and
 * answers each query from them. Create compiles the pattern, stores the text and then collects the
 * matches. The matches hold their own reference to that text, so match queries still answer after
 * Dispose drops the engine. ReplaceMatches searches SearchedText again with the kept engine, and
 * Copy shares engine and matches but duplicates the text.
 */
#include "regex/regex_object.h"

#include "regex_engine.h"
#include "regex_matches.h"
#include "replace_matches.h"

namespace ch {
namespace {

// The engine's empty results are absent texts.
Text TextOf(std::string_view bytes) {
  // A zero-length match or an empty pattern therefore reads as an absent text, not a present empty
  // one.
  return bytes.empty() ? Text() : Text(bytes);
}

// Group 0 is the whole match.
Text SpanText(const RegexMatches* matches, int matchIndex, int group, int* position) {
  // A missing matches object, an index out of range and a group that took no part all give -1 and
  // an absent text.
  const std::optional<ByteSpan> span =
      matches != nullptr ? matches->Span(matchIndex, group) : std::nullopt;
  if (position != nullptr) {
    *position = span ? static_cast<int>(span->begin) : -1;
  }
  return span ? TextOf(matches->Bytes(*span)) : Text();
}

}  // namespace

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(RegexObject&&) noexcept = default;
RegexObject& RegexObject::operator=(RegexObject&&) noexcept = default;

bool RegexObject::Create(const Text& pattern, const Text& text, std::optional<bool> ignoreCase,
                         std::optional<bool> multiline, std::optional<bool> global) {
  // Copies `text` and hands the copy to the overload that takes ownership.
  return Create(pattern, Text(text), ignoreCase, multiline, global);
}

bool RegexObject::Create(const Text& pattern, Text&& text, std::optional<bool> ignoreCase,
                         std::optional<bool> multiline, std::optional<bool> global) {
  // An omitted flag is true, so Create(p, t) searches case-blind, multiline and global.
  const RegexFlags flags{ignoreCase.value_or(true), multiline.value_or(true),
                         global.value_or(true)};
  matches_ = nullptr;  // the previous search goes before the new one is made
  engine_ = RegexEngine::Compile(pattern, flags);
  // Only now, as `pattern` may be this object's own SearchedText().
  searchedText_ = std::make_shared<const Text>(std::move(text));
  // The matches keep their own reference to this text, which Dispose and Destroy do not reach.
  matches_ = RegexMatches::Collect(*engine_, searchedText_);
  return matches_ != nullptr;
}

int RegexObject::MatchCount() const {
  return matches_ ? matches_->Count() : 0;
}

Text RegexObject::MatchText(int index, int* position) const {
  return SpanText(matches_.get(), index, 0, position);
}

Text RegexObject::SubMatchText(int matchIndex, int subIndex, int* position) const {
  // Group 0 would be the whole match. Mapping 0 and below to -1 makes Span refuse them.
  return SpanText(matches_.get(), matchIndex, subIndex < 1 ? -1 : subIndex, position);
}

int RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? matches_->GroupCount() : 0;
}

Text RegexObject::GetPattern() const {
  return engine_ ? TextOf(engine_->Pattern().View()) : Text();
}

Text RegexObject::ReplaceMatches(const Text& replacement) const {
  if (engine_ == nullptr) {
    return Text();
  }
  // The text is searched again by the same loop under the kept engine.
  std::optional<Text> replaced =
      ReplaceEachMatch(*engine_, SearchedText().View(), replacement.View());
  // A failed search, a malformed replacement and an empty result all come back absent.
  return replaced && !replaced->IsEmpty() ? std::move(*replaced) : Text();
}

std::unique_ptr<RegexObject> RegexObject::Copy() const {
  auto copy = std::make_unique<RegexObject>();
  copy->engine_ = engine_;
  copy->matches_ = matches_;
  if (searchedText_ != nullptr) {
    // The shared matches still read the original's text through their own reference, so this copy
    // only feeds SearchedText().
    copy->searchedText_ = std::make_shared<const Text>(*searchedText_);
  }
  return copy;
}

void RegexObject::Destroy() {
  Dispose();
  matches_ = nullptr;
  searchedText_ = nullptr;
}

void RegexObject::Dispose() {
  engine_ = nullptr;
  // This leaves a present empty text, unlike the absent one Destroy leaves.
  searchedText_ = std::make_shared<const Text>(Text::Present(""));
}

const Text& RegexObject::SearchedText() const {
  static const Text absent;
  return searchedText_ ? *searchedText_ : absent;
}

}  // namespace ch
