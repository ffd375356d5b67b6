#include "Picture.h"

#include "DataChecks.h"
#include "Errors.h"
#include "FileNames.h"
#include "FileOps.h"
#include "JpegDecoder.h"
#include "TiffErrorWatch.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <climits>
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

// Formats whose scaled copies Qt makes in the format itself: a palette or
// 1-bit picture comes back re-quantised, dithered, and straight 16-bit alpha
// and floating point come back visibly off. Everything else scales as well
// as in 32 bits.
bool scalesPoorly(QImage::Format format)
{
    switch (format) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
    case QImage::Format_RGBX32FPx4:
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return true;
    default:
        return false;
    }
}

// The picture in 32 bits when its own format scales poorly, premultiplied
// when it has transparency; any other picture as it is, without a copy.
QImage scalable(const QImage& picture)
{
    if (!scalesPoorly(picture.format()))
        return picture;
    checkBitmapSize(picture.width(), picture.height());
    const QImage converted = picture.convertToFormat(
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (converted.isNull())
        throw tooLarge();
    return converted;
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
    if (!pictureDataComplete(file))
        throw loadFailed(path);
    // The file holds no name once opened this way: the content names the
    // format, and where it can't (formats without a signature), the
    // extension does, as the reader would take it from a named file.
    QByteArray format = QImageReader::imageFormat(&file);
    if (format.isEmpty())
        format = QFileInfo(path).suffix().toLower().toLatin1();
    QImageReader reader(&file, format);
    reader.setAutoTransform(true);
    const TiffErrorWatch tiffErrors(file);
    if (beforeDecode && !beforeDecode(headerOf(reader)))
        throw DecodeDeclined();
    const QImage image = reader.read();
    if (image.isNull() || tiffErrors.errorSeen())
        throw loadFailed(path);
    return {image, image.size()};
}

QImage CreateThumbnail(const QImage& original, qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0 || original.isNull())
        return QImage();
    const QImage picture = scalable(original);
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
