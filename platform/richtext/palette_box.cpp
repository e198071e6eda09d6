/*
 * Fills a combo box with one item per palette colour, each showing a square swatch and the
 * colour's name.
 */
#include "platform/richtext/palette_box.h"

#include "platform/richtext/color_table.h"

#include <QPixmap>

namespace rich {

PaletteBox::PaletteBox(QWidget* parent) : QComboBox(parent) {
    for (int i = 0; i < paletteSize; ++i) {
        QPixmap swatch(14, 14);
        swatch.fill(paletteColor(i));
        addItem(QIcon(swatch), paletteColorName(i), i);
    }
}

} // namespace rich
