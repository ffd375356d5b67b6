#include "TextFile.h"

#include "CodePage.h"
#include "Errors.h"
#include "FileOps.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
constexpr qsizetype kMaxPathLength = 259;
constexpr char LF = 0x0A;
constexpr char CR = 0x0D;
constexpr char EndMark = 0x1A;

[[noreturn]] void fail(int error)
{
    throw EInOutError(error);
}

// Only a line that can name a folder matters, and no path the system takes is
// longer than PATH_MAX - 1 bytes; a double-byte code page needs at most two
// bytes for a character, which takes at least one byte in a path.
constexpr qsizetype kLongestLine = 2 * PATH_MAX;

// Gathers the first line from the bytes as they are read.
class FirstLine {
public:
    // Takes the next bytes; true once the line is complete or too long to matter.
    bool take(const char* bytes, qsizetype count)
    {
        for (qsizetype i = 0; i < count; ++i) {
            const char byte = bytes[i];
            if ((std::exchange(m_afterCR, false) && byte == EndMark) || byte == LF)
                return true;
            if (byte == CR)
                m_afterCR = true; // ends the line before LF, 1A or the end; else dropped
            else
                m_line += byte;
            if (m_line.size() >= kLongestLine)
                return true;
        }
        return false;
    }
    const QByteArray& line() const { return m_line; }

private:
    QByteArray m_line;
    bool m_afterCR = false;
};

// A write to a FIFO whose reader has gone fails with EPIPE rather than
// ending the program by the signal that comes with it.
ssize_t writeWithoutSignal(int fd, const char* bytes, size_t count)
{
    sigset_t pipeSignal;
    sigset_t previous;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t written = ::write(fd, bytes, count);
    const int error = errno;
    // The signal this write raised is taken back before it is let through.
    if (written < 0 && error == EPIPE && !::sigismember(&previous, SIGPIPE)) {
        const timespec noWait{};
        ::sigtimedwait(&pipeSignal, nullptr, &noWait);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}
} // namespace

TextFile::TextFile(const QString& path, int codePage) : m_path(QFile::encodeName(path)), m_codePage(codePage)
{
    if (path.size() > kMaxPathLength)
        fail(3);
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
    m_fd = OpenRegularFile(m_path);
    if (m_fd < 0)
        fail(errno);
}

QString TextFile::readLine()
{
    FirstLine line;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(m_fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(errno);
        if (count == 0 || line.take(buffer, count))
            break;
    }
    return decodeFromCodePage(line.line(), m_codePage);
}

void TextFile::openForWriting()
{
    // Opening without truncating fails exactly where emptying the file
    // would, with the same error number, and leaves the content alone. Not
    // blocking: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one.
    m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (m_fd < 0)
        fail(errno);
    m_writing = true;
    struct stat file;
    if (::fstat(m_fd, &file) != 0)
        fail(errno);
    // A FIFO or device has no content to empty; it stays non-blocking, so a
    // write it can't take now fails (EAGAIN) instead of waiting.
    if (!S_ISREG(file.st_mode))
        return;
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    beginReplacement(m_fd);
    if (m_tempPath.isEmpty() && ::ftruncate(m_fd, 0) != 0)
        fail(errno);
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
        const ssize_t count = writeWithoutSignal(m_fd, next, left);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            fail(errno);
        next += count;
        left -= size_t(count);
    }
}

void TextFile::close()
{
    if (m_writing) {
        writeAll(std::exchange(m_pending, QByteArray()));
        if (!m_tempPath.isEmpty() && ::fsync(m_fd) != 0 && errno != EINVAL)
            fail(errno);
    }
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 && errno != EINTR)
        fail(errno);
    if (!m_tempPath.isEmpty()) {
        if (::rename(m_tempPath.constData(), m_path.constData()) != 0)
            fail(errno);
        m_tempPath.clear();
    }
    m_writing = false;
}
