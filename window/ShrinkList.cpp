// The shrink list, the output width and the preview that draws the selected
// picture at that width; the shrink run saves exactly what the preview draws.

#include "Unit1.h"

#include "Application.h"
#include "Picture.h"
#include "ShrinkRules.h"

#include <QLabel>
#include <QScopedValueRollback>

#include <utility>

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
    // Read at once: a preview the user asks for inside this one supersedes it.
    const bool forRun = std::exchange(m_previewForRun, false);
    if (ListBox1->ItemIndex() < 0)
        return;
    if (m_previewDrawing && !forRun) {
        // Asked for again while the window re-entered a preview (a slider
        // drag, a click): the running one draws again with the newest
        // selection and width, so no preview ever starts inside another.
        m_previewAgain = true;
        return;
    }
    const QScopedValueRollback<bool> drawing(m_previewDrawing, true);
    const QScopedValueRollback<bool> again(m_previewAgain, false);
    do {
        m_previewAgain = false;
        drawPreview();
    } while (m_previewAgain);
}

void TForm1::previewForRun(QObject* Sender)
{
    m_previewForRun = true;
    ListBox1Click(Sender);
}

void TForm1::drawPreview()
{
    // Lets the window repaint and take input before the slow steps.
    Application::ProcessMessages();
    Application::ProcessMessages();
    // The events may have moved the selection or emptied the list.
    const int selected = ListBox1->ItemIndex();
    if (selected < 0)
        return;
    // The picture shown at full size goes before another size is drawn, so
    // that two of them are never held at once; the area still shows it.
    const auto letShownGo = [this] {
        dest->SetBitmap(QImage());
        ImageControl1->KeepOnlyWhatIsShown();
    };
    const Preview preview = pictureStore.preview(ListBox1->Text(selected), TrackBar1->GetValue(), letShownGo);
    source->SetBitmap(preview.source);
    dest->SetBitmap(preview.scaled);
    // Lets the window repaint and take input before the picture is shown.
    Application::ProcessMessages();
    // A run that ran inside the events has drawn since; show what dest holds now.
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
