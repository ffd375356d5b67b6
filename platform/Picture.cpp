#include "Picture.h"

#include "Errors.h"
#include "FileNames.h"
#include "FileOps.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <climits>
#include <optional>

namespace {
Exception tooLarge()
{
    return Exception(QStringLiteral("Bitmap zu groß."));
}

Exception saveFailed()
{
    return Exception(QStringLiteral("Speichern des Bitmaps fehlgeschlagen."));
}

// A transparent bitmap of that size. Bitmaps are held to the limit that Qt
// sets for pictures read from files, so that a very tall picture can't claim
// more memory than the machine has (allocations succeed lazily on Linux).
QImage transparentBitmap(qint64 width, qint64 height)
{
    constexpr qint64 bytesPerPixel = 4;
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    if (width > INT_MAX || height > INT_MAX || (limitBytes > 0 && width * height > limitBytes / bytesPerPixel))
        throw tooLarge();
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

Exception loadFailed(const QString& path)
{
    return Exception(QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
}

// The size asked of the JPEG reader for a decode at 1/divisor: the reader
// picks the divisor from the ratio of the sizes, so the request must not be
// larger than the stored size divided.
QSize reducedRequest(const QSize& stored, int divisor)
{
    return QSize(std::max(1, stored.width() / divisor), std::max(1, stored.height() / divisor));
}

struct Encoding {
    QByteArray format;
    QByteArray bytes;
};

QMutex encodingsMutex;
QHash<qint64, Encoding>& encodings()
{
    static QHash<qint64, Encoding> known;
    return known;
}

std::optional<QByteArray> rememberedEncoding(const QImage& picture, const QByteArray& format)
{
    const QMutexLocker lock(&encodingsMutex);
    const auto it = encodings().constFind(picture.cacheKey());
    if (it == encodings().constEnd() || it->format != format)
        return std::nullopt;
    return it->bytes;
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

int reducedScaleDivisor(int fullWidth, double minWidth)
{
    if (minWidth <= 0)
        return 1;
    for (int divisor : {8, 4, 2}) {
        if (fullWidth / divisor >= 2 * minWidth)
            return divisor;
    }
    return 1;
}

DecodedPicture DecodePicture(const QString& path, double minWidth)
{
    setAllocationLimit();
    QFile file;
    OpenForReading(file, path);
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    // Sizes asked of the reader are in the stored orientation; the tag is
    // applied after the scaled read.
    const QSize stored = reader.size();
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize full = turned ? stored.transposed() : stored;
    if (stored.isValid() && reader.format() == "jpeg") {
        const int divisor = reducedScaleDivisor(full.width(), minWidth);
        if (divisor > 1)
            reader.setScaledSize(reducedRequest(stored, divisor));
    }
    QImage image = reader.read();
    if (image.isNull())
        throw loadFailed(path);
    return {image, stored.isValid() ? full : image.size()};
}

QImage CreateThumbnail(const QImage& picture, qint64 width, qint64 height)
{
    if (width <= 0 || height <= 0 || picture.isNull())
        return QImage();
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
    // Filling the bitmap exactly, the picture needs no second placing pass.
    if (resampledSize == bitmap.size())
        return resampled.convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
    const auto remembered = rememberedEncoding(picture, format);
    const QByteArray encoded = remembered ? *remembered : EncodePicture(picture, format);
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

void rememberEncoding(const QImage& picture, const QByteArray& format, const QByteArray& bytes)
{
    const QMutexLocker lock(&encodingsMutex);
    encodings().insert(picture.cacheKey(), Encoding{format, bytes});
}

void forgetEncoding(const QImage& picture)
{
    const QMutexLocker lock(&encodingsMutex);
    encodings().remove(picture.cacheKey());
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
