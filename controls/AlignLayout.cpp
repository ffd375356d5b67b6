/*
 * Places a parent's direct children by their "Align" property, and places them again each time the
 * parent is resized. layoutAligned carves up a free rectangle: tops take strips off its top,
 * bottoms off its bottom and lefts off its left, and each client gets what remains.
 * installAlignLayouts visits only the widgets that exist when it runs.
 */
#include "AlignLayout.h"

#include <QEvent>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// Only direct children count; grandchildren are placed by their own parent.
std::vector<QWidget*> aligned(QWidget* parent, Align align)
{
    std::vector<QWidget*> result;
    const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* child : children) {
        if (alignOf(child) == align)
            result.push_back(child);
    }
    return result;
}

void sortBy(std::vector<QWidget*>& widgets, int (QWidget::*coordinate)() const, bool descending = false)
{
    std::stable_sort(widgets.begin(), widgets.end(), [&](QWidget* a, QWidget* b) {
        return descending ? (b->*coordinate)() < (a->*coordinate)() : (a->*coordinate)() < (b->*coordinate)();
    });
}

class AlignFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning the base result lets the resize still reach the parent itself.
        if (event->type() == QEvent::Resize)
            layoutAligned(static_cast<QWidget*>(watched));
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

Align alignOf(const QWidget* widget)
{
    const QString name = widget->property("Align").toString();
    if (name == QLatin1String("Top"))
        return Align::Top;
    if (name == QLatin1String("Bottom"))
        return Align::Bottom;
    if (name == QLatin1String("Left"))
        return Align::Left;
    if (name == QLatin1String("Client"))
        return Align::Client;
    return Align::None;
}

void layoutAligned(QWidget* parent)
{
    // Example: a 400 × 300 parent with a top 40 high, a bottom 30 high and a left 100 wide gives
    // the top (0,0,400,40), the bottom (0,270,400,30), the left (0,40,100,230) and the client
    // (100,40,300,230).
    QRect free = parent->rect();

    auto tops = aligned(parent, Align::Top);
    sortBy(tops, &QWidget::y);
    for (QWidget* w : tops) {
        w->setGeometry(free.x(), free.y(), free.width(), w->height());
        free.setTop(free.top() + w->height());
    }
    auto bottoms = aligned(parent, Align::Bottom);
    // Descending, so the lowest bottom child is placed first, against the parent's bottom edge.
    sortBy(bottoms, &QWidget::y, true);
    for (QWidget* w : bottoms) {
        w->setGeometry(free.x(), free.bottom() + 1 - w->height(), free.width(), w->height());
        free.setBottom(free.bottom() - w->height());
    }
    auto lefts = aligned(parent, Align::Left);
    sortBy(lefts, &QWidget::x);
    for (QWidget* w : lefts) {
        // Heights and widths are clamped at zero where earlier strips already use up the parent.
        w->setGeometry(free.x(), free.y(), w->width(), qMax(0, free.height()));
        free.setLeft(free.left() + w->width());
    }
    for (QWidget* w : aligned(parent, Align::Client))
        w->setGeometry(free.x(), free.y(), qMax(0, free.width()), qMax(0, free.height()));
}

void installAlignLayouts(QWidget* root)
{
    auto parents = root->findChildren<QWidget*>();
    parents.prepend(root);
    for (QWidget* parent : parents) {
        bool hasAligned = false;
        const auto children = parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* child : children)
            hasAligned = hasAligned || alignOf(child) != Align::None;
        if (!hasAligned)
            continue;
        parent->installEventFilter(new AlignFilter(parent));
        layoutAligned(parent);
    }
}
