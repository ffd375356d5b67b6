// The shrink tab's arithmetic: the drop filter, the preview size, the width
// read-out, the target paths and the size-limit passes.

#include "ShrinkRules.h"

#include <QtTest>

// Table-driven checks of the pure functions in ShrinkRules.h. Each slot has a _data table, and
// QtTest runs the slot once for every row.
class TestShrinkRules : public QObject {
    Q_OBJECT

private slots:
    void dropFilter_data();
    void dropFilter();
    void previewSize_data();
    void previewSize();
    void widthLabel_data();
    void widthLabel();
    void paths_data();
    void paths();
    void folderFromChoice_data();
    void folderFromChoice();
    void fitsLimit_data();
    void fitsLimit();
    void passWidths_data();
    void passWidths();
    void likelyPasses_data();
    void likelyPasses();
};

void TestShrinkRules::dropFilter_data()
{
    // Whether a path is listed depends only on the suffix of its last component, in any case: png,
    // jpeg, jpg, bmp and tif pass. None of the paths exists, so the name alone decides.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listed");
    QTest::newRow("A.PNG") << "/Fotos/A.PNG" << true;
    QTest::newRow("b.Jpeg") << "/Fotos/b.Jpeg" << true;
    QTest::newRow("c.jpg") << "/Fotos/c.jpg" << true;
    QTest::newRow("d.BMP") << "/Fotos/d.BMP" << true;
    QTest::newRow("e.TIF") << "/Fotos/e.TIF" << true;
    // tiff, gif, a name without a suffix and a suffix after another one (i.jpg.txt) are all
    // refused.
    QTest::newRow("f.tiff") << "/Fotos/f.tiff" << false;
    QTest::newRow("g.gif") << "/Fotos/g.gif" << false;
    QTest::newRow("h") << "/Fotos/h" << false;
    QTest::newRow("i.jpg.txt") << "/Fotos/i.jpg.txt" << false;
    // A name that is only ".png" still counts as a picture. "x.jpg/bild" does not, because only
    // the part after the last slash is looked at.
    QTest::newRow(".png") << "/Fotos/.png" << true;
    QTest::newRow("/x.jpg/bild") << "/Fotos/x.jpg/bild" << false;
}

void TestShrinkRules::dropFilter()
{
    QFETCH(QString, path);
    QFETCH(bool, listed);
    QCOMPARE(isShrinkPicture(path), listed);
}

void TestShrinkRules::previewSize_data()
{
    // The expected width is outputWidth rounded to whole pixels. The height is outputWidth ×
    // height / width, rounded to nearest: 1024 × 4000 / 3000 = 1365.3 gives 1365, and 1024 × 200 /
    // 300 = 682.7 gives 683. A narrower picture is scaled up.
    QTest::addColumn<float>("outputWidth");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<qint64>("scaledWidth");
    QTest::addColumn<qint64>("scaledHeight");
    QTest::newRow("landscape") << 1024.0f << 4000 << 3000 << qint64(1024) << qint64(768);
    QTest::newRow("portrait") << 1024.0f << 3000 << 4000 << qint64(1024) << qint64(1365);
    QTest::newRow("enlarged") << 1024.0f << 300 << 200 << qint64(1024) << qint64(683);
    QTest::newRow("full HD") << 1280.0f << 1920 << 1080 << qint64(1280) << qint64(720);
    QTest::newRow("VGA") << 480.0f << 640 << 480 << qint64(480) << qint64(360);
    QTest::newRow("fractional width") << 1023.7f << 4000 << 3000 << qint64(1024) << qint64(768);
    // 400 × 3 / 4000 = 0.3 rounds to a height of 0, and the result must keep it at 0 rather than
    // forcing one row.
    QTest::newRow("height below a half") << 400.0f << 4000 << 3 << qint64(400) << qint64(0);
    // Here 1000.5 gives a width of 1001, so a half rounds away from zero, while widthLabel shows
    // the same value as 1000. The height is 1000.5 × 2000 / 3000 = 667 exactly.
    QTest::newRow("half rounds up by the product") << 1000.5f << 3000 << 2000 << qint64(1001) << qint64(667);
    // 1500 × 2000000000 = 3 × 10^12 is beyond 32 bits, so the height must be worked out and
    // returned in 64 bits.
    QTest::newRow("very tall") << 1500.0f << 1 << 2000000000 << qint64(1500) << qint64(3000000000000);
}

