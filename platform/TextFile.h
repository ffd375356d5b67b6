#pragma once
// A text file in one code page, used step by step: bind, open, read or write,
// close. Every step that fails throws EInOutError with the step's error
// number (the operating system's, or 3 for a name that is too long).

#include <QByteArray>
#include <QString>

class TextFile {
public:
    // Bind: ties path to the file. Throws 3 when path has more than 259
    // UTF-16 code units.
    TextFile(const QString& path, int codePage);
    // Releases whatever an error left open; a half-written replacement is
    // dropped, so the old file stays as it was.
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Only a regular file is opened: anything else (a FIFO, a device, a
    // socket) could keep a read waiting and fails with ENXIO.
    void openForReading();
    // The first line: the bytes before the first LF, where a CR before that
    // LF, a CR at the end of the file or a CR before 1A ends the line and any
    // other CR is dropped. Reading stops once the line holds 2 * PATH_MAX
    // bytes, too long to be a path: those are returned, the rest is unread.
    QString readLine();

    // Creates the file or replaces its content. The new content is written
    // beside the file and renamed into place at close, so a failed write
    // leaves the old content whole; where no file can be made beside it, the
    // file is emptied and written in place. An existing file keeps its
    // permissions, a new one gets 0666 less the umask. Nothing waits: a FIFO
    // without a reader fails with ENXIO, and one that can't take the bytes
    // at close with EAGAIN; a FIFO or device is written to, never emptied.
    void openForWriting();
    // Converts text to the code page and holds the bytes back until close.
    void write(const QString& text);
    // Writes what was held back and closes; only now is the content in place.
    void close();

private:
    void beginReplacement(int fileFd);
    void writeAll(const QByteArray& bytes);

    QByteArray m_path;
    int m_codePage;
    int m_fd = -1;
    bool m_writing = false;
    QByteArray m_pending;
    QByteArray m_tempPath; // set while the content goes to a file beside
};
