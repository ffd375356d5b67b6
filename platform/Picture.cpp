#include "Picture.h"

#include "Errors.h"

#include <QFile>
#include <QImageReader>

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
