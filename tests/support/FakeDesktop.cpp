/*
 * Desktop double whose dialogs pop queued answers and whose boxes record their text, so tests read
 * back what was asked and shown.
 */
#include "FakeDesktop.h"

void FakeDesktop::showMessage(const QString& text)
{
    messages << text;
    // std::exchange clears duringMessage before calling it, so the action runs once and a box it
    // opens does not run it again.
    if (auto action = std::exchange(duringMessage, nullptr))
        action();
}

void FakeDesktop::showError(const QString& text) { errors << text; }

std::optional<QString> FakeDesktop::selectDirectory(const QString& title, const QString& startFolder)
{
    directoryRequests.append({title, startFolder});
    return directoryAnswers.isEmpty() ? std::nullopt : directoryAnswers.dequeue();
}

std::optional<QString> FakeDesktop::openFileName(const QString& nameFilter)
{
    fileRequests << nameFilter;
    return fileAnswers.isEmpty() ? std::nullopt : fileAnswers.dequeue();
}

bool FakeDesktop::openUrl(const QUrl& url)
{
    openedUrls << url;
    return openUrlResult;
}
