#pragma once
// A file's decode and what was drawn of it, by scaled size, with the file
// bytes of the sizes encoded ahead. Not shared between threads while it
// changes: a worker fills it, then hands it over.

#include "FileStamp.h"
#include "Picture.h"

#include <QByteArray>
#include <QImage>

#include <map>
#include <memory>
#include <utility>
#include <vector>

class BudgetShare;

struct PictureEntry {
    using Size = std::pair<qint64, qint64>;

    PictureEntry();
    ~PictureEntry();
    PictureEntry(const PictureEntry&) = delete;
    PictureEntry& operator=(const PictureEntry&) = delete;

    // A picture prepared ahead: what it holds of the budget. First, so that
    // it is given back only once the pictures below are gone.
    std::unique_ptr<BudgetShare> share;
    FileStamp stamp;
    DecodedPicture decoded;
    bool onlyDrawn = false; // the decode was let go; only the drawn sizes are there
    std::map<Size, QImage> drawn;
    std::vector<Size> order; // the drawn sizes, in the order they were drawn
    QByteArray format; // what the sizes below are encoded as
    std::map<Size, QByteArray> encoded; // the sizes encoded ahead: the file's bytes

    static Size sizeFor(const DecodedPicture& decoded, float width);
    // The decode drawn at the width; touches no entry, so any thread may do it.
    static QImage render(const DecodedPicture& decoded, float width);

    const QImage* find(float width) const;
    void keep(float width, const QImage& picture);
    // The width drawn, or found drawn already.
    QImage draw(float width);
    bool canDraw(float width) const;
    // Lets every drawn size go but the one for the width.
    void keepOnly(float width);
    // What was drawn at the width goes again.
    void forget(float width);

    // The encoding made ahead of this very picture in the format, if any.
    const QByteArray* encodingOf(const QImage& picture, const QByteArray& inFormat) const;
    // The width drawn and, in the format, encoded; the encoding's size.
    qint64 encode(float width);

    qint64 heldBytes() const;
    // The run has gone on to the size drawn for the width: the sizes drawn
    // before it are not asked for again, except the first, the user's width,
    // which the run comes back to.
    void passTo(float width);
};

using PictureEntryPtr = std::shared_ptr<PictureEntry>;
