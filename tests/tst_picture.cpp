// Bitmaps: decoding (damaged files refused, JPEG orientation, grey, CMYK
// and colour profiles), the scaled copy of an exact size, and writing by
// extension.

#include "Errors.h"
#include "Files.h"
#include "Fixtures.h"
#include "Picture.h"
#include "ShrinkRules.h"

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentMap>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio> // jpeglib.h needs FILE declared before it
#include <cstdlib>
#include <limits>
#include <vector>

#include <jpeglib.h>

namespace {

// A photo-like picture: smooth gradients, grain and hard, antialiased edges.
QImage photoLike(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    // Fixed seed, so the grain, and every file encoded from this picture, is the same on each run.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A linear congruential step in unsigned 32-bit arithmetic, which wraps modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain runs from -8 to 7.
            const int grain = int(seed >> 28) - 8;
            // Red rises from 40 at the left edge to just under 200 at the right, plus grain. For
            // example, width 200 and x 100 give 40 + 80 = 120. With the grain added, every channel
            // stays inside 0 to 255.
            const int r = 40 + 160 * x / width + grain;
            const int g = 60 + 140 * y / height + grain;
            // Blue falls from 200 toward 50 along the diagonal from top left to bottom right.
            const int b = 200 - 150 * (x + y) / (width + height) + grain;
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&picture);
    // Antialiasing gives the drawn edges the in-between colours that a photo has at its hard
    // edges.
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen width grows with the picture: 1 pixel at width 400, 5 pixels at width 2000.
    painter.setPen(QPen(QColor(20, 20, 30), width / 400.0));
    // Forty slanted lines. Their tops step by 2% of the width and their bottoms by 2.1%, so they
    // fan out slightly.
    for (int i = 0; i < 40; ++i)
        painter.drawLine(QPointF(width * (0.05 + 0.02 * i), height * 0.1), QPointF(width * (0.1 + 0.021 * i), height * 0.9));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 240, 220));
    // A light ellipse and a dark green bar add large flat areas with sharp borders.
    painter.drawEllipse(QPointF(width * 0.7, height * 0.4), width * 0.12, height * 0.2);
    painter.fillRect(QRectF(width * 0.6, height * 0.7, width * 0.3, height * 0.05), QColor(10, 90, 30));
    return picture;
}

// For each output pixel of a side, the first source pixel it takes and the
// weights, of a Lanczos-3 filter stretched to the shrinking factor.
struct Taps {
    // Index of the first source pixel that contributes to this output pixel.
    int first;
    // One weight per source pixel from first onward. After normalising they sum to one.
    std::vector<float> weights;
};

// Returns one Taps for each of the to output pixels, mapping a side of from pixels onto to pixels.
std::vector<Taps> lanczosTaps(int from, int to)
{
    // When shrinking, the kernel widens by the factor, so each output pixel draws on every source
    // pixel beneath it. When enlarging it keeps width 1. For example, 2000 to 625 gives a stretch
    // of 3.2, which is about twenty taps per output pixel.
    const double stretch = std::max(1.0, double(from) / to);
    std::vector<Taps> all(to);
    for (int i = 0; i < to; ++i) {
        // Centre of output pixel i in source coordinates. Output pixel 0 of 2000 → 625 sits at 0.5
        // × 3.2 = 1.6.
        const double centre = (i + 0.5) * from / to;
        // The window is clipped to the picture, so pixels near an edge get fewer taps. Normalising
        // below brings their weights back to a sum of one.
        const int first = std::max(0, int(std::floor(centre - 3 * stretch)));
        const int last = std::min(from - 1, int(std::ceil(centre + 3 * stretch)));
        std::vector<float> weights;
        double sum = 0;
        for (int j = first; j <= last; ++j) {
            // Distance between the source pixel's centre and the output centre, in kernel units.
            const double x = (j + 0.5 - centre) / stretch;
            const double px = M_PI * x;
            // The Lanczos-3 kernel: 1 at the centre, 0 from distance 3 outward, otherwise
            // 3·sin(πx)·sin(πx/3)/(πx)².
            const double w = x == 0 ? 1 : std::abs(x) >= 3 ? 0 : 3 * std::sin(px) * std::sin(px / 3) / (px * px);
            weights.push_back(float(w));
            sum += w;
        }
        // Normalising keeps a flat area at its own value and makes up for the clipped windows at
        // the edges.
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
    // Holds the picture as float red, green and blue, row after row, so that every call to scaled
    // filters without converting again. The conversion to RGB32 leaves colour only; callers with
    // transparency pass a picture already drawn over black.
    explicit Lanczos(const QImage& source)
        : m_width(source.width()), m_height(source.height()), m_values(size_t(m_width) * m_height * 3)
    {
        const QImage picture = source.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < m_height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
            // Row y begins y × width × 3 floats into the buffer.
            float* out = &m_values[size_t(y) * m_width * 3];
            for (int x = 0; x < m_width; ++x) {
                out[3 * x] = float(qRed(line[x]));
                out[3 * x + 1] = float(qGreen(line[x]));
                out[3 * x + 2] = float(qBlue(line[x]));
            }
        }
    }

    // Filters in two separable passes. For each output row, the source rows under it are blended
    // into one full-width row; that row is then blended across into the output pixels. The taps
    // for both sides are computed once per call.
    QImage scaled(QSize size) const
    {
        const std::vector<Taps> down = lanczosTaps(m_height, size.height());
        const std::vector<Taps> across = lanczosTaps(m_width, size.width());
        QImage result(size, QImage::Format_RGB32);
        // Rounds to the nearest value and clamps. The kernel's negative lobes can overshoot below
        // 0 or above 255 at hard edges.
        const auto channel = [](float value) { return int(std::lround(std::clamp(value, 0.0f, 255.0f))); };
        // One buffer reused for every output row: width × 3 floats of the vertically filtered row.
        std::vector<float> row(size_t(m_width) * 3);
        for (int y = 0; y < size.height(); ++y) {
            // Cleared for each output row, because the taps below add into it.
            std::fill(row.begin(), row.end(), 0.0f);
            const Taps& rows = down[y];
            for (size_t k = 0; k < rows.weights.size(); ++k) {
                // Source row first + k. The clipped taps keep it inside the picture.
                const float* in = &m_values[size_t(rows.first + int(k)) * m_width * 3];
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] += rows.weights[k] * in[i];
            }
            auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                // Horizontal pass: each channel is the weighted sum over the columns this output
                // pixel's taps cover.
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
    // Red, green and blue floats in 0 to 255, width × height × 3 in all, row-major.
    std::vector<float> m_values;
};

// Where the data of a JPEG's first scan begins.
qsizetype firstScanData(const QByteArray& jpeg)
{
    // Skips the two-byte start-of-image marker. Each segment is then 0xFF, a marker byte, and a
    // big-endian length that counts itself but not the marker.
    qsizetype at = 2;
    while (at + 4 <= jpeg.size()) {
        const uchar marker = uchar(jpeg[at + 1]);
        // The length is read big-endian. For example, a segment at 2 with length 16 ends at 2 + 2
        // + 16 = 20.
        const qsizetype end = at + 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
        // Entropy-coded data follows directly after the start-of-scan header, so that header's end
        // is where the data begins.
        if (marker == 0xDA)
            return end;
        at = end;
    }
    // -1 when the bytes run out before any scan header.
    return -1;
}

// Where the JPEG's segments with the marker begin, in order. The data of
// each scan is passed over, restart markers and all.
QList<qsizetype> segmentsOf(const QByteArray& jpeg, uchar wanted)
{
    QList<qsizetype> found;
    qsizetype at = 2;
    // Stops when fewer than four bytes remain, which is where the two-byte end marker sits, or at
    // any position that doesn't start a marker.
    while (at + 4 <= jpeg.size() && uchar(jpeg[at]) == 0xFF) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == wanted)
            found.append(at);
        // Moves past the segment's header by its declared length.
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
        // Only a scan header is followed by entropy-coded data that must be skipped.
        if (marker != 0xDA)
            continue;
        // Inside scan data, 0xFF 00 is a stuffed data byte and 0xFF D0 to D7 a restart marker. Any
        // other 0xFF pair starts the next segment.
        const auto endsData = [&jpeg](qsizetype i) {
            const uchar next = uchar(jpeg[i + 1]);
            return uchar(jpeg[i]) == 0xFF && next != 0 && (next < 0xD0 || next > 0xD7);
        };
        // Steps through the data one byte at a time up to that marker, which the outer loop then
        // reads as a segment. For a progressive file, this finds every scan in turn.
        while (at + 1 < jpeg.size() && !endsData(at))
            ++at;
    }
    return found;
}

