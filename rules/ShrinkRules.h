#pragma once
// The arithmetic of the shrink tab: which dropped files are listed, how large
// a picture is drawn at an output width, what the width read-out says, where
// a shrunk picture goes, and when a written file is small enough.

#include <QString>
#include <QtGlobal>

// True when the path's extension, with A..Z taken as a..z, is ".png",
// ".jpeg", ".jpg", ".bmp" or ".tif".
bool isShrinkPicture(const QString& path);

// A scaled picture's sides. The height of a very tall picture can exceed
// anything a bitmap holds, so the sides are not squeezed into an int.
struct ScaledSize {
    qint64 width;
    qint64 height;
};

// The picture scaled to the output width by one factor for both sides. The
// factor is divided in extended precision and kept as a double; each side is
// the product in extended precision, rounded half to even. So the width can
// come out one pixel off the rounded output width when that lies at a half.
ScaledSize previewSize(float outputWidth, int pictureWidth, int pictureHeight);

// The read-out beside the slider: "1024 Pixel", the width rounded half to even.
QString widthLabel(float outputWidth);

// The chosen folder as it is kept: with one "/" at the end.
QString outputFolderFromChoice(const QString& chosen);

// The subfolder that receives the pictures. The folder text is used as it
// stands, so its trailing "/" is what puts the subfolder inside it.
QString shrinkFolder(const QString& outputFolder);

// Where the picture of a listed path is written: its file name in the subfolder.
QString shrinkTarget(const QString& outputFolder, const QString& entry);

// A size limit: the width the passes count down from and the largest size,
// in whole kibibytes, that a file may have.
struct SizeLimit {
    float startWidth;
    int limitKb;
};

inline constexpr SizeLimit kMax256kb{1280.0f, 250};
inline constexpr SizeLimit kMax128kb{1024.0f, 120};

// True when the file's size in whole kibibytes (remainder dropped) is at most the limit.
bool fitsLimit(qint64 fileBytes, int limitKb);

// The width of the next pass: 50 less, but no less than the slider's 400.
float nextPassWidth(float width);

// The pass at the slider's smallest width is the last one.
bool isLastPass(float width);

// How many passes from the width on a file will likely take to fit the
// limit, when the one written at writtenWidth had fileBytes: a picture's file
// is taken to grow with its area. At least 1; the smallest width ends them.
int likelyPasses(float width, float writtenWidth, qint64 fileBytes, int limitKb);

// The passes of a size limit, after the picture is written at the user's
// width: when that file does not fit, the picture is written again from the
// limit's start width down, one nextPassWidth at a time, until the file
// written last fits or the pass at the smallest width is written.
// widthNow() gives the width of the last pass as the caller holds it (the
// start width at first); writeAt(width) writes one pass and returns false
// when the passes must stop early; fits() tells whether the file written
// last fits the limit.
template <typename WidthNow, typename WriteAt, typename Fits>
void runLimitPasses(WidthNow widthNow, WriteAt writeAt, Fits fits)
{
    if (fits())
        return;
    do {
        if (!writeAt(nextPassWidth(widthNow())))
            return;
    } while (!fits() && !isLastPass(widthNow()));
}
