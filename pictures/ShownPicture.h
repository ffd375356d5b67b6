#pragma once
// A picture file decoded for showing only, never for saving.

#include <QImage>
#include <QSize>
#include <QString>

// The file's picture as DecodePicture gives it, but a picture that doesn't
// fit on the screen comes reduced, smoothly, to the largest size that does:
// fitted into any area on the screen it looks the same, and a huge picture
// doesn't stay in memory at full size. Throws as DecodePicture does.
QImage LoadForShowing(const QString& path, const QSize& screen);
