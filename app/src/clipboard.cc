#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/gbk_codec.h"

namespace ch {

void SetClipboardText(const Text& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(GbkToUtf8(text.View())),
                                        QClipboard::Clipboard);
}

}  // namespace ch
