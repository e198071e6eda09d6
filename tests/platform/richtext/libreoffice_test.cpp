// LibreOffice as an independent judge of the RTF we write and a source of RTF we must read.
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextFrame>
#include <QXmlStreamReader>
#include <climits>
#include <gtest/gtest.h>
#include <memory>

using rich::Document;

namespace {

// Every LibreOffice conversion that the tests read is made once, in SetUpTestSuite, from files
// written into the shared temporary directory.
class LibreOffice : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        soffice_ = QStandardPaths::findExecutable("soffice");
        if (soffice_.isEmpty())
            return;
        dir_ = std::make_unique<QTemporaryDir>();
        Document doc;
        richtest::buildSampleDocument(doc);
        // The expected text comes from our own model before it is written, so
        // ShowsExactlyOurBodyText compares LibreOffice's reading with what we meant to write.
        expectedText_ = doc.plainText();
        rich::RtfWriter::save(doc, path("sample.rtf"));
        // These give out/sample.fodt, out/sample.txt and lo/sample.rtf.
        convert("fodt", "sample.rtf", "out");
        convert("txt:Text (encoded):UTF8", "sample.rtf", "out");
        convert("rtf", "sample.rtf", "lo");
        // Text beyond cp1252 under a heading style, as LibreOffice writes it.
        QFile html(path("styled.html"));
        if (html.open(QIODevice::WriteOnly))
            html.write(u"<html><head><meta charset=\"utf-8\"></head><body><h1>Заголовок "
                       u"один</h1><p>Привет, café and Ελλάδα.</p></body></html>"_qs.toUtf8());
        html.close();
        // The HTML (StarWriter) filter makes LibreOffice open the page as a Writer document; its
        // RTF lands at lo/styled.rtf.
        convert("rtf", "styled.html", "lo", "HTML (StarWriter)");
        // Text in the Symbol font under a style sheet: LibreOffice writes it again its own way.
        QFile symbol(path("symbol.rtf"));
        if (symbol.open(QIODevice::WriteOnly))
            symbol.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}"
                         "{\\f1\\ftech\\fcharset2 Symbol;}}{\\stylesheet{\\fs24 Normal;}"
                         "{\\s1\\sbasedon0\\qc\\b\\fs32 heading 1;}}"
                         "\\pard\\s1\\qc\\b\\fs32 Dosage\\par"
                         "\\pard\\plain Dose {\\f1 \\'61\\'62\\'b3\\'b1} 5 mg\\par}");
        symbol.close();
        QDir(path("in")).mkpath(".");
        QFile::rename(path("symbol.rtf"), path("in/symbol.rtf"));
        // The result is lo/symbol.rtf.
        convert("rtf", "in/symbol.rtf", "lo");
        QFile letter(path("justified.rtf"));
        if (letter.open(QIODevice::WriteOnly))
            letter.write(justifiedLetter());
        letter.close();
        // Gives lo/justified.pdf, and the next one gives lo/hanging.pdf.
        convert("pdf", "justified.rtf", "lo");
        QFile hanging(path("hanging.rtf"));
        if (hanging.open(QIODevice::WriteOnly))
            hanging.write(hangingList());
        hanging.close();
        convert("pdf", "hanging.rtf", "lo");
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (soffice_.isEmpty())
            GTEST_SKIP() << "soffice is not installed";
    }

    // Needs dir_, which exists only after setup has found soffice.
    static QString path(const QString& name) { return dir_->filePath(name); }

    // One soffice at a time (the tests share a lock), with a profile of its own.
    static void convert(const QString& format, const QString& file, const QString& outDir,
                        const QString& inFilter = {}) {
        QProcess p;
        // Working directory and output directory both lie in the temporary directory.
        p.setWorkingDirectory(dir_->path());
        QStringList args = {"-env:UserInstallation=" +
                                QUrl::fromLocalFile(path("profile")).toString(),
                            "--headless", "--norestore"};
        // --infilter is passed only when a filter is given; otherwise LibreOffice picks the input
        // filter itself.
        if (!inFilter.isEmpty())
            args << "--infilter=" + inFilter;
        p.start(soffice_,
                args + QStringList{"--convert-to", format, "--outdir", path(outDir), path(file)});
        // Waits up to 240 s and doesn't check the exit status; a failed conversion shows up as a
        // missing file.
        p.waitForFinished(240000);
    }

    // Our PDF of the RTF; returns the number of pages.
    static int printOurs(const QByteArray& rtf, const QString& name) {
        Document doc;
        rich::RtfReader::read(rtf, doc);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path(name));
        // Pages 1 to INT_MAX means every page. HighResolution sets the printer's resolution.
        return rich::PageLayout(doc).print(printer, 1, INT_MAX);
    }

    static QByteArray read(const QString& name) {
        QFile f(path(name));
        // A missing file reads as empty, which is why the tests assert on isEmpty() before
        // parsing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Text lines without list labels and trailing blanks.
    static QStringList lines(QString text) {
        // Matches a bullet or a number with a dot at the start of a line, then whitespace. For
        // example, "  2. Take" becomes "Take".
        static const QRegularExpression label(QStringLiteral("^\\s*(\u2022|\\d+\\.)\\s+"));
        // Windows line ends are made plain, and a byte-order mark is removed only at the very
        // start.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        QStringList out;
        for (QString line : text.split(u'\n')) {
            line.remove(label);
            // Only trailing blanks are cut, not tabs.
            while (line.endsWith(u' '))
                line.chop(1);
            out.append(line);
        }
        // Only trailing empty lines go, so empty lines between paragraphs must match in number.
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }

    // Three justified paragraphs between 1-inch margins, one indented half an inch on each side.
    static QByteArray justifiedLetter() {
        const QByteArray sentence =
            "We have reviewed the results of your examination of March and the reports of the "
            "laboratory, and we would like to discuss the findings with you at your next visit. ";
        QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
                         "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
        // Paragraph one is justified between the margins. Paragraph two is indented 720 twips
        // (half an inch) on each side with 240 twips (12 pt) of space before. Paragraph three has
        // only the space before. Each holds the sentence four times.
        for (const char* indent : {"", "\\li720\\ri720\\sb240", "\\sb240"})
            rtf += QByteArray("\\pard\\qj") + indent + "\\f0\\fs24 " + sentence.repeated(4) +
                   "\\par\n";
        return rtf + "}";
    }

    // A numbered list and typed-in numbers with hanging indents and no tab stops, one item long
    // enough to wrap; then a default stop after an indent off the half-inch grid.
    static QByteArray hangingList() {
        QByteArray rtf =
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}"
            "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat1\\levelfollow0"
            "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}\\listid1}}"
            "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
            "\\paperw12240\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\n";
        const char* items[] = {"Take the tablets twice daily with food and plenty of water, and "
                               "stop at once if a rash appears",
                               "Return in two weeks"};
        for (int i = 0; i < 2; ++i)
            rtf += "\\pard\\ls1\\li720\\fi-360{\\listtext " + QByteArray::number(i + 1) +
                   ".\\tab}\\f0\\fs24 " + items[i] + "\\par\n";
        // (a)'s text starts at 1080 twips (54 pt). (b)'s label starts 200 twips (10 pt) past the
        // margin and its text at 1200 (60 pt). "Dose" has no first-line indent, so its tab goes to
        // a default stop.
        rtf += "\\pard\\li1080\\fi-720\\f0\\fs24 (a)\\tab Fasting\\par\n"
               "\\pard\\li1200\\fi-1000\\f0\\fs24 (b)\\tab Bloods\\par\n"
               "\\pard\\li1080\\f0\\fs24 Dose\\tab Daily\\par\n";
        return rtf + "}";
    }

    // A paragraph for each font charset, led by its number, in a document of cp850.
    static QByteArray fontCharsetDocument() {
        QByteArray fonts, body;
        for (const richtest::FontCharset& c : richtest::fontCharsets()) {
            fonts += c.fontEntry();
            // Each paragraph starts with its charset number, which ReadsEachFontCharsetAsItDoes
            // takes as the line's first word to choose the lines it skips.
            body += "\\pard " + QByteArray::number(c.charset) + " {" + c.run() + "}\\par\n";
        }
        return "{\\rtf1\\ansi\\ansicpg850\\deff0{\\fonttbl{\\f0 Arial;}" + fonts + "}\n" + body +
               "}";
    }

    static QString soffice_;
    static std::unique_ptr<QTemporaryDir> dir_;
    static QString expectedText_;
};

