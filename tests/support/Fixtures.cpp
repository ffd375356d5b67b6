/*
 * Fixtures for picture tests: a temporary HOME, a PSNR measure, and encoders for pictures in the
 * formats and layouts the tests need. Formats Qt writes go through QImageWriter, and TIFF goes
 * through libtiff into a temporary file. Run-length BMP, GIF and a directory-first TIFF are
 * assembled byte by byte with appendLittle. An encoding failure marks the running test failed with
 * QTest::qFail and returns an empty array.
 */
#include "Fixtures.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <limits>

#include <tiffio.h>

// Both the old value and whether HOME was set at all are captured before the body points HOME at
// the temporary folder, so the destructor can restore either state.
TempHome::TempHome() : m_oldHome(qgetenv("HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    // A HOME that was unset before is unset again rather than left empty.
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}

QString settingsFile(const QString& home)
{
    return home + QStringLiteral("/Quillmere/my_inni.txt");
}

double psnr(const QImage& picture, const QImage& reference)
{
    // Both pictures are brought to one 32-bit format so pixels compare as QRgb; reference must be
    // at least as large as picture, since both are indexed with picture's sizes.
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
    // Alpha is ignored; the mean runs over three channels of every pixel. Identical pictures give
    // infinity; an mse of 1 gives 10 * log10(65025) ≈ 48.1 dB.
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
}

QString writePicture(const QString& path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    // The top-left quarter is painted white, so the picture is not one flat colour and its corners
    // differ; with odd sides the halving makes the white part the smaller one.
    painter.fillRect(0, 0, width / 2, height / 2, Qt::white);
    painter.end();
    image.save(path);
    return path;
}

QByteArray encoded(const QImage& picture, const QByteArray& format, bool progressive, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(quality);
    // qFail marks the test failed but, unlike QFAIL, does not leave the function, so the empty
    // array is returned explicitly.
    if (!writer.write(picture)) {
        QTest::qFail(qPrintable(QStringLiteral("writing %1: %2").arg(QString::fromLatin1(format), writer.errorString())),
                     __FILE__, __LINE__);
        return QByteArray();
    }
    return bytes;
}

// The JPEG of the picture with an Exif orientation tag right after its start marker.
QByteArray jpegWithOrientation(const QImage& picture, quint16 orientation, QDataStream::ByteOrder order)
{
    // A JPEG starts with the two-byte SOI marker, so inserting at offset 2 puts the APP1 segment
    // right after it.
    QByteArray jpeg = encoded(picture, "jpeg", false, 95);
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(order);
    out.writeRawData(order == QDataStream::BigEndian ? "MM" : "II", 2);
    // The SHORT value fills the first two bytes of the entry's four-byte value field, and the
    // quint16(0) after it pads that field.
    out << quint16(0x2A) << quint32(8) // first directory at offset 8
        << quint16(1)                  // one entry:
        << quint16(0x0112) << quint16(3) << quint32(1) << orientation << quint16(0) // orientation, SHORT, count 1
        << quint32(0);                 // no further directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    // The length counts its own two bytes but not the marker: 6 bytes of Exif header plus a
    // 26-byte TIFF body give 34, written high byte first.
    const int length = payload.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += payload;
    return jpeg.insert(2, segment);
}

QString writeNoise(const QString& path, int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Seeded, so each seed gives the same noise in every run; the OR forces full alpha whatever
    // the random number's top byte is.
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | random.generate();
    }
    image.save(path);
    return path;
}

namespace {

// Appends the number in the byte order of BMP, GIF and little-endian TIFF.
void appendLittle(QByteArray& bytes, quint32 value, int size)
{
    // Lowest byte first: 0x1234 with size 2 gives 34 12.
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xff));
}

