#include "WindowWait.h"

#include "Application.h"

#include <QFutureWatcher>

void WindowWait::operator()(const QFuture<void>& work) const
{
    if (work.isFinished())
        return;
    QFutureWatcher<void> watcher; // its report of the end wakes the wait
    watcher.setFuture(work);
    while (!work.isFinished()) {
        if (onTurn)
            onTurn();
        Application::WaitForMessages();
    }
}
