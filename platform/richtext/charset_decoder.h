#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace rich {

// Text bytes of one Windows code page as Unicode: the code pages Qt knows, Johab (Korean,
// cp1361) and the Symbol font's own encoding (cp42). Stateful: a double-byte character split
// over two calls is joined. An unknown code page reads as cp1252.
class CharsetDecoder {
public:
    static constexpr int symbolCodePage = 42;
    static constexpr int johabCodePage = 1361;

    explicit CharsetDecoder(int codePage);
    QString decode(QByteArrayView bytes);

    // Whether text in the code page can be decoded.
    static bool knows(int codePage);
    // The code page of an RTF \fcharset; 0 when the document's own applies.
    static int charsetCodePage(int charset);
    // What a byte of the Symbol font shows; a byte it leaves empty maps to U+F000 + byte,
    // where symbol fonts keep their glyphs.
    static char16_t symbolCharacter(uchar byte);

private:
    QString decodeJohab(QByteArrayView bytes);

    int codePage_;
    QStringDecoder qt_;
    // Johab: the lead byte waiting for its trail, and KS X 1001 for symbols and hanja.
    int lead_ = -1;
    bool ownJohab_ = false;
};

} // namespace rich
