#include "ImageControl.h"

#include "Desktop.h"
#include "EventGuard.h"
#include "FileNames.h"
#include "Picture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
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
    update();
}

void TImageControl::LoadFromFile(const QString& path)
{
    // Only shown, never saved: a decode as wide as the screen is enough,
    // however large the window is made (a decode is at least twice minWidth).
    const QScreen* display = screen();
    const double screenWidth = display ? display->size().width() * display->devicePixelRatio() : 0.0;
    m_bitmap = DecodePicture(path, screenWidth / 2).image;
    update();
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

void TImageControl::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    if (m_bitmap.isNull())
        return;
    const QRect area = contentsRect();
    const QSize fitted = m_bitmap.size().scaled(area.size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    // A big picture is scaled for the screen once, not at every repaint.
    if (m_shown.size() != fitted || m_shownKey != m_bitmap.cacheKey()) {
        m_shown = m_bitmap.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_shownKey = m_bitmap.cacheKey();
    }
    QRect target(QPoint(), fitted);
    target.moveCenter(area.center());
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
