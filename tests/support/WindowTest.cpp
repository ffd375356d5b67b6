/*
 * Helpers for tests of the real window: read out the list entries, send a file drag made of enter,
 * move and drop events, and create and destroy the window together with its HOME and desktop
 * double.
 */
#include "WindowTest.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QtTest>

QStringList entryTexts(const TListBox& list)
{
    QStringList texts;
    for (int i = 0; i < list.Count(); ++i)
        texts << list.Text(i);
    return texts;
}

DragAnswers dragFilesOnto(QWidget* target, const QStringList& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    mime.setUrls(urls);
    const QPoint point = target->rect().center();
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(point, offered, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Each event's accepted flag is read after sendEvent returns, that is, after the target has
    // handled it.
    return {enter.isAccepted(), move.isAccepted(), drop.isAccepted()};
}

bool WindowTest::startWindow()
{
    m_home = new TempHome;
    m_desktop = new FakeDesktop;
    m_form = new TForm1;
    m_form->show();
    // Returns false when the window is not exposed in time; the caller in init() checks this
    // result.
    return QTest::qWaitForWindowExposed(m_form);
}

void WindowTest::stopWindow()
{
    // Deletes in the reverse order of creation; the pointers are then reset, so a second call
    // deletes nothing.
    delete m_form;
    delete m_desktop;
    delete m_home;
    m_form = nullptr;
    m_desktop = nullptr;
    m_home = nullptr;
}
