#pragma once

#include <QColor>
#include <QString>

namespace rich {

// The 16 colours that the colour choosers and the options file name by index 0-15, in the
// standard 16-colour Windows palette order: 0 black, 1 maroon, 2 green, 3 olive, 4 navy,
// 5 purple, 6 teal, 7 grey (128), 8 silver (192), 9 red, 10 lime, 11 yellow, 12 blue,
// 13 fuchsia, 14 aqua, 15 white.
constexpr int paletteSize = 16;
// An index outside 0-15 gives black.
QColor paletteColor(int index);
// The index of an exactly matching palette colour, or -1.
int paletteIndex(const QColor& color);
// The name every colour chooser shows for an index ("Navy" for 4); empty outside 0-15.
QString paletteColorName(int index);

} // namespace rich