// Where the first restart marker in the JPEG's data begins, -1 when none.
qsizetype firstRestartMarker(const QByteArray& jpeg)
{
    // Searches from the first scan's data onward for 0xFF followed by D0 to D7. A stuffed 0xFF 00
    // never matches.
    for (qsizetype at = firstScanData(jpeg); at + 1 < jpeg.size(); ++at) {
        const uchar next = uchar(jpeg[at + 1]);
        if (uchar(jpeg[at]) == 0xFF && next >= 0xD0 && next <= 0xD7)
            return at;
    }
    return -1;
}

// A JPEG written by libjpeg itself: width × height pixels of the components
// in the colour space, set up further by configure after the defaults, each
// row's samples given by rowAt(y).
template <typename Configure, typename RowAt>
QByteArray libjpegWritten(int width, int height, int components, J_COLOR_SPACE space, Configure configure, RowAt rowAt)
{
    // Compression state with libjpeg's standard error manager. Each libjpeg call below uses it,
    // and it is destroyed only after the output has been copied.
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // jpeg_mem_dest allocates and grows the output buffer itself. It fills out and size once
    // compression finishes.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults picks the stored colour space and tables from in_color_space, so that must
    // be set first. configure runs afterwards so its settings aren't overwritten.
    jpeg_set_defaults(&info);
    configure(info);
    // TRUE writes complete tables, so the file decodes on its own.
    jpeg_start_compress(&info, TRUE);
    // Hands over one row per call. rowAt gets the row number and returns width × components
    // samples.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row[1] = {rowAt(int(info.next_scanline))};
        jpeg_write_scanlines(&info, row, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied into the QByteArray before libjpeg's malloc'd buffer is freed.
    const QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

// The picture as libjpeg writes it, which Qt's writer can't: with a restart
// marker after every restartInterval blocks of pixels (none for 0), or
// arithmetic-coded. Grey pictures are written grey.
QByteArray libjpegEncoded(const QImage& picture, bool progressive, int restartInterval, bool arithmetic = false)
{
    // A grey picture goes through as it is, one byte per pixel. Any other format becomes RGB888,
    // the three-bytes-per-pixel order that JCS_RGB expects.
    const bool grey = picture.format() == QImage::Format_Grayscale8;
    const QImage rows = grey ? picture : picture.convertToFormat(QImage::Format_RGB888);
    const auto configure = [&](jpeg_compress_struct& info) {
        // Counted in MCUs. 0 leaves restart markers out.
        info.restart_interval = unsigned(restartInterval);
        info.arith_code = arithmetic;
        // Replaces the single sequential scan with libjpeg's standard progressive scan script.
        if (progressive)
            jpeg_simple_progression(&info);
    };
    // libjpeg's row type is non-const, hence the cast. The rows are only read during compression.
    return libjpegWritten(rows.width(), rows.height(), grey ? 1 : 3, grey ? JCS_GRAYSCALE : JCS_RGB, configure,
                          [&rows](int y) { return const_cast<JSAMPROW>(rows.constScanLine(y)); });
}

// The JPEG with its frame's size replaced: only the header says so.
QByteArray withDeclaredSize(QByteArray jpeg, int width, int height)
{
    // Walks segments up to the first baseline or progressive frame header. After its marker,
    // length and precision byte come the height and then the width, each a big-endian 16-bit
    // number. A file without such a header comes back unchanged.
    for (qsizetype at = 2; at + 9 <= jpeg.size();) {
        const uchar marker = uchar(jpeg[at + 1]);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xff);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xff);
            // Only the first frame header changes; the scan data still holds the real size.
            break;
        }
        at += 2 + ((uchar(jpeg[at + 2]) << 8) | uchar(jpeg[at + 3]));
    }
    return jpeg;
}

// A JPEG of one colour stored as CMYK (or YCCK), with the Adobe marker
// that libjpeg writes for these; the values are taken as they are stored.
QByteArray cmykJpeg(const QByteArray& stored, J_COLOR_SPACE space)
{
    // 16 × 16 pixels, every one the stored colour.
    constexpr int side = 16;
    std::vector<JSAMPLE> row;
    // Repeats the four stored bytes once per pixel. The same row is then handed over for every
    // line.
    for (int x = 0; x < side; ++x)
        row.insert(row.end(), stored.begin(), stored.end());
    const auto configure = [space](jpeg_compress_struct& info) {
        // The input stays CMYK. jpeg_set_colorspace decides whether the file stores it as CMYK or
        // converts it to YCCK.
        jpeg_set_colorspace(&info, space);
        // Quality 100 keeps the colour close enough for the tolerance that cmykJpegColours checks.
        // TRUE limits the quantisation tables to baseline values.
        jpeg_set_quality(&info, 100, TRUE);
    };
    return libjpegWritten(side, side, 4, JCS_CMYK, configure, [&row](int) { return row.data(); });
}

// The picture as drawn over black, in 32 bits.
QImage overBlack(const QImage& picture)
{
    // Fully transparent pixels turn black and partly transparent ones blend toward black. This
    // gives an opaque picture, comparable with what an opaque writer stores.
    QImage drawn(picture.size(), QImage::Format_RGB32);
    drawn.fill(Qt::black);
    QPainter painter(&drawn);
    painter.drawImage(0, 0, picture);
    return drawn;
}

// The picture in 16 colours of its own range, dithered.
QImage sixteenColours(const QImage& picture)
{
    // 2 reds × 4 greens × 2 blues = 16 colours, spread over roughly the ranges photoLike produces.
    QList<QRgb> colours;
    for (const int r : {40, 200})
        for (const int g : {60, 110, 160, 200})
            for (const int b : {50, 200})
                colours << qRgb(r, g, b);
    return picture.convertToFormat(QImage::Format_Indexed8, colours);
}

// Compares red, green and blue each within the tolerance and ignores alpha. For example, (200,
// 100, 0) and (207, 92, 5) are near at the default of 8.
bool near(QColor a, QColor b, int tolerance = 8)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

