#pragma once
// The errors that libtiff reports while a TIFF is read. The TIFF reader
// patches up strips that libtiff can't decode (bad code words in a fax, a
// strip that can't be read) and returns the picture all the same; libtiff's
// error reports are the only sign of it.

#include <QIODevice>

// Notes the errors that libtiff reports about the device while this thread
// reads it, from the watch's making to its end. Watches may nest; each
// thread has its own.
class TiffErrorWatch {
public:
    explicit TiffErrorWatch(const QIODevice& device);
    ~TiffErrorWatch();
    TiffErrorWatch(const TiffErrorWatch&) = delete;
    TiffErrorWatch& operator=(const TiffErrorWatch&) = delete;

    bool errorSeen() const { return m_seen; }

private:
    friend struct TiffErrorNote;
    TiffErrorWatch* m_outer;
    const QIODevice& m_device;
    bool m_seen = false;
};
