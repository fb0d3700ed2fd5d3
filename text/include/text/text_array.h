// TextArray: a growable sequence of owned texts numbered from 1, whose element reads pass two
// index checks.
#pragma once

#include <vector>

#include "text/storage.h"
#include "text/text.h"

namespace ch {

class TextArray {
 public:
  // Adds a copy of `text` at the end (an absent text stays absent); elements keep their numbers.
  void Append(const Text& text);
  void Append(Text&& text);
  // The element count n.
  int Size() const;
  // Element number `index` (1 .. n) after two checks, in this order: index < 1 throws
  // RuntimeError 4 ("数组成员引用下标必须大于等于1"), index > n throws RuntimeError 1
  // ("数组成员引用下标超出定义范围"). An index of 0 is error 4 even on an empty array.
  const Text& At(int index) const;

 private:
  std::vector<Text, DyingAllocator<Text>> elements_;
};

}  // namespace ch