// Each slot ending in _data fills the rows for the test slot of the same name, which QtTest then
// runs once per row.
class TestPicture : public QObject {
    Q_OBJECT

private slots:
    void thumbnailFitsAndCentres_data();
    void thumbnailFitsAndCentres();
    void thumbnailOfZeroSideIsEmpty();
    void thumbnailTooLarge();
    void previewAsSharpAsOnePass_data();
    void previewAsSharpAsOnePass();
    void palettePicturesScaleSmoothly_data();
    void palettePicturesScaleSmoothly();
    void saveByExtension_data();
    void saveByExtension();
    void failedSaveKeepsEarlierFile();
    void loadErrors_data();
    void loadErrors();
    void damagedPicturesFail_data();
    void damagedPicturesFail();
    void odditiesOfTheHeaderStillDecode();
    void wholePicturesOfAnyLayoutDecode_data();
    void wholePicturesOfAnyLayoutDecode();
    void wholeJpegsDecodeAsIntact_data();
    void wholeJpegsDecodeAsIntact();
    void formatByContentOrExtension_data();
    void formatByContentOrExtension();
    void jpegOrientation_data();
    void jpegOrientation();
    void greyJpegStaysGrey();
    void cmykJpegColours_data();
    void cmykJpegColours();
    void jpegKeepsColourProfile();
    void jpegKeepsComment();
};

void TestPicture::thumbnailFitsAndCentres_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("requested");
    // Every pixel outside this rectangle must be fully transparent.
    QTest::addColumn<QRect>("covered"); // fully opaque area
    QTest::newRow("exact fit") << QSize(400, 300) << QSize(200, 150) << QRect(0, 0, 200, 150);
    // A square fitted into 300 × 100 stays 100 × 100 and is centred, leaving 100 transparent
    // columns on each side.
    QTest::newRow("pillar box") << QSize(100, 100) << QSize(300, 100) << QRect(100, 0, 100, 100);
    QTest::newRow("letter box") << QSize(100, 100) << QSize(100, 300) << QRect(0, 100, 100, 100);
    // Four spare rows are split evenly, 2 above and 2 below.
    QTest::newRow("a few pixels taller") << QSize(100, 100) << QSize(100, 104) << QRect(0, 2, 100, 100);
}

void TestPicture::thumbnailFitsAndCentres()
{
    QFETCH(QSize, picture);
    QFETCH(QSize, requested);
    QFETCH(QRect, covered);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(Qt::red);
    // The source is opaque red. Every pixel inside covered must be exactly red, and every pixel
    // outside must have alpha 0, so no border pixel may be blended.
    const QImage thumb = CreateThumbnail(source, requested.width(), requested.height());
    QCOMPARE(thumb.size(), requested);
    // The thumbnail carries alpha even for an opaque source, so that its borders can be
    // transparent.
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
    // Very wide and short, so scaling by the other side alone would still give a size. Either zero
    // side must give a null image, not an exception.
    QImage source(4000, 3, QImage::Format_RGB32);
    source.fill(Qt::blue);
    QVERIFY(CreateThumbnail(source, 400, 0).isNull());
    QVERIFY(CreateThumbnail(source, 0, 400).isNull());
}

void TestPicture::thumbnailTooLarge()
{
    QImage source(1, 1000, QImage::Format_RGB32);
    source.fill(Qt::blue);
    // 1500 × 1,000,000 and 1500 × 3,000,000,000,000. The second doesn't even fit 32 bits. Both
    // must be refused with the same message.
    for (const qint64 height : {qint64(1000000), qint64(3000000000000)}) {
        try {
            CreateThumbnail(source, 1500, height);
            // Reached only when CreateThumbnail returned without throwing.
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
    // Halving 1695 gives 847.5, so a reduced decode may round either way. Both roundings are
    // tried.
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
    // Built once from the full picture. It serves both to imitate the reduced decode and as the
    // truth every width is measured against.
    const Lanczos reference(picture);
    const QImage source = decoded == full ? picture : reference.scaled(decoded);
    // Fixed widths, joined below by every width the shrink passes of both size limits step
    // through. Each width appears only once.
    QList<float> widths = {625, 675, 700, 725, 753, 1024, 1029, 1030, 1031};
    for (const SizeLimit& limit : {kMax256kb, kMax128kb}) {
        // Follows each limit's pass widths from its start until isLastPass says the sequence ends.
        // The start width itself is added only if it is already in the list.
        for (float width = limit.startWidth; !isLastPass(width);) {
            width = nextPassWidth(width);
            if (!widths.contains(width))
                widths << width;
        }
    }
    // For example, a decode 1507 wide keeps widths up to 753.5: 753 stays and 1024 goes.
    if (decoded != full) // a reduced decode only serves widths half its own
        widths.removeIf([&](float width) { return decoded.width() < 2 * width; });
    // Each width's shortfall, if any; the widths are measured side by side.
    const auto measure = [&](float width) {
        // The target follows the full picture's proportions, not the decode's, so both roundings
        // of 847.5 aim at the same size.
        const ScaledSize size = previewSize(width, full.width(), full.height());
        const QSize target(int(size.width), int(size.height));
        const QImage drawn = CreateThumbnail(source, size.width, size.height);
        // The result must be premultiplied ARGB32 at exactly the target size; otherwise it is
        // reported without being measured.
        if (drawn.size() != target || drawn.format() != QImage::Format_ARGB32_Premultiplied)
            return QStringLiteral("%1: not a transparent-capable %2 × %3 bitmap").arg(width).arg(target.width()).arg(target.height());
        const QImage truth = reference.scaled(target);
        // The baseline: Qt's smooth scale of the full picture to the target in one step, measured
        // against the same truth.
        const double onePass = psnr(picture.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), truth);
        const double quality = psnr(drawn, truth);
        // Allows 0.5 dB of slack below that baseline.
        if (quality >= onePass - 0.5)
            return QString();
        return QStringLiteral("%1: %2 dB, one pass %3 dB").arg(width).arg(quality, 0, 'f', 2).arg(onePass, 0, 'f', 2);
    };
    // Measures every width in parallel and keeps the results in the order of widths. An empty
    // string means that width passed.
    QStringList worse = QtConcurrent::blockingMapped(widths, measure);
    worse.removeAll(QString());
    QVERIFY2(worse.isEmpty(), qPrintable(worse.join(QStringLiteral("; "))));
}

void TestPicture::palettePicturesScaleSmoothly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QImage photo = photoLike(1300, 900);
    // Qt's own conversion to a palette of up to 256 colours.
    const QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    const QImage mono = photo.convertToFormat(QImage::Format_Mono);
    const QImage sixteen = sixteenColours(photo);
    QImage seeThrough = palette;
    QList<QRgb> colours = palette.colorTable();
    // Every odd palette entry gets alpha 96, so about half the colours are partly transparent.
    for (qsizetype i = 1; i < colours.size(); i += 2)
        colours[i] = qRgba(qRed(colours[i]), qGreen(colours[i]), qBlue(colours[i]), 96);
    seeThrough.setColorTable(colours);
    QImage fading = photo.convertToFormat(QImage::Format_ARGB32);
    // Alpha falls from 255 at the left to 55 at the right: 255 − 200 × x / width. For example, x =
    // 650 of 1300 gives 155.
    for (int y = 0; y < fading.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(fading.scanLine(y));
        for (int x = 0; x < fading.width(); ++x)
            line[x] = (line[x] & 0xffffff) | quint32(255 - 200 * x / fading.width()) << 24;
    }
    QTest::newRow("palette PNG") << "a.png" << encoded(palette, "png");
    QTest::newRow("palette BMP") << "b.bmp" << encoded(palette, "bmp");
    QTest::newRow("1-bit PNG") << "c.png" << encoded(mono, "png");
    QTest::newRow("1-bit BMP") << "d.bmp" << encoded(mono, "bmp");
    QTest::newRow("grey palette PNG") << "e.png" << encoded(photo.convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_Indexed8), "png");
    QTest::newRow("16-colour PNG") << "f.png" << encoded(sixteen, "png");
    QTest::newRow("palette PNG with transparency") << "g.png" << encoded(seeThrough, "png");
    QTest::newRow("RLE8 BMP") << "h.bmp" << runLengthBmp(palette, 8);
    QTest::newRow("RLE4 BMP") << "i.bmp" << runLengthBmp(sixteen, 4);
    QTest::newRow("1-bit fax TIFF") << "j.tif" << tiffOf(mono, TiffCompression::Fax4, 64);
    QTest::newRow("palette TIFF") << "k.tif" << encoded(palette, "tiff");
    // Converted to 16 bits per channel, so the PNG stores 16-bit RGBA.
    QTest::newRow("16-bit PNG with transparency") << "l.png" << encoded(fading.convertToFormat(QImage::Format_RGBA64), "png");
}

