// The shrink list, the output width and the preview that draws the selected
// picture at that width; the shrink run saves exactly what the preview draws.

#include "Unit1.h"

#include "Application.h"
#include "Picture.h"
#include "ShrinkRules.h"

#include <QLabel>

namespace {
// A preset shows its width also when the slider stood there already, and a
// failed preview inside the slider's change stops the preset there.
void applyPreset(TForm1& form, QObject* Sender, float width)
{
    form.TrackBar1->SetValue(width);
    form.TrackBar1Change(Sender);
}
} // namespace

void TForm1::ImageControl1DragDrop(QObject*, const TDragObject& Data, const QPointF&)
{
    // A run walks this list by position; the picture area is disabled for
    // the run, this catches a drop that comes another way.
    if (m_shrinkRunning)
        return;
    for (const QString& path : Data.Files) {
        if (isShrinkPicture(path))
            ListBox1->Add(path);
    }
    if (ListBox1->Count() > 0)
        ListBox1->SetItemIndex(0);
}

void TForm1::ListBox1Click(QObject*)
{
    if (ListBox1->ItemIndex() < 0)
        return;
    Application::ProcessMessages();
    Application::ProcessMessages();
    // The events may have moved the selection or emptied the list.
    const int selected = ListBox1->ItemIndex();
    if (selected < 0)
        return;
    const Preview preview = pictureStore.preview(ListBox1->Text(selected), TrackBar1->GetValue());
    source->SetBitmap(preview.source);
    dest->SetBitmap(preview.scaled);
    Application::ProcessMessages();
    // A preview that ran inside the events has finished since; show the latest.
    ImageControl1->SetBitmap(dest->Bitmap());
}

void TForm1::TrackBar1Change(QObject* Sender)
{
    // The label first, so it shows the width also when the preview fails.
    Label1->setText(widthLabel(TrackBar1->GetValue()));
    ListBox1Click(Sender);
}

void TForm1::RadioButton3Click(QObject* Sender) { applyPreset(*this, Sender, 480); }
void TForm1::RadioButton4Click(QObject* Sender) { applyPreset(*this, Sender, 640); }
void TForm1::RadioButton5Click(QObject* Sender) { applyPreset(*this, Sender, 800); }
void TForm1::RadioButton6Click(QObject* Sender) { applyPreset(*this, Sender, 1024); }
void TForm1::RadioButton7Click(QObject* Sender) { applyPreset(*this, Sender, 1280); }
