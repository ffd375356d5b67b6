// Decoding at a reduced scale, big pictures, and the store that keeps a
// decode for the next preview.

#include "Errors.h"
#include "Files.h"
#include "Fixtures.h"
#include "ImageControl.h"
#include "Picture.h"
#include "PictureStore.h"
#include "PreparingBudget.h"
#include "Watchdog.h"

#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace {
// Gives the file that modification time: a stamp set a second on differs
// however coarse the file system's clock, with no wait.
void setModified(const QString& path, const QDateTime& time)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

std::optional<SizeLimit> limitOf(int limitKb)
{
    if (limitKb == 128)
        return kMax128kb;
    if (limitKb == 256)
        return kMax256kb;
    return std::nullopt;
}
} // namespace

class TestPictureStore : public QObject {
    Q_OBJECT

private slots:
    void eighths_data();
    void eighths();
    void jpegDecodedReduced_data();
    void jpegDecodedReduced();
    void bigPictureLoads();
    void pictureAreaHoldsScreenWideDecode_data();
    void pictureAreaHoldsScreenWideDecode();
    void progressiveJpegCountsItsCoefficients();
    void previewReusesDecode();
    void changedFileIsReadAgain();
    void wideningBeyondDecodeReadsAgain();
    void closedBudgetReleasesWaiters();
    void shareBeyondBudgetPassesItsTurn();
    void preparedPictureCountsUntilLetGo();
    void pictureBeyondBudgetIsNotPreparedAhead();
    void unreadablePicturePassesItsTurn();
    void preparedEncodingIsWritten_data();
    void preparedEncodingIsWritten();
    void changedPictureIsEncodedAnew_data();
    void changedPictureIsEncodedAnew();
    void runPictureAlikePreparedOrNot();

private:
    void saveAndCompare(PictureStore& store, const QString& path, float width, const QString& target,
                        const QImage& userDrawn, const int& waits);

    QTemporaryDir m_dir;
};

void TestPictureStore::eighths_data()
{
    QTest::addColumn<int>("fullWidth");
    QTest::addColumn<double>("minWidth");
    QTest::addColumn<int>("eighths");
    QTest::newRow("24 MP at 1024") << 6000 << 1024.0 << 3;
    QTest::newRow("24 MP at 700") << 6000 << 700.0 << 2;
    QTest::newRow("24 MP at 370") << 6000 << 370.0 << 1;
    QTest::newRow("24 MP at 1500") << 6000 << 1500.0 << 4;
    QTest::newRow("exactly twice") << 4096 << 1024.0 << 4;
    QTest::newRow("rounded up to twice") << 4095 << 1024.0 << 4;
    QTest::newRow("just under twice") << 4094 << 1024.0 << 5;
    QTest::newRow("rounded up at 1/8") << 6001 << 375.5 << 1;
    QTest::newRow("odd width at 625") << 6028 << 625.0 << 2;
    QTest::newRow("odd width at 753") << 6028 << 753.0 << 2;
    QTest::newRow("odd width at 754") << 6028 << 754.0 << 3;
    QTest::newRow("small picture") << 2880 << 1024.0 << 6;
    QTest::newRow("too small to reduce") << 2000 << 1024.0 << 8;
    QTest::newRow("whole picture asked") << 6000 << 0.0 << 8;
}

void TestPictureStore::eighths()
{
    QFETCH(int, fullWidth);
    QFETCH(double, minWidth);
    QFETCH(int, eighths);
    QCOMPARE(reducedScaleEighths(fullWidth, minWidth), eighths);
}

void TestPictureStore::jpegDecodedReduced_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<QSize>("fullSize");
    QTest::addColumn<QSize>("decoded");
    // 4000 × 3000 stored; the width asked is 480, so at least 960 must remain.
    QTest::newRow("upright") << quint16(1) << QSize(4000, 3000) << QSize(1000, 750);
    QTest::newRow("turned") << quint16(6) << QSize(3000, 4000) << QSize(1125, 1500);
}

