#include "text/text.h"

namespace ch {

Text::Text(std::string_view bytes) : present_(true) {
  Append(bytes);
}

Text::Text(const char* bytes) {
  if (bytes != nullptr) {
    present_ = true;
    bytes_.assign(bytes);
  }
}

void Text::Append(std::string_view more) {
  present_ = true;
  // A text cannot hold a zero byte: it would end the text at the system calls.
  bytes_.append(more.substr(0, more.find('\0')));
}

Text Text::Adopt(Bytes&& bytes) {
  const std::size_t zero = bytes.find('\0');
  if (zero != Bytes::npos) {
    bytes.resize(zero);
  }
  Text text;
  text.bytes_ = std::move(bytes);
  text.present_ = true;
  return text;
}

void Text::Reserve(std::size_t capacity) {
  bytes_.reserve(capacity);
}

bool TextEquals(const Text& a, const Text& b) {
  return a.View() == b.View();
}

}  // namespace ch
