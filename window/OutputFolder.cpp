// The output folder: the chooser that sets and stores it, and the menu
// command that also makes its subfolder for the shrunk pictures.

#include "Unit1.h"

#include "Desktop.h"
#include "FileOps.h"
#include "ShrinkRules.h"

#include <QDir>

namespace {
const QString kChooserTitle =
    QStringLiteral("Bitte wähle ein Ordner aus wo die verkleinerten Bilder gespeichert werden sollen.");
const QString kNoFolderChosen = QStringLiteral("Es wurde kein Verzeichnis gewählt !");
const QString kUsersFolder = QStringLiteral("/Users/");

// Asked anew each time; where there is no folder of all users, the user's home.
QString chooserStartFolder()
{
    return DirectoryExists(kUsersFolder) ? kUsersFolder : QDir::homePath();
}
} // namespace

void TForm1::save_ausgabeverzeichnisClick(QObject*)
{
    const std::optional<QString> chosen = Desktop::current().selectDirectory(kChooserTitle, chooserStartFolder());
    // An empty path is no folder: taken as a cancel rather than as "/".
    if (!chosen || chosen->isEmpty()) {
        Desktop::current().showMessage(kNoFolderChosen);
        return;
    }
    ausgabeverzeichnis = outputFolderFromChoice(*chosen);
    save_ini(ausgabeverzeichnis);
}

void TForm1::MenuItem7Click(QObject* Sender)
{
    save_ausgabeverzeichnisClick(Sender);
    if (ausgabeverzeichnis.isEmpty())
        return;
    MakeFolderIfMissing(shrinkFolder(ausgabeverzeichnis));
}
