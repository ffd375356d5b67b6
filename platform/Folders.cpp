/*
 * Checks for and makes single folders through stat and mkdir. MakeFolderIfMissing calls mkdir only
 * when stat sees no folder.
 */
#include "Folders.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>

bool DirectoryExists(const QString& path)
{
    struct stat entry;
    return ::stat(QFile::encodeName(path).constData(), &entry) == 0 && S_ISDIR(entry.st_mode);
}

void MkDir(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0) {
        // Kept in a local before the error is built, so no later call can change the number.
        const int error = errno;
        throw EInOutError(error);
    }
}

void MakeFolderIfMissing(const QString& path)
{
    if (!DirectoryExists(path))
        MkDir(path);
}