void TestPictureStore::jpegDecodedReduced()
{
    QFETCH(quint16, orientation);
    QFETCH(QSize, fullSize);
    QFETCH(QSize, decoded);
    QImage picture(4000, 3000, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = m_dir.filePath(QStringLiteral("gross%1.jpg").arg(orientation));
    writeFile(path, jpegWithOrientation(picture, orientation));

    const DecodedPicture result = DecodePicture(path, 480);
    QCOMPARE(result.fullSize, fullSize);
    QCOMPARE(result.image.size(), decoded);
    QCOMPARE(DecodePicture(path, 0).image.size(), fullSize);
}

void TestPictureStore::bigPictureLoads()
{
    // 45 megapixels: beyond what Qt lets a picture take by default.
    const QString path = writePicture(m_dir.filePath("gross.png"), 8200, 5500);
    QCOMPARE(LoadPicture(path).size(), QSize(8200, 5500));
}

void TestPictureStore::pictureAreaHoldsScreenWideDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("jpeg, decoded at a reduced scale") << "breit.jpg";
    QTest::newRow("png, reduced after its decode") << "breit.png";
}

// A picture area only shows its picture: one larger than the screen is held
// at the largest size that fits on it.
void TestPictureStore::pictureAreaHoldsScreenWideDecode()
{
    QFETCH(QString, name);
    const QString path = writePicture(m_dir.filePath(name), 6400, 4800);
    QVERIFY(QFile::exists(path));
    TImageControl area;
    area.LoadFromFile(path);
    const QSize screen = area.screen()->size() * area.screen()->devicePixelRatio();
    QCOMPARE(area.Bitmap().size(), QSize(6400, 4800).scaled(screen, Qt::KeepAspectRatio));
}

void TestPictureStore::progressiveJpegCountsItsCoefficients()
{
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(Qt::darkRed);
    auto write = [&](const QString& name, bool progressive) {
        QImageWriter writer(m_dir.filePath(name), "jpeg");
        writer.setProgressiveScanWrite(progressive);
        writer.write(picture);
        return m_dir.filePath(name);
    };
    // The header as the decode reads it; the decode stops there.
    int decodedAnyway = 0;
    auto header = [&decodedAnyway](const QString& path) {
        PictureHeader seen;
        try {
            DecodePicture(path, 200, [&seen](const PictureHeader& header) {
                seen = header;
                return false;
            });
            ++decodedAnyway;
            return PictureHeader{};
        } catch (const DecodeDeclined&) {
            return seen;
        } catch (const Exception&) {
            return PictureHeader{};
        }
    };
    // At width 200 a baseline JPEG decodes at 1/4: 400 × 300, held twice.
    QCOMPARE(preparingBytes(header(write("baseline.jpg", false)), 200), qint64(400 * 300 * 4 * 2));
    // A progressive one holds all coefficients of the full picture as well.
    QCOMPARE(preparingBytes(header(write("progressive.jpg", true)), 200), qint64(400 * 300 * 4 * 2 + 1600 * 1200 * 3));
    QCOMPARE(preparingBytes(header(m_dir.filePath("fehlt.jpg")), 200), qint64(0));
    QCOMPARE(decodedAnyway, 0);
}

void TestPictureStore::previewReusesDecode()
{
    const QString path = writePicture(m_dir.filePath("a.png"), 400, 300);
    PictureStore store;
    const Preview first = store.preview(path, 800);
    const Preview second = store.preview(path, 1000);
    QCOMPARE(first.scaled.size(), QSize(800, 600));
    QCOMPARE(second.scaled.size(), QSize(1000, 750));
    QCOMPARE(second.source.cacheKey(), first.source.cacheKey());
}

