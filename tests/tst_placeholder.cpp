// The pictures and panel styles that the window takes from its resources.

#include "Panel.h"

#include <QColorSpace>
#include <QFrame>
#include <QImageReader>
#include <QtTest>

// Qt Test runs the private slots in declaration order, with initTestCase once before the rest, so
// m_picture is ready when corners and letteringRows read it; each _data slot feeds the rows of the
// slot of the same name without the suffix.
class TestPlaceholder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void format();
    void corners_data();
    void corners();
    void letteringRows();
    void transparentHolder();
    void panelStyles_data();
    void panelStyles();

private:
    // The placeholder converted to ARGB32, read pixel by pixel by several cases; it is filled once
    // in initTestCase and not changed afterwards.
    QImage m_picture;
};

namespace {

// Passes only when each of the four channels, alpha included, lies within tolerance; with 22, a
// red of 231 against 253 passes and 230 fails.
bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance && qAbs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Rows that hold at least one pixel of the opaque dark letters.
QList<int> letterRows(const QImage& image)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only an exact ARGB match counts, so a pixel that differs in any channel, alpha
            // included, is not a letter pixel; the break records each row once, which keeps the
            // list ascending.
            if (image.pixel(x, y) == qRgba(0, 2, 3, 255)) {
                rows << y;
                break;
            }
        }
    }
    return rows;
}

} // namespace

void TestPlaceholder::initTestCase()
{
    QVERIFY(m_picture.load(QStringLiteral(":/placeholder.png")));
    // After the conversion pixel() yields plain ARGB values whatever format the PNG decodes to, so
    // the channel comparisons below read fixed channels.
    m_picture = m_picture.convertToFormat(QImage::Format_ARGB32);
}

void TestPlaceholder::format()
{
    QImageReader reader(QStringLiteral(":/placeholder.png"));
    QCOMPARE(reader.format(), QByteArray("png"));
    QCOMPARE(reader.size(), QSize(500, 500));
    // The decoded image is checked before any conversion, so the alpha channel and the sRGB colour
    // space belong to the resource itself and not to the copy in m_picture.
    const QImage raw = reader.read();
    QVERIFY(raw.hasAlphaChannel());
    QCOMPARE(raw.colorSpace(), QColorSpace(QColorSpace::SRgb));
}

void TestPlaceholder::corners_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QRgb>("colour");
    QTest::newRow("top left violet") << QPoint(0, 0) << qRgba(58, 0, 142, 161);
    QTest::newRow("top right red") << QPoint(499, 0) << qRgba(253, 0, 0, 161);
    QTest::newRow("bottom left red") << QPoint(0, 499) << qRgba(253, 0, 0, 161);
    QTest::newRow("bottom right yellow") << QPoint(499, 499) << qRgba(253, 250, 0, 161);
    QTest::newRow("centre of the red diagonal") << QPoint(250, 249) << qRgba(253, 0, 0, 161);
}

void TestPlaceholder::corners()
{
    QFETCH(QPoint, at);
    QFETCH(QRgb, colour);
    const QRgb pixel = m_picture.pixel(at);
    // Alpha must match exactly; the tolerance of near then matters only for the colour channels.
    QCOMPARE(qAlpha(pixel), 161);
    // On failure the pixel's hex ARGB name is printed, showing how far the colour is off when it
    // drifts beyond 22 in a channel.
    QVERIFY2(near(pixel, colour, 22), qPrintable(QColor::fromRgba(pixel).name(QColor::HexArgb)));
}

void TestPlaceholder::letteringRows()
{
    const QList<int> rows = letterRows(m_picture);
    QVERIFY(!rows.isEmpty());
    // The first and last letter rows need only fall in a window, e.g. a first row of 90 passes and
    // 96 fails; all rows sampled below lie outside both windows.
    QVERIFY(rows.first() >= 85 && rows.first() <= 95);
    QVERIFY(rows.last() >= 390 && rows.last() <= 403);
    // Outside the lettering the background is untouched.
    for (int y : {0, 40, 80, 84, 404, 450, 499})
        for (int x = 0; x < 500; ++x)
            QCOMPARE(qAlpha(m_picture.pixel(x, y)), 161);
}

void TestPlaceholder::transparentHolder()
{
    // A missing resource leaves a null image whose size is not 5×5, so the size check fails first
    // in that case.
    const QImage image(QStringLiteral(":/transparent5x5.png"));
    QCOMPARE(image.size(), QSize(5, 5));
    QVERIFY(image.hasAlphaChannel());
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void TestPlaceholder::panelStyles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRgb>("top");
    QTest::addColumn<QRgb>("bottom");
    QTest::newRow("shrink bar") << "Panel1Style1" << qRgb(255, 255, 255) << qRgb(0x34, 0x96, 0xB6);
    QTest::newRow("rename bar") << "Panel2Style1" << qRgb(0xBE, 0x25, 0x25) << qRgb(255, 255, 255);
}

void TestPlaceholder::panelStyles()
{
    QFETCH(QString, name);
    QFETCH(QRgb, top);
    QFETCH(QRgb, bottom);
    QFrame panel;
    panel.setObjectName(name);
    // The #name selector matches the object name set just before, so the style TStyleBook gives
    // for that name applies to this frame only; e.g. "Panel1Style1" yields "#Panel1Style1 { … }".
    panel.setStyleSheet(QStringLiteral("#%1 { %2 }").arg(name, TStyleBook().style(name)));
    // At 200×73 the corners are (199, 72), and the samples (100, 1) and (100, 71) lie one pixel
    // inside the top and bottom edges, in the middle column.
    panel.resize(200, 73);
    // grab renders the frame into a pixmap without the frame being shown.
    const QImage image = panel.grab().toImage();
    const QRgb grey = qRgb(142, 142, 142);
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 72), QPoint(199, 72)})
        QCOMPARE(image.pixel(corner), grey);   // square corners, grey border
    QVERIFY(near(image.pixel(100, 1), top, 6));
    QVERIFY(near(image.pixel(100, 71), bottom, 6));
}

QTEST_MAIN(TestPlaceholder)
#include "tst_placeholder.moc"