// A palette or 1-bit picture, and one in another format that Qt scales
// poorly, comes out as smooth as the picture in full colour scaled once,
// written as a true-colour picture of its own file format.
void TestPicture::palettePicturesScaleSmoothly()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, content);
    const QImage picture = LoadPicture(path);
    // Flattened over black. Both the one-pass baseline and the Lanczos truth start from this
    // opaque picture.
    const QImage full = overBlack(picture);
    const Lanczos reference(full);
    // The format is chosen from the path's extension; the thumbnail is encoded in it below.
    const QByteArray format = encoderForPath(path);
    QStringList worse;
    for (const float width : {480.0f, 1000.0f, 1500.0f}) {
        const ScaledSize size = previewSize(width, picture.width(), picture.height());
        const QSize target(int(size.width), int(size.height));
        // The thumbnail is encoded and then read back, so the check covers what the file would
        // actually hold.
        QByteArray bytes = EncodePicture(CreateThumbnail(picture, size.width, size.height), format);
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        // The bytes must be recognised as that same format. QImageReader reports it in lower case.
        QCOMPARE(QImageReader::imageFormat(&buffer), format.toLower());
        const QImage written = QImage::fromData(bytes);
        QCOMPARE(written.size(), target);
        // At least 24 bits: the written thumbnail must not fall back to a palette or to 1 bit.
        QVERIFY2(written.depth() >= 24, qPrintable(QStringLiteral("%1: written in %2 bits").arg(width).arg(written.depth())));
        const QImage truth = reference.scaled(target);
        const double onePass = psnr(full.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), truth);
        const double quality = psnr(written, truth);
        if (quality < onePass - 0.5)
            worse << QStringLiteral("%1: %2 dB, one pass %3 dB").arg(width).arg(quality, 0, 'f', 2).arg(onePass, 0, 'f', 2);
    }
    QVERIFY2(worse.isEmpty(), qPrintable(worse.join(QStringLiteral("; "))));
}

void TestPicture::saveByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("png") << "a.png" << QByteArray("png");
    // Extensions are matched in any case, and jpg and jpeg both give the JPEG writer.
    QTest::newRow("JPG") << "b.JPG" << QByteArray("jpeg");
    QTest::newRow("jpeg") << "c.jpeg" << QByteArray("jpeg");
    QTest::newRow("Bmp") << "d.Bmp" << QByteArray("bmp");
    // A name with non-ASCII letters and a space.
    QTest::newRow("tif") << QStringLiteral("ä ö.tif") << QByteArray("tiff");
}

void TestPicture::saveByExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Premultiplied ARGB, the format CreateThumbnail produces.
    QImage picture(30, 20, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::green);
    SavePicture(picture, path);
    QImageReader reader(path);
    // The format is decided by content, so a wrong writer can't pass on the strength of the file
    // name.
    reader.setDecideFormatFromContent(true);
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.size(), QSize(30, 20));
    // Exactly the named file remains, hidden files included, so no temporary file is left behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void TestPicture::failedSaveKeepsEarlierFile()
{
    QTemporaryDir dir;
    const QString earlier = writePicture(dir.filePath("x.png"), 8, 8);
    // The file's bytes before the failing saves, compared again at the end.
    const QByteArray before = fileBytes(earlier);
    const QList<QPair<QImage, QString>> failures = {
        {QImage(), earlier},                                          // nothing to encode
        {QImage(8, 8, QImage::Format_RGB32), dir.filePath("x.gif")},  // no encoder by that name
        {QImage(8, 8, QImage::Format_RGB32), dir.filePath("no/x.png")}, // no such folder
    };
    // Each case must raise the same message, whatever the cause.
    for (const auto& [picture, path] : failures) {
        try {
            SavePicture(picture, path);
            QFAIL(qPrintable("no error for " + path));
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Speichern des Bitmaps fehlgeschlagen."));
        }
    }
    // A failed save leaves the earlier file byte for byte as it was and adds no other file.
    QCOMPARE(fileBytes(earlier), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"x.png"});
}

void TestPicture::loadErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "missing", "folder" or "file"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("openError"); // else the load's error, word for word
    // A BMP header that declares 100000 × 100000 pixels and brings none.
    QByteArray bomb;
    // The BMP file header (magic, file size, reserved, pixel offset 54) and a 40-byte info header
    // follow. They give the width and height, one plane, 24 bits, no compression, image size 0, a
    // resolution and no palette.
    QDataStream header(&bomb, QIODevice::WriteOnly);
    header.setByteOrder(QDataStream::LittleEndian);
    header.writeRawData("BM", 2);
    header << quint32(54) << quint32(0) << quint32(54) << quint32(40) << qint32(100000) << qint32(100000)
           << quint16(1) << quint16(24) << quint32(0) << quint32(0) << qint32(2835) << qint32(2835)
           << quint32(0) << quint32(0);
    QTest::newRow("missing") << "weg.png" << "missing" << QByteArray() << true;
    QTest::newRow("no picture") << "kaputt.jpg" << "file" << QByteArray("kein Bild") << false;
    QTest::newRow("BMP declaring a giant") << "bombe.bmp" << "file" << bomb << false;
    QTest::newRow("folder") << "Ordner.png" << "folder" << QByteArray() << true; // can't be opened as a file
}

