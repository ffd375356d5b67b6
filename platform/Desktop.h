#pragma once
// Everything that asks the user or the desktop something: modal boxes, the
// folder chooser, the file-open dialog and the URL opener. Tests install a
// double so that no modal dialog ever blocks.

#include <QString>
#include <QUrl>
#include <optional>

class Desktop {
public:
    virtual ~Desktop() = default;

    // A modal box with the text and one OK button.
    virtual void showMessage(const QString& text) = 0;
    // The error box of the default error handler; the text is final.
    virtual void showError(const QString& text) = 0;
    // Modal folder chooser; the absolute path of the chosen folder, or nothing on cancel.
    virtual std::optional<QString> selectDirectory(const QString& title, const QString& startFolder) = 0;
    // Modal file-open dialog filtered to the given name filter; nothing on cancel.
    virtual std::optional<QString> openFileName(const QString& nameFilter) = 0;
    // Asks the desktop to open the URL with its default application.
    virtual bool openUrl(const QUrl& url) = 0;

    // The desktop in use; the Qt one unless a test installed another.
    static Desktop& current();
    // Installs a desktop (not owned); nullptr goes back to the Qt one.
    static void install(Desktop* desktop);
};

// The real desktop through Qt's dialogs and QDesktopServices.
class QtDesktop : public Desktop {
public:
    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    std::optional<QString> selectDirectory(const QString& title, const QString& startFolder) override;
    std::optional<QString> openFileName(const QString& nameFilter) override;
    bool openUrl(const QUrl& url) override;
};
