#include "ShownPicture.h"

#include "Picture.h"

QImage LoadForShowing(const QString& path, const QSize& screen)
{
    // A JPEG is decoded at a reduced scale right away, no narrower than the screen.
    const QImage picture = DecodePicture(path, screen.width() / 2.0).image;
    if (screen.isEmpty() || (picture.width() <= screen.width() && picture.height() <= screen.height()))
        return picture;
    const QSize reduced = picture.size().scaled(screen, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return picture.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
