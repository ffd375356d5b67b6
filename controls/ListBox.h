#pragma once
// A list of text entries with at most one selected. Its click handler runs
// only after a mouse click (never for the keyboard or code). A secondary
// click opens the attached popup menu; neither it nor a click below the
// entries changes the selection.

#include "Strings.h"

#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <functional>



class TListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TListBox(QWidget* parent = nullptr);

    int Count() const { return count(); }
    QString Text(int index) const;
    void SetText(int index, const QString& text);
    void Add(const QString& text);
    void Delete(int index);
    void Clear();

    // The selected position, or -1.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // The entries as a rewritable list.
    TStrings& Items() { return m_items; }

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    void setPopupMenu(QMenu* menu) { m_popupMenu = menu; }
    QMenu* popupMenu() const { return m_popupMenu; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

private:
    // The entry at index; an index outside the list is an error, not a crash.
    QListWidgetItem* entry(int index) const;

    class ItemList : public TStrings {
    public:
        explicit ItemList(TListBox& box) : m_box(box) {}
        int Count() const override { return m_box.Count(); }
        QString Get(int index) const override { return m_box.Text(index); }
        void Put(int index, const QString& text) override { m_box.SetText(index, text); }

    private:
        TListBox& m_box;
    };

    ItemList m_items{*this};
    std::function<void()> m_onClick;
    QPointer<QMenu> m_popupMenu;
    bool m_primaryPressed = false;
};
