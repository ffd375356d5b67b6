#pragma once
// Reading picture files into images.

#include <QImage>
#include <QString>
#include <QStringList>

// Decodes the file's first image, whatever its extension says; the
// orientation tag is applied. Throws EFOpenError when the file cannot be
// opened and Exception("Laden des Bitmaps fehlgeschlagen (<path>).") when
// it cannot be decoded.
QImage LoadPicture(const QString& path);

// The extensions, lower case with their dot, that the installed codecs read.
const QStringList& codecExtensions();

// A file-open dialog filter for those extensions.
QString codecNameFilter();
