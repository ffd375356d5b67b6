#pragma once
// Picture files and bitmaps: reading, scaled copies, writing.

#include <QImage>
#include <QString>
#include <QStringList>

// Decodes the file's first image, whatever its extension says; the
// orientation tag is applied. Throws EFOpenError when the file cannot be
// opened and Exception("Laden des Bitmaps fehlgeschlagen (<path>).") when
// it cannot be decoded.
QImage LoadPicture(const QString& path);

// A new bitmap of exactly width × height pixels, transparent at first, with
// the whole picture drawn in: one factor for both directions, as large as
// fits, centred, smoothly resampled. A side of 0 gives an empty picture.
// Throws Exception("Bitmap zu groß.") when such a bitmap can't be made.
QImage CreateThumbnail(const QImage& picture, qint64 width, qint64 height);

// Writes the picture in the format that the path's extension names, in any
// letter case: ".jpg" and ".jpeg" JPEG, ".png", ".bmp", ".tif" TIFF, each
// with the encoder's default settings. The file is replaced only once the new
// one is complete. Throws Exception("Speichern des Bitmaps fehlgeschlagen.").
void SavePicture(const QImage& picture, const QString& path);

// The extensions, lower case with their dot, that the installed codecs read.
const QStringList& codecExtensions();

// A file-open dialog filter for those extensions.
QString codecNameFilter();
