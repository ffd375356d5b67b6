#pragma once
// Folder steps of the runtime on single paths. Paths go to the system in UTF-8.

#include <QString>

// True when the path names an existing folder; links are followed.
bool DirectoryExists(const QString& path);

// Makes exactly that folder, one level. Throws EInOutError with the system's
// error number when it can't.
void MkDir(const QString& path);

// Makes the folder unless one exists under that path already.
void MakeFolderIfMissing(const QString& path);
