// Drag and drop, picture handles and table column edges, driven by mouse and drop events.
#include "platform/richtext/editor.h"
#include "platform/richtext/page_layout.h"
#include "platform/richtext/rtf_reader.h"
#include "platform/richtext/rtf_writer.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using rich::Editor;

namespace {

// The offscreen platform runs no drag: the test delivers the drop where a user would release.
class DragEditor : public Editor {
public:
    // Called where a real drag would run, and returns the action the drag ended with.
    std::function<Qt::DropAction(QDrag*)> onDrag;

protected:
    // Without a handler the drag ends with IgnoreAction, as if nothing took the drop.
    Qt::DropAction execDrag(QDrag* drag) override {
        return onDrag ? onDrag(drag) : Qt::IgnoreAction;
    }
};

// Sends a drag over the editor and a drop at the point; the action the editor took, or
// IgnoreAction when it refused.
Qt::DropAction drop(Editor& target, const QMimeData* data, QPointF at,
                    Qt::KeyboardModifiers keys = {}, Qt::DropAction proposed = Qt::MoveAction) {
    // An enter event goes first. The drop is sent only when the editor accepts the enter, and both
    // events carry the proposed action.
    const Qt::DropActions possible = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), possible, data, Qt::LeftButton, keys);
    enter.setDropAction(proposed);
    QApplication::sendEvent(target.viewport(), &enter);
    if (!enter.isAccepted())
        return Qt::IgnoreAction;
    QDropEvent event(at, possible, data, Qt::LeftButton, keys);
    event.setDropAction(proposed);
    QApplication::sendEvent(target.viewport(), &event);
    return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
}

// The view point of the caret at a position.
QPointF pointAt(Editor& e, int position) {
    // Moves the caret to the position only to read where it would be drawn, then restores the
    // original cursor. The point is in viewport coordinates.
    const QTextCursor keep = e.textCursor();
    QTextCursor c = keep;
    c.setPosition(position);
    e.setTextCursor(c);
    const QPointF at = e.caretRect().center();
    e.setTextCursor(keep);
    return at;
}

