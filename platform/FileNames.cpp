/*
 * Splits and rewrites paths and text by position alone, with no access to the file system. Slash
 * and dot positions decide every result, and a dot before the last slash never starts an
 * extension.
 */
#include "FileNames.h"

namespace {
bool isTrimmed(QChar c) { return c.unicode() <= 0x20; }

int extensionStart(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // For "a.b/c" the dot at 1 lies before the slash at 3, so the result is -1 and there is no
    // extension.
    return dot > slash ? dot : -1;
}
} // namespace

QString Trim(const QString& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isTrimmed(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmed(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString LowerCase(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return result;
}

QString ExtractFilePath(const QString& path)
{
    // Without a slash, lastIndexOf gives -1, so left(0) is empty and mid(0) below is the whole
    // path.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString ExtractFileExt(const QString& path)
{
    const int start = extensionStart(path);
    return start < 0 ? QString() : path.mid(start);
}

QString ChangeFileExt(const QString& path, const QString& newExt)
{
    const int start = extensionStart(path);
    // For "dir/pic.jpeg" and ".png", the cut at 7 keeps "dir/pic" and gives "dir/pic.png".
    return (start < 0 ? path : path.left(start)) + newExt;
}
