/*
 * Keeps one file's decode with the pictures drawn from it and their encodings, all keyed by the
 * scaled size that a width gives, so widths that round to the same size share one drawing. draw
 * renders a size only when it is absent and records it in order; encode draws first and encodes
 * each size once. keepOnly, forget and passTo drop sizes from drawn, encoded and order together.
 */
#include "PictureEntry.h"

#include "PreparingBudget.h"
#include "ShrinkRules.h"

#include <algorithm>

PictureEntry::PictureEntry() = default;
PictureEntry::~PictureEntry() = default;

PictureEntry::Size PictureEntry::sizeFor(const DecodedPicture& decoded, float width)
{
    const QSize full = decoded.fullSize;
    // The size comes from fullSize rather than the decoded image, so a reduced-scale decode gives
    // the same keys as a full one.
    const ScaledSize size = previewSize(width, full.width(), full.height());
    return {size.width, size.height};
}

QImage PictureEntry::render(const DecodedPicture& decoded, float width)
{
    const Size size = sizeFor(decoded, width);
    // decoded.image may be a reduced decode; CreateThumbnail scales it to the size computed from
    // the full picture.
    return CreateThumbnail(decoded.image, size.first, size.second);
}

const QImage* PictureEntry::find(float width) const
{
    const auto it = drawn.find(sizeFor(decoded, width));
    return it == drawn.end() ? nullptr : &it->second;
}

void PictureEntry::keep(float width, const QImage& picture)
{
    const Size size = sizeFor(decoded, width);
    // Only a new size joins order, so order holds each size once; drawing a known size again just
    // replaces its picture.
    if (drawn.count(size) == 0)
        order.push_back(size);
    drawn[size] = picture;
}

QImage PictureEntry::draw(float width)
{
    if (const QImage* known = find(width))
        return *known;
    const QImage picture = render(decoded, width);
    keep(width, picture);
    return picture;
}

bool PictureEntry::canDraw(float width) const
{
    if (find(width))
        return true;
    const QSize full = decoded.fullSize;
    // Without a kept drawing the decode is needed: a full decode draws any width, a reduced one
    // only widths it is at least as wide as.
    return !onlyDrawn && (decoded.image.size() == full || decoded.image.width() >= width);
}

void PictureEntry::keepOnly(float width)
{
    const Size key = sizeFor(decoded, width);
    for (auto it = drawn.begin(); it != drawn.end();)
        it = it->first == key ? std::next(it) : drawn.erase(it);
    for (auto it = encoded.begin(); it != encoded.end();)
        it = it->first == key ? std::next(it) : encoded.erase(it);
    // order ends as just the key when that size was drawn, otherwise empty.
    order.assign(drawn.count(key), key);
}

void PictureEntry::forget(float width)
{
    const Size size = sizeFor(decoded, width);
    encoded.erase(size);
    drawn.erase(size);
    order.erase(std::remove(order.begin(), order.end(), size), order.end());
}

const QByteArray* PictureEntry::encodingOf(const QImage& picture, const QByteArray& inFormat) const
{
    // The key is taken from the picture's own size, which is the key of the width it was drawn
    // for.
    const Size size{picture.width(), picture.height()};
    const auto it = encoded.find(size);
    const auto shown = drawn.find(size);
    // The drawn picture's data, unchanged: a picture changed since has another key.
    if (inFormat != format || it == encoded.end() || shown == drawn.end() ||
        shown->second.cacheKey() != picture.cacheKey())
        return nullptr;
    return &it->second;
}

qint64 PictureEntry::encode(float width)
{
    const QImage picture = draw(width);
    if (format.isEmpty() || picture.isNull())
        return 0;
    QByteArray& bytes = encoded[sizeFor(decoded, width)];
    // A null array is one just created by operator[], so an existing encoding is reused rather
    // than made again.
    if (bytes.isNull())
        bytes = EncodePicture(picture, format);
    return bytes.size();
}

qint64 PictureEntry::heldBytes() const
{
    qint64 bytes = 0;
    for (const auto& [size, picture] : drawn)
        bytes += picture.sizeInBytes();
    for (const auto& [size, encoding] : encoded)
        bytes += encoding.size();
    return bytes;
}

void PictureEntry::passTo(float width)
{
    const auto at = std::find(order.begin(), order.end(), sizeFor(decoded, width));
    // Nothing goes when the size was never drawn or is the first one.
    if (at == order.end() || at == order.begin())
        return;
    for (auto it = order.begin() + 1; it != at; ++it) {
        if (*it == order.front())
            continue;
        encoded.erase(*it);
        drawn.erase(*it);
    }
    // Example: with order A, B, C, D, passTo for C leaves A, C, D, and B's drawing and encoding
    // are gone.
    order.erase(order.begin() + 1, at);
    if (share)
        share->shrinkTo(heldBytes());
}
