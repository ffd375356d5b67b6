// Bitmaps: the scaled copy of an exact size, and writing by extension.

#include "Errors.h"
#include "Fixtures.h"
#include "Picture.h"

#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtTest>

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void thumbnailFitsAndCentres_data();
    void thumbnailFitsAndCentres();
    void thumbnailOfZeroSideIsEmpty();
    void thumbnailTooLarge();
    void saveByExtension_data();
    void saveByExtension();
    void failedSaveKeepsEarlierFile();
    void loadErrors();
};

void TestPicture::thumbnailFitsAndCentres_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QRect>("covered"); // fully opaque area
    QTest::newRow("exact fit") << QSize(400, 300) << QSize(200, 150) << QRect(0, 0, 200, 150);
    QTest::newRow("pillar box") << QSize(100, 100) << QSize(300, 100) << QRect(100, 0, 100, 100);
    QTest::newRow("letter box") << QSize(100, 100) << QSize(100, 300) << QRect(0, 100, 100, 100);
}

void TestPicture::thumbnailFitsAndCentres()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, requested);
    QFETCH(QRect, covered);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(Qt::red);
    const QImage thumb = CreateThumbnail(source, requested.width(), requested.height());
    QCOMPARE(thumb.size(), requested);
    QVERIFY(thumb.hasAlphaChannel());
    for (int y = 0; y < thumb.height(); ++y) {
        for (int x = 0; x < thumb.width(); ++x) {
            const QColor pixel = thumb.pixelColor(x, y);
            if (covered.contains(x, y))
                QCOMPARE(pixel, QColor(Qt::red));
            else
                QCOMPARE(pixel.alpha(), 0);
        }
    }
}

void TestPicture::thumbnailOfZeroSideIsEmpty()
{
    QImage source(4000, 3, QImage::Format_RGB32);
    source.fill(Qt::blue);
    QVERIFY(CreateThumbnail(source, 400, 0).isNull());
    QVERIFY(CreateThumbnail(source, 0, 400).isNull());
}

void TestPicture::thumbnailTooLarge()
{
    QImage source(1, 1000, QImage::Format_RGB32);
    source.fill(Qt::blue);
    for (const qint64 height : {qint64(1000000), qint64(3000000000000)}) {
        try {
            CreateThumbnail(source, 1500, height);
            QFAIL("no error");
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Bitmap zu groß."));
        }
    }
}

void TestPicture::saveByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "a.png" << QByteArray("png");
    QTest::newRow("JPG") << "b.JPG" << QByteArray("jpeg");
    QTest::newRow("jpeg") << "c.jpeg" << QByteArray("jpeg");
    QTest::newRow("Bmp") << "d.Bmp" << QByteArray("bmp");
    QTest::newRow("tif") << QStringLiteral("ä ö.tif") << QByteArray("tiff");
}

void TestPicture::saveByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    SavePicture(picture, path);
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(30, 20));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestPicture::failedSaveKeepsEarlierFile()
{
    QTemporaryDir dir;
    const QString earlier = writePicture(dir.filePath("x.png"), 8, 8);
    const QByteArray before = [&] { QFile f(earlier); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    const QList<QPair<QImage, QString>> failures = {
        {QImage(), earlier},                                          // nothing to encode
        {QImage(8, 8, QImage::Format_RGB32), dir.filePath("x.gif")},  // no encoder by that name
        {QImage(8, 8, QImage::Format_RGB32), dir.filePath("no/x.png")}, // no such folder
    };
    for (const auto& [picture, path] : failures) {
        try {
            SavePicture(picture, path);
            QFAIL(qPrintable("no error for " + path));
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Speichern des Bitmaps fehlgeschlagen."));
        }
    }
    QFile after(earlier);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.png"});
}

void TestPicture::loadErrors()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("weg.png");
    try {
        LoadPicture(missing);
        QFAIL("no error");
    } catch (const EFOpenError& e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(missing)));
    }
    // A BMP header that declares 100000 × 100000 pixels and brings none.
    QByteArray bomb;
    QDataStream header(&bomb, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("BM", 2);
    header << quint32(54) << quint32(0) << quint32(54) << quint32(40) << qint32(100000) << qint32(100000)
           << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835) << qint32(2835)
           << quint32(0) << quint32(0);
    const QList<QPair<QString, QByteArray>> undecodable = {
        {dir.filePath("kaputt.jpg"), "kein Bild"},
        {dir.filePath("bombe.bmp"), bomb},
        {dir.filePath("Ordner.png"), QByteArray()},
    };
    QVERIFY(QDir(dir.path()).mkdir("Ordner.png"));
    for (const auto& [path, content] : undecodable) {
        QFile file(path);
        if (!content.isEmpty()) {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
            file.close();
        }
        try {
            LoadPicture(path);
            QFAIL(qPrintable("no error for " + path));
        } catch (const Exception& e) {
            if (content.isEmpty()) // a folder can't be opened as a file
                QVERIFY(e.message().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(path)));
            else
                QCOMPARE(e.message(), QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
        }
    }
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
