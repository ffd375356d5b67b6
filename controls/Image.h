/*
 * Holds a picture as a widget property, so a window description can name a picture resource that
 * is decoded when set.
 */
#pragma once
// A hidden picture holder.

#include <QImage>
#include <QWidget>

class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString PictureResource READ pictureResource WRITE setPictureResource)

public:
    explicit TImage(QWidget* parent = nullptr) : QWidget(parent) {}

    const QImage& Bitmap() const { return m_bitmap; }
    void SetBitmap(const QImage& picture) { m_bitmap = picture; }

    QString pictureResource() const { return m_pictureResource; }
    void setPictureResource(const QString& path)
    {
        m_pictureResource = path;
        // A path that can't be read leaves a null image, while the path itself is still kept.
        m_bitmap = QImage(path);
    }

private:
    QImage m_bitmap;
    QString m_pictureResource;
};
