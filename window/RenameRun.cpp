// "Bilder umbenennen": every listed file gets the new name and a running
// number inside its own folder. Nothing is ever overwritten.

#include "Unit1.h"

#include "Application.h"
#include "Desktop.h"
#include "Errors.h"
#include "FileNames.h"
#include "FileOps.h"
#include "NumberConversion.h"
#include "RenameRules.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>

namespace {

const QString kNameClash = QStringLiteral("Achtung NAMENSGLEICHEIT !!! Bitte den Dateinamen ändern");

qint32 readStartNumber(QLineEdit& edit)
{
    if (edit.text().isEmpty())
        edit.setText(QStringLiteral("0"));
    try {
        return StrToInt(edit.text());
    } catch (const EConvertError&) {
        return 0; // an unreadable start number counts as 0, silently
    }
}

void setBusy(TAniIndicator& indicator, bool busy)
{
    indicator.setVisible(busy);
    indicator.setEnabled(busy);
    indicator.update();
}

bool anyStemIs(const TListBox& list, const QString& name)
{
    const int count = list.Count();
    for (int i = 0; i < count; ++i) {
        if (NameStem(list.Text(i)) == name)
            return true;
    }
    return false;
}

// A target outside the entry's own folder (a "/" in the new name) is refused
// like one that exists: the file keeps its name and the number is used up.
void renameEntry(const QString& entry, const QString& target)
{
    if (InSameFolder(entry, target))
        RenameFileNoReplace(entry, target);
}

// Numbers follow list positions, whatever became of each rename; they are
// formed in 64 bits, so they go on counting up past the 32-bit range.
void renameEntries(TForm1& f, qint32 start)
{
    const int count = f.ListBox2->Count();
    for (int position = 0; position < count; ++position) {
        // The window repaints and a close stops the run between files; the
        // list itself refuses changes until the run has ended.
        Application::ProcessMessages();
        const QString numberText = NumberText(qint64(start) + position);
        const QString entry = f.ListBox2->Text(position);
        if (f.RadioButton1->isChecked())
            renameEntry(entry, RenameTarget(entry, f.Edit1->text(), numberText, NumberPlacement::BeforeName));
        if (f.RadioButton2->isChecked())
            renameEntry(entry, RenameTarget(entry, f.Edit1->text(), numberText, NumberPlacement::AfterName));
        // The spinner turns after every rename, however fast they go.
        Application::ProcessMessages();
    }
}

void endRun(TForm1& f)
{
    f.ListBox2->Clear();
    f.ImageControl2->SetBitmap(f.ImageControl3->Bitmap());
    setBusy(*f.AniIndicator1, false);
    f.Edit2->setText(QStringLiteral("0"));
}

} // namespace

void TForm1::Button2Click(QObject*)
{
    if (m_renameRunning)
        return;
    // Cleared however the run ends.
    const QScopedValueRollback<bool> running(m_renameRunning, true);
    // A drop would not be listed: its source hears that nothing was taken.
    ImageControl2->setRefusingDrops(true);
    const auto takeDrops = qScopeGuard([this] { ImageControl2->setRefusingDrops(false); });

    const qint32 start = readStartNumber(*Edit2);
    if (!RadioButton1->isChecked() && !RadioButton2->isChecked())
        RadioButton1->setChecked(true);
    const QString name = Trim(Edit1->text());
    if (name.isEmpty())
        return;
    setBusy(*AniIndicator1, true);
    if (anyStemIs(*ListBox2, name)) {
        Desktop::current().showMessage(kNameClash);
        setBusy(*AniIndicator1, false);
        return;
    }
    renameEntries(*this, start);
    endRun(*this);
}
