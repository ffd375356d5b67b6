#include "ImageControl.h"

#include "Application.h"
#include "Desktop.h"
#include "EventGuard.h"
#include "FileNames.h"
#include "Picture.h"
#include "ShownPicture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScreen>
#include <QUrl>

namespace {
// Bytes that a URL can't hold as they are (spaces, controls, anything not
// ASCII) in their %XX form; escapes already there stay.
QByteArray escapedLine(const QByteArray& line)
{
    // By hand: toPercentEncoding would escape the "%" of an escape already there.
    QByteArray escaped;
    for (const char c : line) {
        const uchar byte = uchar(c);
        if (byte > 0x20 && byte < 0x7F)
            escaped += c;
        else
            escaped += '%' + QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
    }
    return escaped;
}

// The URLs as the desktop sent them. QMimeData::urls() reads the list as
// UTF-8 and so turns a byte that isn't into U+FFFD before anyone can see it.
QList<QUrl> sentUrls(const QMimeData& mime)
{
    QList<QUrl> urls;
    const auto lines = mime.data(QStringLiteral("text/uri-list")).split('\n');
    for (const QByteArray& rawLine : lines) {
        const QByteArray line = rawLine.trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            urls << QUrl::fromEncoded(escapedLine(line));
    }
    return urls;
}

// True when the path's text gives back the bytes that were sent. A name that
// isn't UTF-8 comes out with U+FFFD in it, which is another file's name.
bool pathSurvivesAsText(const QUrl& url)
{
    const QByteArray sent = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    return QFile::encodeName(url.path(QUrl::FullyDecoded)) == sent;
}
} // namespace

QStringList droppedPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    const auto urls = sentUrls(*mime);
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        // Such a path names no file the program can reach. First, it makes
        // the drop rule refuse the drop, as a missing file does; later, it
        // is left out, so that no other file is listed in its place.
        if (!pathSurvivesAsText(url)) {
            if (paths.isEmpty())
                return {};
            continue;
        }
        paths << url.toLocalFile();
    }
    return paths;
}

TImageControl::TImageControl(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setAcceptDrops(true);
}

void TImageControl::SetBitmap(const QImage& picture)
{
    m_bitmap = picture; // implicitly shared: a later change to either side detaches it
    m_shown = QImage();
    update();
}

void TImageControl::KeepOnlyWhatIsShown()
{
    updateShown();
    m_bitmap = QImage();
}

QSize TImageControl::screenSize() const
{
    const QScreen* display = screen();
    return display ? display->size() * display->devicePixelRatio() : QSize();
}

void TImageControl::LoadFromFile(const QString& path)
{
    if (m_loading) {
        m_nextLoad = path;
        return;
    }
    const QScopedValueRollback<bool> loading(m_loading, true);
    QString next = path;
    while (!next.isEmpty()) {
        m_nextLoad.clear();
        QImage picture;
        try {
            // Only shown, never saved: a picture the size of the screen is enough.
            picture = m_loader ? m_loader(next, screenSize()) : LoadForShowing(next, screenSize());
        } catch (...) {
            // A newer file asked for meanwhile is shown instead of the error.
            if (m_nextLoad.isEmpty() || Application::terminated())
                throw;
        }
        if (m_nextLoad.isEmpty())
            SetBitmap(picture);
        next = m_nextLoad;
    }
}

bool TImageControl::acceptsDrop(const QStringList& paths)
{
    if (paths.isEmpty())
        return false;
    const QString& first = paths.first();
    return QFileInfo(first).isFile() && codecExtensions().contains(LowerCase(ExtractFileExt(first)));
}

void TImageControl::setPictureResource(const QString& path)
{
    m_pictureResource = path;
    SetBitmap(QImage(path));
}

void TImageControl::drop(const QStringList& paths)
{
    if (m_refusingDrops || !acceptsDrop(paths))
        return;
    guardedCall([&] {
        if (m_onDragDrop)
            m_onDragDrop(paths);
        LoadFromFile(paths.first());
    });
}

// A big picture is scaled for the screen once, not at every repaint.
void TImageControl::updateShown()
{
    if (m_bitmap.isNull())
        return;
    const QSize fitted = m_bitmap.size().scaled(contentsRect().size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty()) {
        m_shown = QImage();
        return;
    }
    if (m_shown.size() != fitted || m_shownKey != m_bitmap.cacheKey()) {
        m_shown = m_bitmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_shownKey = m_bitmap.cacheKey();
    }
}

void TImageControl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    updateShown();
    if (m_shown.isNull())
        return;
    QRect target(QPoint(), m_shown.size());
    target.moveCenter(contentsRect().center());
    QPainter painter(this);
    painter.drawImage(target.topLeft(), m_shown);
}

void TImageControl::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_refusingDrops && acceptsDrop(droppedPaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImageControl::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_refusingDrops && acceptsDrop(droppedPaths(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TImageControl::dropEvent(QDropEvent* event)
{
    const QStringList paths = droppedPaths(event->mimeData());
    if (m_refusingDrops || !acceptsDrop(paths)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    drop(paths);
}

void TImageControl::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TImageControl::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QFrame::mouseReleaseEvent(event);
    if (click)
        guardedCall([this] { openFromDialog(); });
}

void TImageControl::openFromDialog()
{
    const auto chosen = Desktop::current().openFileName(codecNameFilter());
    if (chosen)
        LoadFromFile(*chosen);
}
