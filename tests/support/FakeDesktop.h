#pragma once
// A desktop double: dialogs answer from queues and every request is recorded,
// so that no modal dialog ever blocks a test.

#include "Desktop.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QUrl>
#include <functional>

class FakeDesktop : public Desktop {
public:
    FakeDesktop() { Desktop::install(this); }
    ~FakeDesktop() override { Desktop::install(nullptr); }

    // Answers for the next dialogs; an empty optional is a cancel. With no
    // answer queued a dialog is cancelled.
    QQueue<std::optional<QString>> directoryAnswers;
    QQueue<std::optional<QString>> fileAnswers;
    bool openUrlResult = true;

    // Runs inside the next modal box, as if the user acted while it was open.
    std::function<void()> duringMessage;

    QStringList messages;
    QStringList errors;
    QList<QPair<QString, QString>> directoryRequests; // title, start folder
    QStringList fileRequests;                         // name filters
    QList<QUrl> openedUrls;

    void showMessage(const QString& text) override;
    void showError(const QString& text) override;
    std::optional<QString> selectDirectory(const QString& title, const QString& startFolder) override;
    std::optional<QString> openFileName(const QString& nameFilter) override;
    bool openUrl(const QUrl& url) override;
};
