// The shrink run: every listed picture, drawn by the preview at the output
// width, is written into the subfolder of the output folder, and rewritten
// narrower while a chosen size limit is exceeded.

#include "Unit1.h"

#include "Application.h"
#include "Desktop.h"
#include "Errors.h"
#include "FileNames.h"
#include "FileOps.h"
#include "ShrinkRules.h"

#include <QFile>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace {
// "minnibilder" (the folder is "minibilder") is the message as users know it: keep the spelling.
const QString kFolderMessage = QStringLiteral(
    "Wo sollen die Bilder gespeichert werden? Bitte wähle im folgenden Dialog den passenden Ort. "
    "Es wird ein Ordner \"minnibilder\" erstellt wo du alle verkleinerten Bilder finden wirst.");

// The run walks the list by position and saves what the picture area shows:
// while it works, neither may be changed by the user, and a drop is refused
// so that its source doesn't take it for listed.
void setShrinkInputEnabled(TForm1& form, bool enabled)
{
    form.ListBox1->setEnabled(enabled);
    form.ImageControl1->setEnabled(enabled);
    form.ImageControl1->setRefusingDrops(!enabled);
}

void showBusy(TForm1& form)
{
    form.AniIndicator2->setVisible(true);
    form.AniIndicator2->setEnabled(true);
    form.AniIndicator2->repaint();
    // The spinner shows before the first slow step.
    Application::ProcessMessages();
    form.AniIndicator2->repaint();
}

void endRun(TForm1& form)
{
    form.ImageControl1->SetBitmap(form.ImageControl3->Bitmap());
    form.ListBox1->Clear();
    form.AniIndicator2->setVisible(false);
    form.AniIndicator2->setEnabled(false);
}

// With no usable folder the user is told why the chooser comes, then asked.
void askForMissingFolder(TForm1& form, QObject* Sender)
{
    if (!Trim(ausgabeverzeichnis).isEmpty() && DirectoryExists(ausgabeverzeichnis))
        return;
    Desktop::current().showMessage(kFolderMessage);
    form.save_ausgabeverzeichnisClick(Sender);
}

// The folder and the selection are read anew each time: a folder chosen
// during the run receives the pictures that follow.
QString selectedTarget(const TForm1& form)
{
    return shrinkTarget(ausgabeverzeichnis, form.ListBox1->Text(form.ListBox1->ItemIndex()));
}

void saveShownPicture(TForm1& form)
{
    form.pictureStore.save(form.ImageControl1->Bitmap(), selectedTarget(form));
}

bool targetFits(const TForm1& form, const SizeLimit& limit)
{
    return fitsLimit(GetFileSize(selectedTarget(form)), limit.limitKb);
}

// The file written at the user's width stays when it fits. Otherwise the
// picture is written again from the limit's start width down, 50 pixels at a
// time, until it fits or the version at the smallest width is written. The
// slider shows each width tried and goes back to the user's width.
void shrinkToLimit(TForm1& form, QObject* Sender, const SizeLimit& limit, float userWidth)
{
    form.TrackBar1->SetValue(limit.startWidth);
    runLimitPasses([&form] { return form.TrackBar1->GetValue(); },
                   [&form, Sender](float width) {
                       form.TrackBar1->SetValue(width);
                       form.previewForRun(Sender);
                       // The window repaints and takes input between passes;
                       // a slider moved here is what the pass then writes.
                       Application::ProcessMessages();
                       saveShownPicture(form);
                       return true;
                   },
                   [&form, &limit] { return targetFits(form, limit); });
    form.TrackBar1->SetValue(userWidth);
}

void shrinkEntry(TForm1& form, QObject* Sender, int index)
{
    // Between pictures the window repaints, the spinner turns and a close
    // stops the run before anything more is written.
    Application::ProcessMessages();
    form.AniIndicator2->repaint();
    form.ListBox1->SetItemIndex(index);
    form.pictureStore.reachEntry(index);
    form.previewForRun(Sender);
    // The drawn picture is painted before it is written; what the area shows
    // after the events is what is saved.
    Application::ProcessMessages();
    saveShownPicture(form);
    const float userWidth = form.TrackBar1->GetValue();
    if (form.RadioButton8->isChecked())
        shrinkToLimit(form, Sender, kMax256kb, userWidth);
    if (form.RadioButton9->isChecked())
        shrinkToLimit(form, Sender, kMax128kb, userWidth);
}

QStringList listedPaths(const TForm1& form)
{
    QStringList paths;
    for (int i = 0; i < form.ListBox1->Count(); ++i)
        paths << form.ListBox1->Text(i);
    return paths;
}

// What the run is going to draw, so that the pictures ahead can be prepared.
ShrinkPlan planOf(const TForm1& form)
{
    ShrinkPlan plan;
    plan.userWidth = form.TrackBar1->GetValue();
    if (form.RadioButton8->isChecked())
        plan.limit = kMax256kb;
    else if (form.RadioButton9->isChecked())
        plan.limit = kMax128kb;
    return plan;
}

// Returns early when there is no folder or nothing selected; the subfolder
// is made before the list is looked at.
void shrinkListed(TForm1& form, QObject* Sender)
{
    // The chooser's close and the message box's are painted away first.
    Application::ProcessMessages();
    if (ausgabeverzeichnis.isEmpty())
        return;
    MakeFolderIfMissing(shrinkFolder(ausgabeverzeichnis));
    // Events that came meanwhile may have emptied the list or cleared its selection.
    Application::ProcessMessages();
    if (form.ListBox1->ItemIndex() < 0)
        return;
    const int count = form.ListBox1->Count();
    form.pictureStore.beginRun(listedPaths(form), planOf(form));
    const auto forget = qScopeGuard([&form] { form.pictureStore.endRun(); });
    for (int i = 0; i < count; ++i)
        shrinkEntry(form, Sender, i);
}
} // namespace

void TForm1::Button1Click(QObject* Sender)
{
    // A run started inside this one would empty the list under it.
    if (m_shrinkRunning)
        return;
    const QScopedValueRollback<bool> running(m_shrinkRunning, true);
    setShrinkInputEnabled(*this, false);
    // Also when an error or the window's close leaves the run.
    const auto unlock = qScopeGuard([this] { setShrinkInputEnabled(*this, true); });

    showBusy(*this);
    askForMissingFolder(*this, Sender);
    shrinkListed(*this, Sender);
    endRun(*this);
}

qint64 GetFileSize(const QString& path)
{
    QFile file;
    OpenForReading(file, path);
    return file.size(); // 0 when the size can't be read
}
