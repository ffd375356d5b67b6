#pragma once
// What a picture's decode is asked and gives back, whichever decoder does
// it: the header seen before the data is decoded, the answer that may stop
// the decode there, the decoded picture and the reduced scale it may take.

#include <QImage>
#include <QSize>

#include <functional>

// A decoded picture: the image, possibly decoded at a reduced scale, and the
// size of the whole picture as it is shown (orientation applied).
struct DecodedPicture {
    QImage image;
    QSize fullSize;
};

// What a picture's header tells before its data is decoded.
struct PictureHeader {
    QSize shown; // the whole picture as shown (orientation applied); invalid when unknown
    bool jpeg = false;
    bool progressive = false; // a progressive JPEG: its decoder holds every coefficient
};

// Called once the header is read, before anything big is allocated; false
// stops the decode, which then throws DecodeDeclined.
using BeforeDecode = std::function<bool(const PictureHeader&)>;
struct DecodeDeclined {};

// The reduced scale, in eighths, for a picture that is fullWidth wide as
// shown: the smallest n from 1 to 8 for which the decode, fullWidth × n / 8
// rounded up (as the JPEG decoder rounds), is at least twice minWidth wide;
// 8, the whole picture, when none is or minWidth is 0.
int reducedScaleEighths(int fullWidth, double minWidth);
