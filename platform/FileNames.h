#pragma once
// Text and file-name rules of the runtime: plain functions of their input.
// Paths use "/" only; the folder part of a path never holds the extension.

#include <QString>

// Removes U+0000..U+0020 at both ends, nothing else (a no-break space stays).
QString Trim(const QString& text);

// Turns A..Z into a..z and leaves every other character as it is.
QString LowerCase(const QString& text);

// Everything up to and including the last "/" (empty when there is none).
QString ExtractFilePath(const QString& path);

// Everything after the last "/".
QString ExtractFileName(const QString& path);

// From the last "." of the file name on, dot included; empty without one.
QString ExtractFileExt(const QString& path);

// The path with its extension replaced by newExt (which may be empty).
QString ChangeFileExt(const QString& path, const QString& newExt);
