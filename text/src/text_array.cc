#include "text/text_array.h"

#include <utility>

#include "results.h"
#include "text/runtime_error.h"

namespace ch {

void TextArray::Append(const Text& text) {
  elements_.push_back(text);
}

void TextArray::Append(Text&& text) {
  elements_.push_back(std::move(text));
}

int TextArray::Size() const {
  return detail::ClampToInt(elements_.size());
}

const Text& TextArray::At(int index) const {
  // The lower bound first: index 0 is error 4 even on an empty array.
  if (index < 1) {
    throw RuntimeError(kIndexBelowOne, kIndexBelowOneMessage);
  }
  if (index > Size()) {
    throw RuntimeError(kIndexAboveCount, kIndexAboveCountMessage);
  }
  return elements_[static_cast<std::size_t>(index) - 1];
}

}  // namespace ch
