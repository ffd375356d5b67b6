#include "ListBox.h"

#include "Errors.h"
#include "EventGuard.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {
// Draws entries without the focus rectangle: the lists show no focus effect.
class NoFocusDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        option->state &= ~QStyle::State_HasFocus;
    }
};
} // namespace

TListBox::TListBox(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new NoFocusDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setSortingEnabled(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
}

QString TListBox::Text(int index) const { return entry(index)->text(); }

void TListBox::SetText(int index, const QString& text) { entry(index)->setText(text); }

QListWidgetItem* TListBox::entry(int index) const
{
    if (index < 0 || index >= count())
        throw Exception(QStringLiteral("Listenindex überschreitet das Maximum (%1)").arg(index));
    return item(index);
}

void TListBox::Add(const QString& text) { addItem(text); }

void TListBox::Delete(int index)
{
    if (index < 0 || index >= count())
        return;
    delete takeItem(index);
    SetItemIndex(-1);
}

void TListBox::Clear()
{
    clear();
    SetItemIndex(-1);
}

int TListBox::ItemIndex() const
{
    const auto selected = selectedItems();
    return selected.isEmpty() ? -1 : row(selected.first());
}

void TListBox::SetItemIndex(int index)
{
    if (index < 0 || index >= count()) {
        clearSelection();
        setCurrentRow(-1, QItemSelectionModel::Clear);
        return;
    }
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

void TListBox::mousePressEvent(QMouseEvent* event)
{
    m_primaryPressed = event->button() == Qt::LeftButton;
    if (event->button() == Qt::RightButton) {
        event->accept(); // the popup opens from the context-menu event; the selection stays
        return;
    }
    if (event->button() == Qt::LeftButton && !indexAt(event->position().toPoint()).isValid()) {
        // Below the entries: the view would clear the selection, but only an
        // entry, Up, Down, removal and clearing change it. The click still counts.
        setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QListWidget::mousePressEvent(event);
}

void TListBox::mouseReleaseEvent(QMouseEvent* event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_primaryPressed) {
        m_primaryPressed = false;
        if (m_onClick)
            guardedCall(m_onClick);
    }
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& index, const QEvent* event) const
{
    // The view lets Ctrl deselect the selected entry; here a click on an
    // entry always selects it, and only removal and clearing leave none.
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (flags.testFlag(QItemSelectionModel::Deselect)) {
        flags.setFlag(QItemSelectionModel::Deselect, false);
        flags |= QItemSelectionModel::ClearAndSelect;
    }
    return flags;
}

void TListBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_popupMenu)
        m_popupMenu->popup(event->globalPos());
    event->accept();
}
