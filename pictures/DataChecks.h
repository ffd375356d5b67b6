#pragma once
// Whether a picture file holds all the data that its header promises, for
// the formats whose readers would otherwise make up what is missing: Qt's
// BMP reader leaves the rows it never reached black, its GIF reader fills
// them with whatever it decoded last.

#include <QIODevice>

// False when the device holds a BMP or a GIF whose (first) image's data ends
// before the image is complete. Other formats, and files that can't be made
// sense of, are left to the reader. Reads the device from its start; its
// position is kept.
bool pictureDataComplete(QIODevice& file);
