#pragma once
// JPEG pictures decoded with libjpeg directly: data that ends early or that
// the decoder would have to patch up is an error rather than grey pixels,
// the decoder's own memory is bounded, and the picture can be decoded at
// any scale in eighths.

#include "Decoding.h"

#include <QIODevice>

#include <optional>

// True when the device's data begins as a JPEG does, whatever the name says.
bool isJpeg(QIODevice& device);

// Decodes the JPEG on the device at the reduced scale that
// reducedScaleEighths gives for minWidth, with its orientation tag applied
// and its colour profile attached. Grey pictures come as Grayscale8, all
// others as RGB32. Nothing when the data is damaged or incomplete (any
// warning of the decoder counts, but those about the header's extras and
// about stray bytes between two segments), when the picture would exceed
// QImageReader::allocationLimit(), or when the decoder would need more than
// about 1 GiB besides the picture itself. Data that is complete decodes
// whole, whatever follows it: a missing end marker, or other bytes before
// or after it. beforeDecode, when given, is asked once the header is read;
// when it says no, DecodeDeclined is thrown.
std::optional<DecodedPicture> decodeJpeg(QIODevice& device, double minWidth, const BeforeDecode& beforeDecode = {});