QString LibreOffice::soffice_;
std::unique_ptr<QTemporaryDir> LibreOffice::dir_;
QString LibreOffice::expectedText_;

struct FlatOdt {
    // totalPages comes from the user-defined meta field named "totalpages".
    QString title, subject, totalPages;
    // Column names of the database-display fields, in document order.
    QStringList fieldColumns;
    // Names of styles whose paragraph properties break the page before.
    QSet<QString> pageBreakStyles;
    // First line of each outermost paragraph that uses such a style.
    QStringList pageBreakParagraphs;
};

// A paragraph counts as a page break only if its style was seen earlier in the stream, since the
// style set is checked when the paragraph ends.
FlatOdt parseFlatOdt(const QByteArray& xml) {
    FlatOdt odt;
    QXmlStreamReader r(xml);
    QString style, paragraphStyle, paragraphText;
    // Counts nested text:p elements. Only the outermost one sets the style and clears the text;
    // nested paragraphs add their text to it.
    int paragraphDepth = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.qualifiedName().toString();
            const auto attrs = r.attributes();
            if (name == "dc:title")
                odt.title = r.readElementText();
            else if (name == "dc:subject")
                odt.subject = r.readElementText();
            else if (name == "meta:user-defined" && attrs.value("meta:name") == u"totalpages")
                odt.totalPages = r.readElementText();
            else if (name == "style:style")
                style = attrs.value("style:name").toString();
            else if (name == "style:paragraph-properties" &&
                     attrs.value("fo:break-before") == u"page")
                odt.pageBreakStyles.insert(style);
            else if (name == "text:database-display")
                odt.fieldColumns.append(attrs.value("text:column-name").toString());
            else if (name == "text:p" && paragraphDepth++ == 0) {
                paragraphStyle = attrs.value("text:style-name").toString();
                paragraphText.clear();
            }
        } else if (r.isCharacters() && paragraphDepth > 0) {
            paragraphText += r.text();
        } else if (r.isEndElement() && r.qualifiedName() == u"text:p" && --paragraphDepth == 0) {
            // Up to the first line: a picture's data follows.
            if (odt.pageBreakStyles.contains(paragraphStyle))
                odt.pageBreakParagraphs.append(paragraphText.section(u'\n', 0, 0).trimmed());
        }
    }
    return odt;
}

} // namespace

