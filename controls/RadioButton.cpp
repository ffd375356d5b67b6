/*
 * Groups radio buttons by name across the whole window instead of by parent widget, and keeps the
 * user from unchecking a checked button.
 */
#include "RadioButton.h"

#include <QKeyEvent>

TRadioButton::TRadioButton(QWidget* parent) : QRadioButton(parent)
{
    // Qt's own exclusivity works per parent widget; switching it off leaves grouping to
    // uncheckOthers.
    setAutoExclusive(false);
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked)
            uncheckOthers();
    });
}

void TRadioButton::nextCheckState()
{
    if (!isChecked())
        setChecked(true);
}

void TRadioButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && isChecked()) {
        event->accept();
        return;
    }
    QRadioButton::keyPressEvent(event);
}

void TRadioButton::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && isChecked() && !isDown()) {
        event->accept();
        return;
    }
    QRadioButton::keyReleaseEvent(event);
}

void TRadioButton::uncheckOthers()
{
    // Searches from the top-level window, so buttons in different panels share a group. Each
    // uncheck emits toggled(false), which the handler ignores, so nothing recurses.
    const auto buttons = window()->findChildren<TRadioButton*>();
    for (TRadioButton* other : buttons) {
        if (other != this && other->isChecked()
            && other->m_groupName.compare(m_groupName, Qt::CaseInsensitive) == 0)
            other->setChecked(false);
    }
}
