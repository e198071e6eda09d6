#pragma once

#include <QTextFormat>

namespace rich {

// What the engine keeps in QTextDocument formats beyond Qt's own properties.
namespace prop {
enum : int {
    // Character formats of a merge field's shown text: the field's name (blanks kept) and a
    // number that tells two adjacent fields of the same name apart.
    FieldName = QTextFormat::UserProperty + 1,
    FieldId,
    // Block formats: paragraph border (sides as BorderSide bits, width and distance from the
    // text in twips, colour). Qt has no paragraph borders; the view draws them.
    BorderSides,
    BorderWidth,
    BorderSpace,
    BorderColor,
};
} // namespace prop

enum BorderSide : int {
    BorderTop = 1,
    BorderLeft = 2,
    BorderBottom = 4,
    BorderRight = 8,
    BorderBox = 15,
};

// Lengths: the layout works in points (the document lays out on a 72-dpi device); files and
// dialogs use twips.
inline double twipsToPoints(int twips) {
    return twips / 20.0;
}
int pointsToTwips(double points);

} // namespace rich
