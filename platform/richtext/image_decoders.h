#pragma once

#include <QByteArray>
#include <QImage>

namespace rich {

// Decoders for the picture formats Qt does not read for us. Both return a null image for
// anything broken or larger than maxPictureSide (picture.h) on a side; neither can abort the
// process.

// JPEG through libjpeg, with an error handler that returns instead of exiting.
QImage decodeJpeg(const QByteArray& bytes);
// PCX: 1, 4 (EGA planes) and 8 bits with a palette, 24 bits in three planes.
QImage decodePcx(const QByteArray& bytes);

} // namespace rich
