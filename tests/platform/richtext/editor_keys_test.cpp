// Everyday typing and selecting as a word processor's user expects it: keys, undo steps, the
// mouse's clicks, wheel and edge scrolling, the menu key and composed characters.
#include "platform/richtext/editor.h"
#include "platform/richtext/rtf_reader.h"
#include "tests/platform/richtext/rich_test_support.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextTable>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

using rich::Editor;

namespace {

QString text(const Editor& e) {
    return e.document().plainText();
}

// Sets the anchor first and then moves the position while keeping the anchor, so the selection can
// run either way. A position of -1 leaves a bare caret: place(e, 4, 7) selects characters 4 to 6,
// and place(e, 8) puts the caret before character 8.
void place(Editor& e, int anchor, int position = -1) {
    QTextCursor c = e.textCursor();
    c.setPosition(anchor);
    c.setPosition(position < 0 ? anchor : position, QTextCursor::KeepAnchor);
    e.setTextCursor(c);
}

// The modifiers default to none, so {Qt::Key_Tab} stands for a plain Tab press.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = {};
};

// The text with the selection shown as [ ] or the caret as |.
QString marked(const Editor& e) {
    // The closing bracket goes in first, at the end of the selection, so the start index stays
    // valid for the second insert. With "one two three" and 4..7 selected, this gives "one two]
    // three" and then "one [two] three".
    QString t = text(e);
    const QTextCursor c = e.textCursor();
    if (!c.hasSelection())
        return t.insert(c.position(), u'|');
    t.insert(c.selectionEnd(), u']');
    return t.insert(c.selectionStart(), u'[');
}

// A cursor's charFormat is that of the character before it, so the cursor is set one past the
// position to read the character at the position itself.
bool boldAt(const Editor& e, int position) {
    QTextCursor c(e.document().textDocument());
    c.setPosition(position + 1);
    return c.charFormat().fontWeight() == QFont::Bold;
}

// Only the centre of the caret rectangle is tested against the viewport, so a caret that is half
// cut off still counts as shown.
bool caretShown(const Editor& e) {
    return e.viewport()->rect().contains(e.caretRect().center().toPoint());
}

// The delta is in the wheel's eighths of a degree, so 120 is one notch and a negative value
// scrolls down. The event goes to the viewport, the widget that handles a scroll area's wheel
// events.
void wheel(Editor& e, QPoint at, int delta, Qt::KeyboardModifiers keys) {
    QWheelEvent event(at, e.viewport()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, keys,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(e.viewport(), &event);
}

} // namespace

