#pragma once
// What identifies a file's content well enough to reuse its decode.

#include <QString>

struct FileStamp {
    QString path;
    qint64 size = -1;
    qint64 modifiedNs = -1;

    bool valid() const { return size >= 0; }
    bool operator==(const FileStamp& other) const
    {
        return path == other.path && size == other.size && modifiedNs == other.modifiedNs;
    }
};

// The file's stamp now; not valid when the file can't be looked at.
FileStamp stampOf(const QString& path);
