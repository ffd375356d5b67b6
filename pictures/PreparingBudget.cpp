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

void PreparingBudget::acquire(quint64 ticket, int mib)
{
    QMutexLocker lock(&m_mutex);
    while (ticket != m_next || m_free < mib)
        m_changed.wait(&m_mutex);
    m_free -= mib;
    ++m_next;
    m_changed.wakeAll();
}

void PreparingBudget::release(int mib)
{
    QMutexLocker lock(&m_mutex);
    m_free += mib;
    m_changed.wakeAll();
}

BudgetShare::BudgetShare(PreparingBudget& budget, quint64 ticket, qint64 bytes)
    : m_budget(budget), m_mib(int(std::clamp<qint64>(bytes >> 20, 1, PreparingBudget::kMiB)))
{
    m_budget.acquire(ticket, m_mib);
}

BudgetShare::~BudgetShare() { m_budget.release(m_mib); }

qint64 preparingBytes(const QString& path, double width) noexcept
try {
    QFile file;
    OpenForReading(file, path); // one that can't be opened counts nothing (below)
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return 0;
    const qint64 fullBytes = qint64(stored.width()) * stored.height() * 4;
    if (reader.format() != "jpeg")
        return 2 * fullBytes;
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const int eighths = reducedScaleEighths(turned ? stored.height() : stored.width(), width);
    const qint64 decoded = 2 * fullBytes * eighths * eighths / 64;
    // Two bytes for each coefficient of the luma and the two quarter-size chroma planes.
    const qint64 coefficients = qint64(stored.width()) * stored.height() * 3;
    return file.seek(0) && isProgressiveJpeg(file) ? decoded + coefficients : decoded;
} catch (...) {
    return 0;
}
