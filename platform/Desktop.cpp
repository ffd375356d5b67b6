/*
 * Sends message boxes, folder and file choosers, and URL opening either through Qt or through a
 * Desktop that has been installed in its place. Each dialog is parented on the active window and
 * titled with the application's display name.
 */
#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>

namespace {
Desktop* installed = nullptr;

QWidget* dialogParent() { return QApplication::activeWindow(); }

QString applicationName()
{
    return QApplication::applicationDisplayName();
}
} // namespace

Desktop& Desktop::current()
{
    static QtDesktop qtDesktop;
    // Installing null brings back the Qt one. The installed object is not owned here.
    return installed ? *installed : qtDesktop;
}

void Desktop::install(Desktop* desktop) { installed = desktop; }

void QtDesktop::showMessage(const QString& text)
{
    QMessageBox::information(dialogParent(), applicationName(), text, QMessageBox::Ok);
}

void QtDesktop::showError(const QString& text)
{
    QMessageBox::critical(dialogParent(), applicationName(), text, QMessageBox::Ok);
}

std::optional<QString> QtDesktop::selectDirectory(const QString& title, const QString& startFolder)
{
    const QString chosen = QFileDialog::getExistingDirectory(dialogParent(), title, startFolder,
                                                             QFileDialog::ShowDirsOnly);
    // A cancelled chooser gives an empty string, which becomes nullopt.
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

std::optional<QString> QtDesktop::openFileName(const QString& nameFilter)
{
    const QString chosen = QFileDialog::getOpenFileName(dialogParent(), QString(), QString(), nameFilter);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

// Returns Qt's own answer on whether the URL could be opened.
bool QtDesktop::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
