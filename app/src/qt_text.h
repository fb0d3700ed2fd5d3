// Where the program's GBK texts meet Qt's Unicode strings.
#pragma once

#include <QString>
#include <string_view>

#include "text/gbk_codec.h"
#include "text/text.h"

namespace ch {

// GBK bytes for display or the clipboard; "" for an absent text.
inline QString ToQString(std::string_view gbk) {
  return QString::fromStdString(GbkToUtf8(gbk));
}
inline QString ToQString(const Text& text) {
  return ToQString(text.View());
}

// What the user typed, as GBK bytes; characters GBK lacks become "?".
inline Text ToText(const QString& text) {
  return Text(Utf8ToGbk(text.toStdString()));
}

}  // namespace ch
