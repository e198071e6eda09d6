// The picture decoders on arbitrary bytes, as a picture file or a document's picture brings
// them: JPEG, PCX and a device-independent bitmap. Each gives an image or a null one, within
// the size limit; a crash, a sanitizer report or a huge allocation is a finding.
#include "platform/richtext/image_decoders.h"
#include "platform/richtext/picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const QImage& image) {
    if (image.width() > rich::maxPictureSide || image.height() > rich::maxPictureSide)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(rich::decodeJpeg(bytes));
    check(rich::decodePcx(bytes));
    rich::Picture dib;
    dib.kind = rich::Picture::Kind::Dib;
    dib.data = bytes;
    check(rich::pictureImage(dib));
    return 0;
}
