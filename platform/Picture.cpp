#include "Picture.h"

#include "Errors.h"
#include "FileNames.h"

#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <climits>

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

QByteArray encoderFor(const QString& path)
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
} // namespace

QImage LoadPicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(path, file.errorString());
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        throw Exception(QStringLiteral("Laden des Bitmaps fehlgeschlagen (%1).").arg(path));
    return image;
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
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, resampled);
    return bitmap;
}

void SavePicture(const QImage& picture, const QString& path)
{
    const QByteArray format = encoderFor(path);
    if (format.isEmpty())
        throw saveFailed();
    // Written beside the target and renamed over it when complete, so a
    // failed write never leaves a cut picture or spoils an earlier one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw saveFailed();
    QImageWriter writer(&file, format);
    if (!writer.write(picture) || !file.commit())
        throw saveFailed();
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
