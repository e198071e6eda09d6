#include "platform/richtext/image_decoders.h"

#include "platform/richtext/picture.h"

#include <QtEndian>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <vector>

namespace rich {

namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void jpegFail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

void jpegQuiet(j_common_ptr, int) {}

// Everything the decoder touches between setjmp and longjmp lives outside this frame or is
// plain data, so jumping out leaks nothing: the image is built only after a clean finish.
bool readJpeg(jpeg_decompress_struct& info, JpegError& error, const QByteArray& bytes,
              QImage& image) {
    if (setjmp(error.jump))
        return false;
    jpeg_create_decompress(&info);
    // A progressive file keeps every coefficient until its last scan, so a header alone could
    // claim more than a gigabyte; past this (room for a 40-megapixel photograph) the decoder
    // stops with an error instead.
    info.mem->max_memory_to_use = 256L * 1024 * 1024;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 ||
        info.image_width > unsigned(maxPictureSide) || info.image_height > unsigned(maxPictureSide))
        return false;
    info.out_color_space = info.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&info);
    const bool gray = info.output_components == 1;
    if (info.output_components != (gray ? 1 : 3))
        return false;
    image = QImage(int(info.output_width), int(info.output_height),
                   gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (image.isNull())
        return false;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

} // namespace

QImage decodeJpeg(const QByteArray& bytes) {
    if (bytes.size() < 4)
        return {};
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegQuiet;
    QImage image;
    const bool ok = readJpeg(info, error, bytes, image);
    jpeg_destroy_decompress(&info);
    return ok ? image : QImage();
}

QImage decodePcx(const QByteArray& bytes) {
    constexpr int header = 128;
    if (bytes.size() < header || uchar(bytes[0]) != 0x0A || bytes[2] != 1)
        return {};
    const auto* h = reinterpret_cast<const uchar*>(bytes.constData());
    const int bits = h[3];
    const int xmin = qFromLittleEndian<quint16>(h + 4), ymin = qFromLittleEndian<quint16>(h + 6);
    const int xmax = qFromLittleEndian<quint16>(h + 8), ymax = qFromLittleEndian<quint16>(h + 10);
    const int planes = h[65];
    const int bytesPerLine = qFromLittleEndian<quint16>(h + 66);
    const int width = xmax - xmin + 1, height = ymax - ymin + 1;
    if (width <= 0 || height <= 0 || width > maxPictureSide || height > maxPictureSide)
        return {};
    const bool supported =
        (bits == 8 && (planes == 1 || planes == 3)) || (bits == 1 && (planes == 1 || planes == 4));
    if (!supported || bytesPerLine <= 0 || qint64(bytesPerLine) * 8 < qint64(width) * bits)
        return {};

    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    QList<QRgb> palette;
    if (bits == 8 && planes == 1) {
        // 256 colours after a 0x0C byte at the end of the file.
        if (bytes.size() < header + 769 || uchar(bytes[bytes.size() - 769]) != 0x0C)
            return {};
        const auto* p = reinterpret_cast<const uchar*>(bytes.constData()) + bytes.size() - 768;
        for (int i = 0; i < 256; ++i)
            palette.append(qRgb(p[3 * i], p[3 * i + 1], p[3 * i + 2]));
    } else if (bits == 1 && planes == 4) {
        for (int i = 0; i < 16; ++i)
            palette.append(qRgb(h[16 + 3 * i], h[17 + 3 * i], h[18 + 3 * i]));
    }
    const auto paint = [&](const uchar* line, int y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits == 8 && planes == 1) {
                row[x] = palette[line[x]];
            } else if (bits == 8) {
                row[x] = qRgb(line[x], line[bytesPerLine + x], line[2 * bytesPerLine + x]);
            } else {
                int index = 0;
                for (int p = 0; p < planes; ++p)
                    index |= ((line[p * bytesPerLine + x / 8] >> (7 - x % 8)) & 1) << p;
                row[x] =
                    planes == 1 ? (index ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) : palette[index];
            }
        }
    };

    // Run-length decoding one scan line (every plane) at a time, so the header's line length
    // cannot claim more than a line's worth of memory; a run may go on into the next line.
    std::vector<uchar> line(size_t(bytesPerLine) * size_t(planes));
    qsizetype in = header;
    int run = 0;
    uchar value = 0;
    int y = 0;
    while (y < height) {
        size_t out = 0;
        while (out < line.size()) {
            if (run == 0) {
                if (in >= bytes.size())
                    break;
                value = uchar(bytes[in++]);
                run = 1;
                if ((value & 0xC0) == 0xC0) {
                    run = value & 0x3F;
                    if (in >= bytes.size()) {
                        run = 0;
                        break;
                    }
                    value = uchar(bytes[in++]);
                }
                continue;
            }
            const size_t n = std::min(size_t(run), line.size() - out);
            std::fill_n(line.begin() + qsizetype(out), n, value);
            out += n;
            run -= int(n);
        }
        const bool ended = out < line.size();
        std::fill(line.begin() + qsizetype(out), line.end(), uchar(0));
        paint(line.data(), y++);
        if (ended)
            break;
    }
    // What the file leaves out reads as zero bytes: one such line, copied to the rest.
    if (y < height) {
        std::fill(line.begin(), line.end(), uchar(0));
        paint(line.data(), y);
        for (int rest = y + 1; rest < height; ++rest)
            std::memcpy(image.scanLine(rest), image.constScanLine(y), size_t(image.bytesPerLine()));
    }
    return image;
}

} // namespace rich
