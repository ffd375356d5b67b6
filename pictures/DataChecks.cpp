#include "DataChecks.h"

#include <QScopeGuard>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

// A device's bytes from a position on, read a chunk at a time.
class ByteStream {
public:
    ByteStream(QIODevice& device, qint64 from) : m_device(device), m_ended(!device.seek(from)) {}

    // The next byte, or -1 once the data has ended.
    int next()
    {
        if (m_at == m_filled && !fill())
            return -1;
        return uchar(m_chunk[m_at++]);
    }

    // Passes over count bytes; false when the data ends first.
    bool skip(qint64 count)
    {
        while (count > 0) {
            if (m_at == m_filled && !fill())
                return false;
            const qint64 step = std::min<qint64>(count, m_filled - m_at);
            m_at += step;
            count -= step;
        }
        return true;
    }

private:
    bool fill()
    {
        if (m_ended)
            return false;
        m_chunk.resize(64 * 1024);
        m_filled = std::max<qint64>(0, m_device.read(m_chunk.data(), m_chunk.size()));
        m_at = 0;
        m_ended = m_filled == 0;
        return !m_ended;
    }

    QIODevice& m_device;
    QByteArray m_chunk;
    qint64 m_filled = 0;
    qint64 m_at = 0;
    bool m_ended;
};

// True when the run-length codes from the data's start end the bitmap, or
// fill every row, before the file ends. Each code takes two bytes: a count
// of pixels and their colour, or after a count of 0, the end of a row (0),
// of the bitmap (1), a jump (2, then its steps across and up) or a run of
// that many pixels stored as they are, padded to an even number of bytes.
bool runsComplete(QIODevice& file, qint64 dataStart, qint64 width, qint64 height, bool fourBit)
{
    ByteStream data(file, dataStart);
    qint64 x = 0;
    qint64 y = 0;
    while (y < height) {
        const int count = data.next();
        const int code = data.next();
        if (code < 0)
            return y == height - 1 && x >= width; // the last row whole, without an end code
        if (count > 0) {
            x += count;
            continue;
        }
        switch (code) {
        case 0:
            x = 0;
            ++y;
            break;
        case 1:
            return true;
        case 2: {
            const int across = data.next();
            const int up = data.next();
            if (up < 0)
                return false;
            x += across;
            y += up;
            break;
        }
        default: {
            const qint64 bytes = fourBit ? (code + 1) / 2 : code;
            if (!data.skip(bytes + bytes % 2))
                return false;
            x += code;
        }
        }
    }
    return true;
}

// False when a BMP's header declares more pixel data than the file holds,
// or its run-length codes end early: Qt's reader would make up the missing
// rows in black.
bool bmpDataComplete(QIODevice& file)
{
    const QByteArray header = file.peek(38);
    if (header.size() < 26)
        return true;
    const auto number = [&header](int at, int bytes) -> quint32 {
        const char* data = header.constData() + at;
        return bytes == 2 ? qFromLittleEndian<quint16>(data) : qFromLittleEndian<quint32>(data);
    };
    const qint64 headerSize = number(14, 4);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerPixel = 0;
    quint32 compression = 0;
    qint64 imageSize = 0;
    if (headerSize == 12) { // the oldest header, 16-bit sizes
        width = number(18, 2);
        height = number(20, 2);
        bitsPerPixel = number(24, 2);
    } else if (headerSize >= 40 && header.size() >= 38) {
        width = qint32(number(18, 4));
        height = std::abs(qint64(qint32(number(22, 4)))); // negative: stored top down
        bitsPerPixel = number(28, 2);
        compression = number(30, 4);
        imageSize = number(34, 4);
    } else {
        return true;
    }
    if (width <= 0)
        return true;
    const qint64 dataStart = std::max<qint64>(number(10, 4), 14 + headerSize);
    constexpr quint32 plain = 0, runLength8 = 1, runLength4 = 2, bitFields = 3;
    if (compression == plain || compression == bitFields)
        return dataStart + (width * bitsPerPixel + 31) / 32 * 4 * height <= file.size();
    if (compression == runLength8 || compression == runLength4) {
        // The image size may be 0 for these; the codes tell where the data ends.
        return dataStart + imageSize <= file.size()
               && runsComplete(file, dataStart, width, height, compression == runLength4);
    }
    return true;
}

// The bytes of a colour table that the flags announce.
qint64 colourTableBytes(int flags)
{
    return flags & 0x80 ? 3 * (qint64(2) << (flags & 7)) : 0;
}

// False when a GIF ends before its first image's data does: the blocks
// before it, its descriptor and colour table, and its data's sub-blocks up
// to their terminator must all be there. Qt's reader would otherwise fill
// the missing rows with the colours it decoded last.
bool gifDataComplete(QIODevice& file)
{
    constexpr int screenEnd = 13; // signature, screen size, flags, background, aspect
    const QByteArray header = file.peek(screenEnd);
    ByteStream data(file, screenEnd);
    if (header.size() < screenEnd || !data.skip(colourTableBytes(uchar(header[10]))))
        return false;
    const auto subBlocks = [&data] {
        for (int size = data.next(); size != 0; size = data.next()) {
            if (size < 0 || !data.skip(size))
                return false;
        }
        return true;
    };
    for (;;) {
        switch (data.next()) {
        case 0x21: // an extension: its label, then its sub-blocks
            if (data.next() < 0 || !subBlocks())
                return false;
            break;
        case 0x2C: { // the image: place and size, flags, colour table, code size, data
            if (!data.skip(8))
                return false;
            const int flags = data.next();
            return flags >= 0 && data.skip(colourTableBytes(flags)) && data.next() >= 0 && subBlocks();
        }
        case -1:
            return false;
        default: // the trailer, or a block the reader may make sense of
            return true;
        }
    }
}

} // namespace

bool pictureDataComplete(QIODevice& file)
{
    const qint64 start = file.pos();
    const auto back = qScopeGuard([&file, start] { file.seek(start); });
    if (!file.seek(0))
        return true;
    const QByteArray signature = file.peek(6);
    if (signature.startsWith("BM"))
        return bmpDataComplete(file);
    if (signature == "GIF87a" || signature == "GIF89a")
        return gifDataComplete(file);
    return true;
}
