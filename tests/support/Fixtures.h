#pragma once
// Small fixtures shared by the tests: a temporary HOME and tiny pictures.

#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

// Points HOME at a fresh temporary folder for its lifetime.
class TempHome {
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldHome;
    bool m_hadHome;
};

// The settings file the window keeps under that HOME.
QString settingsFile(const QString& home);

// Writes a width × height picture to path (format by extension); returns path.
QString writePicture(const QString& path, int width, int height, QColor colour = QColor(40, 120, 200));

// Writes a width × height picture of random pixels, which compress badly, so
// that a size limit calls for its passes; returns path.
QString writeNoise(const QString& path, int width, int height, quint32 seed);

// The picture encoded in the format (a reader's name: "jpeg", "png", ...),
// optionally progressive and at a quality; a failed write fails the test and
// gives no bytes.
QByteArray encoded(const QImage& picture, const QByteArray& format, bool progressive = false, int quality = -1);

// The JPEG of the picture with an Exif orientation tag right after its start
// marker, the Exif block in that byte order.
QByteArray jpegWithOrientation(const QImage& picture, quint16 orientation,
                               QDataStream::ByteOrder order = QDataStream::BigEndian);