// The run-length codes of one row of colour indices: repeats as runs, three
// or more differing pixels stored as they are, padded to an even length.
QByteArray runLengthRow(const uchar* row, int width, int bits)
{
    // In RLE4 one byte holds two pixels, so a run's colour byte repeats the index in both nibbles;
    // in RLE8 it is the index itself.
    const auto twice = [bits](uchar index) { return char(bits == 8 ? index : (index << 4) | index); };
    QByteArray codes;
    for (int x = 0; x < width;) {
        int same = 1;
        // same counts equal pixels from x, differing counts how far neighbours keep changing; both
        // stop at 255, the largest count a byte holds.
        while (x + same < width && same < 255 && row[x + same] == row[x])
            ++same;
        int differing = 1;
        while (x + differing < width && differing < 255 && row[x + differing] != row[x + differing - 1])
            ++differing;
        // Runs of two or more are written as count and colour. So are stretches of fewer than
        // three changing pixels, one pixel at a time, since absolute mode needs at least three. In
        // 8 bits the row 5 5 5 7 gives 03 05 then 01 07.
        if (same >= 2 || differing < 3) {
            codes.append(char(same)).append(twice(row[x]));
            x += same;
            continue;
        }
        QByteArray stored;
        // In 4-bit mode pixels are packed two to a byte, high nibble first, with a zero nibble
        // after an odd last pixel; the bytes are then padded to an even count.
        for (int i = 0; i < differing; i += bits == 8 ? 1 : 2) {
            const int next = i + 1 < differing ? row[x + i + 1] : 0;
            stored.append(char(bits == 8 ? row[x + i] : (row[x + i] << 4) | next));
        }
        if (stored.size() % 2)
            stored.append('\0');
        // Absolute mode: escape 00, the pixel count rather than the byte count, then the stored
        // pixels.
        codes.append('\0').append(char(differing)).append(stored);
        x += differing;
    }
    return codes;
}

} // namespace

QByteArray runLengthBmp(const QImage& palette, int bitsPerPixel, bool endCode)
{
    // The colour table is capped at the 256 or 16 entries the depth can address; any depth other
    // than 8 is treated as 4.
    const int colours = std::min<int>(palette.colorCount(), bitsPerPixel == 8 ? 256 : 16);
    QByteArray codes;
    for (int y = palette.height() - 1; y >= 0; --y) { // stored bottom up
        codes += runLengthRow(palette.constScanLine(y), palette.width(), bitsPerPixel);
        if (y > 0)
            codes.append('\0').append('\0');
        else if (endCode)
            codes.append('\0').append('\1');
    }
    // The codes start after the 14-byte file header, the 40-byte info header and four bytes per
    // colour: 16 colours give 118.
    const quint32 dataStart = 14 + 40 + 4 * colours;
    QByteArray bmp("BM");
    appendLittle(bmp, dataStart + codes.size(), 4);
    appendLittle(bmp, 0, 4);
    appendLittle(bmp, dataStart, 4);
    appendLittle(bmp, 40, 4);
    appendLittle(bmp, palette.width(), 4);
    appendLittle(bmp, palette.height(), 4);
    appendLittle(bmp, 1, 2);                            // planes
    appendLittle(bmp, bitsPerPixel, 2);
    appendLittle(bmp, bitsPerPixel == 8 ? 1 : 2, 4);    // RLE8 or RLE4
    appendLittle(bmp, 0, 4);                            // image size: not given
    // 2835 pixels per metre is about 72 dpi, horizontally and vertically.
    appendLittle(bmp, 2835, 4);
    appendLittle(bmp, 2835, 4);
    appendLittle(bmp, colours, 4);
    appendLittle(bmp, 0, 4);
    for (int i = 0; i < colours; ++i)
        appendLittle(bmp, palette.color(i) & 0xffffff, 4);
    return bmp + codes;
}

