#include "platform/richtext/palette_box.h"

#include "platform/richtext/color_table.h"

#include <QPixmap>

namespace rich {

QString PaletteBox::colorName(int index) {
    static const char* const names[paletteSize] = {
        "Black",  "Maroon", "Green", "Olive",  "Navy", "Purple",  "Teal", "Gray",
        "Silver", "Red",    "Lime",  "Yellow", "Blue", "Fuchsia", "Aqua", "White"};
    return index >= 0 && index < paletteSize ? QString::fromLatin1(names[index]) : QString();
}

PaletteBox::PaletteBox(QWidget* parent) : QComboBox(parent) {
    for (int i = 0; i < paletteSize; ++i) {
        QPixmap swatch(14, 14);
        swatch.fill(paletteColor(i));
        addItem(QIcon(swatch), colorName(i), i);
    }
}

} // namespace rich