void TestPicture::loadErrors()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(bool, openError);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    // Builds what the row asks for: a folder in place of the file, a file with the content, or
    // nothing for missing.
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(name));
    else if (kind == QLatin1String("file"))
        writeFile(path, content);
    // An open failure must be EFOpenError, with the path at the start of its message. Any other
    // failure must be the load error naming the path. EFOpenError is caught before the general
    // Exception.
    try {
        LoadPicture(path);
        QFAIL("no error");
    } catch (const EFOpenError& e) {
        QVERIFY2(openError, qPrintable(e.message()));
        QVERIFY(e.message().startsWith(QStringLiteral("Datei %1 kann nicht geöffnet werden. ").arg(path)));
    } catch (const Exception& e) {
        QVERIFY2(!openError, qPrintable(e.message()));
        QCOMPARE(e.message(), QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
    }
}

void TestPicture::damagedPicturesFail_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QImage photo = photoLike(200, 150);
    // The same photo as a baseline JPEG and as a progressive one; each kind gets the same cuts
    // below.
    const QByteArray baseline = encoded(photo, "jpeg");
    const QByteArray progressive = encoded(photo, "jpeg", true);
    // Both files must contain scan data, since the cuts below are measured from it.
    QVERIFY(firstScanData(baseline) > 0 && firstScanData(progressive) > 0);
    for (const auto& [kind, jpeg] : {std::pair{"baseline", baseline}, std::pair{"progressive", progressive}}) {
        // Headers complete, not one byte of pixel data.
        QTest::addRow("%s JPEG cut after its header", kind) << "a.jpg" << jpeg.left(firstScanData(jpeg));
        QTest::addRow("%s JPEG cut after a few bytes of data", kind) << "b.jpg" << jpeg.left(firstScanData(jpeg) + 40);
        QTest::addRow("%s JPEG cut in half", kind) << "c.jpeg" << jpeg.left(jpeg.size() / 2);
        QTest::addRow("%s JPEG cut near its end", kind) << "d.JPG" << jpeg.left(jpeg.size() - 100);
        // A JPEG is recognised by its content, whatever the name.
        QTest::addRow("%s JPEG named .png, cut", kind) << "e.png" << jpeg.left(jpeg.size() / 3);
        // The header alone claims 65500 × 65500 pixels, and the file ends where the data would
        // begin.
        QTest::addRow("%s JPEG declaring 65500 x 65500, no data", kind)
            << "riesig.jpg" << withDeclaredSize(jpeg, 65500, 65500).left(firstScanData(jpeg));
    }
    for (const auto& [kind, jpeg] : {std::pair{"baseline", baseline}, std::pair{"progressive", progressive}})
        QTest::addRow("%s JPEG one byte short of its end marker", kind) << "k.jpg" << jpeg.left(jpeg.size() - 3);
    // Cut between two scans, a progressive picture would come out blurred.
    const QList<qsizetype> scans = segmentsOf(progressive, 0xDA);
    QVERIFY(scans.size() > 2);
    // Only the first scan remains: a complete but coarse picture, which must still count as
    // damaged.
    QTest::newRow("progressive JPEG cut before its second scan") << "l.jpg" << progressive.left(scans[1]);
    QTest::newRow("progressive JPEG cut before its last scan") << "m.jpg" << progressive.left(scans.last());
    QTest::newRow("progressive JPEG cut in its last scan") << "n.jpg" << progressive.left(scans.last() + 20);
    // The decoder resynchronises after a stray marker and makes up the rest of the segment.
    QTest::newRow("JPEG with a marker inside its data")
        << "f.jpg" << QByteArray(baseline).insert(firstScanData(baseline) + baseline.size() / 4, "\xFF\xD3", 2);
    QByteArray badCode = baseline;
    // Overwrites 32 pairs of bytes, starting 100 bytes into the data.
    for (qsizetype at = firstScanData(baseline) + 100; at < firstScanData(baseline) + 164; at += 2)
        badCode.replace(at, 2, QByteArray("\xFF\x00", 2)); // a run of one bits, never a Huffman code
    QTest::newRow("JPEG with a bad Huffman code") << "o.jpg" << badCode;
    for (const bool isProgressive : {false, true}) {
        // Restart markers every 7 MCUs, so the data has several of them.
        const QByteArray jpeg = libjpegEncoded(photo, isProgressive, 7);
        const qsizetype restart = firstRestartMarker(jpeg);
        QVERIFY(restart > 0);
        const char* kind = isProgressive ? "progressive" : "baseline";
        // Removes the two bytes of the first restart marker, leaving the data around it joined.
        QTest::addRow("%s JPEG missing a restart marker", kind) << "p.jpg" << QByteArray(jpeg).remove(restart, 2);
        // Ends exactly where the first restart marker would begin.
        QTest::addRow("%s JPEG cut at a restart marker", kind) << "q.jpg" << jpeg.left(restart);
        // Ends right after the first restart marker.
        QTest::addRow("%s JPEG cut after a restart marker", kind) << "r.jpg" << jpeg.left(restart + 2);
        // Inside a scan's data, bytes that don't belong mean damage.
        QTest::addRow("%s JPEG with stray bytes before a restart marker", kind)
            << "s.jpg" << QByteArray(jpeg).insert(restart, QByteArray(16, 'x'));
    }
    // Arithmetic decoding goes on with zeros where the data ends: there
    // even a missing end marker can't be told from a cut.
    for (const bool isProgressive : {false, true}) {
        // Arithmetic-coded with no restart markers.
        const QByteArray jpeg = libjpegEncoded(photo, isProgressive, 0, true);
        const char* kind = isProgressive ? "progressive" : "baseline";
        QTest::addRow("arithmetic-coded %s JPEG cut near its end", kind) << "t.jpg" << jpeg.left(jpeg.size() - 100);
        // chopped(2) removes only the two-byte end marker.
        QTest::addRow("arithmetic-coded %s JPEG without its end marker", kind) << "u.jpg" << jpeg.chopped(2);
    }
    const QByteArray bmp = encoded(photo, "bmp");
    QTest::newRow("BMP cut in half") << "g.bmp" << bmp.left(bmp.size() / 2);
    QTest::newRow("BMP one byte short") << "h.bmp" << bmp.left(bmp.size() - 1);
    const QByteArray png = encoded(photo, "png");
    QTest::newRow("PNG cut in half") << "i.png" << png.left(png.size() / 2);
    const QByteArray tiff = encoded(photo, "tiff");
    QTest::newRow("TIFF cut in half") << "j.tif" << tiff.left(tiff.size() / 2);
    // Run-length BMPs that leave the image size 0: only their codes tell where their data ends.
    for (const auto& [bits, palette] : {std::pair{8, photo.convertToFormat(QImage::Format_Indexed8)},
                                        std::pair{4, sixteenColours(photo)}}) {
        // Run-length BMP of the palette picture at 8 or 4 bits per pixel.
        const QByteArray rle = runLengthBmp(palette, bits);
        // Stored bottom up: the codes of the lower half's rows come first.
        const QImage lowerHalf = palette.copy(0, palette.height() / 2, palette.width(), palette.height() - palette.height() / 2);
        QTest::addRow("RLE%d BMP cut in half", bits) << "k.bmp" << rle.left(rle.size() / 2);
        // Cut at the length of a run-length BMP of the lower half alone, whose header is the same
        // size as the full file's.
        QTest::addRow("RLE%d BMP cut after a row", bits) << "k.bmp" << rle.left(runLengthBmp(lowerHalf, bits).size());
        QTest::addRow("RLE%d BMP cut in its last row", bits) << "l.bmp" << rle.left(rle.size() - 4);
        // 54 bytes of headers plus 4 bytes per palette entry: the file ends where the pixel codes
        // would start.
        QTest::addRow("RLE%d BMP cut after its colours", bits) << "m.bmp" << rle.left(54 + 4 * palette.colorCount());
    }
    // GIFs under a name the drop takes; the reader would make up what is missing.
    const QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    const QByteArray gif = gifOf(palette);
    // With a full 256-colour table this is 13 + 768 + 8 + 10 + 1 = 800 bytes.
    const int gifData = 13 + 3 * 256 + 8 + 10 + 1; // screen, colours, graphic control, descriptor, code size
    QTest::newRow("GIF named .png, cut in half") << "n.png" << gif.left(gif.size() / 2);
    QTest::newRow("GIF cut in its colours") << "o.png" << gif.left(400);
    QTest::newRow("GIF cut before its data") << "p.png" << gif.left(gifData);
    // Ends after one count byte and its 255 data bytes.
    QTest::newRow("GIF cut after a whole sub-block") << "q.png" << gif.left(gifData + 256);
    QTest::newRow("GIF cut before its terminator") << "r.png" << gif.left(gif.size() - 2);
    const QByteArray interlaced = gifOf(palette, true);
    // An interlaced GIF named .bmp, so again only its content says what it is.
    QTest::newRow("interlaced GIF cut near its end") << "s.bmp" << interlaced.left(interlaced.size() - 300);
    const QByteArray animated = gifOf(palette, false, 2);
    QTest::newRow("animated GIF cut in its first frame") << "t.png" << animated.left(animated.size() / 3);
    // TIFFs whose strips libtiff can't decode or read.
    const QImage mono = photo.convertToFormat(QImage::Format_Mono);
    // Rows per strip: 1000 puts all 150 rows in one strip and 40 gives four strips. The tiled case
    // uses 0 strips and tiles of 64.
    QTest::newRow("fax TIFF in one strip with bad code words") << "u.tif" << withBadCodeWords(tiffOf(mono, TiffCompression::Fax4, 1000));
    QTest::newRow("fax TIFF in strips with bad code words") << "v.tif" << withBadCodeWords(tiffOf(mono, TiffCompression::Fax4, 40));
    QTest::newRow("fax TIFF in tiles with bad code words") << "w.tif" << withBadCodeWords(tiffOf(mono, TiffCompression::Fax4, 0, 64));
    for (const int rows : {1, 16, 150}) {
        // Uncompressed TIFFs whose directory comes before the pixel data, in strips of 1, 16 or
        // all 150 rows.
        const QByteArray first = directoryFirstTiff(photo, rows);
        QTest::addRow("TIFF in strips of %d rows, directory first, cut in half", rows) << "x.tif" << first.left(first.size() / 2);
        QTest::addRow("TIFF in strips of %d rows, directory first, one byte short", rows) << "y.tif" << first.left(first.size() - 1);
    }
}

