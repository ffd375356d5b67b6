#pragma once
// The memory that pictures being prepared on worker threads may take at
// once. Pictures are let in in list order, so the one a run needs next never
// waits behind later ones.

#include <QMutex>
#include <QString>
#include <QWaitCondition>

class PreparingBudget {
public:
    static constexpr int kMiB = 256;

    // Handed out in list order, with each picture's work.
    quint64 ticket() { return m_issued++; }

    // Waits until every earlier ticket is in and mib are free.
    void acquire(quint64 ticket, int mib);
    void release(int mib);

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_free = kMiB;
    quint64 m_next = 0;
    quint64 m_issued = 0;
};

// Holds a share of the budget while a picture is decoded and drawn.
class BudgetShare {
public:
    BudgetShare(PreparingBudget& budget, quint64 ticket, qint64 bytes);
    ~BudgetShare();
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;

private:
    PreparingBudget& m_budget;
    int m_mib;
};

// What decoding a picture for a width takes at most, from its header alone:
// the decode (a JPEG's at its reduced scale), a converted copy, and for a
// progressive JPEG the coefficients its decoder holds. 0 when unknown.
qint64 preparingBytes(const QString& path, double width) noexcept;
