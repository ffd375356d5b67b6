#pragma once
// The event pump that long handlers call between their steps, and the rule
// that closing the main window ends the program at once.

class QWidget;

namespace Application {

// Handles every pending window event, user input included. When the main
// window was closed meanwhile, throws StopSignal so that the running handlers
// stop right there.
void ProcessMessages();

// Makes the window the main window: closing it terminates the application.
void setMainWindow(QWidget* window);

// True once the main window has been closed.
bool terminated();

} // namespace Application