void TestPictureStore::changedFileIsReadAgain()
{
    const QString path = writePicture(m_dir.filePath("b.png"), 400, 300);
    PictureStore store;
    const Preview before = store.preview(path, 800);
    const QDateTime written = QFileInfo(path).lastModified();
    writePicture(path, 400, 400);
    setModified(path, written.addSecs(1));
    const Preview after = store.preview(path, 800);
    QCOMPARE(before.scaled.size(), QSize(800, 600));
    QCOMPARE(after.scaled.size(), QSize(800, 800));
}

void TestPictureStore::wideningBeyondDecodeReadsAgain()
{
    const QString path = writePicture(m_dir.filePath("c.jpg"), 4000, 3000);
    QVERIFY(QFile::exists(path));
    PictureStore store;
    const Preview narrow = store.preview(path, 480);
    QCOMPARE(narrow.source.width(), 1000);
    const Preview wide = store.preview(path, 1200);
    QCOMPARE(wide.scaled.size(), QSize(1200, 900));
    QVERIFY(wide.source.width() >= 1200);
}

void TestPictureStore::closedBudgetReleasesWaiters()
{
    PreparingBudget budget;
    budget.ticket(); // the first picture never takes its turn, as a cancelled one
    std::atomic<int> gotIn{0};
    std::vector<std::unique_ptr<QThread>> workers;
    for (int i = 0; i < 3; ++i) {
        const quint64 ticket = budget.ticket();
        workers.emplace_back(QThread::create([&budget, &gotIn, ticket] {
            if (budget.acquire(ticket, 1))
                ++gotIn;
        }));
        workers.back()->start();
    }
    QTRY_COMPARE(budget.waiting(), 3);

    budget.close();

    for (auto& worker : workers)
        QVERIFY(worker->wait(QDeadlineTimer(30000)));
    QCOMPARE(gotIn.load(), 0);
    QCOMPARE(budget.taken(), qint64(0));
    QVERIFY(!budget.acquire(budget.ticket(), 1));
}

void TestPictureStore::shareBeyondBudgetPassesItsTurn()
{
    PreparingBudget budget;
    const quint64 huge = budget.ticket();
    const quint64 next = budget.ticket();
    QVERIFY(!budget.acquire(huge, PreparingBudget::kBytes + 1));
    QVERIFY(budget.acquire(next, PreparingBudget::kBytes));
    QCOMPARE(budget.taken(), PreparingBudget::kBytes);
    QVERIFY(!budget.tryTake(1)); // a pass that has no room is not waited for
    budget.release(1);
    QVERIFY(budget.tryTake(1));
}

void TestPictureStore::preparedPictureCountsUntilLetGo()
{
    const QString path = writePicture(m_dir.filePath("d.png"), 400, 300);
    PictureStore store;
    store.beginRun({path}, ShrinkPlan{800, std::nullopt});
    store.reachEntry(0);
    const Preview shown = store.preview(path, 800);
    QCOMPARE(shown.scaled.size(), QSize(800, 600));
    // The drawn picture and its encoding stay counted after the work is done.
    QVERIFY(store.preparedBytes() > 800 * 600 * 4);
    QVERIFY(store.preparedBytes() < PreparingBudget::kBytes);
    store.reachEntry(1);
    QTRY_COMPARE(store.preparedBytes(), qint64(0));
}

void TestPictureStore::pictureBeyondBudgetIsNotPreparedAhead()
{
    // Twelve pixels drawn 1500 wide take 108 MB, and the limit's start width
    // 79 MB more: with an encoding and a drawing's copies, beyond the budget.
    const QString path = writePicture(m_dir.filePath("streifen.png"), 1, 12);
    PictureStore store;
    store.beginRun({path}, ShrinkPlan{1500, kMax256kb});
    store.reachEntry(0);
    const Preview shown = store.preview(path, 1500);
    QCOMPARE(shown.scaled.size(), QSize(1500, 18000));
    QCOMPARE(store.preparedBytes(), qint64(0));
    QCOMPARE(store.preview(path, 1230).scaled.size(), QSize(1230, 14760));
}

