#pragma once

#include <QComboBox>

namespace rich {

// A drop-down list of the 16 palette colours (color_table.h), each item a swatch and a name,
// its data the palette index.
class PaletteBox : public QComboBox {
    Q_OBJECT
public:
    explicit PaletteBox(QWidget* parent = nullptr);
    // The chosen index 0-15, or -1 for none.
    int paletteIndex() const { return currentIndex(); }
    void setPaletteIndex(int index) { setCurrentIndex(index); }
};

} // namespace rich
