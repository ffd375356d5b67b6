// Bitmaps: the scaled copy of an exact size, and writing by extension.

#include "Errors.h"
#include "Fixtures.h"
#include "Picture.h"
#include "ShrinkRules.h"

#include <QDir>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A photo-like picture: smooth gradients, grain and hard, antialiased edges.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = int(seed >> 28) - 8;
            const int r = 40 + 160 * x / width + grain;
            const int g = 60 + 140 * y / height + grain;
            const int b = 200 - 150 * (x + y) / (width + height) + grain;
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(20, 20, 30), width / 400.0));
    for (int i = 0; i < 40; ++i)
        painter.drawLine(QPointF(width * (0.05 + 0.02 * i), height * 0.1), QPointF(width * (0.1 + 0.021 * i), height * 0.9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 240, 220));
    painter.drawEllipse(QPointF(width * 0.7, height * 0.4), width * 0.12, height * 0.2);
    painter.fillRect(QRectF(width * 0.6, height * 0.7, width * 0.3, height * 0.05), QColor(10, 90, 30));
    return picture;
}

// For each output pixel of a side, the first source pixel it takes and the
// weights, of a Lanczos-3 filter stretched to the shrinking factor.
struct Taps {
    int first;
    std::vector<float> weights;
};

std::vector<Taps> lanczosTaps(int from, int to)
{
    const double stretch = std::max(1.0, double(from) / to);
    std::vector<Taps> all(to);
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * from / to;
        const int first = std::max(0, int(std::floor(centre - 3 * stretch)));
        const int last = std::min(from - 1, int(std::ceil(centre + 3 * stretch)));
        std::vector<float> weights;
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            const double x = (j + 0.5 - centre) / stretch;
            const double px = M_PI * x;
            const double w = x == 0 ? 1 : std::abs(x) >= 3 ? 0 : 3 * std::sin(px) * std::sin(px / 3) / (px * px);
            weights.push_back(float(w));
            sum += w;
        }
        for (float& w : weights)
            w = float(w / sum);
        all[i] = {first, std::move(weights)};
    }
    return all;
}

// A picture resampled by a Lanczos-3 filter: sharper than the box filter of
// Qt's smooth scaling, as a reference that neither compared drawing uses,
// and, like a decode at a reduced scale, keeping the detail.
class Lanczos {
public:
    explicit Lanczos(const QImage& source)
        : m_width(source.width()), m_height(source.height()), m_values(size_t(m_width) * m_height * 3)
    {
        const QImage picture = source.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            float* out = &m_values[size_t(y) * m_width * 3];
            for (int x = 0; x < m_width; ++x) {
                out[3 * x] = float(qRed(line[x]));
                out[3 * x + 1] = float(qGreen(line[x]));
                out[3 * x + 2] = float(qBlue(line[x]));
            }
        }
    }

    QImage scaled(QSize size) const
    {
        const std::vector<Taps> down = lanczosTaps(m_height, size.height());
        const std::vector<Taps> across = lanczosTaps(m_width, size.width());
        QImage result(size, QImage::Format_RGB32);
        const auto channel = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 255.0f))); };
        std::vector<float> row(size_t(m_width) * 3);
        for (int y = 0; y < size.height(); ++y) {
            std::fill(row.begin(), row.end(), 0.0f);
            const Taps& rows = down[y];
            for (size_t k = 0; k < rows.weights.size(); ++k) {
                const float* in = &m_values[size_t(rows.first + int(k)) * m_width * 3];
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] += rows.weights[k] * in[i];
            }
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                float sums[3] = {0, 0, 0};
                const Taps& columns = across[x];
                for (size_t k = 0; k < columns.weights.size(); ++k) {
                    for (int c = 0; c < 3; ++c)
                        sums[c] += columns.weights[k] * row[size_t(columns.first + int(k)) * 3 + c];
                }
                line[x] = qRgb(channel(sums[0]), channel(sums[1]), channel(sums[2]));
            }
        }
        return result;
    }

private:
    int m_width;
    int m_height;
    std::vector<float> m_values;
};

// Peak signal-to-noise ratio in dB of the colour channels, as drawn over black.
double psnr(const QImage& picture, const QImage& reference)
{
    const QImage a = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = reference.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double squares = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const double dr = qRed(lineA[x]) - qRed(lineB[x]);
            const double dg = qGreen(lineA[x]) - qGreen(lineB[x]);
            const double db = qBlue(lineA[x]) - qBlue(lineB[x]);
            squares += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void thumbnailFitsAndCentres_data();
    void thumbnailFitsAndCentres();
    void thumbnailOfZeroSideIsEmpty();
    void thumbnailTooLarge();
    void previewAsSharpAsOnePass_data();
    void previewAsSharpAsOnePass();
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
    QTest::newRow("a few pixels taller") << QSize(100, 100) << QSize(100, 104) << QRect(0, 2, 100, 100);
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

void TestPicture::previewAsSharpAsOnePass_data()
{
    QTest::addColumn<QSize>("full");
    QTest::addColumn<QSize>("decoded"); // a JPEG decoded at a reduced scale, or the full picture
    QTest::newRow("16:9") << QSize(2000, 1125) << QSize(2000, 1125);
    QTest::newRow("4:3") << QSize(2000, 1500) << QSize(2000, 1500);
    QTest::newRow("16:9 at 1/2, rounded down") << QSize(3014, 1695) << QSize(1507, 847);
    QTest::newRow("16:9 at 1/2, rounded up") << QSize(3014, 1695) << QSize(1507, 848);
}

// The preview of a picture, drawn at the width from its possibly reduced
// decode, is as good as one smooth scale of the full picture to that size.
void TestPicture::previewAsSharpAsOnePass()
{
    QFETCH(QSize, full);
    QFETCH(QSize, decoded);
    const QImage picture = photoLike(full.width(), full.height());
    const Lanczos reference(picture);
    const QImage source = decoded == full ? picture : reference.scaled(decoded);
    QList<float> widths = {625, 675, 700, 725, 753, 1024, 1029, 1030, 1031};
    for (const SizeLimit& limit : {kMax256kb, kMax128kb}) {
        for (float width = limit.startWidth; !isLastPass(width);) {
            width = nextPassWidth(width);
            if (!widths.contains(width))
                widths << width;
        }
    }
    if (decoded != full) // a reduced decode only serves widths half its own
        widths.removeIf([&](float width) { return decoded.width() < 2 * width; });
    // Each width's shortfall, if any; the widths are measured side by side.
    const auto measure = [&](float width) {
        const ScaledSize size = previewSize(width, full.width(), full.height());
        const QSize target(int(size.width), int(size.height));
        const QImage drawn = CreateThumbnail(source, size.width, size.height);
        if (drawn.size() != target || drawn.format() != QImage::Format_ARGB32_Premultiplied)
            return QStringLiteral("%1: not a transparent-capable %2 × %3 bitmap").arg(width).arg(target.width()).arg(target.height());
        const QImage truth = reference.scaled(target);
        const double onePass = psnr(picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), truth);
        const double quality = psnr(drawn, truth);
        if (quality >= onePass - 0.5)
            return QString();
        return QStringLiteral("%1: %2 dB, one pass %3 dB").arg(width).arg(quality, 0, 'f', 2).arg(onePass, 0, 'f', 2);
    };
    QStringList worse = QtConcurrent::blockingMapped(widths, measure);
    worse.removeAll(QString());
    QVERIFY2(worse.isEmpty(), qPrintable(worse.join(QStringLiteral("; "))));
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
