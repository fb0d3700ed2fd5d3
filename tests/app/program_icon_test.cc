// The icon built into the program: every rendered size is there, drawn, without scaling.
#include "program_icon.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

namespace ch {

class ProgramIconTest : public QObject {
  Q_OBJECT

 private slots:
  void eachRenderedSizeIsBuiltIn_data() {
    QTest::addColumn<int>("side");
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
      QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(side))) << side;
    }
  }

  void eachRenderedSizeIsBuiltIn() {
    QFETCH(int, side);
    const QIcon icon = ProgramIcon();
    QVERIFY(icon.availableSizes().contains(QSize(side, side)));
    const QImage image = icon.pixmap(QSize(side, side)).toImage();
    QCOMPARE(image.size(), QSize(side, side));
    // Opaque in the middle, transparent in the rounded-off corner.
    QCOMPARE(qAlpha(image.pixel(side / 2, side / 2)), 255);
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
  }
};

}  // namespace ch

QTEST_MAIN(ch::ProgramIconTest)
#include "program_icon_test.moc"
