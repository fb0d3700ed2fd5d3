// The response's header block and the cookies it sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace ch {

// Gathers the header block of the last response of a transfer (redirections and interim
// answers each start a new block), every line ended by "\r\n", whatever its size.
class HeaderBlockCollector {
 public:
  // One header line as curl hands it over, with its line break.
  void AddLine(std::string_view line);
  // The block so far: complete once its empty line has arrived.
  const std::string& Block() const { return block_; }
  // True once the block of a final (not interim 1xx) answer is complete.
  bool FinalBlockComplete() const;
  std::string TakeBlock() { return std::move(block_); }

 private:
  std::string block_;
  bool complete_ = false;
};

// The value of the last "Name: value" line of `headerBlock` whose name is `name` in any letter
// case, trimmed of spaces, tabs and the line break; nullopt without such a line.
std::optional<std::string_view> LastHeaderValue(std::string_view headerBlock,
                                                std::string_view name);

// `headers` with every "Set-Cookie" in any letter case written "Set-Cookie".
Text WriteSetCookieUniformly(const Text& headers);

// The cookies of a header block: for every line that holds "Set-Cookie", the trimmed text between
// "Set-Cookie:" and the first ";" when the line holds a ";" (so a "Set-Cookie2:" line gives an
// empty item), else the trimmed line without "Set-Cookie:"; the items joined by "; ".
Text CollectCookies(const Text& headers);

}  // namespace ch
