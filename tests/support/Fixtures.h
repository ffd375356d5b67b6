#pragma once
// Small fixtures shared by the tests: a temporary HOME, tiny pictures in
// several formats and layouts, and a measure of how alike two pictures are.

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

// Peak signal-to-noise ratio in dB of the colour channels of two pictures
// of one size, as drawn over black.
double psnr(const QImage& picture, const QImage& reference);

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

// A BMP of the palette picture (Format_Indexed8) compressed in runs of 8 or
// 4 bits a pixel (then only the first 16 colours), with the image size left
// 0 as writers may; each row ends with its end code, the last one with the
// end of the bitmap unless endCode is false.
QByteArray runLengthBmp(const QImage& palette, int bitsPerPixel, bool endCode = true);

// A GIF of the palette picture (Format_Indexed8), its rows interlaced or in
// order, shown frames times, each frame after a graphic control extension.
QByteArray gifOf(const QImage& palette, bool interlaced = false, int frames = 1);

// libtiff's numbers for the compressions of the TIFFs below.
enum class TiffCompression : quint16 { None = 1, Fax3 = 3, Fax4 = 4, Lzw = 5, Jpeg = 7, Deflate = 8, PackBits = 32773 };

// A TIFF written by libtiff with the compression: a 1-bit picture
// (Format_Mono) as it is, any other as 8-bit RGB; in strips of rowsPerStrip
// rows, or in tiles of tileSide (a multiple of 16). Its directory comes
// after the pixel data.
QByteArray tiffOf(const QImage& picture, TiffCompression compression, int rowsPerStrip, int tileSide = 0);

// Such a fax TIFF with 32 bytes in the middle of its pixel data made codes
// that a fax decoder doesn't know (seven 0 bits, then a 1, over and over).
QByteArray withBadCodeWords(QByteArray tiff);

// An uncompressed 8-bit RGB TIFF whose directory comes first, in strips of
// rowsPerStrip rows.
QByteArray directoryFirstTiff(const QImage& picture, int rowsPerStrip);
