#include "text/gbk_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace ch {
namespace {

// One iconv conversion descriptor, closed with its holder.
class Converter {
 public:
  Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {
    if (handle_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() { iconv_close(handle_); }

  // Converts `input`; at each sequence that cannot be converted, appends `replacement` and skips
  // `skip(rest)` input bytes.
  template <class SkipFn>
  std::string Convert(std::string_view input, std::string_view replacement, SkipFn skip) {
    std::string output;
    output.reserve(input.size() * 3 / 2 + 16);
    char buffer[4096];
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    while (inLeft > 0) {
      char* out = buffer;
      size_t outLeft = sizeof(buffer);
      const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
      output.append(buffer, out - buffer);
      if (result == static_cast<size_t>(-1) && errno != E2BIG) {
        // EILSEQ, or EINVAL for a sequence cut off at the end.
        output.append(replacement);
        const size_t skipped = std::min(inLeft, skip(std::string_view(in, inLeft)));
        in += skipped;
        inLeft -= skipped;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    return output;
  }

 private:
  iconv_t handle_;
};

// Length of the UTF-8 sequence that starts `rest`, 1 when its first byte cannot start one.
size_t Utf8SequenceLength(std::string_view rest) {
  const auto lead = static_cast<unsigned char>(rest.front());
  size_t length = 1;
  if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  } else if (lead >= 0xE0) {
    length = 3;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  }
  for (size_t i = 1; i < length; ++i) {
    if (i >= rest.size() || (static_cast<unsigned char>(rest[i]) & 0xC0) != 0x80) {
      return i;
    }
  }
  return length;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) {
  thread_local Converter converter("UTF-8", "GBK");
  // A byte that does not start a GBK character is dropped on its own, so the byte after it is
  // read afresh.
  return converter.Convert(gbk, "\xEF\xBF\xBD", [](std::string_view) { return size_t{1}; });
}

std::string Utf8ToGbk(std::string_view utf8) {
  thread_local Converter converter("GBK", "UTF-8");
  return converter.Convert(utf8, "?", Utf8SequenceLength);
}

}  // namespace ch
