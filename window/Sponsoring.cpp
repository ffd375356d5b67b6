#include "Unit1.h"

#include "Desktop.h"

#include <QUrl>

namespace {
const QString kSponsoringUrl = QStringLiteral("https://www.quillmere.de/sponsoring");
} // namespace

void TForm1::MenuItem11Click(QObject*)
{
    OpenLinkInDefaultBrowser(kSponsoringUrl);
}

void OpenLinkInDefaultBrowser(const QString& url)
{
    // Whether the desktop managed it is not our business to report.
    (void)Desktop::current().openUrl(QUrl(url));
}