// Pictures are let into the budget in list order once their header is read:
// one whose header can't be read must still let the next ones in.
void TestPictureStore::unreadablePicturePassesItsTurn()
{
    const QString missing = m_dir.filePath("fehlt.jpg");
    const QString noHeader = m_dir.filePath("kaputt.jpg");
    writeFile(noHeader, QByteArray("\xFF\xD8\xFF", 3));
    const QString noPicture = m_dir.filePath("text.png");
    writeFile(noPicture, "kein Bild");
    const QString good = writePicture(m_dir.filePath("gut.png"), 40, 30);
    const Watchdog watchdog("preparing after unreadable pictures");
    PictureStore store;
    store.beginRun({missing, noHeader, noPicture, good}, ShrinkPlan{80, std::nullopt});
    store.reachEntry(3);
    const Preview shown = store.preview(good, 80);
    QCOMPARE(shown.scaled.size(), QSize(80, 60));
    // Prepared ahead: only the drawn picture was kept, not the decode.
    QCOMPARE(shown.source.size(), shown.scaled.size());
}

void TestPictureStore::preparedEncodingIsWritten_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("noisy");
    QTest::addColumn<float>("userWidth");
    QTest::addColumn<int>("limitKb"); // 0: no limit
    QTest::addColumn<bool>("passes"); // the limit rewrites narrower
    QTest::newRow("PNG") << "png" << false << 1024.0f << 0 << false;
    QTest::newRow("JPEG") << "jpg" << false << 480.0f << 0 << false;
    QTest::newRow("JPEG, noisy, fractional width") << "jpeg" << true << 1000.5f << 0 << false;
    QTest::newRow("BMP") << "bmp" << false << 1280.0f << 0 << false;
    QTest::newRow("PNG fits max 256kb") << "png" << false << 1024.0f << 256 << false;
    QTest::newRow("JPEG, max 128 kb") << "jpg" << true << 1024.0f << 128 << true;
    QTest::newRow("JPEG, max 256kb from its start width") << "jpg" << true << 1280.0f << 256 << true;
    QTest::newRow("TIFF, max 256kb") << "tif" << false << 640.0f << 256 << true;
    QTest::newRow("BMP, max 128 kb") << "bmp" << false << 480.0f << 128 << true;
}

// Previews the current entry at the width, saves what it drew and compares
// the file with that picture encoded on the spot.
void TestPictureStore::saveAndCompare(PictureStore& store, const QString& path, float width, const QString& target,
                                      const QImage& userDrawn, const int& waits)
{
    const Preview shown = store.preview(path, width);
    // Prepared: the decode was let go and the user's width stands in for it.
    QCOMPARE(shown.source.cacheKey(), userDrawn.cacheKey());
    const int waitsBefore = waits;
    store.save(shown.scaled, target);
    QCOMPARE(waits, waitsBefore); // written from what was made ahead: nothing encoded meanwhile
    const QByteArray expected = EncodePicture(shown.scaled, encoderForPath(target));
    QVERIFY(!expected.isEmpty());
    QVERIFY(fileBytes(target) == expected);
}

