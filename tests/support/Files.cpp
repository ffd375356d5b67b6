/*
 * Test helpers that write files, read them back and record a folder tree as a map or a sorted
 * list, so a test can compare the tree before and after a step.
 */
#include "Files.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTest>

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QMap<QString, QByteArray> everythingBelow(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Links are checked first because isDir and isFile follow a link to its target. Anything
        // neither folder nor regular file, such as a FIFO, is recorded as special and never
        // opened.
        entries[path] = info.isSymLink() ? "link" : info.isDir() ? "folder" : info.isFile() ? fileBytes(path) : "special";
    }
    return entries;
}

QStringList filesAndLinks(const QDir& dir)
{
    QStringList result;
    QDirIterator it(dir.path(), QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = dir.relativeFilePath(info.filePath());
        if (info.isSymLink()) {
            // Only the target's file name is kept, so the entry does not depend on where the
            // temporary folder lies.
            result << name + QStringLiteral("->") + QFileInfo(info.symLinkTarget()).fileName();
            continue;
        }
        result << name + QLatin1Char('=') + QString::fromUtf8(fileBytes(info.filePath()));
    }
    // Sorting makes the list independent of the order the iterator visits entries in.
    result.sort();
    return result;
}
