/*
 * Tests ReadDocumentHeader, which takes a title, date, subject and author from a document file's
 * RTF. The fixture writes each case to a fresh numbered file in a temporary folder. Each file
 * holds either raw bytes or a document saved by RtfWriter with title, subject and comment
 * variables set. A comment starting "[[[" gives the date up to the first space and the author
 * after it. The raw cases show a byte scan rather than a full RTF parse: escaped spaces are
 * decoded, other control words stay as written, and text cut off at the end of the file still
 * counts.
 */
#include "editor/documents/document_header.h"
#include "platform/richtext/rich_error.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class Header : public ::testing::Test {
protected:
    QString file(const QByteArray& bytes) {
        // The counter gives each file its own name, so several cases in one test never overwrite
        // each other.
        const QString path = dir_.filePath(QStringLiteral("doc%1.skd").arg(++count_));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QString saved(const QString& title, const QString& subject, const QString& comment) {
        rich::Document doc;
        doc.variables().set("title", title);
        doc.variables().set("subject", subject);
        doc.variables().set("comment", comment);
        doc.variables().set("totalpages", "1");
        // The body holds text that looks like a title group, which the reader must not take for
        // the title.
        QTextCursor(doc.textDocument()).insertText("Body {\\title not this}");
        return file(rich::RtfWriter::write(doc));
    }
    QTemporaryDir dir_;
    int count_ = 0;
};

void expectHeader(const DocumentHeader& h, const QString& title, const QString& date,
                  const QString& subject, const QString& author) {
    EXPECT_EQ(h.title, title);
    EXPECT_EQ(h.date, date);
    EXPECT_EQ(h.subject, subject);
    EXPECT_EQ(h.author, author);
}

} // namespace

TEST_F(Header, ReadsWhatTheWriterWrote) {
    const struct {
        QString title, subject, comment, date, author;
    } cases[] = {
        {"Letter to the patient", "Follow up of the visit", "[[[3/7/2024 Anna Maria Lopez",
         "3/7/2024", "Anna Maria Lopez"},
        {"Caf\u00e9 \u20ac r\u00e9sum\u00e9", "\u03a9 and \U0001F600", "[[[12/31/2023 J\u00f6rg",
         "12/31/2023", "J\u00f6rg"},
        {"Braces {a} and \\back\\slash", "}", "[[[1/2/2024 {x}", "1/2/2024", "{x}"},
        // An empty author: the date stays the date.
        {"T", "S", "[[[3/7/2024 ", "3/7/2024", ""},
        {"", "", "", "", ""},
    };
    // Round trip: braces, backslashes and characters beyond Latin-1 in the variables must come
    // back as set.
    for (const auto& c : cases)
        expectHeader(ReadDocumentHeader(saved(c.title, c.subject, c.comment)), c.title, c.date,
                     c.subject, c.author);
}

TEST_F(Header, FollowsTheScanOfRawFiles) {
    const struct {
        QByteArray rtf;
        QString title, date, subject, author;
    } cases[] = {
        {"{\\rtf1\r\n{\\title Three\\'20blank\\'20words}{\\subject x}}", "Three blank words", "",
         "x", ""},
        {"{\\rtf1\r\n{\\*\\userprops {\\comment two words}}}", "", "two", "", "words"},
        {"{\\rtf1\r\n{\\*\\userprops {\\comment oneword}}}", "", "", "", "oneword"},
        {"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Just text\\par}", "", "", "", ""},
        // The five key bytes after a brace may swallow the next brace.
        {"{\\rtf1{\\title Hidden}", "", "", "", ""},
        {"{\\rtf1\r\n{\\title Cut off in the ti", "Cut off in the ti", "", "", ""},
        {"{\\rtf1\r\n{\\title Cut after backslash\\", "Cut after backslash\\", "", "", ""},
        {"{\\rtf1\r\n{\\*\\userprops {\\comment [[[3/7/2024 Ann}}{\\title Late}", "", "3/7/2024",
         "", "Ann"},
        // Other control words stay as written.
        {"{\\rtf1\r\n{\\title a\\tab b}}", "a\\tab b", "", "", ""},
        {"{\\rtf1\r\n{\\title ab", "ab", "", "", ""},
        {"{\\rtf1\r\n{\\tit", "", "", "", ""},
        {"{", "", "", "", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rtf.toStdString());
        // In the comment "two words", with no "[[[" marker, the first word becomes the date and
        // the rest becomes the author; a single word becomes the author alone.
        expectHeader(ReadDocumentHeader(file(c.rtf)), c.title, c.date, c.subject, c.author);
    }
}

// The plain file read after the full one must give all-empty values, so nothing carries over from
// the previous call.
TEST_F(Header, AFileWithoutGroupsAfterOneWithThemGivesEmptyValues) {
    expectHeader(ReadDocumentHeader(saved("T", "S", "[[[3/7/2024 A B")), "T", "3/7/2024", "S",
                 "A B");
    expectHeader(ReadDocumentHeader(file("{\\rtf1 plain}")), "", "", "", "");
}

TEST_F(Header, AMissingFileRaises) {
    // A missing file throws rich::Error rather than giving empty values.
    EXPECT_THROW(ReadDocumentHeader(dir_.filePath("missing.skd")), rich::Error);
}
