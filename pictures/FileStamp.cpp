/*
 * Builds a file's stamp from its size and modification time.
 */
#include "FileStamp.h"

#include "FileOps.h"

FileStamp stampOf(const QString& path)
{
    const auto status = StatFile(path);
    if (!status)
        return {path};
    return {path, status->size, status->modifiedNs};
}
