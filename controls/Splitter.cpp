/*
 * Drags the width of the left-aligned sibling that touches the bar, then reruns the parent's
 * aligned layout so that the bar and the other children move along.
 */
#include "Splitter.h"

#include "AlignLayout.h"

#include <QMouseEvent>

TSplitter::TSplitter(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::SplitHCursor);
}

QWidget* TSplitter::resizedSibling() const
{
    if (!parentWidget())
        return nullptr;
    const auto siblings = parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* sibling : siblings) {
        // geometry().right() is the sibling's last pixel, so +1 must be the bar's own x: only a
        // sibling flush against the bar qualifies.
        if (sibling != this && alignOf(sibling) == Align::Left && sibling->geometry().right() + 1 == x())
            return sibling;
    }
    return nullptr;
}

void TSplitter::dragTo(int width)
{
    QWidget* sibling = resizedSibling();
    if (!sibling)
        return;
    sibling->resize(qMax(m_minSize, width), sibling->height());
    layoutAligned(parentWidget());
}

void TSplitter::mousePressEvent(QMouseEvent* event)
{
    // Where in the bar the press fell, so that the bar keeps that offset from the pointer during
    // the drag.
    m_pressOffset = event->position().toPoint().x();
    event->accept();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    QWidget* sibling = resizedSibling();
    if (!sibling)
        return;
    // Example: pressed 2 px into the bar, pointer at parent x 152 gives a right edge of 150; a
    // sibling at x 10 gets width 140.
    const int newRight = mapToParent(event->position().toPoint()).x() - m_pressOffset;
    dragTo(newRight - sibling->x());
}
