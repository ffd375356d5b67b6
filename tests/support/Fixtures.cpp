#include "Fixtures.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTest>

TempHome::TempHome() : m_oldHome(qgetenv("HOME")), m_hadHome(qEnvironmentVariableIsSet("HOME"))
{
    qputenv("HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    if (m_hadHome)
        qputenv("HOME", m_oldHome);
    else
        qunsetenv("HOME");
}

QString settingsFile(const QString& home)
{
    return home + QStringLiteral("/Quillmere/my_inni.txt");
}

QString writePicture(const QString& path, int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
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
    QByteArray jpeg = encoded(picture, "jpeg", false, 95);
    QByteArray tiff;
    QDataStream out(&tiff, QIODevice::WriteOnly);
    out.setByteOrder(order);
    out.writeRawData(order == QDataStream::BigEndian ? "MM" : "II", 2);
    out << quint16(0x2A) << quint32(8) // first directory at offset 8
        << quint16(1)                  // one entry:
        << quint16(0x0112) << quint16(3) << quint32(1) << orientation << quint16(0) // orientation, SHORT, count 1
        << quint32(0);                 // no further directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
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
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = 0xff000000u | random.generate();
    }
    image.save(path);
    return path;
}
