#pragma once
// Picture files and bitmaps: reading, scaled copies, writing.

#include "Decoding.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// Decodes the file's first image, whatever its extension says; the
// orientation tag is applied. Throws EFOpenError when the file cannot be
// opened or is no regular file (a FIFO, device or socket is never read),
// and Exception("Laden des Bitmaps fehlgeschlagen (<path>).") when it
// cannot be decoded, also when its data ends early or is damaged (a picture
// is never completed with made-up pixels).
QImage LoadPicture(const QString& path);

// As LoadPicture, but a JPEG may be decoded at a reduced scale, in eighths
// (see reducedScaleEighths), as long as the result stays at least twice
// minWidth wide; scaling it down smoothly afterwards then looks as good as
// from the full picture. minWidth 0 decodes in full. fullSize is always the
// whole picture's size, orientation applied. beforeDecode, when given, sees
// the header that the decode itself reads.
DecodedPicture DecodePicture(const QString& path, double minWidth, const BeforeDecode& beforeDecode = {});

// A new bitmap of exactly width × height pixels, transparent at first, with
// the whole picture drawn in: one factor for both directions, as large as
// fits, centred, smoothly resampled (a palette or 1-bit picture, and others
// whose format Qt scales poorly, in 32 bits). A side of 0 gives an empty picture.
// When the bitmap's sides are the picture's times one factor, each rounded
// (the picture's own sides taken a pixel either way, as a reduced decode
// rounds them), the picture fills it whole, resampled once.
// Throws Exception("Bitmap zu groß.") when such a bitmap can't be made.
QImage CreateThumbnail(const QImage& picture, qint64 width, qint64 height);

// Writes the picture in the format that the path's extension names, in any
// letter case: ".jpg" and ".jpeg" JPEG, ".png", ".bmp", ".tif" TIFF, each
// with the encoder's default settings. The file is replaced only once the new
// one is complete. Throws Exception("Speichern des Bitmaps fehlgeschlagen.").
void SavePicture(const QImage& picture, const QString& path);

// Writes a picture's file bytes as SavePicture does, already encoded.
void WritePicture(const QByteArray& encoded, const QString& path);

// The encoder that SavePicture takes for the path ("JPEG", "PNG", "BMP",
// "TIFF"), or empty when the extension names none.
QByteArray encoderForPath(const QString& path);

// The file's bytes as SavePicture writes them. Throws as SavePicture does.
QByteArray EncodePicture(const QImage& picture, const QByteArray& format);

// The extensions, lower case with their dot, that the installed codecs read.
const QStringList& codecExtensions();

// A file-open dialog filter for those extensions.
QString codecNameFilter();
