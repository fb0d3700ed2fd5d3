// Text and ByteSet: the two value types that carry every piece of data in the program, and the
// byte-exact operations on them.
//
// A Text is a string of non-zero 8-bit characters in the GBK code page. It is either absent or
// present; an absent text reads as "" everywhere (every operation takes it as "", its length is 0,
// it equals ""), and the two differ only where a text is handed on as a C string: CStr() gives a
// null pointer for an absent text and "" for a present empty one.
//
// Positions are 1-based byte positions, lengths count bytes, and a search that finds nothing
// gives -1. Lengths, positions and counts are 32-bit signed integers; every value is accepted,
// INT_MIN and INT_MAX included.
//
// Double-byte stepping: a byte of 0x80 or more is a lead byte. The scanning operations
// (FindText, FindTextReverse, ReplaceText, SplitText, LowerText, TrimText, RemoveSpaces and the
// full-width normalisation of TextToInt) step over a lead byte together with the byte after it,
// so that a match or a change never begins on the second byte of a pair. Pairing is counted from
// where the scan starts; a start position inside a pair is not moved. A lead byte that is the last
// byte of the text ends the scan: a match may still begin on it, and it is kept as it is (it is
// no space and no letter). The cutting operations (TextLeft, TextRight, TextMid, BytesLeft) count
// raw bytes and may split a pair.
//
// Every operation that yields an empty text returns the absent text, except ConcatText, which
// always returns a present text. Operations never change their arguments.
//
// Memory that cannot be obtained for a text or a byte set ends the process: the run-time error
// report "分配 N 字节内存失败!" is shown and the process exits with code -1 (see runtime_error.h).
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "text/storage.h"

namespace ch {

class TextArray;

class Text {
 public:
  // The absent text.
  Text() = default;
  // A present text holding the bytes of `bytes` before its first zero byte (a Text holds no zero).
  Text(std::string_view bytes);  // NOLINT(google-explicit-constructor): literals read naturally
  Text(const char* bytes);       // NOLINT(google-explicit-constructor); nullptr gives absent
  // As from a string_view.
  Text(const std::string& bytes) : Text(std::string_view(bytes)) {}  // NOLINT
  Text(const Text&) = default;
  Text(Text&&) noexcept = default;
  Text& operator=(const Text&) = default;
  Text& operator=(Text&&) noexcept = default;

  static Text Absent() { return Text(); }
  // A present text; an empty `bytes` gives the present empty text.
  static Text Present(std::string_view bytes) { return Text(bytes); }

  bool IsAbsent() const { return !present_; }
  bool IsEmpty() const { return bytes_.empty(); }
  std::string_view View() const { return {bytes_.data(), bytes_.size()}; }
  std::size_t Size() const { return bytes_.size(); }
  // Zero-terminated bytes; nullptr for the absent text.
  const char* CStr() const { return present_ ? bytes_.c_str() : nullptr; }
  std::string ToStdString() const { return std::string(View()); }

  // Appends bytes in amortised constant time; the text becomes present. Bytes from the first zero
  // byte of `more` on are dropped.
  void Append(std::string_view more);
  // Makes room for `capacity` bytes without changing the text.
  void Reserve(std::size_t capacity);

  // A present text made of `bytes` before their first zero byte, taking over their storage
  // instead of copying it.
  static Text Adopt(Bytes&& bytes);

  // Byte equality; absent equals "" (see TextEquals).
  friend bool operator==(const Text& a, const Text& b) { return a.View() == b.View(); }

 private:
  Bytes bytes_;
  bool present_ = false;
};

// A counted byte sequence that may hold zero bytes (HTTP bodies, request data). Absent or present
// like a Text; an absent byte set has length 0.
class ByteSet {
 public:
  ByteSet() = default;
  explicit ByteSet(std::string_view bytes);

  bool IsAbsent() const { return !present_; }
  std::string_view View() const { return {bytes_.data(), bytes_.size()}; }
  std::size_t Size() const { return bytes_.size(); }
  // Appends bytes in amortised constant time; the byte set becomes present.
  void Append(std::string_view more);
  void Reserve(std::size_t capacity);
  // Hands the storage over; the byte set is absent afterwards.
  Bytes Release();

