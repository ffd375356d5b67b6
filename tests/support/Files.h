#pragma once
// Test files written and read back, and listings of a folder's tree to
// compare before and after a step.

#include <QByteArray>
#include <QDir>
#include <QMap>
#include <QString>
#include <QStringList>

// Writes the bytes to path, making the folders on the way; a failed open or a
// short write fails the test.
void writeFile(const QString& path, const QByteArray& bytes);

// The file's content, or "<missing>" when it can't be read.
QByteArray fileBytes(const QString& path);

// Every entry below folder by its path, with a file's content or its kind
// ("link", "folder", "special").
QMap<QString, QByteArray> everythingBelow(const QString& folder);

// Every file below dir as "name=content" and every link as "name->target",
// names relative to dir, sorted; folders themselves are not listed.
QStringList filesAndLinks(const QDir& dir);
