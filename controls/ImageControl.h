#pragma once
// A picture area: shows its picture fitted into the area, accepts dropped
// picture files and opens a file-open dialog on a click.

#include <QFrame>
#include <QImage>
#include <QStringList>
#include <functional>

class TImageControl : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString PictureResource READ pictureResource WRITE setPictureResource)

public:
    explicit TImageControl(QWidget* parent = nullptr);

    const QImage& Bitmap() const { return m_bitmap; }
    // The area keeps its own copy.
    void SetBitmap(const QImage& picture);
    // Lets the picture go but goes on showing it as it is on the screen now;
    // Bitmap() is then empty. For a big picture about to be replaced.
    void KeepOnlyWhatIsShown();
    // Loads a picture file and shows it; on failure the shown picture stays.
    // A picture larger than the screen is held reduced to it. Asked for again
    // while a load waits for its loader, the running load shows the newest
    // file instead, and the later call returns at once.
    void LoadFromFile(const QString& path);

    // Decodes a file for showing, fitted to the screen's size (LoadForShowing
    // unless another loader is set, one that waits elsewhere, say).
    using Loader = std::function<QImage(const QString& path, const QSize& screen)>;
    void SetLoader(Loader loader) { m_loader = std::move(loader); }

    // Runs with the dropped paths before the area shows the first one.
    void setOnDragDrop(std::function<void(const QStringList&)> handler) { m_onDragDrop = std::move(handler); }

    // The drop rule: the first item must be an existing file (links followed)
    // whose extension, in any case, is one the codecs read.
    static bool acceptsDrop(const QStringList& paths);

    QString pictureResource() const { return m_pictureResource; }
    void setPictureResource(const QString& path);

    // The drop as the window receives it; used by tests to drop without a drag.
    void drop(const QStringList& paths);

    // While set, every drop is refused, whatever it holds: the drag source
    // hears that nothing was taken. For the time a run works through the list.
    void setRefusingDrops(bool refusing) { m_refusingDrops = refusing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void openFromDialog();
    QSize screenSize() const;
    void updateShown();

    QImage m_bitmap;
    QImage m_shown; // m_bitmap as last drawn, fitted to the area
    qint64 m_shownKey = 0;
    QString m_pictureResource;
    bool m_pressed = false;
    std::function<void(const QStringList&)> m_onDragDrop;
    Loader m_loader;
    bool m_loading = false;
    QString m_nextLoad; // asked for while a load waits
    bool m_refusingDrops = false;
};

// The local paths of a drag's URLs, in the desktop's order. A path whose
// bytes don't survive as text is refused: as the first one it leaves no path
// at all, later ones are left out.
QStringList droppedPaths(const class QMimeData* mime);
