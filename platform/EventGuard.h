#pragma once
// The one place where Qt hands control to the program's handlers. No exception
// ever unwinds into Qt: errors end in the error box, a stop signal ends quietly.

#include <QString>
#include <functional>

// Runs the handler; an error shows its text in the error box, a stop signal
// (window closed during a pump) is swallowed.
void guardedCall(const std::function<void()>& handler);

// The error box's text: "." is appended when the last character's code lies above ".".
QString errorBoxText(const QString& message);
