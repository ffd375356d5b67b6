#include "Application.h"

#include "Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace {

bool closed = false;

// Watches the main window for its close. Nothing in the program refuses a
// close, so seeing the event means the window goes.
class CloseWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            closed = true; // the application quits with its last window

        return QObject::eventFilter(watched, event);
    }
};

QPointer<QObject> watcher;

} // namespace

namespace Application {

void ProcessMessages()
{
    if (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (closed)
        throw StopSignal{};
}

void WaitForMessages()
{
    if (!closed)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    if (closed)
        throw StopSignal{};
}

void setMainWindow(QWidget* window)
{
    closed = false;
    delete watcher;
    watcher = new CloseWatcher(window);
    window->installEventFilter(watcher);
}

bool terminated() { return closed; }

} // namespace Application
