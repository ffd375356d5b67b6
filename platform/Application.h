#pragma once
// The event pump that long handlers call between their steps, and the rule
// that closing the main window ends the program at once.

class QWidget;

namespace Application {

// Handles every pending window event, user input included. When the main
// window was closed meanwhile, throws StopSignal so that the running handlers
// stop right there.
void ProcessMessages();

// As ProcessMessages, but first waits for an event when none is pending: for
// a wait on other threads that still handles the window's events (a wake-up
// posted by the awaited work ends the wait).
void WaitForMessages();

// Makes the window the main window: closing it terminates the application.
void setMainWindow(QWidget* window);

// True once the main window has been closed.
bool terminated();

} // namespace Application
