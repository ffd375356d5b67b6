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

// What the system says of the entry at the path, links followed.
std::optional<struct stat> statOf(const QString& path)
{
    struct stat status {};
    if (!representable(path) || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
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

// Errors by which a file system says it has no no-replace rename (FUSE file
// systems and network shares answer EINVAL), as against errors about the paths.
bool flagRefused(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Errors by which a file system says it can't give this file a second name,
// while a rename may still work: no hard links at all (EPERM; ENOTSUP equals
// EOPNOTSUPP here) or no more of them for this file (EMLINK).
bool linksRefused(int error) { return error == EPERM || error == EOPNOTSUPP || error == EMLINK; }

// After a hard link to the new name: removes the old name, or else the new one
// again, so that the file keeps exactly one of them.
bool dropOldName(const char* oldName, const char* newName)
{
    if (::unlink(oldName) == 0)
        return true;
    ::unlink(newName);
    return false;
}

// True when nothing at all, not even a dangling link, has that name.
bool nameFree(const char* path)
{
    struct stat status {};
    return ::lstat(path, &status) != 0 && errno == ENOENT;
}

int refuse(mode_t mode)
{
    errno = S_ISDIR(mode) ? EISDIR : ENXIO;
    return -1;
}

} // namespace

bool FileExists(const QString& path)
{
    const auto status = statOf(path);
    return status && !S_ISDIR(status->st_mode);
}

bool DirectoryExists(const QString& path)
{
    const auto status = statOf(path);
    return status && S_ISDIR(status->st_mode);
}

std::optional<FileStatus> StatFile(const QString& path)
{
    const auto status = statOf(path);
    if (!status || S_ISDIR(status->st_mode))
        return std::nullopt;
    return FileStatus{qint64(status->st_size), qint64(status->st_mtim.tv_sec) * 1000000000 + status->st_mtim.tv_nsec};
}

int OpenRegularFile(const QByteArray& encodedPath)
{
    if (encodedPath.contains('\0')) { // the name would be cut short there
        errno = ENOENT;
        return -1;
    }
    // Told apart before the open: opening some devices has effects of its own.
    struct stat status {};
    if (::stat(encodedPath.constData(), &status) == 0 && !S_ISREG(status.st_mode))
        return refuse(status.st_mode);
    // Not blocking, in case something else took the name since.
    const int fd = ::open(encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return refuse(status.st_mode);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

void OpenForReading(QFile& file, const QString& path)
{
    const int fd = OpenRegularFile(QFile::encodeName(path));
    if (fd < 0) {
        const int error = errno;
        // Worded as Qt's own open words it.
        throw EFOpenError(path, error == EISDIR ? QIODevice::tr("file to open is a directory") : qt_error_string(error));
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw EFOpenError(path, file.errorString());
    }
}

bool CreateDir(const QString& path)
{
    if (!representable(path)) {
        errno = ENOENT;
        return false;
    }
    return ::mkdir(QFile::encodeName(path).constData(), 0777) == 0;
}

void MkDir(const QString& path)
{
    if (!CreateDir(path))
        throw EInOutError(errno);
}

void MakeFolderIfMissing(const QString& path)
{
    if (!DirectoryExists(path))
        MkDir(path);
}

bool RenameFileNoReplace(const QString& from, const QString& to)
{
    return RenameFileNoReplaceUsing(from, to, RenameCalls{&renameNoReplace, &::link});
}

bool RenameFileNoReplaceUsing(const QString& from, const QString& to, const RenameCalls& calls)
{
    if (!representable(from) || !representable(to))
        return false;
    const QByteArray oldName = QFile::encodeName(from);
    const QByteArray newName = QFile::encodeName(to);
    if (calls.renameNoReplace(oldName.constData(), newName.constData()) == 0)
        return true;
    if (!flagRefused(errno))
        return false;
    // link() fails when anything, even a dangling link, holds the new name.
    if (calls.link(oldName.constData(), newName.constData()) == 0)
        return dropOldName(oldName.constData(), newName.constData());
    if (!linksRefused(errno))
        return false;
    // Neither step exists here. What appears at the new name between the test
    // and the rename would be replaced; nothing closes that gap on such a file
    // system.
    return nameFree(newName.constData()) && ::rename(oldName.constData(), newName.constData()) == 0;
}
