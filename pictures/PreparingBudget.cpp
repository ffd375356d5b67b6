#include "PreparingBudget.h"

#include "FileOps.h"
#include "Picture.h"

#include <QFile>
#include <QImageReader>

#include <algorithm>

namespace {

// True when the JPEG's frame is progressive: its decode holds every
// coefficient of the full picture in memory, whatever the scale.
bool isProgressiveJpeg(QIODevice& file)
{
    const QByteArray head = file.peek(256 * 1024);
    for (qsizetype i = 2; i + 3 < head.size();) {
        if (uchar(head[i]) != 0xFF)
            return false;
        const uchar marker = uchar(head[i + 1]);
        if (marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE)
            return true;
        if ((marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) || marker == 0xDA)
            return false;
        i += 2 + ((uchar(head[i + 2]) << 8) | uchar(head[i + 3]));
    }
    return false;
}

} // namespace

bool PreparingBudget::acquire(quint64 ticket, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    ++m_waiting;
    const bool fits = bytes <= kBytes;
    while (!m_closed && (ticket != m_next || (fits && m_free < bytes)))
        m_changed.wait(&m_mutex);
    --m_waiting;
    if (m_closed)
        return false;
    if (fits)
        m_free -= bytes;
    ++m_next;
    m_changed.wakeAll();
    return fits;
}

bool PreparingBudget::tryTake(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    if (m_closed || m_free < bytes)
        return false;
    m_free -= bytes;
    return true;
}

void PreparingBudget::release(qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    m_free += bytes;
    m_changed.wakeAll();
}

void PreparingBudget::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
    m_changed.wakeAll();
}

bool PreparingBudget::closed() const
{
    QMutexLocker lock(&m_mutex);
    return m_closed;
}

qint64 PreparingBudget::taken() const
{
    QMutexLocker lock(&m_mutex);
    return kBytes - m_free;
}

int PreparingBudget::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return m_waiting;
}

BudgetShare::BudgetShare(std::shared_ptr<PreparingBudget> budget, quint64 ticket, qint64 bytes)
    : m_budget(std::move(budget)), m_bytes(std::max<qint64>(bytes, 1))
{
    m_held = m_budget->acquire(ticket, m_bytes);
    if (!m_held)
        m_bytes = 0;
}

BudgetShare::~BudgetShare()
{
    if (m_held)
        m_budget->release(m_bytes);
}

bool BudgetShare::grow(qint64 bytes)
{
    if (!m_held || !m_budget->tryTake(bytes))
        return false;
    m_bytes += bytes;
    return true;
}

void BudgetShare::shrinkTo(qint64 bytes)
{
    if (!m_held || bytes >= m_bytes)
        return;
    m_budget->release(m_bytes - bytes);
    m_bytes = bytes;
}

qint64 preparingBytes(const QString& path, double width, QSize* shown) noexcept
try {
    QFile file;
    OpenForReading(file, path); // one that can't be opened counts nothing (below)
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return 0;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    if (shown)
        *shown = turned ? stored.transposed() : stored;
    const qint64 fullBytes = qint64(stored.width()) * stored.height() * 4;
    if (reader.format() != "jpeg")
        return 2 * fullBytes;
    const int eighths = reducedScaleEighths(turned ? stored.height() : stored.width(), width);
    const qint64 decoded = 2 * fullBytes * eighths * eighths / 64;
    // Two bytes for each coefficient of the luma and the two quarter-size chroma planes.
    const qint64 coefficients = qint64(stored.width()) * stored.height() * 3;
    return file.seek(0) && isProgressiveJpeg(file) ? decoded + coefficients : decoded;
} catch (...) {
    return 0;
}