TEST(EditorKeysTest, KeysEditTheWayAWordProcessorDoes) {
    // The anchor and position are used as place() takes them (-1 means a bare caret). For example,
    // a caret at 6 in "one two three" sits after "tw", so Ctrl+Backspace removes only "tw" and
    // leaves "one |o three". With Insert on, "XY" typed at 1 in "abcd" overwrites "b" and "c", but
    // at the end of a paragraph the extra letters are added before the paragraph end.
    const struct {
        const char* name;
        QString start;
        int anchor, position;
        QList<Key> keys;
        QString typed; // after the keys
        QString result;
    } cases[] = {
        {"Ctrl+Backspace deletes the word before",
         "one two three",
         8,
         -1,
         {{Qt::Key_Backspace, Qt::ControlModifier}},
         "",
         "one |three"},
        {"Ctrl+Backspace inside a word deletes its start",
         "one two three",
         6,
         -1,
         {{Qt::Key_Backspace, Qt::ControlModifier}},
         "",
         "one |o three"},
        {"Ctrl+Delete deletes the word after",
         "one two three",
         4,
         -1,
         {{Qt::Key_Delete, Qt::ControlModifier}},
         "",
         "one |three"},
        {"typing replaces the selection", "one two three", 4, 7, {}, "2", "one 2| three"},
        {"Backspace deletes the selection",
         "one two three",
         4,
         8,
         {{Qt::Key_Backspace}},
         "",
         "one |three"},
        {"Delete deletes the selection",
         "one two three",
         3,
         7,
         {{Qt::Key_Delete}},
         "",
         "one| three"},
        {"Enter replaces the selection", "one two", 3, 4, {{Qt::Key_Return}}, "", "one\n|two"},
        {"Insert types over", "abcd", 1, -1, {{Qt::Key_Insert}}, "XY", "aXY|d"},
        {"over the end of a paragraph it adds",
         "ab\ncd",
         1,
         -1,
         {{Qt::Key_Insert}},
         "XYZ",
         "aXYZ|\ncd"},
        {"a second Insert inserts again",
         "abcd",
         1,
         -1,
         {{Qt::Key_Insert}, {Qt::Key_Insert}},
         "X",
         "aX|bcd"},
        {"Home and Shift+End",
         "one two",
         5,
         -1,
         {{Qt::Key_Home}, {Qt::Key_End, Qt::ShiftModifier}},
         "",
         "[one two]"},
        {"Ctrl+End and Ctrl+Shift+Home",
         "ab\ncd",
         1,
         -1,
         {{Qt::Key_End, Qt::ControlModifier},
          {Qt::Key_Home, Qt::ControlModifier | Qt::ShiftModifier}},
         "",
         "[ab\ncd]"},
        {"Ctrl+Shift+Right selects a word",
         "one two",
         0,
         -1,
         {{Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier}},
         "",
         "[one ]two"},
        {"Tab outside a table is a tab", "ab", 1, -1, {{Qt::Key_Tab}}, "", "a\t|b"},
        {"Ctrl+Tab is not", "ab", 1, -1, {{Qt::Key_Tab, Qt::ControlModifier}}, "", "a|b"},
    };
    // Each case gets a new editor of the same size, so no case's text, undo history or Insert mode
    // carries over into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.resize(600, 400);
        e.insertText(c.start);
        place(e, c.anchor, c.position);
        for (const Key& k : c.keys)
            QTest::keyClick(&e, k.key, k.modifiers);
        QTest::keyClicks(&e, c.typed);
        EXPECT_EQ(marked(e), c.result);
    }
}

