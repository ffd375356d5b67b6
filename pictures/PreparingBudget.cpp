/*
 * Holds a byte budget that worker threads take from in strict ticket order, and estimates what
 * decoding a picture will take from it. An acquire blocks on the condition until its ticket is the
 * next one and, when the request fits the whole budget, until enough bytes are free. The share
 * type takes its bytes in its constructor and gives them back in its destructor. In between, grow
 * adds bytes only if they are free right away, and shrinkTo gives back any surplus.
 */
#include "PreparingBudget.h"

#include <algorithm>

bool PreparingBudget::acquire(quint64 ticket, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    ++m_waiting;
    const bool fits = bytes <= kBytes;
    // A ticket always waits for its turn, even one too large to fit, so later tickets never
    // overtake it. Close ends every wait.
    while (!m_closed && (ticket != m_next || (fits && m_free < bytes)))
        m_changed.wait(&m_mutex);
    --m_waiting;
    if (m_closed)
        return false;
    if (fits)
        m_free -= bytes;
    // Advancing the turn also when nothing was taken lets the next ticket go. wakeAll wakes each
    // waiter so the one whose ticket is now next can see it.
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

qint64 preparingBytes(const PictureHeader& header, double width) noexcept
{
    const QSize shown = header.shown;
    if (!shown.isValid())
        return 0;
    const qint64 fullBytes = qint64(shown.width()) * shown.height() * 4;
    // A non-JPEG needs its full-size decode plus a converted copy.
    if (!header.jpeg)
        return 2 * fullBytes;
    const int eighths = reducedScaleEighths(shown.width(), width);
    // For a 4000×3000 JPEG, fullBytes is 48,000,000. With eighths 4, decoded is 2·48,000,000·16/64
    // = 24,000,000, and coefficients are 36,000,000.
    const qint64 decoded = 2 * fullBytes * eighths * eighths / 64;
    // Two bytes for each coefficient of the luma and the two quarter-size chroma planes.
    const qint64 coefficients = qint64(shown.width()) * shown.height() * 3;
    return header.progressive ? decoded + coefficients : decoded;
}
