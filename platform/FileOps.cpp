#include "FileOps.h"

#include "Errors.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A U+0000 would cut the path short on its way to the system.
bool representable(const QString& path)
{
    return !path.isEmpty() && !path.contains(QChar(u'\0'));
}

int renameNoReplace(const char* from, const char* to)
{
#if defined(RENAME_NOREPLACE)
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#elif defined(SYS_renameat2)
    constexpr unsigned int noReplace = 1; // RENAME_NOREPLACE
    return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, noReplace));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool flagRefused(int error) { return error == EINVAL || error == ENOSYS; }

} // namespace

bool FileExists(const QString& path)
{
    if (!representable(path))
        return false;
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool DirectoryExists(const QString& path)
{
    if (!representable(path))
        return false;
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void MkDir(const QString& path)
{
    if (!representable(path))
        throw EInOutError(ENOENT);
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        throw EInOutError(errno);
}

void MakeFolderIfMissing(const QString& path)
{
    if (!DirectoryExists(path))
        MkDir(path);
}

bool RenameFileNoReplace(const QString& from, const QString& to)
{
    if (!representable(from) || !representable(to))
        return false;
    if (renameNoReplace(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    return flagRefused(errno) && RenameFileByLink(from, to);
}

bool RenameFileByLink(const QString& from, const QString& to)
{
    if (!representable(from) || !representable(to))
        return false;
    const QByteArray oldName = QFile::encodeName(from);
    const QByteArray newName = QFile::encodeName(to);
    // link() fails when anything, even a dangling link, holds the new name.
    if (::link(oldName.constData(), newName.constData()) != 0)
        return false;
    if (::unlink(oldName.constData()) == 0)
        return true;
    ::unlink(newName.constData()); // keep one name, the old one
    return false;
}
