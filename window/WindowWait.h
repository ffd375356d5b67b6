#pragma once
// The one place where the window re-enters itself while it waits for work
// on another thread: the window's events are handled meanwhile, user input
// included, so that it repaints, its spinner turns and a close takes effect.
// Any handler may therefore run inside the one that waits. Those that the
// user can ask for again (the preview, a picture area's picture) take the
// newest request instead of starting inside themselves, and a run refuses
// what would change its list.

#include <QFuture>

#include <functional>

class WindowWait {
public:
    // Returns once the work is done. When the window is closed meanwhile it
    // throws the stop signal, and the work's result is dropped.
    void operator()(const QFuture<void>& work) const;

    // How many waits are running now, one inside another.
    int depth() const { return m_depth; }

    // For tests: runs at each turn of the wait, before the events are handled.
    std::function<void()> onTurn;

private:
    mutable int m_depth = 0;
};
