/*
 * Waits for work on another thread while the window keeps handling its events, counting nested
 * waits.
 */
#include "WindowWait.h"

#include "Application.h"

#include <QFutureWatcher>
#include <QScopedValueRollback>

void WindowWait::operator()(const QFuture<void>& work) const
{
    if (work.isFinished())
        return;
    // Raises the depth for this wait and restores it on return or throw.
    const QScopedValueRollback<int> depth(m_depth, m_depth + 1);
    QFutureWatcher<void> watcher; // its report of the end wakes the wait
    watcher.setFuture(work);
    while (!work.isFinished()) {
        if (onTurn)
            onTurn();
        Application::WaitForMessages();
    }
}
