// The legacy converter on arbitrary bytes: it ends, and raises nothing but its own error; what
// it writes closes every group it opens.
#include "editor/documents/legacy_converter.h"
#include "platform/system/error.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const LegacyConversion out =
            ConvertLegacyBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        int depth = 0;
        for (qsizetype i = 0; i < out.Rtf.size(); ++i) {
            const char c = out.Rtf[i];
            if (c == '\\')
                ++i;
            else if (c == '{')
                ++depth;
            else if (c == '}' && --depth < 0)
                std::abort();
        }
        if (depth != 0)
            std::abort();
    } catch (const sys::Error&) {
    }
    return 0;
}