TEST(EditorKeysTest, LineAndPageBreaksAndMergeFieldsUnderWordKeys) {
    Editor e;
    e.resize(600, 400);
    QTest::keyClicks(&e, "one");
    // Shift+Return adds a line break inside the paragraph, which is why the block count stays at
    // one.
    QTest::keyClick(&e, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(&e, "two");
    EXPECT_EQ(e.document().textDocument()->blockCount(), 1); // a line break, not a paragraph
    // Ctrl+Return starts a new page. The caret's page counts from zero, so the expected 1 is the
    // second page.
    QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(&e, "three");
    EXPECT_EQ(e.pageCount(), 2);
    EXPECT_EQ(e.caretPlace().page, 1);

    // Word keys and selections never cut a merge field in two.
    Editor f;
    f.insertText("To ");
    f.insertMergeField("Patient.Name");
    f.insertText(" now");
    // Puts the caret right after the field, so the word before the caret is the field itself.
    // Ctrl+Backspace removes it whole and leaves the two spaces from around it.
    const int end = text(f).indexOf(" now");
    place(f, end);
    QTest::keyClick(&f, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(text(f), "To  now");
    EXPECT_TRUE(f.document().mergeFields().isEmpty());
    f.undo();
    // The selection ends inside the field's text. Delete still takes the whole field, leaving only
    // "T" and " now".
    place(f, 1, 6); // "o [Pa"
    QTest::keyClick(&f, Qt::Key_Delete);
    EXPECT_EQ(text(f), "T now");
    f.undo();
    // Typing over does not swallow a field.
    place(f, 3);
    QTest::keyClick(&f, Qt::Key_Insert);
    QTest::keyClicks(&f, "x");
    EXPECT_EQ(text(f), "To x[Patient.Name] now");
    EXPECT_EQ(f.document().mergeFields().size(), 1);
}

TEST(EditorKeysTest, TabMovesThroughTableCellsAndAddsARowAtTheEnd) {
    // A line edit sits next to the editor so that a Tab which left the editor would move the focus
    // into it. The window has to be active for the focus check at the end to mean anything.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* e = new Editor(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(e);
    layout->addWidget(other);
    window.resize(700, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    e->setFocus();
    // The first row has two cells ending at 2880 and 5760 twips. The second row has a single cell
    // across the full width, holding "Wide".
    rich::RtfReader::read("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\trowd\\cellx2880\\cellx5760 "
                          "\\intbl One\\cell Two\\cell\\row\\trowd\\cellx5760 \\intbl Wide\\cell"
                          "\\row\\pard After\\par}",
                          e->document());
    QTextTable* table = nullptr;
    // Walks the root frame's child frames and keeps the first table found.
    for (auto it = e->document().textDocument()->rootFrame()->begin(); !it.atEnd(); ++it)
        if (!table)
            table = qobject_cast<QTextTable*>(it.currentFrame());
    ASSERT_NE(table, nullptr);
    // The caret starts one character into "One", so the first Tab has to leave a cell that already
    // holds a caret.
    place(*e, table->cellAt(0, 0).firstPosition() + 1);
    const QString before = text(*e);

    // Tab selects the whole content of the next cell instead of inserting a tab.
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(e->textCursor().selectedText(), "Two");
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(e->textCursor().selectedText(), "Wide"); // a merged cell counts once
    // Tab from the last cell appends a row and puts the caret in its first cell, row index 2.
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->cellAt(e->textCursor().position()).row(), 2);
    QTest::keyClicks(e, "New");
    EXPECT_EQ(table->cellAt(2, 0).firstCursorPosition().block().text(), "New");
    QTest::keyClick(e, Qt::Key_Backtab);
    EXPECT_EQ(e->textCursor().selectedText(), "Wide");
    EXPECT_EQ(text(*e).count(u'\t'), 0);
    EXPECT_TRUE(e->hasFocus()); // Tab stays in the text
    // Two undos are expected to take back the typed "New" and then the added row, which brings
    // back the original text.
    e->undo();
    e->undo();
    EXPECT_EQ(text(*e), before);
}

TEST(EditorKeysTest, PageKeysMoveTheCaretAScreenAndTheCaretStaysInView) {
    // The same checks run at three zoom levels, because a screen's height in document lines
    // changes with the zoom.
    for (const int zoom : {50, 100, 300}) {
        SCOPED_TRACE(zoom);
        Editor e;
        e.resize(500, 400);
        e.show();
        e.setFocus();
        e.setZoom(zoom);
        QStringList lines;
        // 150 lines long enough to wrap, so the document is many screens tall at every zoom.
        for (int i = 0; i < 150; ++i)
            lines.append(QStringLiteral("Line %1 of a letter that is long enough to need the "
                                        "whole width of the page and more")
                             .arg(i));
        e.insertText(lines.join(u'\n'));
        QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_TRUE(caretShown(e));

        const auto line = [&] { return e.textCursor().block().blockNumber(); };
        QTest::keyClick(&e, Qt::Key_PageDown);
        EXPECT_GT(line(), 0);
        EXPECT_TRUE(caretShown(e));
        // The text moves by about a screen.
        EXPECT_GT(e.verticalScrollBar()->value(), e.viewport()->height() / 2);
        const int down = line();
        QTest::keyClick(&e, Qt::Key_PageDown, Qt::ShiftModifier);
        EXPECT_GT(line(), down);
        EXPECT_TRUE(e.textCursor().hasSelection());
        // The loop is capped at ten presses, so a PageUp that stops moving fails the check instead
        // of hanging the test.
        for (int i = 0; i < 10 && e.textCursor().position() > 0; ++i)
            QTest::keyClick(&e, Qt::Key_PageUp);
        EXPECT_EQ(e.textCursor().position(), 0);
        EXPECT_FALSE(e.textCursor().hasSelection());

        // Jumps to both ends, moves within a line, moves up and inserts a paragraph. After each
        // key the caret must still be in view; the key code is printed when it is not.
        const QList<Key> keys = {{Qt::Key_End, Qt::ControlModifier},
                                 {Qt::Key_Home},
                                 {Qt::Key_End},
                                 {Qt::Key_Up},
                                 {Qt::Key_Return},
                                 {Qt::Key_Home, Qt::ControlModifier},
                                 {Qt::Key_End}};
        for (const Key& k : keys) {
            QTest::keyClick(&e, k.key, k.modifiers);
            EXPECT_TRUE(caretShown(e)) << k.key;
        }
        // Capped at 200 PageDowns for the same reason. The last press has to reach the very end of
        // the text, not just the last screen.
        for (int i = 0; i < 200 && !e.textCursor().atEnd(); ++i)
            QTest::keyClick(&e, Qt::Key_PageDown);
        EXPECT_TRUE(e.textCursor().atEnd());
        EXPECT_TRUE(caretShown(e));
    }
}

TEST(EditorKeysTest, UndoStepsAreWordsAndBringTheSelectionBack) {
    // Each case runs its steps on a new editor, undoes once and redoes once. afterUndo and
    // afterRedo are in marked() notation.
    const struct {
        const char* name;
        std::function<void(Editor&)> steps;
        QString afterUndo, afterRedo; // marked
    } cases[] = {
        {"typing, a word a step", [](Editor& e) { QTest::keyClicks(&e, "Hello world"); }, "Hello |",
         "Hello world|"},
        {"punctuation stays with its word", [](Editor& e) { QTest::keyClicks(&e, "Yes, sir."); },
         "Yes, |", "Yes, sir.|"},
        {"a caret move starts a new step",
         [](Editor& e) {
             QTest::keyClicks(&e, "ab");
             QTest::keyClick(&e, Qt::Key_Left);
             QTest::keyClicks(&e, "x");
         },
         "a|b", "ax|b"},
        {"Backspaces in a row go back together, selected",
         [](Editor& e) {
             QTest::keyClicks(&e, "Hello world");
             QTest::keyClick(&e, Qt::Key_Home);
             QTest::keyClick(&e, Qt::Key_Right);
             QTest::keyClick(&e, Qt::Key_Right);
             QTest::keyClick(&e, Qt::Key_Right);
             QTest::keyClick(&e, Qt::Key_Backspace);
             QTest::keyClick(&e, Qt::Key_Backspace);
         },
         "H[el]lo world", "H|lo world"},
        {"Deletes in a row as well",
         [](Editor& e) {
             QTest::keyClicks(&e, "Hello");
             QTest::keyClick(&e, Qt::Key_Home);
             QTest::keyClick(&e, Qt::Key_Delete);
             QTest::keyClick(&e, Qt::Key_Delete);
         },
         "[He]llo", "|llo"},
        {"text typed over comes back selected",
         [](Editor& e) {
             QTest::keyClicks(&e, "one two");
             place(e, 0, 3);
             QTest::keyClicks(&e, "1");
         },
         "[one] two", "1| two"},
        {"a format change comes back on its text",
         [](Editor& e) {
             QTest::keyClicks(&e, "one two");
             place(e, 4, 7);
             QTest::keyClick(&e, Qt::Key_B, Qt::ControlModifier);
             place(e, 0);
         },
         "one [two]", "one [two]"},
        {"an alignment comes back on its paragraph only",
         [](Editor& e) {
             QTest::keyClicks(&e, "one");
             QTest::keyClick(&e, Qt::Key_Return);
             QTest::keyClicks(&e, "two");
             place(e, 1);
             e.setAlignment(Qt::AlignHCenter);
         },
         "[one]\ntwo", "[one]\ntwo"},
    };
    // Case by case: after "Hello world" one undo removes only "world". After Home, three Rights
    // and two Backspaces, the caret at 3 has deleted "l" and "e", and a single undo brings both
    // back selected as "H[el]lo world". After bolding 4..7 and moving the caret to 0, undo selects
    // "two" again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.resize(600, 400);
        c.steps(e);
        const QString done = text(e);
        e.undo();
        EXPECT_EQ(marked(e), c.afterUndo);
        // Position 5 is inside "two" in the format case. Shorter texts have no character there to
        // check.
        if (text(e).size() > 5) {
            EXPECT_FALSE(boldAt(e, 5)); // nothing is bold once undone
        }
        e.redo();
        EXPECT_EQ(text(e), done);
        EXPECT_EQ(marked(e), c.afterRedo);
    }
}

TEST(EditorKeysTest, UndoAndRedoKeys) {
    Editor e;
    QTest::keyClicks(&e, "one");
    // Ctrl+Z and Alt+Backspace both undo, and Ctrl+Y redoes. Each round starts from "one" restored
    // by the previous redo.
    for (const Key& undo :
         {Key{Qt::Key_Z, Qt::ControlModifier}, Key{Qt::Key_Backspace, Qt::AltModifier}}) {
        QTest::keyClick(&e, undo.key, undo.modifiers);
        EXPECT_EQ(text(e), "");
        QTest::keyClick(&e, Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(text(e), "one");
    }
}

TEST(EditorKeysTest, UndoBackToTheSavedTextIsUnmodified) {
    Editor e;
    // Records each change of the modified flag, so the test can check that a false was actually
    // reported and not just read back.
    QSignalSpy modified(&e, &Editor::modificationChanged);
    QTest::keyClicks(&e, "Dear Sir");
    // The save point falls inside the word "Sirs". The first undo takes back " and" but leaves "s
    // ", which was typed after the save, so the text is still modified.
    e.setModified(false); // saved in the middle of a word
    QTest::keyClicks(&e, "s and");
    EXPECT_TRUE(e.isModified());
    e.undo();
    EXPECT_EQ(text(e), "Dear Sirs ");
    EXPECT_TRUE(e.isModified());
    e.undo();
    EXPECT_EQ(text(e), "Dear Sir");
    EXPECT_FALSE(e.isModified());
    ASSERT_FALSE(modified.isEmpty());
    EXPECT_EQ(modified.last().value(0).toBool(), false);
    // Undoing past the save point, and redoing back to it, flips the flag again.
    e.undo(); // before the save: changed again
    EXPECT_TRUE(e.isModified());
    e.redo();
    EXPECT_FALSE(e.isModified());
}

TEST(EditorKeysTest, ClicksWheelAndEdgesSelectAndScroll) {
    Editor e;
    e.resize(600, 300);
    e.show();
    e.setFocus();
    QStringList paragraphs;
    for (int i = 0; i < 60; ++i)
        paragraphs.append(QStringLiteral("alpha beta gamma %1").arg(i));
    e.insertText(paragraphs.join(u'\n'));
    QTest::keyClick(&e, Qt::Key_Home, Qt::ControlModifier);
    // Moves the caret to the position only long enough to read its caret rectangle, then puts the
    // original cursor back. The extra pixel to the right keeps the hit on the character that
    // follows the position. For example, 7 lands on the "e" of "beta".
    const auto at = [&](int position) {
        const QTextCursor keep = e.textCursor();
        place(e, position);
        const QPoint p = e.caretRect().center().toPoint() + QPoint(1, 0);
        e.setTextCursor(keep);
        return p;
    };
    QWidget* view = e.viewport();

    // A double click selects the word. The single click that follows within the double-click time
    // counts as a third click and selects the whole paragraph.
    QTest::mouseDClick(view, Qt::LeftButton, {}, at(7));
    EXPECT_EQ(e.textCursor().selectedText(), "beta");
    QTest::mouseClick(view, Qt::LeftButton, {}, at(7));
    EXPECT_EQ(e.textCursor().selectedText(), "alpha beta gamma 0"); // the third click

    // Dragging after a double click selects whole words.
    const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButtons held) {
        QMouseEvent event(type, p, view->mapToGlobal(p),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    // Press, release, press, double click: the order in which a double click's events arrive. The
    // move to 13, the "m" of "gamma", then extends the selection to whole words.
    send(QEvent::MouseButtonPress, at(8), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(8), Qt::NoButton);
    send(QEvent::MouseButtonPress, at(8), Qt::LeftButton);
    send(QEvent::MouseButtonDblClick, at(8), Qt::LeftButton);
    send(QEvent::MouseMove, at(13), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, at(13), Qt::NoButton);
    EXPECT_EQ(e.textCursor().selectedText(), "beta gamma");
    QTest::mouseClick(view, Qt::LeftButton, {}, at(2));
    EXPECT_FALSE(e.textCursor().hasSelection());
    // Shift+click extends from the caret at 2 to 14. That covers characters 2 to 13, "pha beta
    // gam".
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, at(14));
    EXPECT_EQ(e.textCursor().selectedText(), "pha beta gam");

    // A right click on the selection keeps it; elsewhere it moves the caret first.
    QTest::mouseClick(view, Qt::RightButton, {}, at(8));
    EXPECT_EQ(e.textCursor().selectedText(), "pha beta gam");
    // The first paragraph takes 19 positions including its paragraph end, so 25 is the "b" of
    // "beta" in the second paragraph.
    QTest::mouseClick(view, Qt::RightButton, {}, at(25));
    EXPECT_FALSE(e.textCursor().hasSelection());
    EXPECT_EQ(e.textCursor().position(), 25);

    // Dragging below the view scrolls on while the button is held.
    QTest::mousePress(view, Qt::LeftButton, {}, at(0));
    // Dragging to 20 pixels below the viewport while the button is held. The 400 ms wait gives a
    // scroll timer time to move the view further with no new events.
    QMouseEvent below(QEvent::MouseMove, QPointF(50, view->height() + 20),
                      view->mapToGlobal(QPointF(50, view->height() + 20)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &below);
    const int first = e.verticalScrollBar()->value();
    QTest::qWait(400);
    EXPECT_GT(e.verticalScrollBar()->value(), first);
    QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(50, view->height() + 20));
    // The anchor stays at the press point while the position follows the scrolled text, more than
    // two paragraphs down.
    EXPECT_EQ(e.textCursor().anchor(), 0);
    EXPECT_GT(e.textCursor().position(), 40);

    // The wheel scrolls; with Ctrl it zooms a step a notch.
    e.verticalScrollBar()->setValue(0);
    wheel(e, {100, 100}, -120, {});
    EXPECT_GT(e.verticalScrollBar()->value(), 0);
    wheel(e, {100, 100}, 120, Qt::ControlModifier);
    EXPECT_EQ(e.zoom(), 100 + Editor::zoomStep);
    // A half notch alone does not change the zoom. The second half completes a notch, and the zoom
    // goes back down one step.
    wheel(e, {100, 100}, -60, Qt::ControlModifier);
    EXPECT_EQ(e.zoom(), 100 + Editor::zoomStep);
    wheel(e, {100, 100}, -60, Qt::ControlModifier);
    EXPECT_EQ(e.zoom(), 100);
}

TEST(EditorKeysTest, MenuKeysAskForThePopupAtTheCaret) {
    Editor e;
    e.resize(600, 400);
    e.show();
    // With a custom context menu policy the editor sends a signal instead of showing a menu, so
    // the test can collect the points it asks for.
    e.setContextMenuPolicy(Qt::CustomContextMenu);
    QList<QPoint> asked;
    QObject::connect(&e, &QWidget::customContextMenuRequested,
                     [&](const QPoint& p) { asked.append(p); });
    e.insertText("Some text to point at");
    place(e, 10);
    const QPoint caret = e.caretRect().center().toPoint();
    QTest::keyClick(&e, Qt::Key_F10, Qt::ShiftModifier);
    QTest::keyClick(&e, Qt::Key_Menu);
    // The position (1, 1) in the keyboard event is not used. Like the two keys, the event has to
    // report the caret's centre.
    QContextMenuEvent fromPlatform(QContextMenuEvent::Keyboard, QPoint(1, 1), QPoint(1, 1));
    QApplication::sendEvent(&e, &fromPlatform);
    ASSERT_EQ(asked.size(), 3);
    for (const QPoint& p : asked)
        EXPECT_EQ(p, caret); // in the viewport's coordinates, as for a click
}

TEST(EditorKeysTest, ComposedCharactersArriveAsText) {
    Editor e;
    e.resize(600, 400);
    QTest::keyClicks(&e, "caf");
    // A preedit string with no commit, such as a dead key's accent while a character is being
    // composed.
    QInputMethodEvent dead(QStringLiteral("\u00b4"), {});
    QApplication::sendEvent(&e, &dead);
    EXPECT_EQ(text(e), "caf"); // shown while composing, not yet text
    EXPECT_EQ(e.document().textDocument()->firstBlock().layout()->preeditAreaText(), "\u00b4");
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00e9"));
    QApplication::sendEvent(&e, &composed);
    EXPECT_EQ(text(e), "caf\u00e9");
    EXPECT_TRUE(e.document().textDocument()->firstBlock().layout()->preeditAreaText().isEmpty());
    // An input method that corrects the character before the caret.
    QInputMethodEvent corrected;
    // The commit replaces one character starting one before the caret, turning "é" into "e". It is
    // a single undoable step.
    corrected.setCommitString(QStringLiteral("e"), -1, 1);
    QApplication::sendEvent(&e, &corrected);
    EXPECT_EQ(text(e), "cafe");
    e.undo();
    EXPECT_EQ(text(e), "caf\u00e9");
    // A click ends a composition: nothing half-composed stays on the page.
    QApplication::sendEvent(&e, &dead);
    QTest::mouseClick(e.viewport(), Qt::LeftButton, {}, e.caretRect().center().toPoint());
    EXPECT_TRUE(e.document().textDocument()->firstBlock().layout()->preeditAreaText().isEmpty());
    // The input method's window stands by the caret, in the editor's coordinates.
    EXPECT_EQ(static_cast<QWidget&>(e).inputMethodQuery(Qt::ImCursorRectangle).toRect(),
              e.caretRect().toRect().translated(e.viewport()->pos()));
}

TEST(EditorKeysTest, EnterKeepsPageBreaksAndListsWhereTheyBelong) {
    // Enter after a page break, or before its paragraph, starts no further page.
    Editor e;
    QTest::keyClicks(&e, "one");
    QTest::keyClick(&e, Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(&e, "two");
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClicks(&e, "three");
    EXPECT_EQ(e.pageCount(), 2);
    // Up and Home put the caret at the start of "two", the first paragraph on the page after the
    // break. Enter there must not push "two" onto a third page.
    QTest::keyClick(&e, Qt::Key_Up);
    QTest::keyClick(&e, Qt::Key_Home);
    QTest::keyClick(&e, Qt::Key_Return);
    EXPECT_EQ(e.pageCount(), 2);
    EXPECT_EQ(e.caretPlace().page, 1);
    e.insertText("a\nb\nc"); // pasted lines as well
    EXPECT_EQ(e.pageCount(), 2);

    // Enter in an empty item ends the list; Backspace at an item's start takes its bullet.
    Editor l;
    QTest::keyClicks(&l, "first");
    l.toggleList(QTextListFormat::ListDisc);
    QTest::keyClick(&l, Qt::Key_Return);
    ASSERT_NE(l.textCursor().currentList(), nullptr);
    // Enter in the empty second item ends the list: that paragraph is no longer a list item and
    // has no left indent.
    QTest::keyClick(&l, Qt::Key_Return);
    EXPECT_EQ(l.textCursor().currentList(), nullptr);
    EXPECT_EQ(l.textCursor().blockFormat().leftMargin(), 0);
    EXPECT_EQ(text(l), "first\n");
    l.undo();
    EXPECT_NE(l.textCursor().currentList(), nullptr);
    QTest::keyClick(&l, Qt::Key_Up);
    QTest::keyClick(&l, Qt::Key_Home);
    // At the start of "first", Backspace removes the bullet and keeps the text.
    QTest::keyClick(&l, Qt::Key_Backspace);
    EXPECT_EQ(l.textCursor().currentList(), nullptr);
    EXPECT_EQ(text(l), "first\n");
    // Delete removes the "f". The following Backspace is at the start of the document and no
    // longer in a list, so it changes nothing.
    QTest::keyClick(&l, Qt::Key_Delete, Qt::NoModifier);
    QTest::keyClick(&l, Qt::Key_Backspace); // now an ordinary Backspace: nothing before
    EXPECT_EQ(text(l), "irst\n");
}

// Every key lays the list labels out as a pass over the whole document would: numbers of two
// digits, items that come and go in the middle of the list, undo and redo, a paste.
TEST(EditorKeysTest, ListLabelsFollowEveryKey) {
    Editor e;
    // The position of a word's first character plus an offset. If the word is missing, the failure
    // names the word and shows the whole text.
    const auto at = [&](const QString& word, int offset = 0) {
        const QTextCursor found = e.document().textDocument()->find(word);
        EXPECT_FALSE(found.isNull()) << word.toStdString() << " in " << text(e).toStdString();
        return found.selectionStart() + offset;
    };
    QTest::keyClicks(&e, "intro");
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClicks(&e, "one");
    e.toggleList(QTextListFormat::ListDecimal);
    // Nine items, so the next one brings the first label with two digits.
    for (const char* item : {"two", "three", "four", "five", "six", "seven", "eight", "nine"}) {
        QTest::keyClick(&e, Qt::Key_Return);
        QTest::keyClicks(&e, item);
    }
    richtest::expectLaidOut(e.document(), "nine items");
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClicks(&e, "ten");
    richtest::expectLaidOut(e.document(), "the tenth item");
    // The second Enter is pressed in an empty item and ends the list, so "after" is an ordinary
    // paragraph.
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClicks(&e, "after");
    richtest::expectLaidOut(e.document(), "Enter in the empty item");

    // Offset 3 is the end of "one". Enter there inserts an item in the middle of the list, and the
    // Backspaces that follow first remove its bullet and then join it to "one".
    place(e, at("one", 3));
    QTest::keyClick(&e, Qt::Key_Return);
    richtest::expectLaidOut(e.document(), "Enter inside the list");
    QTest::keyClick(&e, Qt::Key_Backspace);
    richtest::expectLaidOut(e.document(), "Backspace at the new item's start");
    QTest::keyClick(&e, Qt::Key_Backspace);
    richtest::expectLaidOut(e.document(), "Backspace joining it to the item before");
    // The selection starts inside the paragraph before the list and ends inside "three". The
    // Delete joins "in" with "ree" across the list's start.
    place(e, at("intro", 2), at("three", 2));
    QTest::keyClick(&e, Qt::Key_Delete);
    richtest::expectLaidOut(e.document(), "deleting into the list");
    // Undo, redo and undo again, so the text and the list are back as they were before the Delete,
    // followed by typing at the end of "five".
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    richtest::expectLaidOut(e.document(), "undo");
    QTest::keyClick(&e, Qt::Key_Y, Qt::ControlModifier);
    richtest::expectLaidOut(e.document(), "redo");
    QTest::keyClick(&e, Qt::Key_Z, Qt::ControlModifier);
    place(e, at("five", 4));
    QTest::keyClicks(&e, "x");
    richtest::expectLaidOut(e.document(), "typing after an undo");

    // Copies the items from "four" through the "six" with no paragraph end, then pastes them into
    // a new item after "two".
    place(e, at("four"), at("six", 3));
    QTest::keyClick(&e, Qt::Key_C, Qt::ControlModifier);
    place(e, at("two", 3));
    QTest::keyClick(&e, Qt::Key_Return);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    richtest::expectLaidOut(e.document(), "pasting items into the list");
    // Selects from "seven" to the start of "eight" and gives those items a list format of their
    // own.
    place(e, at("seven"), at("eight"));
    e.toggleList(QTextListFormat::ListUpperRoman);
    richtest::expectLaidOut(e.document(), "items made a list of their own");
}