void TestShrinkRules::previewSize()
{
    QFETCH(float, outputWidth);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(qint64, scaledWidth);
    QFETCH(qint64, scaledHeight);
    const ScaledSize size = ::previewSize(outputWidth, width, height);
    QCOMPARE(size.width, scaledWidth);
    QCOMPARE(size.height, scaledHeight);
}

void TestShrinkRules::widthLabel_data()
{
    QTest::addColumn<float>("outputWidth");
    QTest::addColumn<QString>("text");
    // The label rounds to nearest with halves to even, unlike previewSize: 1000.5 shows as 1000
    // and 1001.5 as 1002.
    QTest::newRow("start") << 1024.0f << "1024 Pixel";
    QTest::newRow("rounded up") << 1023.6f << "1024 Pixel";
    QTest::newRow("half to even, down") << 1000.5f << "1000 Pixel";
    QTest::newRow("half to even, up") << 1001.5f << "1002 Pixel";
    QTest::newRow("smallest") << 400.0f << "400 Pixel";
}

void TestShrinkRules::widthLabel()
{
    QFETCH(float, outputWidth);
    QFETCH(QString, text);
    QCOMPARE(::widthLabel(outputWidth), text);
}

void TestShrinkRules::paths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("subfolder");
    QTest::addColumn<QString>("target");
    // shrinkFolder appends "minibilder" to the folder text as it stands and adds no slash, so a
    // folder without a trailing slash gives "Fotosminibilder". shrinkTarget then adds "/" and the
    // entry's file name, keeping its case and spaces and dropping the entry's own folders.
    QTest::newRow("case kept") << "/Users/nutzer/Bilder/" << "/Volumes/Daten/Fotos/Urlaub.JPG"
                               << "/Users/nutzer/Bilder/minibilder" << "/Users/nutzer/Bilder/minibilder/Urlaub.JPG";
    QTest::newRow("root") << "/" << "/a/b.png" << "/minibilder" << "/minibilder/b.png";
    QTest::newRow("no trailing slash") << "/Volumes/Daten/Fotos" << "/x/y z.tif"
                                       << "/Volumes/Daten/Fotosminibilder" << "/Volumes/Daten/Fotosminibilder/y z.tif";
}

void TestShrinkRules::paths()
{
    QFETCH(QString, folder);
    QFETCH(QString, entry);
    QFETCH(QString, subfolder);
    QFETCH(QString, target);
    QCOMPARE(shrinkFolder(folder), subfolder);
    QCOMPARE(shrinkTarget(folder, entry), target);
}

void TestShrinkRules::folderFromChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("kept");
    // The chosen folder gets one trailing slash unless it already ends with one, so "/" stays "/".
    QTest::newRow("slash added") << "/Volumes/Daten/Fotos" << "/Volumes/Daten/Fotos/";
    QTest::newRow("slash kept") << "/Volumes/Daten/Fotos/" << "/Volumes/Daten/Fotos/";
    QTest::newRow("root") << "/" << "/";
}

void TestShrinkRules::folderFromChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QString, kept);
    QCOMPARE(outputFolderFromChoice(chosen), kept);
}

void TestShrinkRules::fitsLimit_data()
{
    // The first sizes that don't fit are 257024 = 251 × 1024 and 123904 = 121 × 1024 bytes, one
    // byte above the largest that fit. A size of 0 counts as fitting.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<int>("limitKb");
    QTest::addColumn<bool>("fits");
    QTest::newRow("256kb, largest fit") << qint64(257023) << kMax256kb.limitKb << true;
    QTest::newRow("256kb, smallest rewrite") << qint64(257024) << kMax256kb.limitKb << false;
    QTest::newRow("128 kb, largest fit") << qint64(123903) << kMax128kb.limitKb << true;
    QTest::newRow("128 kb, smallest rewrite") << qint64(123904) << kMax128kb.limitKb << false;
    QTest::newRow("unreadable size") << qint64(0) << kMax128kb.limitKb << true;
}

void TestShrinkRules::fitsLimit()
{
    QFETCH(qint64, bytes);
    QFETCH(int, limitKb);
    QFETCH(bool, fits);
    QCOMPARE(::fitsLimit(bytes, limitKb), fits);
}

