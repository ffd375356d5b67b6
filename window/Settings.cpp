#include "Settings.h"

#include "CodePage.h"
#include "FileOps.h"
#include "TextFile.h"

namespace {
// HOME exactly as it is set, nothing added or removed; empty when unset.
QString homePath()
{
    return QString::fromUtf8(qgetenv("HOME"));
}

QString settingsFolder()
{
    return homePath() + QStringLiteral("/Quillmere");
}

QString settingsFilePath()
{
    QString folder = settingsFolder();
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("my_inni.txt");
}
} // namespace

QString read_ini()
{
    return read_ini(defaultCodePage());
}

void save_ini(const QString& value)
{
    save_ini(value, defaultCodePage());
}

QString read_ini(int codePage)
{
    const QString path = settingsFilePath();
    if (!FileExists(path))
        return QString();
    TextFile file(path, codePage);
    file.openForReading();
    const QString line = file.readLine();
    file.close();
    return line;
}

void save_ini(const QString& value, int codePage)
{
    // A folder that cannot be made shows up when the file is opened.
    const QString folder = settingsFolder();
    if (!DirectoryExists(folder))
        CreateDir(folder);
    TextFile file(settingsFilePath(), codePage);
    file.openForWriting();
    file.write(value);
    file.close();
}
