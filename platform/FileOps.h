#pragma once
// File-system steps on single paths. Paths go to the system in UTF-8.

#include <QByteArray>
#include <QString>

#include <optional>

// True when the path names an existing entry that is not a folder. Links are
// followed, so a link to nothing counts as absent.
bool FileExists(const QString& path);

// True when the path names an existing folder; links are followed.
bool DirectoryExists(const QString& path);

// A file's size and the time of its last change, links followed.
struct FileStatus {
    qint64 size;
    qint64 modifiedNs; // since the epoch
};

// Nothing for a folder, or when the path names nothing that can be reached.
std::optional<FileStatus> StatFile(const QString& path);

// Opens a regular file for reading only, links followed, and returns its
// descriptor, or -1 with errno set. A FIFO, device or socket could make the
// open or a read wait for ever: it is refused with ENXIO without being
// opened for reading. A folder is refused with EISDIR.
int OpenRegularFile(const QByteArray& encodedPath);

// The same into file, which must not be open yet; it reads from the
// descriptor and so holds no file name. Throws EFOpenError ("Datei %s kann
// nicht geöffnet werden. %s") with the system's reason.
void OpenForReading(class QFile& file, const QString& path);

// Makes exactly that folder, one level. Returns whether it did, with errno
// set when not.
bool CreateDir(const QString& path);

// The same, throwing EInOutError with the system's error number when it can't.
void MkDir(const QString& path);

// Makes the folder unless one exists under that path already.
void MakeFolderIfMissing(const QString& path);

// Renames (moves) from to to and never replaces: when anything already stands
// at to, a dangling link or a folder included, nothing happens. Done in one
// step where the file system allows, else by a hard link, and on file systems
// with neither (exFAT through FUSE, some network shares) by a plain rename
// once nothing stands at to. Returns whether the file now has the new name.
bool RenameFileNoReplace(const QString& from, const QString& to);

// The system calls the rename above tries before a plain one, each returning
// 0 or -1 with errno set. A test puts in calls that fail the way a given file
// system's do.
struct RenameCalls {
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
};

// RenameFileNoReplace with these calls in place of the system's.
bool RenameFileNoReplaceUsing(const QString& from, const QString& to, const RenameCalls& calls);