// Moves carry NoButton as the changed button, while presses and releases carry the left button.
// buttons is the state after the event, so a release passes NoButton.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent event(type, at, w->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// One move between press and release, long enough to start a drag or to move a handle or edge.
void dragMouse(Editor& e, QPointF from, QPointF to) {
    mouse(e.viewport(), QEvent::MouseButtonPress, from);
    mouse(e.viewport(), QEvent::MouseMove, to);
    mouse(e.viewport(), QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// "Hello " + bold "big" + a merge field + " world", with "big[F]" selected.
void fill(Editor& e) {
    e.insertText("Hello ");
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    e.mergeCurrentCharFormat(bold);
    e.insertText("big");
    e.insertMergeField("F");
    bold.setFontWeight(QFont::Normal);
    e.mergeCurrentCharFormat(bold);
    e.insertText(" world");
    QTextCursor c = e.textCursor();
    c.setPosition(6);
    c.setPosition(12, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

bool boldAt(const Editor& e, int position) {
    QTextCursor c(e.document().textDocument());
    c.setPosition(position + 1);
    return c.charFormat().fontWeight() == QFont::Bold;
}

// Reads the size stored in the picture's format, converted to points by formatToPoints.
QSizeF pictureSize(const Editor& e, int position) {
    QTextCursor c(e.document().textDocument());
    c.setPosition(position + 1);
    const QTextImageFormat f = c.charFormat().toImageFormat();
    return {rich::formatToPoints(f.width()), rich::formatToPoints(f.height())};
}

// The first table among the root frame's direct child frames, or null when there is none.
QTextTable* firstTable(const Editor& e) {
    for (auto it = e.document().textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (auto* t = qobject_cast<QTextTable*>(it.currentFrame()))
            return t;
    return nullptr;
}

} // namespace

TEST(EditorMouseTest, DraggingTheSelectionMovesOrCopiesItWithFormatsAndFields) {
    // dropAt is the position in the target where the drop goes; landsAt is where the dropped text
    // starts afterwards. Moving "big[F]" to 18 in the same editor removes six characters before
    // the drop point, so it lands at 12 and gives "Hello  world" followed by "big[F]". Dropping at
    // 9, inside the selection, changes nothing.
    const struct {
        const char* name;
        bool otherEditor;
        Qt::KeyboardModifiers keys;
        int dropAt, landsAt; // -1: does not land
        QString source, target;
    } cases[] = {
        {"move to the end", false, {}, 18, 12, "Hello  worldbig[F]", ""},
        {"copy to the start", false, Qt::ControlModifier, 0, 0, "big[F]Hello big[F] world", ""},
        {"onto itself", false, {}, 9, -1, "Hello big[F] world", ""},
        {"move to another editor", true, {}, 1, 1, "Hello  world", "xbig[F]y"},
        {"copy to another editor", true, Qt::ControlModifier, 1, 1, "Hello big[F] world",
         "xbig[F]y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DragEditor from;
        Editor to;
        from.resize(700, 400);
        to.resize(700, 400);
        fill(from);
        to.insertText("xy");
        // In the cases that stay in one editor, the source itself is the drop target.
        Editor& target = c.otherEditor ? static_cast<Editor&>(to) : from;
        const QPointF dropPoint = pointAt(target, c.dropAt);
        // The drop runs inside the editor's own drag call, as a blocking drag would deliver it.
        // Ctrl proposes a copy, anything else a move.
        from.onDrag = [&](QDrag* drag) {
            return drop(target, drag->mimeData(), dropPoint, c.keys,
                        c.keys & Qt::ControlModifier ? Qt::CopyAction : Qt::MoveAction);
        };
        // The press is inside the selection, at 8, and the move of 40 pixels starts the drag.
        const QPointF inside = pointAt(from, 8);
        dragMouse(from, inside, inside + QPointF(40, 0));
        EXPECT_EQ(from.document().plainText(), c.source);
        if (c.otherEditor) {
            EXPECT_EQ(to.document().plainText(), c.target);
        }
        Editor& landed = c.otherEditor ? to : from;
        if (c.landsAt < 0)
            continue;
        // Both the first dropped character and the last character of "[F]" must keep the bold of
        // the dragged text.
        EXPECT_TRUE(boldAt(landed, c.landsAt));
        EXPECT_TRUE(boldAt(landed, c.landsAt + 5));
        EXPECT_EQ(landed.textCursor().selectedText(), "big[F]");
        const QList<rich::MergeFieldSpan> fields = landed.document().mergeFields();
        ASSERT_FALSE(fields.isEmpty());
        EXPECT_EQ(fields.last().name, "F");
        // A move inside one editor is one step to undo.
        landed.undo();
        EXPECT_EQ(landed.document().plainText(), c.otherEditor ? "xy" : "Hello big[F] world");
    }
}

TEST(EditorMouseTest, DroppedFilesInsertAtTheDropPointOrAreRefused) {
    QTemporaryDir dir;
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.filePath(name);
    };
    // Holds bold "Bold" and a merge field whose shown result is "x". Both go in at the drop point
    // between "A" and "B".
    const QString rtf = write("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\b Bold\\b0 "
                                            "{\\field{\\*\\fldinst MERGEFIELD A.B}{\\fldrslt x}}}");
    // The upper-case extension has to be recognised too. The single byte after "caf" is expected
    // to arrive as "é".
    const QString txt = write("note.TXT", "caf\xe9");
    const QString png = write("logo.png", richtest::samplePng().data);
    // Named like a picture but not decodable. It is accepted as a drop but inserts nothing.
    const QString broken = write("broken.png", "not a picture");
    const QString pdf = write("paper.pdf", "%PDF-1.4");
    const struct {
        const char* name;
        QStringList files;
        Qt::DropAction action; // IgnoreAction: refused
        QString text;
        int pictures, fields;
    } cases[] = {
        {"rtf", {rtf}, Qt::CopyAction, "ABoldxB", 0, 1},
        {"text", {txt}, Qt::CopyAction, u"Acaf\u00e9B"_qs, 0, 0},
        {"picture", {png}, Qt::CopyAction, "AB", 1, 0},
        {"an unreadable picture adds nothing", {broken}, Qt::CopyAction, "AB", 0, 0},
        {"other files are refused", {pdf}, Qt::IgnoreAction, "AB", 0, 0},
        {"only the files that fit", {pdf, png, txt}, Qt::CopyAction, u"Acaf\u00e9B"_qs, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.resize(700, 400);
        e.insertText("AB");
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& f : c.files)
            urls.append(QUrl::fromLocalFile(f));
        data.setUrls(urls);
        // A file manager offers to move: the files stay where they are all the same.
        EXPECT_EQ(drop(e, &data, pointAt(e, 1)), c.action);
        EXPECT_EQ(e.document().plainText(), c.text);
        int pictures = 0;
        // Counts the text fragments that carry an image format, which gives one per inserted
        // picture.
        for (QTextBlock b = e.document().textDocument()->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it)
                pictures += it.fragment().charFormat().isImageFormat();
        EXPECT_EQ(pictures, c.pictures);
        EXPECT_EQ(e.document().mergeFields().size(), c.fields);
    }
    // The clipboard takes the same path.
    Editor e;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(txt)});
    // The mime data's text is only the file's path. The expected result is the file's content, not
    // the path.
    data.setText(txt);
    e.insertFromMimeData(&data);
    EXPECT_EQ(e.document().plainText(), u"caf\u00e9"_qs);
}

TEST(EditorMouseTest, PictureHandlesResizeThePictureUndoably) {
    const struct {
        // Index 2 is the bottom right corner, 5 the middle of the right side and 6 the middle of
        // the bottom. The sample picture is 36 by 24 points.
        int handle; // corners clockwise from the top left, then the sides' middles from the top
        QPointF by; // in points
        QSizeF size;
    } cases[] = {
        {2, {36, 2}, {72, 48}},    // bottom right: the wider pull wins, the shape stays
        {2, {-18, -18}, {18, 12}}, // smaller
        {0, {-3, -12}, {54, 36}},  // top left grows up and to the left
        {5, {12, 30}, {48, 24}},   // the right side: only the width
        {6, {50, 6}, {36, 30}},    // the bottom: only the height
    };
    // For corners the larger pull in points sets the size and the shape is kept. Pulling the top
    // left by (-3, -12) adds 12 to the height, making it 36, so the width becomes 36 * 36 / 24 =
    // 54. For an equal pull of (-18, -18) the width wins: 18 by 12.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handle);
        Editor e;
        e.resize(800, 600);
        e.insertText("A");
        e.insertPicture(richtest::samplePng());
        e.insertText("B");
        const QRectF inDoc = e.pictureRect(1);
        ASSERT_FALSE(inDoc.isNull());
        EXPECT_NEAR(inDoc.height() / inDoc.width(), 24 / 36.0, 0.01);
        // View pixels per 100 document units, used to turn the picture's document rectangle into
        // view coordinates.
        const double view = e.documentToView({100, 0}).x() - e.documentToView({0, 0}).x();
        const QRectF r(e.documentToView(inDoc.topLeft()), inDoc.size() * view / 100);
        // View pixels of a point of the picture's size.
        const double s = r.width() / 36;
        // A click selects the picture; its handles stand at the corners and the sides' middles.
        QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, r.center().toPoint());
        // The picture's selected text is its single object replacement character.
        ASSERT_EQ(e.textCursor().selectedText(), QString(QChar::ObjectReplacementCharacter));
        // Where each handle stands on the picture, as a fraction of its width and height.
        const QPointF handles[] = {{0, 0},  {1, 0},  {1, 1},  {0, 1},
                                   {.5, 0}, {1, .5}, {.5, 1}, {0, .5}};
        const QPointF from(r.left() + handles[c.handle].x() * r.width(),
                           r.top() + handles[c.handle].y() * r.height());
        // Hovering over a handle must show a resize cursor instead of the text I-beam.
        mouse(e.viewport(), QEvent::MouseMove, from, Qt::NoButton);
        EXPECT_NE(e.viewport()->cursor().shape(), Qt::IBeamCursor);
        dragMouse(e, from, from + c.by * s);
        EXPECT_NEAR(pictureSize(e, 1).width(), c.size.width(), 0.2);
        EXPECT_NEAR(pictureSize(e, 1).height(), c.size.height(), 0.2);
        EXPECT_NEAR(e.pictureRect(1).width(), inDoc.width() * c.size.width() / 36, 0.5);
        const QByteArray written = rich::RtfWriter::write(e.document());
        // RTF picture goals are in twips, 20 to a point: 72 by 48 points is written as 1440 by
        // 960.
        EXPECT_TRUE(
            written.contains("\\picwgoal" + QByteArray::number(qRound(c.size.width() * 20)) +
                             "\\pichgoal" + QByteArray::number(qRound(c.size.height() * 20))));
        e.undo();
        // One undo brings back the original 36-point width and leaves the text unchanged.
        EXPECT_NEAR(pictureSize(e, 1).width(), 36, 0.2);
        EXPECT_EQ(e.document().plainText(), "AB");
    }
}

