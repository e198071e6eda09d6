#pragma once

// The RTF fixtures the printed pages are judged by, against LibreOffice's PDF of the same
// files: in the tests, and in the page-count benchmark.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>

namespace printfixtures {

inline QByteArray header(const QByteArray& fonts = "{\\f0\\froman Liberation Serif;}") {
    return "{\\rtf1\\ansi\\deff0{\\fonttbl" + fonts +
           "}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
}

// 80 one-word paragraphs "Line0".."Line79" in the font and size, with the spacing words.
inline QByteArray lines(const QByteArray& family, const QByteArray& font, int points,
                        const QByteArray& spacing = {}) {
    QByteArray rtf = header("{\\f0\\" + family + " " + font + ";}");
    for (int i = 0; i < 80; ++i)
        rtf += "\\pard" + spacing + "\\f0\\fs" + QByteArray::number(points * 2) + " Line" +
               QByteArray::number(i) + "\\par\n";
    return rtf + "}";
}

struct Fonts {
    QByteArray family, name;
};
inline const Fonts fontCases[] = {
    {"froman", "Liberation Serif"}, {"fswiss", "Liberation Sans"}, {"fmodern", "Liberation Mono"},
    {"froman", "DejaVu Serif"},     {"fswiss", "DejaVu Sans"},     {"fmodern", "DejaVu Sans Mono"},
    {"froman", "Times New Roman"},  {"fswiss", "Arial"},           {"froman", "Times"},
    {"fswiss", "Helvetica"},        {"fmodern", "Courier"}};

struct Spacing {
    const char* name;
    QByteArray words;
};
inline const Spacing spacingCases[] = {{"oneandhalf", "\\sl360\\slmult1"},
                                       {"double", "\\sl480\\slmult1"},
                                       {"exact", "\\sl-300\\slmult0"},
                                       {"atleast", "\\sl300\\slmult0"},
                                       {"atleastbelow", "\\sl200\\slmult0"}};

inline QString lineName(int font, int points) {
    return QStringLiteral("lines-%1-%2").arg(font).arg(points);
}

// Word's tables: half a gap of padding each side, half-point borders, rows of their own.
inline QByteArray wordRow(const QList<int>& edges, const QStringList& texts, bool borders = true) {
    QByteArray row = "\\trowd\\trgaph108\\trleft-108";
    for (const int edge : edges) {
        if (borders)
            for (const char* side : {"t", "l", "b", "r"})
                row += QByteArray("\\clbrdr") + side + "\\brdrs\\brdrw10 ";
        row += "\\cellx" + QByteArray::number(edge);
    }
    row += "\n";
    for (const QString& text : texts)
        row += "\\pard\\intbl\\f0\\fs20 " + text.toLatin1() + "\\cell";
    return row + "\\row\n";
}

inline QByteArray wordTable(const QByteArray& rows) {
    return header("{\\f0\\fswiss Arial;}") + "\\pard\\f0\\fs20 Before\\par\n" + rows +
           "\\pard\\f0\\fs20 After\\par}";
}

inline void addTables(std::map<QString, QByteArray>& all) {
    const QList<int> four = {2232, 4572, 6912, 9252};
    QByteArray grid;
    for (int r = 0; r < 70; ++r)
        grid += wordRow(four, {QStringLiteral("R%1A").arg(r), QStringLiteral("R%1B").arg(r),
                               QStringLiteral("R%1C").arg(r), QStringLiteral("R%1D").arg(r)});
    all["table-grid"] = wordTable(grid);
    // The same rows without lines: each as high as its text, 11.5 points.
    QByteArray plain;
    for (int r = 0; r < 70; ++r)
        plain += wordRow(four,
                         {QStringLiteral("P%1A").arg(r), QStringLiteral("P%1B").arg(r),
                          QStringLiteral("P%1C").arg(r), QStringLiteral("P%1D").arg(r)},
                         false);
    all["table-plain"] = wordTable(plain);
    QByteArray mixed = wordRow({9252}, {"Title"});
    for (int r = 0; r < 3; ++r)
        mixed += wordRow(four, {QStringLiteral("R%1A").arg(r), QStringLiteral("R%1B").arg(r),
                                QStringLiteral("R%1C").arg(r), QStringLiteral("R%1D").arg(r)});
    mixed += wordRow({3000, 9252}, {"TotalLabel", "TotalValue"});
    all["table-mixed"] = wordTable(mixed);
    all["table-rule"] = wordTable(
        "\\trowd\\trgaph108\\trleft-108\\cellx2232\\clbrdrb\\brdrs\\brdrw10 "
        "\\cellx4572\\cellx6912\n"
        "\\pard\\intbl\\f0\\fs20 One\\cell\\pard\\intbl Two\\cell\\pard\\intbl Three\\cell\\row\n" +
        wordRow({2232, 4572, 6912}, {"Four", "Five", "Six"}, false));
    const QList<int> three = {2232, 4572, 6912};
    // Cell paragraphs with space before and after them.
    all["table-cell-space"] = wordTable(
        wordRow(three, {"Spaced\\par\\pard\\intbl\\sa120\\f0\\fs20 Second", "Plain", "Third"})
            .replace("\\pard\\intbl\\f0\\fs20 Spaced",
                     "\\pard\\intbl\\sb240\\sa120\\f0\\fs20 Spaced") +
        wordRow(three, {"Next", "Row", "Here"}));
    // Narrow rows centred and right-aligned between the margins.
    for (const auto& [name, word] :
         {std::pair{"table-centred", "\\trqc"}, {"table-right", "\\trqr"}}) {
        QByteArray rows =
            wordRow({1440, 2880}, {"First", "Cell"}) + wordRow({1440, 2880}, {"Lower", "Row"});
        all[name] = wordTable(rows.replace("\\trowd", QByteArray("\\trowd") + word));
    }
    // Cells whose bottom line is dotted, dashed, solid and double.
    {
        QByteArray row = "\\trowd\\trgaph108\\trleft-108";
        const char* lines[] = {"\\brdrdot", "\\brdrdash", "\\brdrs", "\\brdrdb"};
        for (int i = 0; i < 4; ++i)
            row += QByteArray("\\clbrdrb") + lines[i] + "\\brdrw30 \\cellx" +
                   QByteArray::number(2232 + 2340 * i);
        all["table-lines"] =
            wordTable(row +
                      "\n\\pard\\intbl\\f0\\fs20 Dots\\cell\\pard\\intbl Dashes\\cell"
                      "\\pard\\intbl Solid\\cell\\pard\\intbl Double\\cell\\row\n" +
                      wordRow(four, {"Ua", "Ub", "Uc", "Ud"}, false));
    }
    // Rows whose cells have double lines of half a point on every side.
    {
        QByteArray rows;
        for (int r = 0; r < 4; ++r)
            rows += wordRow(three, {QStringLiteral("D%1A").arg(r), QStringLiteral("D%1B").arg(r),
                                    QStringLiteral("D%1C").arg(r)})
                        .replace("\\brdrs", "\\brdrdb");
        all["table-double"] = wordTable(rows);
    }
    // Rows at least 20 points high, exactly 15, and at least less than their text needs.
    {
        QByteArray rows;
        const std::pair<const char*, const char*> heights[] = {
            {"\\trrh400", "Tall"}, {"\\trrh-300", "Exact"}, {"\\trrh100", "Low"}};
        for (const auto& [height, word] : heights)
            rows += wordRow(three, {word, QString(word) + "B", QString(word) + "C"})
                        .replace("\\trleft-108", QByteArray("\\trleft-108") + height);
        all["table-heights"] = wordTable(rows + wordRow(three, {"Last", "Row", "Here"}));
    }
    // A row exactly 15 points high whose first cell's text needs three lines.
    all["table-exact"] =
        wordTable(wordRow(three, {"Exact\\line Overflowing\\line Hiddenwords", "Xb", "Xc"})
                      .replace("\\trleft-108", "\\trleft-108\\trrh-300") +
                  wordRow(three, {"N", "Row", "Here"}));
    // An empty paragraph between two rows and one after the table: each takes a line.
    all["table-empty-lines"] =
        wordTable(wordRow(three, {"Aone", "Atwo", "Athree"}) + "\\pard\\f0\\fs20\\par\n" +
                  wordRow(three, {"Bone", "Btwo", "Bthree"}) + "\\pard\\f0\\fs20\\par\n");
}

inline std::map<QString, QByteArray> fixtures() {
    std::map<QString, QByteArray> all;
    for (int f = 0; f < int(std::size(fontCases)); ++f)
        for (const int points : {8, 10, 12, 14})
            all[lineName(f, points)] = lines(fontCases[f].family, fontCases[f].name, points);
    for (const Spacing& s : spacingCases)
        for (const int points : {10, 12})
            all[QStringLiteral("spacing-%1-%2").arg(s.name).arg(points)] =
                lines(points == 12 ? "froman" : "fswiss",
                      points == 12 ? "Liberation Serif" : "Liberation Sans", points, s.words);
    addTables(all);
    // Sections: a new page by default, none after \\sbknone, the last one's own margins.
    all["section-breaks"] =
        header() +
        "\\sectd\\pard\\f0\\fs24 Alpha one\\par Alpha two\\par\\sect\\sectd\\pard\\f0\\fs24 Beta "
        "one\\par\\sect\\sectd\\sbknone\\pard\\f0\\fs24 Gamma one\\par\\sect\\sectd\\sbkpage"
        "\\marglsxn2880\\margrsxn2880\\pard\\f0\\fs24 Delta one\\par}";
    // A later section's top margin on its first page and on a page it breaks to (after space
    // before a paragraph there), and a section that continues on its page.
    all["section-margins"] =
        header() +
        "\\sectd\\pard\\f0\\fs24 Alpha one\\par\\sect\\sectd\\margtsxn2880\\margbsxn2880\\pard"
        "\\f0\\fs24 Beta one\\par Beta two\\page\\pard\\sb240\\f0\\fs24 Beta three\\par\\sect"
        "\\sectd\\sbknone\\pard\\f0\\fs24 Gamma one\\par}";
    // A later section with a lower top and a higher bottom margin than the document's, on
    // the two pages it fills, and a section after it with the document's again.
    {
        QByteArray rtf = header() + "\\sectd\\pard\\f0\\fs24 First one\\par\\sect\\sectd"
                                    "\\margtsxn720\\margbsxn4320\n";
        for (int i = 0; i < 70; ++i)
            rtf += "\\pard\\f0\\fs24 Mid" + QByteArray::number(i) + "\\par\n";
        all["section-pages"] = rtf + "\\sect\\sectd\\pard\\f0\\fs24 Last one\\par}";
    }
    // A later section with margins of its own whose paragraphs run across its page breaks.
    {
        QByteArray first, second;
        for (int i = 0; i < 700; ++i) {
            first += " w" + QByteArray::number(i);
            second += " v" + QByteArray::number(i);
        }
        all["section-across"] = header() +
                                "\\sectd\\pard\\f0\\fs24 Alpha one\\par\\sect\\sectd\\margtsxn2160"
                                "\\margbsxn2160\\pard\\f0\\fs24" +
                                first + "\\par\\pard\\li720\\f0\\fs24" + second + "\\par}";
    }
    // A letter whose first paragraph has space before it, and paragraphs after page breaks.
    all["space-first"] = header() +
                         "\\pard\\sb480\\f0\\fs24 First para\\par\\pard\\f0\\fs24 Second "
                         "para\\par\\pard\\sb480\\f0\\fs24\\page Third para\\par\\pard"
                         "\\pagebb\\sb360\\f0\\fs24 Fourth para\\par\\pard\\sb480\\f0\\fs24 Fifth "
                         "para\\par}";
    // A later section on paper of its own, turned sideways: its page break holds.
    all["section-paper"] = header() +
                           "\\sectd\\pard\\f0\\fs24 Portrait one\\par\\sect\\sectd\\lndscpsxn"
                           "\\pgwsxn15840\\pghsxn12240\\pard\\f0\\fs24 Sideways one\\par}";
    // Paragraphs that name a style and say all they have themselves.
    all["style-own-words"] =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}{\\stylesheet{\\s0\\fs24 "
        "Normal;}{\\s1\\fi1440\\li720\\sb480\\b\\fs32\\sbasedon0 Heading;}{\\s2\\fi1440\\fs24 "
        "Indented;}}\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n"
        "\\pard\\plain\\s1 StyleOnly text\\par\\pard\\plain\\s2\\li360 OwnWords text\\par"
        "\\pard\\plain\\s1\\f0\\fs24 OwnChar text\\par\\pard\\plain Plain text\\par}";
    // Word's legacy names with a charset suffix.
    all["fonts-suffix"] = lines("froman", "Times New Roman CYR", 8);
    all["fonts-suffix-sans"] = lines("fswiss", "Arial CE", 10);
    // A red picture in front of the text, two inches right of the margin and half an inch
    // above its paragraph; and one the text would wrap around.
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    const QByteArray pict =
        "{\\pict\\pngblip\\picw40\\pich20\\picwgoal600\\pichgoal300 " + png.toHex() + "}";
    auto shape = [&](const char* place) {
        return "{\\shp{\\*\\shpinst" + QByteArray(place) +
               "{\\sp{\\sn shapeType}{\\sv 75}}{\\sp{\\sn pib}{\\sv " + pict +
               "}}}{\\shprslt\\par\\pard\\f0\\fs24 Result\\par}}";
    };
    all["float-front"] =
        header() +
        "\\pard\\f0\\fs24 First line\\par\\pard\\f0\\fs24 Second line\\par"
        "\\pard\\f0\\fs24 Anchor " +
        shape("\\shpleft2880\\shptop-720\\shpright4320\\shpbottom0\\shpbxcolumn\\shpbypara"
              "\\shpwr3\\shpfblwtxt0") +
        "line\\par\\pard\\f0\\fs24 Last line\\par}";
    all["float-wrapped"] = header() + "\\pard\\f0\\fs24 Wrapped " +
                           shape("\\shpleft0\\shptop0\\shpright1440\\shpbottom720\\shpwr2") +
                           "text\\par}";
    // Tab leaders: dots, hyphens, a line, and none.
    all["leaders"] = header() + "\\pard\\tqr\\tldot\\tx8640\\f0\\fs24 Consultation\\tab 45.00\\par"
                                "\\pard\\tqr\\tlhyph\\tx8640\\f0\\fs24 Bloods\\tab 12.50\\par"
                                "\\pard\\tlul\\tx4320\\f0\\fs24 Signed\\tab Date\\par"
                                "\\pard\\tx4320\\f0\\fs24 Plain\\tab tab\\par}";
    // Lists whose labels hang in the first-line indent: numbers from 3, a level that shows the
    // number above its own ("3.b)"), and bullets.
    all["lists"] =
        header() +
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat3"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4"
        "\\levelstartat2{\\leveltext\\'04\\'00.\\'01);}{\\levelnumbers\\'01\\'03;}\\fi-720"
        "\\li2160}\\listid7}{\\list\\listtemplateid2{\\listlevel\\levelnfc23{\\leveltext"
        "\\'01\\u8226 ?;}{\\levelnumbers;}\\fi-360\\li720}\\listid8}}{\\*\\listoverridetable"
        "{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8"
        "\\listoverridecount0\\ls2}}\n"
        "\\pard\\ls1\\ilvl0\\li720\\fi-360\\f0\\fs24 Alpha\\par"
        "\\pard\\ls1\\ilvl1\\li2160\\fi-720\\f0\\fs24 Bravo\\par"
        "\\pard\\ls1\\ilvl1\\li2160\\fi-720\\f0\\fs24 Charlie\\par"
        "\\pard\\ls1\\ilvl0\\li720\\fi-360\\f0\\fs24 Delta\\par"
        "\\pard\\ls1\\ilvl1\\li2160\\fi-720\\f0\\fs24 Echo\\par"
        "\\pard\\ls2\\li720\\fi-360\\f0\\fs24 Foxtrot\\par"
        "\\pard\\f0\\fs24 Plain\\par}";
    // Labels wider than their hanging indent ("iii.", "10.10.10."), whose text goes to the next
    // stop after them, and items that do not hang, whose label stands at the first-line indent.
    all["lists-wide"] =
        header() +
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc2\\levelstartat3"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-200\\li720}\\listid7}{\\list"
        "\\listtemplateid2{\\listlevel\\levelnfc0\\levelstartat10{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}\\fi-360\\li360}{\\listlevel\\levelnfc0\\levelstartat10"
        "{\\leveltext\\'04\\'00.\\'01.;}{\\levelnumbers\\'01\\'03;}\\fi-360\\li720}"
        "{\\listlevel\\levelnfc0\\levelstartat10{\\leveltext\\'06\\'00.\\'01.\\'02.;}"
        "{\\levelnumbers\\'01\\'03\\'05;}\\fi-360\\li1080}\\listid8}{\\list\\listtemplateid3"
        "{\\listlevel\\levelnfc0\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}"
        "\\fi0\\li0}"
        "\\listid9}}{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid8\\listoverridecount0\\ls2}{\\listoverride\\listid9"
        "\\listoverridecount0\\ls3}}\n"
        "\\pard\\ls1\\li720\\fi-200\\f0\\fs24 Roman\\par"
        "\\pard\\ls2\\ilvl0\\li360\\fi-360\\f0\\fs24 Tenth\\par"
        "\\pard\\ls2\\ilvl1\\li720\\fi-360\\f0\\fs24 Second\\par"
        "\\pard\\ls2\\ilvl2\\li1080\\fi-360\\f0\\fs24 Third\\par"
        "\\pard\\ls2\\ilvl2\\li1080\\fi-360\\tx2200\\f0\\fs24 Stopped\\par"
        "\\pard\\ls3\\li0\\fi0\\f0\\fs24 Zero\\par"
        "\\pard\\ls3\\li720\\fi360\\f0\\fs24 Positive\\par"
        "\\pard\\ls3\\li0\\fi0\\tx100\\tx900\\f0\\fs24 Early\\par"
        "\\pard\\ls3\\li0\\fi0\\f0\\fs24 Long lines wrap back to the left indent, not to where "
        "the first line's text starts after its label, as every other word processor wraps "
        "them here\\par"
        "\\pard\\f0\\fs24 Plain\\par}";
    // Labels right-aligned and centred on the first-line indent, and followed by a space.
    all["lists-aligned"] =
        header() +
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc2\\leveljc2\\levelstartat7"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-180\\li720}\\listid7}{\\list"
        "\\listtemplateid2{\\listlevel\\levelnfc0\\leveljc1\\levelfollow1\\levelstartat1"
        "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid8}{\\list"
        "\\listtemplateid3{\\listlevel\\levelnfc4\\levelfollow1\\levelstartat1{\\leveltext"
        "\\'02\\'00);}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid9}}{\\*\\listoverridetable"
        "{\\listoverride\\listid7\\listoverridecount0\\ls1}{\\listoverride\\listid8"
        "\\listoverridecount0\\ls2}{\\listoverride\\listid9\\listoverridecount0\\ls3}}\n"
        "\\pard\\ls1\\li720\\fi-180\\f0\\fs24 Seventh\\par"
        "\\pard\\ls1\\li720\\fi-180\\f0\\fs24 Eighth\\par"
        "\\pard\\ls2\\li720\\fi-360\\f0\\fs24 Centred\\par"
        "\\pard\\ls3\\li720\\fi-360\\f0\\fs24 Spaced\\par"
        "\\pard\\f0\\fs24 Plain\\par}";
    // A4 as some printers' drivers give it, a little wider and taller.
    all["paper-near-a4"] =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
        "\\paperw11952\\paperh16848\\margl1134\\margr1134\\margt1134\\margb1134\n"
        "\\pard\\qr\\f0\\fs24 Right\\par}";
    return all;
}

} // namespace printfixtures
