#pragma once

#include <QIcon>
#include <QList>
#include <QStyle>

// The style's standard icons for the tool bars. Where the icon theme is only the freedesktop
// fallback ("hicolor", application icons) and its cache shows none of the names the style would
// ask for, the style's own images are taken at once: the theme's lookup would end in them after
// parsing hicolor's long index, the largest part of the tool bars' time at start-up.
QList<QIcon> StandardIcons(const QStyle& style, const QList<QStyle::StandardPixmap>& pixmaps);

// True when the fallback theme, with a cache as fresh as its folders, and the unthemed icon
// folders hold no icon any of names (or the shorter names cut at a dash) could find.
bool FallbackThemeLacks(const QStringList& names);
