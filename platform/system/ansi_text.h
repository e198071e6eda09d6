#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace sys {

// Windows code page 1252: the byte encoding of every file and table value the
// programs exchange. The five bytes the code page leaves undefined map to the
// C1 controls of the same number, so any byte string survives a round trip.
QString fromAnsi(QByteArrayView bytes);
QString fromAnsi(char byte);

// Characters outside the code page become '?'.
QByteArray toAnsi(const QString& text);

// The cp1252 byte of one character, or -1 when the code page lacks it.
int ansiByte(QChar c);

} // namespace sys