// Walks the entries as the shrink run does, each pass of a limit included.
void TestPictureStore::preparedEncodingIsWritten()
{
    QFETCH(QString, extension);
    QFETCH(bool, noisy);
    QFETCH(float, userWidth);
    QFETCH(int, limitKb);
    QFETCH(bool, passes);
    QTemporaryDir in;
    QTemporaryDir out;
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = in.filePath(QStringLiteral("bild%1.%2").arg(i).arg(extension));
        paths << (noisy ? writeNoise(path, 600 - 40 * i, 450, quint32(i + 1))
                        : writePicture(path, 64 + 8 * i, 48, QColor::fromHsv(100 * i, 200, 200)));
    }
    const ShrinkPlan plan{userWidth, limitOf(limitKb)};
    int waits = 0;
    PictureStore store([&waits](QFuture<void> work) {
        ++waits;
        work.waitForFinished();
    });
    store.beginRun(paths, plan);
    int passCount = 0;
    for (int i = 0; i < paths.size(); ++i) {
        store.reachEntry(i);
        const QString& path = paths.at(i);
        const QString target = out.filePath(QFileInfo(path).fileName());
        const Preview user = store.preview(path, userWidth);
        QVERIFY(!user.scaled.isNull());
        QCOMPARE(user.source.cacheKey(), user.scaled.cacheKey());
        saveAndCompare(store, path, userWidth, target, user.scaled, waits);
        if (QTest::currentTestFailed())
            return;
        if (!plan.limit)
            continue;
        float width = plan.limit->startWidth;
        store.preview(path, width);
        runLimitPasses([&width] { return width; },
                       [&](float next) {
                           width = next;
                           ++passCount;
                           saveAndCompare(store, path, width, target, user.scaled, waits);
                           return !QTest::currentTestFailed();
                       },
                       [&] { return fitsLimit(QFileInfo(target).size(), plan.limit->limitKb); });
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(passCount > 0, passes);
    store.endRun();
}

void TestPictureStore::changedPictureIsEncodedAnew_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("targetName");
    QTest::newRow("pixel changed") << true << "bild.png";
    QTest::newRow("another format") << false << "bild.bmp";
}

// Only the very picture drawn ahead, in its own format, may be written from
// its encoding.
void TestPictureStore::changedPictureIsEncodedAnew()
{
    QFETCH(bool, changed);
    QFETCH(QString, targetName);
    QTemporaryDir out;
    const QString path = writePicture(m_dir.filePath("e.png"), 64, 48);
    PictureStore store;
    store.beginRun({path}, ShrinkPlan{800, std::nullopt});
    store.reachEntry(0);
    const Preview shown = store.preview(path, 800);
    QCOMPARE(shown.source.cacheKey(), shown.scaled.cacheKey()); // prepared
    QImage picture = shown.scaled;
    if (changed)
        picture.setPixel(0, 0, qRgb(255, 0, 0));
    const QString target = out.filePath(targetName);

    store.save(picture, target);

    const QByteArray format = encoderForPath(target);
    QVERIFY(fileBytes(target) == EncodePicture(picture, format));
    if (changed)
        QVERIFY(fileBytes(target) != EncodePicture(shown.scaled, format));
}

// A JPEG is decoded at a reduced scale. In a run, the picture drawn on the
// spot (here: its file was touched after it was prepared) must come out as
// the prepared one, pass widths included.
void TestPictureStore::runPictureAlikePreparedOrNot()
{
    // 1024 alone would take 7/8 of it; the limit's 1280 the whole picture.
    const QString path = writeNoise(m_dir.filePath("rauschen.jpg"), 2400, 1800, 3);
    const ShrinkPlan plan{1024, kMax256kb};
    PictureStore prepared;
    prepared.beginRun({path}, plan);
    prepared.reachEntry(0);
    const Preview ahead = prepared.preview(path, 1024);
    QCOMPARE(ahead.source.size(), ahead.scaled.size()); // it was prepared

    PictureStore onTheSpot;
    onTheSpot.beginRun({path}, plan);
    QTRY_VERIFY(onTheSpot.preparedBytes() > 0); // the file's stamp is taken
    setModified(path, QFileInfo(path).lastModified().addSecs(1));
    onTheSpot.reachEntry(0);
    const Preview drawn = onTheSpot.preview(path, 1024);
    QVERIFY(drawn.source.size() != drawn.scaled.size()); // it was not
    QVERIFY(drawn.scaled == ahead.scaled);
    for (const float width : {1280.0f, 1230.0f})
        QVERIFY2(onTheSpot.preview(path, width).scaled == prepared.preview(path, width).scaled, qPrintable(QString::number(width)));
}

QTEST_MAIN(TestPictureStore)
#include "tst_picturestore.moc"