QByteArray gifOf(const QImage& palette, bool interlaced, int frames)
{
    QByteArray gif("GIF89a");
    appendLittle(gif, palette.width(), 2);
    appendLittle(gif, palette.height(), 2);
    // 0xF7 sets the global table flag, 8-bit colour resolution and size field 7, i.e. 2^(7+1) =
    // 256 entries; then background index 0 and aspect 0. Entries past the palette are black.
    gif.append(char(0xF7)).append('\0').append('\0'); // a global table of 256 colours
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < palette.colorCount() ? palette.color(i) : 0;
        gif.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    }
    QList<int> rows;
    // Interlaced rows come in four passes, every eighth from 0, every eighth from 4, every fourth
    // from 2, every second from 1: five rows give 0, 4, 2, 1, 3.
    for (const auto& [first, step] : interlaced ? QList<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                                : QList<std::pair<int, int>>{{0, 1}}) {
        for (int y = first; y < palette.height(); y += step)
            rows << y;
    }
    // Every pixel as its own 9-bit code, the table cleared before it fills.
    QByteArray data;
    quint32 pending = 0;
    int bits = 0;
    // Codes are packed least significant bit first; each put adds 9 bits and flushes whole bytes,
    // leaving fewer than 8 bits pending.
    const auto put = [&](int code) {
        pending |= quint32(code) << bits;
        for (bits += 9; bits >= 8; bits -= 8, pending >>= 8)
            data.append(char(pending & 0xff));
    };
    int written = 0;
    for (const int y : rows) {
        for (int x = 0; x < palette.width(); ++x, ++written) {
            // With minimum code size 8, 256 is the clear code and 257 end of information. A clear
            // before every 254 pixels keeps the decoder's table below 512 entries, so codes stay 9
            // bits. Pixel indices must therefore be below 256.
            if (written % 254 == 0)
                put(256);
            put(palette.constScanLine(y)[x]);
        }
    }
    put(257);
    // The last partial byte goes out with its unused high bits zero.
    if (bits > 0)
        data.append(char(pending & 0xff));
    for (int frame = 0; frame < frames; ++frame) {
        // Packed field 0, delay 10 hundredths, transparent index 0 with no transparency flag;
        // every frame repeats the same descriptor and data.
        gif.append("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8); // graphic control: a tenth of a second
        gif.append(char(0x2C));
        // Left and top positions 0 as one four-byte zero; below, 0x40 is the interlace flag
        // without a local table, and 8 the LZW minimum code size.
        appendLittle(gif, 0, 4);
        appendLittle(gif, palette.width(), 2);
        appendLittle(gif, palette.height(), 2);
        gif.append(char(interlaced ? 0x40 : 0)).append(char(8));
        // Data goes in sub-blocks of at most 255 bytes, each led by its length; a zero-length
        // block ends the image data.
        for (qsizetype at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            gif.append(char(block.size())).append(block);
        }
        gif.append('\0');
    }
    return gif.append(char(0x3B));
}

QByteArray tiffOf(const QImage& picture, TiffCompression compression, int rowsPerStrip, int tileSide)
{
    // Only Format_Mono stays at one bit per pixel; every other picture is written as 8-bit RGB.
    const bool mono = picture.format() == QImage::Format_Mono;
    const QImage pixels = mono ? picture : picture.convertToFormat(QImage::Format_RGB888);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bild.tif"));
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tiff)
        return QByteArray();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(pixels.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(pixels.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, mono ? 1 : 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, mono ? 1 : 3);
    // The photometric tag follows palette entry 0: if colour 0 is dark, a 0 bit is black,
    // otherwise white, so the mono bits are written unchanged.
    const bool blackFirst = mono && qGray(pixels.color(0)) < 128;
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                 !mono ? PHOTOMETRIC_RGB : blackFirst ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, quint16(compression));
    const int rowBytes = mono ? (pixels.width() + 7) / 8 : pixels.width() * 3;
    bool written = true;
    if (tileSide > 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, uint32_t(tileSide));
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, uint32_t(tileSide));
        // For mono a tile row holds tileSide / 8 bytes, so tileSide must be a multiple of 8 (TIFF
        // itself wants multiples of 16).
        const int tileRowBytes = mono ? tileSide / 8 : tileSide * 3;
        QByteArray tile(tileRowBytes * tileSide, '\0');
        for (int top = 0; top < pixels.height(); top += tileSide) {
            for (int left = 0; left < pixels.width(); left += tileSide) {
                tile.fill('\0');
                const int leftByte = mono ? left / 8 : left * 3;
                // At the right edge only the bytes left in the row are copied and rows past the
                // bottom are skipped, so the tile's rest stays zero.
                const int bytes = std::min(tileRowBytes, rowBytes - leftByte);
                for (int y = 0; y < tileSide && top + y < pixels.height(); ++y)
                    memcpy(tile.data() + y * tileRowBytes, pixels.constScanLine(top + y) + leftByte, size_t(bytes));
                // After the first failure && skips the remaining writes and written stays false.
                written = written && TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, 0) >= 0;
            }
        }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(rowsPerStrip));
        for (int y = 0; y < pixels.height(); ++y) {
            QByteArray row(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
            // TIFFWriteScanline returns 1 on success; any other result marks the file failed.
            written = written && TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
        }
    }
    // The file is read back only after TIFFClose has written it out; dir deletes it when the
    // function returns.
    TIFFClose(tiff);
    if (!written) {
        QTest::qFail("libtiff could not write the picture", __FILE__, __LINE__);
        return QByteArray();
    }
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray withBadCodeWords(QByteArray tiff)
{
    // The pixel data runs from the header's end to the directory.
    const quint32 directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    // 32 bytes from the middle of the span between header and directory are set to 1, never
    // reaching the directory: a directory at 1008 gives bytes 508 to 539.
    for (quint32 at = 8 + (directory - 8) / 2, end = at + 32; at < end && at < directory; ++at)
        tiff[at] = '\1';
    return tiff;
}

