/*
 * Maps palette indexes 0-15 to colours and names through two tables kept in the same order, and
 * finds a colour's index by searching that table for an exact RGB match.
 */
#include "platform/richtext/color_table.h"

#include <array>

namespace rich {

namespace {
constexpr std::array<QRgb, paletteSize> palette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0x808080,
    0xC0C0C0, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};
const char* const names[paletteSize] = {"Black", "Maroon",  "Green",  "Olive", "Navy", "Purple",
                                        "Teal",  "Gray",    "Silver", "Red",   "Lime", "Yellow",
                                        "Blue",  "Fuchsia", "Aqua",   "White"};
} // namespace

QColor paletteColor(int index) {
    if (index < 0 || index >= paletteSize)
        return QColor(Qt::black);
    return QColor::fromRgb(palette[index]);
}

int paletteIndex(const QColor& color) {
    if (!color.isValid())
        return -1;
    // Alpha is masked off, so a translucent colour still matches: navy at alpha 50 gives 0x000080,
    // index 4.
    const QRgb rgb = color.rgb() & 0xFFFFFF;
    for (int i = 0; i < paletteSize; ++i)
        if (palette[i] == rgb)
            return i;
    return -1;
}

QString paletteColorName(int index) {
    return index >= 0 && index < paletteSize ? QString::fromLatin1(names[index]) : QString();
}

} // namespace rich
