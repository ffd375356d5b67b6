#include "Picture.h"

#include "Errors.h"
#include "FileNames.h"
#include "FileOps.h"
#include "JpegDecoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <limits>

namespace {
Exception tooLarge()
{
    return Exception(QStringLiteral("Bitmap zu groß."));
}

Exception saveFailed()
{
    return Exception(QStringLiteral("Speichern des Bitmaps fehlgeschlagen."));
}

// Bitmaps are held to the limit that Qt sets for pictures read from files, so
// that a very tall picture can't claim more memory than the machine has
// (allocations succeed lazily on Linux).
void checkBitmapSize(qint64 width, qint64 height)
{
    constexpr qint64 bytesPerPixel = 4;
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (width > INT_MAX || height > INT_MAX || (limitBytes > 0 && width * height > limitBytes / bytesPerPixel))
        throw tooLarge();
}

// A transparent bitmap of that size.
QImage transparentBitmap(qint64 width, qint64 height)
{
    checkBitmapSize(width, height);
    QImage bitmap(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        throw tooLarge();
    bitmap.fill(Qt::transparent);
    return bitmap;
}

// One picture may take up to 1 GiB: 200 megapixels and more load, while a
// file declaring absurd dimensions still fails before anything is allocated.
void setAllocationLimit()
{
    static const bool once = [] {
        QImageReader::setAllocationLimit(1024);
        return true;
    }();
    Q_UNUSED(once);
}

// True when the bitmap's sides are the picture's sides times one factor,
// each rounded to a whole pixel, the picture's own sides taken a pixel either
// way (a decode at a reduced scale rounds them too). The picture scaled to
// the bitmap is then as true to its proportions as any drawing of that size.
bool fillsBitmap(const QSize& picture, qint64 width, qint64 height)
{
    const auto lowest = [](qint64 side, int pictureSide) { return (side - 0.5) / (pictureSide + 1); };
    const auto highest = [](qint64 side, int pictureSide) {
        return pictureSide > 1 ? (side + 0.5) / (pictureSide - 1) : std::numeric_limits<double>::infinity();
    };
    return std::max(lowest(width, picture.width()), lowest(height, picture.height()))
        <= std::min(highest(width, picture.width()), highest(height, picture.height()));
}

Exception loadFailed(const QString& path)
{
    return Exception(QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
}

// False when a BMP's header declares more pixel data than the file holds:
// Qt's reader would make up the missing rows in black. Files it can't make
// sense of are left to the reader.
bool bmpDataComplete(QIODevice& file)
{
    const QByteArray header = file.peek(38);
    if (header.size() < 26 || !header.startsWith("BM"))
        return true;
    const auto number = [&header](int at, int bytes) -> quint32 {
        const char* data = header.constData() + at;
        return bytes == 2 ? qFromLittleEndian<quint16>(data) : qFromLittleEndian<quint32>(data);
    };
    const qint64 headerSize = number(14, 4);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    if (headerSize == 12) { // the oldest header, 16-bit sizes
        width = number(18, 2);
        height = number(20, 2);
        bitsPerPixel = number(24, 2);
    } else if (headerSize >= 40 && header.size() >= 38) {
        width = qint32(number(18, 4));
        height = std::abs(qint64(qint32(number(22, 4)))); // negative: stored top down
        bitsPerPixel = number(28, 2);
        compression = number(30, 4);
        imageSize = number(34, 4);
    } else {
        return true;
    }
    const qint64 dataStart = std::max<qint64>(number(10, 4), 14 + headerSize);
    constexpr quint32 plain = 0, runLength8 = 1, runLength4 = 2, bitFields = 3;
    qint64 dataSize = 0;
    if (compression == plain || compression == bitFields)
        dataSize = (width * bitsPerPixel + 31) / 32 * 4 * height;
    else if (compression == runLength8 || compression == runLength4)
        dataSize = imageSize;
    else
        return true;
    return width <= 0 || dataStart + dataSize <= file.size();
}

// The header as the reader reads it; the read that follows goes on from there.
PictureHeader headerOf(QImageReader& reader)
{
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    return {turned ? stored.transposed() : stored};
}

} // namespace

QByteArray encoderForPath(const QString& path)
{
    const QString ext = LowerCase(ExtractFileExt(path));
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg"))
        return "JPEG";
    if (ext == QLatin1String(".png"))
        return "PNG";
    if (ext == QLatin1String(".bmp"))
        return "BMP";
    if (ext == QLatin1String(".tif"))
        return "TIFF";
    return QByteArray();
}

QImage LoadPicture(const QString& path)
{
    return DecodePicture(path, 0).image;
}

DecodedPicture DecodePicture(const QString& path, double minWidth, const BeforeDecode& beforeDecode)
{
    setAllocationLimit();
    QFile file;
    OpenForReading(file, path);
    if (isJpeg(file)) {
        auto decoded = decodeJpeg(file, minWidth, beforeDecode);
        if (!decoded)
            throw loadFailed(path);
        return std::move(*decoded);
    }
    if (!bmpDataComplete(file))
        throw loadFailed(path);
    // The file holds no name once opened this way: the content names the
    // format, and where it can't (formats without a signature), the
    // extension does, as the reader would take it from a named file.
    QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty())
        format = QFileInfo(path).suffix().toLower().toLatin1();
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    if (beforeDecode && !beforeDecode(headerOf(reader)))
        throw DecodeDeclined();
    const QImage image = reader.read();
    if (image.isNull())
        throw loadFailed(path);
    return {image, image.size()};
}

QImage CreateThumbnail(const QImage& picture, qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0 || picture.isNull())
        return QImage();
    if (fillsBitmap(picture.size(), width, height)) {
        // One smooth resample straight to the bitmap: placed again into a
        // rectangle a fraction of a pixel smaller, the picture would soften.
        checkBitmapSize(width, height);
        QImage scaled = picture.scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (scaled.isNull())
            throw tooLarge();
        return scaled;
    }
    QImage bitmap = transparentBitmap(width, height);
    const double scale = std::min(double(width) / picture.width(), double(height) / picture.height());
    const QSizeF fitted(picture.width() * scale, picture.height() * scale);
    const QRectF target(QPointF((width - fitted.width()) / 2, (height - fitted.height()) / 2), fitted);
    // Qt's smooth scaling averages over the source when it shrinks; the
    // painter then only places the result, at most a pixel off its size.
    const QSize resampledSize(std::max(1, qRound(fitted.width())), std::max(1, qRound(fitted.height())));
    const QImage resampled = picture.scaled(resampledSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (resampled.isNull())
        throw tooLarge();
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, resampled);
    return bitmap;
}

void SavePicture(const QImage& picture, const QString& path)
{
    const QByteArray format = encoderForPath(path);
    if (format.isEmpty())
        throw saveFailed();
    WritePicture(EncodePicture(picture, format), path);
}

void WritePicture(const QByteArray& encoded, const QString& path)
{
    // Written beside the target and renamed over it when complete, so a
    // failed write never leaves a cut picture or spoils an earlier one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded) != encoded.size() || !file.commit())
        throw saveFailed();
}

QByteArray EncodePicture(const QImage& picture, const QByteArray& format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(picture))
        throw saveFailed();
    return bytes;
}

const QStringList& codecExtensions()
{
    static const QStringList extensions = [] {
        QStringList list;
        const auto formats = QImageReader::supportedImageFormats();
        for (const QByteArray& format : formats)
            list << QLatin1Char('.') + QString::fromLatin1(format).toLower();
        return list;
    }();
    return extensions;
}

QString codecNameFilter()
{
    QStringList patterns;
    for (const QString& ext : codecExtensions())
        patterns << QLatin1Char('*') + ext;
    return QStringLiteral("Bilder (%1)").arg(patterns.join(QLatin1Char(' ')));
}