QByteArray directoryFirstTiff(const QImage& picture, int rowsPerStrip)
{
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB888);
    const int rowBytes = pixels.width() * 3;
    // Strips round up: 10 rows at 4 per strip give 3 strips, the last holding 2 rows.
    const int strips = (pixels.height() + rowsPerStrip - 1) / rowsPerStrip;
    constexpr int entries = 9;
    // Header 8, entry count 2, nine 12-byte entries and a 4-byte next offset put the three
    // BitsPerSample shorts at 122; the strip offsets, the byte counts and the pixels follow, so
    // the directory comes before the data.
    const quint32 bitsAt = 8 + 2 + 12 * entries + 4;
    const quint32 offsetsAt = bitsAt + 6;
    const quint32 countsAt = offsetsAt + 4 * strips;
    const quint32 dataAt = countsAt + 4 * strips;
    QByteArray tiff("II*\0", 4);
    appendLittle(tiff, 8, 4);
    appendLittle(tiff, entries, 2);
    const auto entry = [&tiff](quint16 tag, quint16 type, quint32 count, quint32 value) {
        appendLittle(tiff, tag, 2);
        appendLittle(tiff, type, 2);
        appendLittle(tiff, count, 4);
        appendLittle(tiff, value, 4);
    };
    constexpr quint16 shortType = 3, longType = 4;
    const quint32 fullStrip = quint32(rowBytes * rowsPerStrip);
    const quint32 lastStrip = quint32(rowBytes * (pixels.height() - (strips - 1) * rowsPerStrip));
    // Entries are written in ascending tag order, as TIFF requires.
    entry(256, longType, 1, quint32(pixels.width()));
    entry(257, longType, 1, quint32(pixels.height()));
    entry(258, shortType, 3, bitsAt); // 8 bits for each sample
    entry(259, shortType, 1, 1);      // no compression
    entry(262, shortType, 1, 2);      // RGB
    // With one strip the offset and byte count are stored in the entries themselves, and the
    // arrays below are not written.
    entry(273, longType, quint32(strips), strips == 1 ? dataAt : offsetsAt);
    entry(277, shortType, 1, 3);      // samples per pixel
    entry(278, longType, 1, quint32(rowsPerStrip));
    entry(279, longType, quint32(strips), strips == 1 ? lastStrip : countsAt);
    appendLittle(tiff, 0, 4); // no further directory
    for (int i = 0; i < 3; ++i)
        appendLittle(tiff, 8, 2);
    for (int i = 0; strips > 1 && i < strips; ++i)
        appendLittle(tiff, dataAt + quint32(i) * fullStrip, 4);
    for (int i = 0; strips > 1 && i < strips; ++i)
        appendLittle(tiff, i + 1 < strips ? fullStrip : lastStrip, 4);
    tiff.resize(dataAt);
    for (int y = 0; y < pixels.height(); ++y)
        tiff.append(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
    return tiff;
}