// LibreOffice's reading of our sample.rtf must give its document properties, both merge fields,
// the page count and one page break.
TEST_F(LibreOffice, FindsOurPropertiesPageBreaksAndMergeFields) {
    const FlatOdt odt = parseFlatOdt(read("out/sample.fodt"));
    EXPECT_EQ(odt.title, "Letter to Dr. Smith {draft}");
    EXPECT_EQ(odt.subject, "Follow-up visit");
    EXPECT_EQ(odt.totalPages, "2");
    EXPECT_EQ(odt.fieldColumns, QStringList({"Patient.First Name", "Insured #1.Chart Number"}));
    EXPECT_EQ(odt.pageBreakParagraphs, QStringList({"Second page"}));
}

TEST_F(LibreOffice, ShowsExactlyOurBodyText) {
    // Both sides go through lines(), so list labels and trailing blanks don't count.
    EXPECT_EQ(lines(QString::fromUtf8(read("out/sample.txt"))), lines(expectedText_));
}

TEST_F(LibreOffice, RtfItWritesReadsIntoOurModel) {
    // LibreOffice's own RTF of our sample, read back into our model.
    const QByteArray theirs = read("lo/sample.rtf");
    ASSERT_FALSE(theirs.isEmpty());
    Document doc;
    rich::RtfReader::read(theirs, doc);
    EXPECT_EQ(lines(doc.plainText()), lines(expectedText_));
    EXPECT_EQ(doc.variables().value("title"), "Letter to Dr. Smith {draft}");
    EXPECT_EQ(doc.variables().value("totalpages"), "2");
    ASSERT_EQ(doc.mergeFields().size(), 2);
    EXPECT_EQ(doc.mergeFields()[1].name, "Insured #1.Chart Number");
    // 1800 twips, i.e. 1.25 inches.
    EXPECT_EQ(doc.pageSetup().marginLeft, 1800);

    const QTextBlock heading = doc.textDocument()->begin();
    const QTextCharFormat f = heading.begin().fragment().charFormat();
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
    EXPECT_EQ(f.fontPointSize(), 16);
    // Masked because the alignment may carry vertical flags as well.
    EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    int pictures = 0, pageBreaks = 0, tables = 0, lists = 0;
    for (QTextBlock b = doc.textDocument()->begin(); b.isValid(); b = b.next()) {
        // startsPage's result counts as 0 or 1.
        pageBreaks += Document::startsPage(b);
        lists += b.textList() != nullptr;
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) {
                const QTextImageFormat img = it.fragment().charFormat().toImageFormat();
                const rich::Picture* picture = doc.picture(img.name());
                ASSERT_NE(picture, nullptr);
                if (picture->kind == rich::Picture::Kind::Png) {
                    // The PNG must keep its width of 36 points, half an inch.
                    EXPECT_NEAR(rich::formatToPoints(img.width()), 36, 1);
                    EXPECT_EQ(picture->data, richtest::samplePng().data);
                }
                ++pictures;
            }
    }
    // Only frames directly under the root frame are visited, so a table nested in a cell isn't
    // counted.
    for (auto it = doc.textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame())) {
            ++tables;
            EXPECT_EQ(t->rows(), 3);
            EXPECT_EQ(t->columns(), 3);
            EXPECT_EQ(t->cellAt(1, 0).firstCursorPosition().block().text(), "Lopez");
            EXPECT_EQ(t->cellAt(2, 0).columnSpan(), 2);
        }
    EXPECT_EQ(pictures, 2);
    EXPECT_EQ(pageBreaks, 1);
    EXPECT_EQ(tables, 1);
    EXPECT_EQ(lists, 3);

    // Our output must be a fixed point: reading it and writing again gives the same bytes.
    const QByteArray ours = rich::RtfWriter::write(doc);
    Document again;
    rich::RtfReader::read(ours, again);
    EXPECT_EQ(rich::RtfWriter::write(again), ours);
}