void TestPicture::damagedPicturesFail()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, content);
    // Decoded whole and at a reduced scale.
    for (const double minWidth : {0.0, 16.0}) {
        try {
            DecodePicture(path, minWidth);
            QFAIL(qPrintable(QStringLiteral("no error at %1").arg(minWidth)));
        } catch (const Exception& e) {
            QCOMPARE(e.message(), QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
        }
    }
}

// Warnings about the header's extras leave every pixel in place.
void TestPicture::odditiesOfTheHeaderStillDecode()
{
    const QImage photo = photoLike(64, 48);
    QByteArray jpeg = encoded(photo, "jpeg");
    // The JFIF identifier. The byte after its terminating NUL holds the major version.
    const qsizetype jfif = jpeg.indexOf(QByteArray("JFIF\0", 5));
    QVERIFY(jfif > 0);
    jpeg[jfif + 5] = 2; // a JFIF revision 2.x that libjpeg doesn't know
    QTemporaryDir dir;
    const QString path = dir.filePath("neu.jpg");
    writeFile(path, jpeg);
    // The decode must succeed at the photo's full size.
    QCOMPARE(DecodePicture(path, 0).image.size(), photo.size());
}

void TestPicture::wholePicturesOfAnyLayoutDecode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QImage>("expected"); // null: not compared pixel by pixel (lossy)
    const QImage photo = photoLike(200, 150);
    const QImage rgb = photo.convertToFormat(QImage::Format_RGB32);
    const QImage palette = photo.convertToFormat(QImage::Format_Indexed8);
    const QImage sixteen = sixteenColours(photo);
    const QImage mono = photo.convertToFormat(QImage::Format_Mono);
    // The expected pixels: the source picture itself, converted to RGB32 as the decode is
    // compared.
    const auto shown = [](const QImage& picture) { return picture.convertToFormat(QImage::Format_RGB32); };
    QTest::newRow("RLE8 BMP") << "a.bmp" << runLengthBmp(palette, 8) << shown(palette);
    QTest::newRow("RLE4 BMP") << "b.bmp" << runLengthBmp(sixteen, 4) << shown(sixteen);
    // The same codes without the closing end-of-bitmap code.
    QTest::newRow("RLE8 BMP without its end code") << "c.bmp" << runLengthBmp(palette, 8, false) << shown(palette);
    const QByteArray gif = gifOf(palette);
    QTest::newRow("GIF") << "d.png" << gif << shown(palette);
    // Drops only the one-byte trailer.
    QTest::newRow("GIF without its trailer") << "e.png" << gif.left(gif.size() - 1) << shown(palette);
    QTest::newRow("interlaced GIF") << "f.png" << gifOf(palette, true) << shown(palette);
    const QByteArray animated = gifOf(palette, false, 2);
    // Cut 1000 bytes before the end, inside the second frame. The expected picture is still the
    // palette picture.
    QTest::newRow("animated GIF cut in its second frame") << "g.png" << animated.left(animated.size() - 1000) << shown(palette);
    QTest::newRow("G3 fax TIFF") << "h.tif" << tiffOf(mono, TiffCompression::Fax3, 1000) << shown(mono);
    QTest::newRow("G4 fax TIFF in strips") << "i.tif" << tiffOf(mono, TiffCompression::Fax4, 7) << shown(mono);
    QTest::newRow("G4 fax TIFF in tiles") << "j.tif" << tiffOf(mono, TiffCompression::Fax4, 0, 64) << shown(mono);
    QTest::newRow("LZW TIFF in strips of a row") << "k.tif" << tiffOf(photo, TiffCompression::Lzw, 1) << rgb;
    QTest::newRow("LZW TIFF in tiles") << "l.tif" << tiffOf(photo, TiffCompression::Lzw, 0, 32) << rgb;
    QTest::newRow("Deflate TIFF") << "m.tif" << tiffOf(photo, TiffCompression::Deflate, 40) << rgb;
    QTest::newRow("PackBits TIFF") << "n.tif" << tiffOf(photo, TiffCompression::PackBits, 150) << rgb;
    // JPEG compression inside the TIFF is lossy, so only the size is checked.
    QTest::newRow("JPEG TIFF") << "o.tif" << tiffOf(photo, TiffCompression::Jpeg, 16) << QImage();
    QTest::newRow("uncompressed TIFF, directory first") << "p.tif" << directoryFirstTiff(photo, 16) << rgb;
}