TEST(EditorMouseTest, TableColumnEdgesDragToNewWidthsUndoably) {
    const struct {
        // Each column starts 2880 twips wide, which is 144 points. Moving the middle edge by 36
        // points puts it at 2880 + 720 = 3600. A pull of 400 points stops at 5580, leaving the
        // right column its narrowest width of 180 twips. Moving the right edge by 18 points gives
        // 5760 + 360 = 6120.
        int edge;         // 1 between the columns, 2 the table's right edge
        double by;        // points
        QByteArray cells; // as written back
    } cases[] = {
        {1, 36, "\\cellx3600\\cellx5760"},
        {1, -72, "\\cellx1440\\cellx5760"},
        {1, 400, "\\cellx5580\\cellx5760"}, // the right column keeps its narrowest
        {2, 18, "\\cellx2880\\cellx6120"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        Editor e;
        e.resize(900, 600);
        rich::RtfReader::read(
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\trgaph108"
            "\\cellx2880\\cellx5760 \\intbl One\\cell Two\\cell\\row"
            "\\trowd\\trgaph108\\cellx2880\\cellx5760 \\intbl 3\\cell 4\\cell\\row"
            "\\pard After\\par}",
            e.document());
        const QString text = e.document().plainText();
        QTextTable* table = firstTable(e);
        ASSERT_NE(table, nullptr);
        const int inCell = table->cellAt(0, 0).firstPosition();
        QTextCursor caret(e.document().textDocument());
        caret.setPosition(inCell);
        e.setTextCursor(caret);
        // The table's left edge, the edge between the columns and the right edge, in layout units.
        const QList<double> edges = e.columnEdges(table, inCell);
        ASSERT_EQ(edges.size(), 3);
        EXPECT_NEAR(edges[1] - edges[0], edges[2] - edges[1], 0.5);
        // Layout units of a point of the columns' widths, and view pixels of one.
        const double unit = (edges[1] - edges[0]) / 144;
        const double s =
            (e.documentToView({100, 0}).x() - e.documentToView({0, 0}).x()) / 100 * unit;
        // The caret's line is inside the first row, so the edge is grabbed at a height where the
        // table is.
        const double y = e.caretRect().center().y();
        const QPointF from(e.documentToView({edges[c.edge], 0}).x(), y);
        mouse(e.viewport(), QEvent::MouseMove, from, Qt::NoButton);
        EXPECT_EQ(e.viewport()->cursor().shape(), Qt::SplitHCursor);
        dragMouse(e, from, from + QPointF(c.by * s, 0));
        QByteArray written = rich::RtfWriter::write(e.document());
        EXPECT_TRUE(written.contains(c.cells)) << written.toStdString();
        EXPECT_EQ(e.document().plainText(), text);
        // The edge stands where it was dropped.
        const QList<double> moved = e.columnEdges(table, inCell);
        // The clamped case is left out, because its edge does not end where the mouse was
        // released.
        if (c.by < 100) {
            EXPECT_NEAR(moved[c.edge], edges[c.edge] + c.by * unit, 1);
        }
        e.undo();
        written = rich::RtfWriter::write(e.document());
        EXPECT_TRUE(written.contains("\\cellx2880\\cellx5760"));
    }
}

TEST(EditorMouseTest, ADragNearTheViewsEdgeScrollsToDropBeyondIt) {
    Editor e;
    e.resize(600, 300);
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    e.insertText(lines.join(u'\n'));
    QTextCursor start = e.textCursor();
    start.setPosition(0);
    e.setTextCursor(start);
    const QPointF edge(100, e.viewport()->height() - 5);
    // The document position shown at the bottom edge before any scrolling. The drop must land past
    // it.
    const int shownLast = e.document().textDocument()->documentLayout()->hitTest(
        e.viewToDocument(edge), Qt::FuzzyHit);
    QMimeData data;
    data.setText("X");
    // Only an enter event is sent, 5 pixels above the viewport's bottom. The 400 ms wait lets the
    // view scroll with no further drag events.
    QDragEnterEvent enter(edge.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(e.viewport(), &enter);
    ASSERT_TRUE(enter.isAccepted());
    QTest::qWait(400);
    EXPECT_GT(e.verticalScrollBar()->value(), 0);
    QDropEvent dropped(edge, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(e.viewport(), &dropped);
    EXPECT_GT(e.document().plainText().indexOf(u'X'), shownLast);
}

// A section whose pages have half an inch at the top and three inches at the bottom: 39 lines
// a page where the document's pages hold 46.
TEST(EditorMouseTest, ClicksOnPagesOfASectionWithItsOwnMarginsLandOnTheirLines) {
    // Letter-size pages with one-inch margins, in twips. The second section takes 720 twips (half
    // an inch) at the top and 4320 (three inches) at the bottom, and holds 70 paragraphs from
    // "Mid0" to "Mid69".
    QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Liberation Serif;}}\\paperw12240"
        "\\paperh15840\\margl1440\\margr1440\\margt1440\\margb1440\\f0\\fs24 First\\par"
        "\\sect\\sectd\\margtsxn720\\margbsxn4320 ";
    for (int i = 0; i < 70; ++i)
        rtf += "Mid" + QByteArray::number(i) + "\\par ";
    Editor e;
    e.resize(700, 500);
    rich::RtfReader::read(rtf + "}", e.document());
    ASSERT_EQ(e.document().pageCount(), 3);
    auto start = [&](const QString& text) {
        return e.document().textDocument()->find(text).selectionStart();
    };
    const rich::PageLayout pages(e.document());
    // Lines and pages count from zero: "Mid38" is the 39th line of the second page, and "Mid39"
    // opens the third.
    EXPECT_EQ(pages.caretPlace(start("Mid38")).page, 1);
    EXPECT_EQ(pages.caretPlace(start("Mid38")).line, 38);
    EXPECT_EQ(pages.caretPlace(start("Mid39")).page, 2);
    EXPECT_EQ(pages.positionOfPage(2), start("Mid39"));
    // Asking for a page past the end and for a line past the end gives the same position.
    EXPECT_EQ(pages.positionOfPage(9), pages.positionOfLine(999));
    const double s = e.documentToView({1, 0}).x() - e.documentToView({0, 0}).x();
    // From a page's top to the next's in the view, as a document's own pages show it.
    Editor plain;
    plain.resize(700, 500);
    // A two-page document with the default margins. The distance from "a" to "b", the first lines
    // of its two pages, is the step from one page's top to the next.
    QTextCursor c(plain.document().textDocument());
    c.insertText("a");
    rich::Document::insertPageBreak(c);
    c.insertText("b");
    const double stride = (pointAt(plain, 2).y() - pointAt(plain, 0).y()) / s;
    const QPointF last = pointAt(e, start("Mid38")), first = pointAt(e, start("Mid39"));
    // The section's first page shows its first line half an inch down, as its next page does.
    EXPECT_NEAR(pointAt(e, start("Mid0")).y() - pointAt(e, start("First")).y(), (stride - 36) * s,
                2);
    // Both pages start their text at the same depth, so the gap is the page step less the 38 lines
    // of 13.8 points that come before "Mid38".
    EXPECT_NEAR(first.y() - last.y(), (stride - 38 * 13.8) * s, 2 * s);
    const struct {
        const char* where;
        QPointF at;
        QString lands;
    } clicks[] = {
        {"on a page's last line", last, "Mid38"},
        {"in its bottom margin", last + QPointF(0, 150 * s), "Mid38"},
        {"in the next page's top margin", first - QPointF(0, 20 * s), "Mid39"},
        {"on that page's first line", first, "Mid39"},
    };
    // A click below a page's last line, in its bottom margin, stays on that line. A click in the
    // next page's top margin lands on that page's first line.
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.where);
        QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, c.at.toPoint());
        EXPECT_EQ(e.textCursor().block().text(), c.lands);
    }
}
