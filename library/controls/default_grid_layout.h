#pragma once

#include <QStringList>

// The built-in column layout of a practice table or grid view: column lines (field TAB width
// TAB title [TAB further fields]) in display order. A name without ".adt" gets it appended
// (the exact lower-case text), then the name is compared in lower case; every matching entry
// adds its lines. An unknown name gives an empty list.
QStringList DefaultGridLayout(const QString& name);