// Files whose layout is unusual but whole decode to every pixel.
void TestPicture::wholePicturesOfAnyLayoutDecode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QImage, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, content);
    const QImage image = DecodePicture(path, 0).image;
    // Every row is built from a 200 × 150 picture.
    QCOMPARE(image.size(), QSize(200, 150));
    if (!expected.isNull())
        QVERIFY(image.convertToFormat(QImage::Format_RGB32) == expected);
}

void TestPicture::wholeJpegsDecodeAsIntact_data()
{
    QTest::addColumn<QByteArray>("intact");
    QTest::addColumn<QByteArray>("content");
    // Neither side is a multiple of 8 or 16, so the blocks along the right and bottom edges are
    // partial.
    const QImage photo = photoLike(203, 151);
    const QImage grey = photo.convertToFormat(QImage::Format_Grayscale8);
    struct Kind {
        const char* name;
        QByteArray jpeg;
        // An arithmetic decoder reads what follows its data as data: the
        // data must reach the end marker (see damagedPicturesFail).
        bool arithmetic;
    };
    const QList<Kind> kinds = {
        {"baseline", libjpegEncoded(photo, false, 0), false},
        {"progressive", libjpegEncoded(photo, true, 0), false},
        {"grey baseline", libjpegEncoded(grey, false, 0), false},
        {"grey progressive", libjpegEncoded(grey, true, 0), false},
        {"baseline with restart markers", libjpegEncoded(photo, false, 7), false},
        {"progressive with restart markers", libjpegEncoded(photo, true, 7), false},
        {"arithmetic-coded", libjpegEncoded(photo, false, 0, true), true},
        {"arithmetic-coded progressive", libjpegEncoded(photo, true, 0, true), true},
    };
    const QByteArray endMarker("\xFF\xD9", 2);
    // Stray bytes as libjpeg skips them, and junk that looks like markers.
    const QByteArray stray("\0\0stray", 7);
    const QByteArray junk("\x12\xFF\x12junk\xFF\xC4\x00\x03\x01\xFF\xDA\x00", 15);
    for (const auto& [kind, jpeg, arithmetic] : kinds) {
        // Every case below builds on the file ending in its end marker.
        QVERIFY(jpeg.endsWith(endMarker));
        QTest::addRow("%s with junk after its end marker", kind) << jpeg << jpeg + junk;
        const QList<qsizetype> scans = segmentsOf(jpeg, 0xDA);
        if (!arithmetic) {
            // Everything but the end marker.
            const QByteArray data = jpeg.chopped(2);
            QTest::addRow("%s without its end marker", kind) << jpeg << data;
            QTest::addRow("%s ending in half an end marker", kind) << jpeg << jpeg.chopped(1);
            QTest::addRow("%s with zeros instead of its end marker", kind) << jpeg << data + QByteArray(64, 0);
            QTest::addRow("%s with zeros before its end marker", kind) << jpeg << data + QByteArray(64, 0) + endMarker;
            QTest::addRow("%s with junk before its end marker", kind) << jpeg << data + junk + endMarker;
            // Only the progressive kinds have more than one scan.
            if (scans.size() > 1) {
                QTest::addRow("%s with stray bytes before its second scan", kind)
                    << jpeg << QByteArray(jpeg).insert(scans[1], stray);
            }
        }
        const uchar frames[] = {0xC0, 0xC2, 0xC9, 0xCA}; // baseline, progressive, each arithmetic-coded
        // Finds the frame marker this file uses: baseline or progressive, Huffman or
        // arithmetic-coded.
        const uchar* frame = std::find_if(std::begin(frames), std::end(frames),
                                          [&jpeg](uchar marker) { return !segmentsOf(jpeg, marker).isEmpty(); });
        QVERIFY(frame != std::end(frames));
        const QList<std::pair<const char*, uchar>> segments = {{"its first segment", 0xE0},
                                                               {"a quantisation table", 0xDB},
                                                               {"its frame header", *frame},
                                                               {"an entropy coding table", arithmetic ? 0xCC : 0xC4},
                                                               {"its scan", 0xDA}};
        for (const auto& [name, marker] : segments) {
            const QList<qsizetype> found = segmentsOf(jpeg, marker);
            QVERIFY(!found.isEmpty());
            // The stray bytes go right before the first segment with that marker.
            QTest::addRow("%s with stray bytes before %s", kind, name)
                << jpeg << QByteArray(jpeg).insert(found.first(), stray);
        }
    }
}

// A JPEG whose data is complete decodes as the intact file does, whatever
// surrounds that data: whole and at reduced scales, as the decode scales in
// eighths.
void TestPicture::wholeJpegsDecodeAsIntact()
{
    QFETCH(QByteArray, intact);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString intactPath = dir.filePath("heil.jpg");
    const QString path = dir.filePath("bild.jpg");
    writeFile(intactPath, intact);
    writeFile(path, content);
    for (const double minWidth : {0.0, 12.0, 30.0, 60.0}) { // 8, 1, 3 and 5 eighths
        // The expectation is the intact file decoded at the same minWidth, not a fixed picture.
        const DecodedPicture expected = DecodePicture(intactPath, minWidth);
        DecodedPicture decoded;
        try {
            // Any exception becomes a failure that names the width.
            decoded = DecodePicture(path, minWidth);
        } catch (const Exception& e) {
            QFAIL(qPrintable(QStringLiteral("at %1: %2").arg(minWidth).arg(e.message())));
        }
        QCOMPARE(decoded.image.size(), expected.image.size());
        // Equal pixel for pixel, not merely close.
        QVERIFY(decoded.image == expected.image);
        QCOMPARE(decoded.fullSize, expected.fullSize);
    }
}

void TestPicture::formatByContentOrExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("format");
    // PNG bytes under a .bmp name must still decode, going by the content.
    QTest::newRow("PNG named .bmp: by its content") << "bild.bmp" << QByteArray("png");
    // A format with hardly a signature, from an image formats plugin.
    if (QImageReader::supportedImageFormats().contains("wbmp"))
        QTest::newRow("WBMP") << "bild.wbmp" << QByteArray("wbmp");
}

void TestPicture::formatByContentOrExtension()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, format);
    // WBMP holds 1 bit per pixel, so that row gets a mono picture; the other row gets RGB32.
    const QImage picture = photoLike(24, 16).convertToFormat(format == "wbmp" ? QImage::Format_Mono : QImage::Format_RGB32);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    writeFile(path, encoded(picture, format));
    QCOMPARE(DecodePicture(path, 0).image.size(), picture.size());
}

