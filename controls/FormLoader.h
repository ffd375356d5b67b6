#pragma once
// Builds a window from its description (a Qt Designer file) and checks it:
// the program's own component kinds are created by name, menu entries "-"
// become separators, font sizes count in pixels, styled panels get their
// style from the style book, list boxes their popup menu, aligned children
// their places.

#include "Errors.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

class QWidget;

// Loads the description into a new widget below parent. Throws Exception
// when the description cannot be read or refers to something it lacks.
QWidget* loadWindowDescription(const QString& path, QWidget* parent);

// The component of that name and kind below root; a missing one is an error.
template <class T>
T* findComponent(const QObject* root, const QString& name)
{
    T* found = root->findChild<T*>(name);
    if (!found)
        throw Exception(QStringLiteral("Komponente %1 fehlt in der Fensterbeschreibung").arg(name));
    return found;
}

// The handlers that a description may bind, by name.
struct HandlerTable {
    // OnClick and OnChange handlers, given their sender.
    std::map<QString, std::function<void(QObject*)>> notify;
    // OnDragDrop handlers, given their sender and the dropped paths.
    std::map<QString, std::function<void(QObject*, const QStringList&)>> drop;
};

// Binds every event named in the description below root to its handler.
void bindEvents(QObject* root, const HandlerTable& table);
