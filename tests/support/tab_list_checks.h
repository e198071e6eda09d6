#pragma once

#include "library/controls/tab_list_box.h"

#include <QFontMetrics>
#include <QStringList>
#include <string>

// The texts of its first `shown` columns that a shown tab list cuts: wider than their column,
// or reaching past the list's visible width. Separated by "; "; nothing cut gives "".
inline std::string cutCells(const TrhTabListBox* rows, int shown) {
    QStringList cut;
    const QFontMetrics metrics(rows->font());
    for (int row = 0; row < rows->count(); ++row) {
        int left = 3; // where the first column's text starts
        for (int column = 0; column < shown; ++column) {
            // A cell's text ends 4 pixels before the next column.
            const int room =
                std::min(rows->ColumnPixels(column) - 4, rows->viewport()->width() - left);
            const QString text = TrhTabListBox::ColText(rows->item(row)->text(), column);
            if (metrics.horizontalAdvance(text) > room)
                cut << text;
            left += rows->ColumnPixels(column);
        }
    }
    return cut.join(QStringLiteral("; ")).toStdString();
}