void TestPicture::jpegOrientation_data()
{
    QTest::addColumn<quint16>("orientation");
    QTest::addColumn<QDataStream::ByteOrder>("order");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QColor>>("corners"); // top left, top right, bottom left, bottom right
    // Stored 32 x 16: red, green over blue, yellow.
    const QColor r(Qt::red), g(Qt::green), b(Qt::blue), y(Qt::yellow);
    const QSize wide(32, 16), tall(16, 32);
    const auto big = QDataStream::BigEndian;
    const auto little = QDataStream::LittleEndian;
    // Stored corners are red, green, blue and yellow; each row lists where they must appear after
    // the turn.
    QTest::newRow("1 as stored") << quint16(1) << big << wide << QList<QColor>{r, g, b, y};
    QTest::newRow("2 mirrored") << quint16(2) << big << wide << QList<QColor>{g, r, y, b};
    QTest::newRow("3 half turn") << quint16(3) << big << wide << QList<QColor>{y, b, g, r};
    QTest::newRow("4 flipped") << quint16(4) << big << wide << QList<QColor>{b, y, r, g};
    // Values 5 to 8 swap the sides, so 32 × 16 becomes 16 × 32.
    QTest::newRow("5 transposed") << quint16(5) << big << tall << QList<QColor>{r, b, g, y};
    QTest::newRow("6 quarter turn right") << quint16(6) << big << tall << QList<QColor>{b, r, y, g};
    QTest::newRow("7 transversed") << quint16(7) << big << tall << QList<QColor>{y, g, b, r};
    QTest::newRow("8 quarter turn left") << quint16(8) << big << tall << QList<QColor>{g, y, r, b};
    QTest::newRow("6, little-endian Exif") << quint16(6) << little << tall << QList<QColor>{b, r, y, g};
    QTest::newRow("3, little-endian Exif") << quint16(3) << little << wide << QList<QColor>{y, b, g, r};
    // A value outside 1 to 8 must leave the picture as stored.
    QTest::newRow("out of range") << quint16(9) << big << wide << QList<QColor>{r, g, b, y};
}

void TestPicture::jpegOrientation()
{
    QFETCH(quint16, orientation);
    QFETCH(QDataStream::ByteOrder, order);
    QFETCH(QSize, size);
    QFETCH(QList<QColor>, corners);
    // Four 16 × 8 quarters, one colour each.
    QImage stored(32, 16, QImage::Format_RGB32);
    QPainter painter(&stored);
    painter.fillRect(0, 0, 16, 8, Qt::red);
    painter.fillRect(16, 0, 16, 8, Qt::green);
    painter.fillRect(0, 8, 16, 8, Qt::blue);
    painter.fillRect(16, 8, 16, 8, Qt::yellow);
    painter.end();
    QTemporaryDir dir;
    const QString path = dir.filePath("bild.jpg");
    writeFile(path, jpegWithOrientation(stored, orientation, order));

    const DecodedPicture decoded = DecodePicture(path, 0);
    QCOMPARE(decoded.image.size(), size);
    // fullSize is reported after the turn as well.
    QCOMPARE(decoded.fullSize, size);
    const QImage& image = decoded.image;
    // Points 2 pixels in from each corner, inside each quarter and clear of the borders between
    // colours.
    const QList<QPoint> points{{2, 2}, {image.width() - 3, 2}, {2, image.height() - 3}, {image.width() - 3, image.height() - 3}};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(near(image.pixelColor(points[i]), corners[i], 40), qPrintable(image.pixelColor(points[i]).name()));
}

void TestPicture::greyJpegStaysGrey()
{
    QImage grey(64, 48, QImage::Format_Grayscale8);
    // Each row's grey is y × 5, so row 40 is 200 and the last row 235.
    for (int y = 0; y < grey.height(); ++y)
        memset(grey.scanLine(y), y * 5, size_t(grey.width()));
    QTemporaryDir dir;
    const QString path = dir.filePath("grau.jpg");
    writeFile(path, encoded(grey, "jpeg"));
    const QImage image = LoadPicture(path);
    QCOMPARE(image.format(), QImage::Format_Grayscale8);
    QCOMPARE(image.size(), grey.size());
    // Pixel (10, 40) must come back within 4 of 200.
    QVERIFY(std::abs(qGray(image.pixel(10, 40)) - 200) <= 4);
    // Turned and at a reduced scale too.
    writeFile(path, jpegWithOrientation(grey, 6));
    // minWidth 10 lets the decode shrink the turned 48 × 64 picture to half, 24 × 32.
    const DecodedPicture turned = DecodePicture(path, 10);
    QCOMPARE(turned.image.format(), QImage::Format_Grayscale8);
    QCOMPARE(turned.fullSize, QSize(48, 64));
    QCOMPARE(turned.image.size(), QSize(24, 32));
}

void TestPicture::cmykJpegColours_data()
{
    QTest::addColumn<QByteArray>("stored"); // inverted C, M, Y, K as photo software stores them
    QTest::addColumn<QColor>("colour");
    QTest::newRow("red") << QByteArray("\xFF\x00\x00\xFF", 4) << QColor(255, 0, 0);
    QTest::newRow("cyan") << QByteArray("\x00\xFF\xFF\xFF", 4) << QColor(0, 255, 255);
    // With inverted storage, 0xFF means no ink, so a stored black of 0x80 leaves about half the
    // brightness: 128, 128, 128.
    QTest::newRow("half black") << QByteArray("\xFF\xFF\xFF\x80", 4) << QColor(128, 128, 128);
    // Red 255, green 128 and blue 0, each scaled by the stored black 0xC0: 255 × 192 / 255 = 192
    // and 128 × 192 / 255 ≈ 96.
    QTest::newRow("dark orange") << QByteArray("\xFF\x80\x00\xC0", 4) << QColor(192, 96, 0);
}

void TestPicture::cmykJpegColours()
{
    QFETCH(QByteArray, stored);
    QFETCH(QColor, colour);
    QTemporaryDir dir;
    // The same colour stored once as CMYK and once converted to YCCK; both must decode to the same
    // RGB.
    for (const J_COLOR_SPACE space : {JCS_CMYK, JCS_YCCK}) {
        // One file name per colour space, taken from the enum's value.
        const QString path = dir.filePath(QStringLiteral("cmyk%1.jpg").arg(int(space)));
        writeFile(path, cmykJpeg(stored, space));
        const QImage image = LoadPicture(path);
        // CMYK and YCCK both decode to 32-bit RGB.
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY2(near(image.pixelColor(8, 8), colour), qPrintable(image.pixelColor(8, 8).name()));
    }
}

void TestPicture::jpegKeepsColourProfile()
{
    QImage picture = photoLike(40, 30);
    // Tags the picture with the Display P3 colour space before encoding.
    picture.setColorSpace(QColorSpace::DisplayP3);
    QTemporaryDir dir;
    const QString path = dir.filePath("p3.jpg");
    writeFile(path, encoded(picture, "jpeg"));
    // Checks that the writer embedded the profile, so that a failure below lies in the loading.
    QVERIFY(QImage(path).colorSpace().isValid()); // the writer kept it
    QCOMPARE(LoadPicture(path).colorSpace(), QColorSpace(QColorSpace::DisplayP3));
    // The reduced decode keeps the profile too.
    QCOMPARE(DecodePicture(path, 5).image.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

void TestPicture::jpegKeepsComment()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // Qt's JPEG writer stores this text key in the file.
    writer.setText(QStringLiteral("Description"), QStringLiteral("Am See"));
    QVERIFY(writer.write(photoLike(40, 30)));
    QTemporaryDir dir;
    const QString path = dir.filePath("text.jpg");
    writeFile(path, bytes);
    // Qt's own reader is the reference for the text and the resolution.
    const QImage expected(path);
    const QImage image = LoadPicture(path);
    QCOMPARE(image.text(), expected.text());
    QVERIFY(!image.text().isEmpty());
    // The resolution read from the file must match Qt's as well.
    QCOMPARE(image.dotsPerMeterX(), expected.dotsPerMeterX());
}

// Creates the application object and runs every private slot of TestPicture.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
