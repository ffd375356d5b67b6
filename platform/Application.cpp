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

// Handles the events; a close, before or among them, throws the stop signal.
void pump(QEventLoop::ProcessEventsFlags flags)
{
    if (!closed)
        QCoreApplication::processEvents(flags);
    if (closed)
        throw StopSignal{};
}

} // namespace

namespace Application {

void ProcessMessages()
{
    pump(QEventLoop::AllEvents);
}

void WaitForMessages()
{
    pump(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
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
