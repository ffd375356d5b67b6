#pragma once
// The memory that pictures prepared ahead on worker threads may hold at
// once: while they are decoded and drawn, and what they keep until the run
// lets them go. Pictures are let in in list order, so the one a run needs
// next never waits behind later ones.

#include "Decoding.h"

#include <QMutex>
#include <QSize>
#include <QString>
#include <QWaitCondition>

#include <memory>

class PreparingBudget {
public:
    static constexpr qint64 kBytes = qint64(320) << 20;

    // Handed out in list order, with each picture's work.
    quint64 ticket() { return m_issued++; }

    // Waits until every earlier ticket is in and the bytes are free, then
    // takes them. Gives up, taking nothing, when the bytes exceed the whole
    // budget (the ticket only passes its turn) or once the budget is closed.
    bool acquire(quint64 ticket, qint64 bytes);
    // Takes the bytes only when they are free now; never waits.
    bool tryTake(qint64 bytes);
    void release(qint64 bytes);

    // Wakes every waiter, and every acquire from now on gives up: a run that
    // ends leaves no worker waiting.
    void close();

    qint64 taken() const;
    int waiting() const;

private:
    mutable QMutex m_mutex;
    QWaitCondition m_changed;
    qint64 m_free = kBytes;
    quint64 m_next = 0;
    quint64 m_issued = 0;
    int m_waiting = 0;
    bool m_closed = false;
};

// A share of the budget, given back when it ends.
class BudgetShare {
public:
    // Empty (held() false) when the budget gave nothing.
    BudgetShare(std::shared_ptr<PreparingBudget> budget, quint64 ticket, qint64 bytes);
    ~BudgetShare();
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

    bool held() const { return m_held; }
    qint64 bytes() const { return m_bytes; }
    // Adds the bytes to the share when the budget has them free now.
    bool grow(qint64 bytes);
    // Gives back what the share holds beyond bytes.
    void shrinkTo(qint64 bytes);

private:
    std::shared_ptr<PreparingBudget> m_budget;
    qint64 m_bytes;
    bool m_held;
};

// What decoding a picture for a width takes at most, from its header alone:
// the decode (a JPEG's at its reduced scale), a converted copy, and for a
// progressive JPEG the coefficients its decoder holds. 0 when unknown.
qint64 preparingBytes(const PictureHeader& header, double width) noexcept;