 private:
  Bytes bytes_;
  bool present_ = false;
};

// Views for ConcatText's parts: a Text, a C string literal or a string_view.
inline std::string_view ViewOf(const Text& text) {
  return text.View();
}
inline std::string_view ViewOf(std::string_view bytes) {
  return bytes;
}
inline std::string_view ViewOf(const char* bytes) {
  return bytes ? bytes : "";
}

// --- Measuring and cutting -------------------------------------------------------------------

// Length in bytes; 0 for an absent text.
int TextLength(const Text& text);
// The first min(n, length) bytes; absent when n <= 0.
Text TextLeft(const Text& text, int n);
// The last min(n, length) bytes; absent when n <= 0.
Text TextRight(const Text& text, int n);
// Up to n bytes from byte `start`, cut at the end of the text; absent when start < 1, when start is
// past the last byte, or when n <= 0.
Text TextMid(const Text& text, int start, int n);

// --- Searching --------------------------------------------------------------------------------

// Position of the first occurrence of `sub` that begins at byte `start` or later (omitted or <= 1:
// from byte 1), found only at a character boundary counted from the start of the scan; -1 when
// none. An empty `sub` gives 1 when the searched region holds a byte and -1 otherwise. With
// `ignoreCase`, ASCII A-Z equal a-z (and nothing else is folded: the second byte of a pair in the
// letter range folds too).
int FindText(const Text& text, const Text& sub, std::optional<int> start = std::nullopt,
             bool ignoreCase = false);
// Position of the last occurrence of `sub` lying wholly within bytes 1 .. start-1 (omitted: the
// whole text), walking pairs from byte 1; -1 when none and always -1 when start <= 1. An empty
// `sub` gives 1 when that region holds a byte, -1 otherwise.
int FindTextReverse(const Text& text, const Text& sub, std::optional<int> start = std::nullopt,
                    bool ignoreCase = false);
// TextMid(text, P + L, Q - P - L) with P = FindText(text, startMarker), L its length and
// Q = FindText(text, endMarker, P + L): neither search is checked for -1. So a missing start marker
// of length L >= 2 cuts from byte L - 1; a missing end marker, or one touching the start marker,
// gives absent; an empty end marker gives absent; an empty start marker gives the text before the
// first end marker.
Text TextBetween(const Text& text, const Text& startMarker, const Text& endMarker);

// --- Transforming -----------------------------------------------------------------------------

// ASCII A-Z to a-z; both bytes of every pair unchanged.
Text LowerText(const Text& text);
// Without the leading and trailing runs of spaces (0x20) and full-width spaces (A1 A1); tabs,
// carriage returns and line feeds stay. A text of spaces only gives absent.
Text TrimText(const Text& text);
// Without any space or full-width space met at a character boundary.
Text RemoveSpaces(const Text& text);
// `text` with occurrences of `find` replaced by `replacement` (omitted: ""), scanning from byte
// `start` (omitted or <= 1: from byte 1; the bytes before it are copied unchanged), at most
// `count` times (omitted or negative: every occurrence). With `caseSensitive` false, ASCII letters
// fold as in FindText. An unchanged copy when the text or `find` is empty, when start - 1 is not
// below the length, or when count is 0.
Text ReplaceText(const Text& text, const Text& find, const std::optional<Text>& replacement,
                 std::optional<int> start, std::optional<int> count, bool caseSensitive);
// The pieces of `text` between delimiters (omitted: ","), matched exactly at character
// boundaries. Leading and inner empty pieces are absent elements; a delimiter at the very end adds
// no element. An empty text or a count of 0 (negative counts as 0) gives 0 elements; an empty
// delimiter, or a text shorter than the delimiter, gives the whole text as one element. A count N
// gives at most N elements and drops the rest of the text.
TextArray SplitText(const Text& text, const std::optional<Text>& delimiter = std::nullopt,
                    std::optional<int> count = std::nullopt);

// Every part's bytes, one after the other; always present (the present "" when all are empty).
Text ConcatText(std::initializer_list<std::string_view> parts);
template <class... Parts>
Text ConcatText(const Parts&... parts) {
  return ConcatText({std::string_view(ViewOf(parts))...});
}

// --- Converting -------------------------------------------------------------------------------

// Signed decimal: a minus sign for negatives, no plus sign, no leading zeros.
Text IntToText(int value);
// The decimal integer at the start of the text after full-width normalisation (A3 xx -> xx - 0x80,
// A1 A1 -> space, A1 AB -> '~', A1 EE / A1 EF -> '*'): white space (0x09-0x0D, 0x20) skipped, one
// optional sign, digits accumulated with 32-bit wrap-around; 0 when there are no digits.
int TextToInt(const Text& text);
// The one-byte text holding the low byte of `code`; absent when that byte is 0.
Text CharFromCode(int code);
// A byte set of the text's bytes; absent for an empty text.
ByteSet TextToBytes(const Text& text);
// The bytes before the first zero byte (all when there is none); absent when that is no byte.
Text BytesToText(const ByteSet& bytes);
// The same, taking over the byte set's storage instead of copying it (a page body of tens of MB).
Text BytesToText(ByteSet&& bytes);
// n spaces; absent when n <= 0.
Text BlankText(int n);

// --- Byte sets --------------------------------------------------------------------------------

// Byte count; 0 for an absent byte set.
int BytesLength(const ByteSet& bytes);
// The first min(n, count) bytes; absent when that is 0 or less.
ByteSet BytesLeft(const ByteSet& bytes, int n);
// n zero bytes; absent when n <= 0.
ByteSet BlankBytes(int n);
// Every part's bytes, one after the other; absent when there are none.
ByteSet ConcatBytes(std::initializer_list<std::string_view> parts);
template <class... Parts>
ByteSet ConcatBytes(const Parts&... parts) {
  return ConcatBytes({std::string_view(parts.View())...});
}
// Same count and same bytes; absent equals empty.
bool BytesEqual(const ByteSet& a, const ByteSet& b);

// --- Comparing and integers -------------------------------------------------------------------

// Identical bytes, case-sensitive; absent equals "" and any absent text.
bool TextEquals(const Text& a, const Text& b);
// Bitwise or of all the values.
template <class... Ints>
int BitOr(int first, Ints... rest) {
  return (first | ... | static_cast<int>(rest));
}

}  // namespace ch

// SplitText's result type, so that including this header is enough to call it.
#include "text/text_array.h"  // IWYU pragma: export
