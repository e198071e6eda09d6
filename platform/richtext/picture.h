#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace rich {

// A picture as the document file holds it: the original bytes are kept and written back as
// they came, so a picture the engine cannot show (a metafile) survives a save.
struct Picture {
    enum class Kind { Png, Jpeg, Dib, Wmf, Emf, Macpict };
    Kind kind = Kind::Png;
    QByteArray data;
    // As the file gives them: pixels (also of a QuickDraw picture, Macpict), or for metafiles
    // hundredths of a millimetre.
    int sourceWidth = 0;
    int sourceHeight = 0;
    // The size on the page in twips.
    int goalWidth = 0;
    int goalHeight = 0;
    // The mapping mode of a Windows metafile.
    int metafileMode = 8;
    bool operator==(const Picture&) const = default;
};

// Larger decoded pictures are refused, so a crafted file cannot claim gigabytes.
constexpr int maxPictureSide = 12000;

// The image to show. Metafiles, QuickDraw pictures and pictures that cannot be decoded give a
// framed placeholder of the picture's size.
QImage pictureImage(const Picture& picture);

// The picture of an image file (PNG, JPEG, BMP, GIF, TIFF and what else Qt reads); PNG and JPEG
// keep their bytes, others are stored as PNG. The size on the page comes from the image's
// resolution (96 dpi when it has none). Throws rich::Error when the file cannot be read.
Picture pictureFromFile(const QString& path);
Picture pictureFromImage(const QImage& image);

} // namespace rich
