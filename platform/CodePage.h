#pragma once
// Text files are written and read in a Windows ANSI code page chosen from the
// user's locale. These are the choice and the two conversions.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

// The code page for a locale identifier such as "de_DE", "sr-Latn_RS" or
// "zh-Hans_CN"; 1252 unless the language calls for another one.
int codePageForLocale(const QString& localeId);

// The identifier of a locale: language, then "-" and the script when it is
// not the one the language and region imply, then "_" and the region.
QString localeIdentifier(const QLocale& locale);

// The names of the desktop's locale, in the order the system locale is taken
// from them: the first of LC_ALL, LC_MESSAGES and LANG that is set, then the
// first entry of LANGUAGE, which may stand in its place.
QStringList systemLocaleNames();

// The identifier of the system locale, with the script that the modifier of
// its name gives ("sr_RS@latin": Serbian in Latin letters), which the locale
// itself loses. The first of names that stands for the same locale counts.
QString systemLocaleIdentifier(const QLocale& system, const QStringList& names);

// The code page of this run: fixed at its first use from the system locale.
int defaultCodePage();

// Each character becomes its bytes in the code page; one the page lacks
// becomes "?" per UTF-16 code unit. A character counts as lacking unless its
// bytes read back as that same character, so no look-alike is written in
// its place. No normalization, no byte-order mark.
QByteArray encodeToCodePage(const QString& text, int codePage);

// A byte the page leaves undefined becomes the character with its number;
// so does the first byte of a double-byte sequence that is broken or
// undefined, and decoding goes on with the byte after it.
QString decodeFromCodePage(const QByteArray& bytes, int codePage);
