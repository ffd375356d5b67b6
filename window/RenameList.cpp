// The rename list: filled by drops, ordered and thinned by hand, previewed
// by a click. While a rename run goes through it, it must not change, so
// every command that would change it is refused until the run has ended.

#include "Unit1.h"

#include "RenameRules.h"

namespace {

void exchange(TListBox& list, int from, int to)
{
    const QString a = list.Text(from);
    const QString b = list.Text(to);
    list.SetText(from, b);
    list.SetText(to, a);
}

} // namespace

// Only the positions whose text changes are written.
void BubbleSort(TStrings& list)
{
    const int n = list.Count();
    if (n < 2)
        return;
    QStringList before;
    before.reserve(n);
    for (int i = 0; i < n; ++i)
        before << list.Get(i);
    const QStringList sorted = OrdinalSorted(before);
    for (int i = 0; i < n; ++i) {
        if (sorted.at(i) != before.at(i))
            list.Put(i, sorted.at(i));
    }
}

void TForm1::ImageControl2DragDrop(QObject*, const TDragObject& Data, const QPointF&)
{
    if (m_renameRunning)
        return;
    for (const QString& path : Data.Files)
        ListBox2->Add(path);
}

void TForm1::ListBox2Click(QObject*)
{
    // Only from two entries on, unlike the shrink list: the tool has always done so.
    if (ListBox2->Count() - 1 <= 0)
        return;
    const int k = ListBox2->ItemIndex();
    if (k == -1)
        return;
    ImageControl2->LoadFromFile(ListBox2->Text(k));
}

void TForm1::MenuItem1Click(QObject*)
{
    if (m_renameRunning)
        return;
    const int k = ListBox2->ItemIndex();
    if (k <= 0)
        return;
    ListBox2->setSortingEnabled(false);
    exchange(*ListBox2, k, k - 1);
    ListBox2->SetItemIndex(k - 1);
}

void TForm1::Button3Click(QObject* Sender)
{
    MenuItem1Click(Sender);
}

void TForm1::MenuItem2Click(QObject*)
{
    if (m_renameRunning)
        return;
    const int k = ListBox2->ItemIndex();
    if (k == -1 || k >= ListBox2->Count() - 1)
        return;
    ListBox2->setSortingEnabled(false);
    exchange(*ListBox2, k, k + 1);
    ListBox2->SetItemIndex(k + 1);
}

void TForm1::Button4Click(QObject* Sender)
{
    MenuItem2Click(Sender);
}

void TForm1::MenuItem3Click(QObject*)
{
    if (m_renameRunning)
        return;
    ListBox2->setSortingEnabled(false);
    BubbleSort(ListBox2->Items());
}

void TForm1::MenuItem5Click(QObject*)
{
    if (m_renameRunning)
        return;
    ListBox2->Delete(ListBox2->ItemIndex());
}

void TForm1::Button5Click(QObject*)
{
    if (m_renameRunning)
        return;
    ListBox2->Clear();
    ImageControl2->SetBitmap(ImageControl3->Bitmap());
}
