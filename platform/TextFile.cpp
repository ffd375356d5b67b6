#include "TextFile.h"

#include "CodePage.h"
#include "Errors.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr qsizetype kMaxPathLength = 259;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr char EndMark = 0x1A;

[[noreturn]] void raise(int error)
{
    throw EInOutError(error);
}

// The first line of data, which holds an LF or else the whole file.
QByteArray firstLine(const QByteArray& data)
{
    QByteArray line;
    line.reserve(data.size());
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char byte = data.at(i);
        if (byte == LF)
            break;
        if (byte == CR) {
            const bool last = i + 1 == data.size();
            if (last || data.at(i + 1) == LF || data.at(i + 1) == EndMark)
                break;
            continue;
        }
        line += byte;
    }
    return line;
}
} // namespace

TextFile::TextFile(const QString& path, int codePage) : m_path(path.toUtf8()), m_codePage(codePage)
{
    if (path.size() > kMaxPathLength)
        raise(3);
}

TextFile::~TextFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_tempPath.isEmpty())
        ::unlink(m_tempPath.constData());
}

void TextFile::openForReading()
{
    m_fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0)
        raise(errno);
}

QString TextFile::readLine()
{
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            raise(errno);
        if (count == 0)
            break;
        data.append(buffer, count);
        if (std::memchr(buffer, LF, size_t(count)))
            break;
    }
    return decodeFromCodePage(firstLine(data), m_codePage);
}

void TextFile::openForWriting()
{
    // Opening without truncating fails exactly where emptying the file
    // would, with the same error number, and leaves the content alone.
    m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        raise(errno);
    m_writing = true;
    beginReplacement(m_fd);
    if (m_tempPath.isEmpty() && ::ftruncate(m_fd, 0) != 0)
        raise(errno);
}

// Moves the writing to a new file beside the old one when it can.
void TextFile::beginReplacement(int fileFd)
{
    struct stat entry;
    struct stat file;
    // A link is written through, never replaced by a plain file.
    if (::lstat(m_path.constData(), &entry) != 0 || !S_ISREG(entry.st_mode) || ::fstat(fileFd, &file) != 0)
        return;
    const qsizetype slash = m_path.lastIndexOf('/');
    QByteArray temp = m_path.left(slash + 1) + '.' + m_path.mid(slash + 1) + ".XXXXXX";
    const int tempFd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (tempFd < 0)
        return;
    if (::fchmod(tempFd, file.st_mode & 07777) != 0) {
        ::close(tempFd);
        ::unlink(temp.constData());
        return;
    }
    ::close(fileFd);
    m_fd = tempFd;
    m_tempPath = temp;
}

void TextFile::write(const QString& text)
{
    m_pending += encodeToCodePage(text, m_codePage);
}

void TextFile::writeAll(const QByteArray& bytes)
{
    const char* next = bytes.constData();
    size_t left = size_t(bytes.size());
    while (left > 0) {
        const ssize_t count = ::write(m_fd, next, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            raise(errno);
        next += count;
        left -= size_t(count);
    }
}

void TextFile::close()
{
    if (m_writing) {
        writeAll(std::exchange(m_pending, QByteArray()));
        if (!m_tempPath.isEmpty() && ::fsync(m_fd) != 0 && errno != EINVAL)
            raise(errno);
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR)
        raise(errno);
    if (!m_tempPath.isEmpty()) {
        if (::rename(m_tempPath.constData(), m_path.constData()) != 0)
            raise(errno);
        m_tempPath.clear();
    }
    m_writing = false;
}