void TestShrinkRules::passWidths_data()
{
    QTest::addColumn<float>("startWidth");
    QTest::addColumn<int>("fitsAfter"); // how many files are written before one fits; -1 never
    QTest::addColumn<int>("stopAfter"); // after how many passes the writer stops them; -1 never
    QTest::addColumn<QList<float>>("widths");
    // Each pass is 50 pixels narrower than the one before. The last pass is clamped to 400, the
    // smallest width, so 430 is followed by 400 rather than 380.
    QTest::newRow("max 256kb") << kMax256kb.startWidth << -1 << -1
                               << QList<float>{1230, 1180, 1130, 1080, 1030, 980, 930, 880, 830,
                                               780, 730, 680, 630, 580, 530, 480, 430, 400};
    QTest::newRow("max 128 kb") << kMax128kb.startWidth << -1 << -1
                                << QList<float>{974, 924, 874, 824, 774, 724, 674, 624, 574, 524, 474, 424, 400};
    // With fitsAfter 1 the file at the user's width already fits: runLimitPasses asks the fit
    // check before the first pass and writes none.
    QTest::newRow("user's width fits") << kMax128kb.startWidth << 1 << -1 << QList<float>{};
    QTest::newRow("third pass fits") << kMax128kb.startWidth << 4 << -1 << QList<float>{974, 924, 874};
    QTest::newRow("writer stops") << kMax256kb.startWidth << -1 << 2 << QList<float>{1230, 1180};
    // Starting at 400 still gives one pass at 400. The passes don't end merely because the width
    // can't shrink any further.
    QTest::newRow("start at the smallest") << 400.0f << -1 << -1 << QList<float>{400};
}

// The widths the passes write, after the file at the user's width.
void TestShrinkRules::passWidths()
{
    QFETCH(float, startWidth);
    QFETCH(int, fitsAfter);
    QFETCH(int, stopAfter);
    QFETCH(QList<float>, widths);
    QList<float> passes;
    float width = startWidth;
    // The first callable reports the current width. The second takes the next width and returns
    // whether to go on. The third says whether the last file fits, and here that is decided by how
    // many files were written, not by real bytes.
    runLimitPasses([&width] { return width; },
                   [&](float next) {
                       // Returning false once stopAfter passes are done makes runLimitPasses stop.
                       // The cap at 100 ends the test instead of looping for ever if the passes
                       // never end.
                       if (passes.size() == stopAfter || passes.size() >= 100)
                           return false;
                       width = next;
                       passes << width;
                       return true;
                   },
                   [&] { return passes.size() + 1 == fitsAfter; });
    QCOMPARE(passes, widths);
}

void TestShrinkRules::likelyPasses_data()
{
    QTest::addColumn<float>("width");
    QTest::addColumn<float>("writtenWidth");
    QTest::addColumn<qint64>("fileBytes");
    QTest::addColumn<int>("passes");
    // A quarter of the area for a file four times the limit: about half the width.
    QTest::newRow("four times the limit") << 974.0f << 1024.0f << qint64(4 * 121 * 1024) << 11; // 974 … 474, the first below 512
    // Taking 121 × 1024 bytes as the limit, as the row above does, 240 kB is 1.98 times it. The
    // fitting width is then about 1024 / √1.98 ≈ 727, so the count runs 974 … 724: six passes.
    QTest::newRow("twice the limit") << 974.0f << 1024.0f << qint64(240 * 1024) << 6; // 974 … 724
    // 125 kB needs a width of about 1024 / √(125 / 121) ≈ 1007. That is already above 974, so one
    // pass is counted.
    QTest::newRow("just above") << 974.0f << 1024.0f << qint64(125 * 1024) << 1;
    // 1767034 bytes is about 14.3 times the limit, which points to a width near 271, below the
    // smallest. Every pass is therefore counted: twelve from 974 to 424, then 400.
    QTest::newRow("far above: to the smallest") << 974.0f << 1024.0f << qint64(1767034) << 13;
    // At 400 only the pass at the smallest width is left. With 0 bytes written nothing is known of
    // the size, and one pass is counted.
    QTest::newRow("smallest width") << 400.0f << 424.0f << qint64(1767034) << 1;
    QTest::newRow("nothing written") << 974.0f << 1024.0f << qint64(0) << 1;
}

void TestShrinkRules::likelyPasses()
{
    QFETCH(float, width);
    QFETCH(float, writtenWidth);
    QFETCH(qint64, fileBytes);
    QFETCH(int, passes);
    QCOMPARE(::likelyPasses(width, writtenWidth, fileBytes, kMax128kb.limitKb), passes);
}

// QTEST_APPLESS_MAIN runs without a QApplication; the functions tested need no widgets or event
// loop.
QTEST_APPLESS_MAIN(TestShrinkRules)
#include "tst_shrinkrules.moc"
