/*
 * Turns a stored Picture's bytes into a QImage for drawing, and builds Picture records from images
 * and files. pictureImage picks a decoder by kind and falls back to a drawn placeholder sized from
 * the picture's goal or source size. decode bounds the sides and memory before and after reading.
 * pictureFromImage stores an image as PNG with its size in twips, and pictureFromFile decodes a
 * file to prove it readable before choosing what bytes to keep.
 */
#include "platform/richtext/picture.h"

#include "platform/richtext/image_decoders.h"
#include "platform/richtext/rich_error.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

namespace rich {

namespace {

QImage decode(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // The size is checked from the header when the format gives one, and again after reading for
    // formats that cannot report it beforehand; the allocation limit is in megabytes.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > maxPictureSide || size.height() > maxPictureSide))
        return {};
    reader.setAllocationLimit(512);
    QImage image;
    if (!reader.read(&image))
        return {};
    if (image.width() > maxPictureSide || image.height() > maxPictureSide)
        return {};
    return image;
}

// A device-independent bitmap is a BMP file without its 14-byte file header.
QImage decodeDib(const QByteArray& dib) {
    if (dib.size() < 40)
        return {};
    // Fields of the info header: its length at 0, bits per pixel at 14 and colours used at 32.
    const quint32 headerSize = qFromLittleEndian<quint32>(dib.constData());
    const quint16 bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
    const quint32 used = qFromLittleEndian<quint32>(dib.constData() + 32);
    quint32 colours = used;
    if (colours == 0 && bitCount <= 8)
        colours = 1u << bitCount;
    if (headerSize > quint32(dib.size()) || colours > 256)
        return {};
    // Pixel data follows the file header, the info header and 4-byte palette entries, e.g. 14 + 40
    // + 256 × 4 = 1078.
    const quint32 offset = 14 + headerSize + colours * 4;
    QByteArray file("BM");
    char field[4];
    // The size field counts the 14 bytes being added; the next 4 bytes are reserved zeros.
    qToLittleEndian<quint32>(quint32(dib.size()) + 14, field);
    file.append(field, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(offset, field);
    file.append(field, 4);
    file.append(dib);
    return decode(file, "BMP");
}

QSize pagePixels(const Picture& p) {
    // 15 twips to the pixel at 96 dpi.
    int w = p.goalWidth > 0 ? p.goalWidth / 15 : p.sourceWidth;
    int h = p.goalHeight > 0 ? p.goalHeight / 15 : p.sourceHeight;
    return QSize(std::clamp(w, 8, 2000), std::clamp(h, 8, 2000));
}

QImage placeholder(const Picture& p) {
    QImage image(pagePixels(p), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::darkGray, 1));
    // Shrinking by one keeps the right and bottom edges of the frame inside the image.
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    painter.drawLine(image.rect().topLeft(), image.rect().bottomRight());
    painter.drawLine(image.rect().bottomLeft(), image.rect().topRight());
    return image;
}

} // namespace

QImage pictureImage(const Picture& picture) {
    QImage image;
    switch (picture.kind) {
    case Picture::Kind::Png:
        image = decode(picture.data, "PNG");
        break;
    case Picture::Kind::Jpeg:
        image = decodeJpeg(picture.data);
        break;
    case Picture::Kind::Dib:
        image = decodeDib(picture.data);
        break;
    // These kinds are not decoded here and always show the placeholder.
    case Picture::Kind::Wmf:
    case Picture::Kind::Emf:
    case Picture::Kind::Macpict:
        break;
    }
    return image.isNull() ? placeholder(picture) : image;
}

Picture pictureFromImage(const QImage& image) {
    Picture p;
    p.kind = Picture::Kind::Png;
    QBuffer buffer(&p.data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    p.sourceWidth = image.width();
    p.sourceHeight = image.height();
    // A missing resolution defaults to 96 dpi; twips are pixels over dots per inch times 1440, so
    // 96 pixels at 96 dpi give 1440.
    const double dpmX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() : 96 / 0.0254;
    const double dpmY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() : 96 / 0.0254;
    p.goalWidth = qRound(image.width() / dpmX / 0.0254 * 1440);
    p.goalHeight = qRound(image.height() / dpmY / 0.0254 * 1440);
    return p;
}

Picture pictureFromFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    const bool jpeg = bytes.startsWith("\xFF\xD8");
    // Decoders are tried in turn: the JPEG one for bytes with the tested prefix, otherwise Qt's
    // own detection and then PCX; a failed JPEG is not retried.
    QImage image = jpeg ? decodeJpeg(bytes) : decode(bytes, nullptr);
    if (image.isNull() && !jpeg)
        image = decodePcx(bytes);
    if (image.isNull())
        throw Error(QStringLiteral("The picture %1 cannot be read.").arg(path));
    Picture p = pictureFromImage(image);
    // Here the file's own bytes replace the re-encoded PNG with the kind left Png; for JPEG the
    // kind changes too, and any other format keeps the PNG made from the decoded image.
    if (bytes.startsWith("\x89PNG")) {
        p.data = bytes;
    } else if (jpeg) {
        p.kind = Picture::Kind::Jpeg;
        p.data = bytes;
    }
    return p;
}

} // namespace rich
