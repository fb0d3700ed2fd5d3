// What crosses between the program's GBK texts and Unicode.
#include "app/gbk_codec.h"

#include <QtTest>

namespace ch {

class GbkCodecTest : public QObject {
  Q_OBJECT

 private slots:
  void convertsBothWays() {
    const std::string gbk =
        "\xb5\xda"
        "3"
        "\xbf\xce";  // 第3课
    QCOMPARE(GbkToUtf8(gbk), std::string("第3课"));
    QCOMPARE(Utf8ToGbk("第3课"), gbk);
    QCOMPARE(GbkToUtf8(""), std::string());
  }

  void charactersGbkLacksBecomeQuestionMarks() {
    QCOMPARE(Utf8ToGbk("a😀b"), std::string("a?b"));
    QCOMPARE(Utf8ToGbk("a\xff"
                       "b"),
             std::string("a?b"));                         // not UTF-8
    QCOMPARE(Utf8ToGbk("a\xe4\xb8"), std::string("a?"));  // cut off at the end
  }

  void bytesThatAreNotGbkBecomeReplacementCharacters() {
    QCOMPARE(GbkToUtf8("a\xff"
                       "b"),
             std::string("a\xEF\xBF\xBD"
                         "b"));
    QCOMPARE(GbkToUtf8("a\xb5"), std::string("a\xEF\xBF\xBD"));  // lone lead byte at the end
  }
};

}  // namespace ch

QTEST_APPLESS_MAIN(ch::GbkCodecTest)
#include "gbk_codec_test.moc"
