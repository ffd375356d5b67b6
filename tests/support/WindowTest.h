#pragma once
// The base of the tests that drive the real window: each test function gets
// a fresh window, shown, on a temporary HOME, with the desktop doubled.

#include "FakeDesktop.h"
#include "Fixtures.h"
#include "Unit1.h"

#include <QObject>
#include <QStringList>

// The texts of the list's entries, in order.
QStringList entryTexts(const TListBox& list);

// What a widget answered to a drag of files, event by event, as the drag
// source hears it: a drop not accepted is one that nothing took.
struct DragAnswers {
    bool enter = false;
    bool move = false;
    bool drop = false;
};

// Drags the files onto the widget's middle as a file manager does: enter,
// move, drop.
DragAnswers dragFilesOnto(QWidget* target, const QStringList& paths);

class WindowTest : public QObject {
    Q_OBJECT

protected:
    // Call from init(): makes HOME, the desktop double and the window.
    bool startWindow();
    // Call from cleanup().
    void stopWindow();

    TempHome* m_home = nullptr;
    FakeDesktop* m_desktop = nullptr;
    TForm1* m_form = nullptr;
};