TEST_F(LibreOffice, ItsStylesAndTextBeyondCp1252ReadIntoOurModel) {
    const QByteArray theirs = read("lo/styled.rtf");
    ASSERT_FALSE(theirs.isEmpty());
    // Makes sure the reader's style-sheet path is really exercised.
    ASSERT_TRUE(theirs.contains("\\stylesheet"));
    Document doc;
    rich::RtfReader::read(theirs, doc);
    EXPECT_EQ(lines(doc.plainText()),
              QStringList({u"Заголовок один"_qs, u"Привет, café and Ελλάδα."_qs}));
    const QTextBlock heading = doc.textDocument()->begin();
    EXPECT_EQ(heading.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.begin().fragment().charFormat().fontPointSize(), 24);
    EXPECT_NE(heading.next().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

TEST_F(LibreOffice, ItsSymbolFontTextReadsAsTheCharactersItShows) {
    const QByteArray theirs = read("lo/symbol.rtf");
    ASSERT_FALSE(theirs.isEmpty());
    Document doc;
    rich::RtfReader::read(theirs, doc);
    // The Symbol-font bytes must read as the characters that LibreOffice shows for them.
    EXPECT_EQ(lines(doc.plainText()),
              QStringList({"Dosage", u"Dose \u03b1\u03b2\u2265\u00b1 5 mg"_qs}));
    const QTextBlock heading = doc.textDocument()->begin();
    EXPECT_EQ(heading.begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.begin().fragment().charFormat().fontPointSize(), 16);
    EXPECT_EQ(heading.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_NE(heading.next().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(heading.next().begin().fragment().charFormat().fontPointSize(), 12);
}

// Each font's bytes read in the code page of its charset, as LibreOffice reads them. Not
// compared: Mac Thai, for which LibreOffice has no converter; Mac Hebrew and Arabic, for which
// neither has one (LibreOffice then reads cp1252, we the document's code page); OEM, which
// LibreOffice reads as cp850 and Word in the system's OEM code page (437 in the US).
TEST_F(LibreOffice, ReadsEachFontCharsetAsItDoes) {
    // Written and converted here rather than in setup, so only this test pays for it.
    QFile charsets(path("charsets.rtf"));
    ASSERT_TRUE(charsets.open(QIODevice::WriteOnly));
    charsets.write(fontCharsetDocument());
    charsets.close();
    convert("txt:Text (encoded):UTF8", "charsets.rtf", "out");
    const QStringList theirs = lines(QString::fromUtf8(read("out/charsets.txt")));
    Document doc;
    rich::RtfReader::read(fontCharsetDocument(), doc);
    const QStringList ours = lines(doc.plainText());
    // Equal line counts keep the two lists aligned, so comparing by index pairs each charset with
    // itself.
    ASSERT_EQ(theirs.size(), ours.size()) << theirs.join(u'|').toStdString();
    const QStringList notCompared = {"83", "84", "87", "255"};
    for (qsizetype i = 0; i < ours.size(); ++i) {
        // The charset number is the first word of each line.
        if (!notCompared.contains(ours[i].section(u' ', 0, 0))) {
            EXPECT_EQ(theirs[i].toStdString(), ours[i].toStdString());
        }
    }
}

TEST_F(LibreOffice, BreaksJustifiedLinesWhereWeDo) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(printOurs(justifiedLetter(), "ours.pdf"), 1);
    // The last word of each line.
    auto lineEnds = [](const QString& pdf) {
        QProcess p;
        // With "-" as its output, pdftotext writes to standard output.
        p.start(QStandardPaths::findExecutable("pdftotext"), {pdf, "-"});
        p.waitForFinished(60000);
        QStringList ends;
        // Blank lines are skipped, leaving one last word per printed line.
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n'))
            if (const QStringList words = line.split(u' ', Qt::SkipEmptyParts); !words.isEmpty())
                ends.append(words.last());
        return ends;
    };
    const QStringList ours = lineEnds(path("ours.pdf"));
    // More than 12 line ends shows the paragraphs wrapped, so the comparison covers real line
    // breaks.
    EXPECT_GT(ours.size(), 12);
    EXPECT_EQ(ours.join(u' ').toStdString(),
              lineEnds(path("lo/justified.pdf")).join(u' ').toStdString());
}

TEST_F(LibreOffice, LinesUpHangingIndentsWhereItDoes) {
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    ASSERT_EQ(printOurs(hangingList(), "hanging.pdf"), 1);
    // Word boxes by text, in points, from each PDF.
    const QHash<QString, richtest::WordBox> ours = richtest::pdfWords(path("hanging.pdf"));
    const QHash<QString, richtest::WordBox> theirs = richtest::pdfWords(path("lo/hanging.pdf"));
    ASSERT_TRUE(theirs.contains("Take"));
    // Qt sets a list label a blank before the text, not at the first-line indent: "1." comes
    // out 6 points further right.
    const QSet<QString> labels = {"1.", "2."};
    // Every word that LibreOffice prints must be in ours, with its left edge within 1 point, or 7
    // for the labels.
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        ASSERT_TRUE(ours.contains(it.key()));
        EXPECT_NEAR(ours[it.key()].left, it->left, labels.contains(it.key()) ? 7 : 1);
    }
}
