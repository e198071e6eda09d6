/*
 * Checks the validating edit TcpVEdit and its helpers. `ParseValidChars` turns a bracketed list of
 * characters, ranges and quoted items into a bit set. `FormatDigits` lays out phone and SSN digits
 * as they grow. Typed keys, pasted text and `setText` followed by `Validate` are each held to the
 * validation type, the allowed characters and the case rule. A fixed clock makes completed years
 * and "today" predictable. Focus tests watch the CpFocusEvent posts on a real leave and enter, and
 * check that window switches and pop-up menus cause neither a post nor a check.
 */
#include "library/controls/cp_button.h"
#include "library/controls/cp_focus.h"
#include "library/controls/cp_vedit.h"
#include "library/controls/digit_mask.h"
#include "platform/system/clock.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

bool allows(const ParsedValidChars& p, char c) {
    // An empty set means no restriction, so every character passes. The cast to unsigned char
    // keeps characters above 127 from becoming negative indices.
    return p.set.none() || p.set.test(static_cast<unsigned char>(c));
}

TEST(ValidChars, ElementsRangesAndSeparators) {
    // Both ".." and "..." are read as ranges. The expectations also admit ':' and '@', which in
    // ASCII lie between '9' and 'A', from the element written "0..9_", while '`' and '/' stay
    // outside.
    const ParsedValidChars p = ParseValidChars("[a..z,A...Z,0..9_]");
    for (char c : {'a', 'q', 'z', 'A', 'Z', '0', '9', ':', '@', '_'})
        EXPECT_TRUE(allows(p, c)) << c;
    for (char c : {'`', '{', ' ', '/'})
        EXPECT_FALSE(allows(p, c)) << c;

    // Commas and the spaces after them only separate elements, so neither ' ' nor ',' is allowed.
    const ParsedValidChars phone = ParseValidChars("[0..9, (, ), -]");
    for (char c : {'0', '5', '(', ')', '-'})
        EXPECT_TRUE(allows(phone, c)) << c;
    for (char c : {' ', ',', 'a'})
        EXPECT_FALSE(allows(phone, c)) << c;

    // A quoted comma is a literal element rather than a separator.
    const ParsedValidChars quoted = ParseValidChars("[',',x]");
    EXPECT_TRUE(allows(quoted, ','));
    EXPECT_TRUE(allows(quoted, 'x'));
    EXPECT_FALSE(allows(quoted, 'y'));

    // Text without brackets is stored with an "Invalid Format " prefix and leaves the set empty,
    // which `allows` treats as unrestricted.
    const ParsedValidChars invalid = ParseValidChars("abc");
    EXPECT_EQ(invalid.stored, "Invalid Format abc");
    EXPECT_TRUE(invalid.set.none());
    EXPECT_TRUE(ParseValidChars("[]").set.none());
}

TEST(DigitMask, FormatsGrowWithTheDigits) {
    struct Case {
        DigitMask mask;
        const char* digits;
        const char* shown;
    };
    // Phone digits get a dash after three once a fourth arrives, and parentheses around the area
    // code from the eighth digit. SSN digits get their first dash as soon as the third digit is
    // there.
    for (const Case& c :
         {Case{DigitMask::Phone, "555", "555"}, Case{DigitMask::Phone, "5551", "555-1"},
          Case{DigitMask::Phone, "5551234", "555-1234"},
          Case{DigitMask::Phone, "55512345", "(555)123-45"},
          Case{DigitMask::Phone, "5551234567", "(555)123-4567"}, Case{DigitMask::SSN, "12", "12"},
          Case{DigitMask::SSN, "123", "123-"}, Case{DigitMask::SSN, "12345", "123-45"},
          Case{DigitMask::SSN, "123456789", "123-45-6789"}})
        EXPECT_EQ(FormatDigits(c.mask, c.digits), c.shown) << c.digits;
}

class VEditTest : public ::testing::Test {
protected:
    // The fixed clock stays installed for the edit's whole life, so year completion and "today"
    // use its moment.
    VEditTest() : clock(QDateTime(QDate(2025, 6, 15), QTime(9, 0))) {}
    sys::FixedClock clock;
    TcpVEdit edit;
};

TEST_F(VEditTest, PhoneKeepsItsLiveFormat) {
    edit.SetValidationType(TValidateType::vtPhone);
    QTest::keyClicks(&edit, "5551234567");
    EXPECT_EQ(edit.text(), "(555)123-4567");
    QTest::keyClick(&edit, Qt::Key_8);
    // A full number refuses an eleventh digit. The cursor stays at 13, the length of the formatted
    // text.
    EXPECT_EQ(edit.text(), "(555)123-4567") << "an eleventh digit is refused";
    EXPECT_EQ(edit.cursorPosition(), 13);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    // Removing three digits leaves seven, which reformat to the shorter "555-1234" layout.
    EXPECT_EQ(edit.text(), "555-1234");
    QTest::keyClicks(&edit, "ab(");
    EXPECT_EQ(edit.text(), "555-1234");
}

TEST_F(VEditTest, DatesAreCompletedWithTheWindowAndTheKeywords) {
    edit.SetValidationType(TValidateType::vtLongDate);
    struct Case {
        const char* typed;
        const char* shown;
        int error;
    };
    // A missing year takes the clock's year. Two-digit years from 75 up go to the 1900s and those
    // up to 74 to the 2000s. A single letter completes to a keyword, but a full word is left as
    // typed. Text that is no date, or an impossible day, returns error 1 and stays unchanged.
    // Empty text passes.
    for (const Case& c :
         {Case{"3/5", "3/5/2025", 0}, Case{"3/5/49", "3/5/2049", 0}, Case{"3/5/75", "3/5/1975", 0},
          Case{"3/5/74", "3/5/2074", 0}, Case{"g", "Gradual", 0}, Case{"n", "N/A", 0},
          Case{"gradual", "gradual", 0}, Case{"x", "x", 1}, Case{"2/30/2024", "2/30/2024", 1},
          Case{"", "", 0}}) {
        edit.setText(c.typed);
        EXPECT_EQ(edit.Validate(), c.error) << c.typed;
        EXPECT_EQ(edit.text(), c.shown) << c.typed;
    }
}

TEST_F(VEditTest, DateKeysStepTheDateAndSlashesComeOnTheirOwn) {
    edit.SetValidationType(TValidateType::vtShortDate);
    edit.setText("3/5/2025");
    // '+' steps one day, rewrites in the short two-digit-year form and selects the whole text.
    QTest::keyClick(&edit, '+');
    EXPECT_EQ(edit.text(), "3/6/25");
    EXPECT_EQ(edit.selectedText(), "3/6/25");
    edit.setText("nonsense");
    // With no date to step, '-' gives the clock's day.
    QTest::keyClick(&edit, '-');
    EXPECT_EQ(edit.text(), "6/15/25") << "no date steps nothing and gives today";

    edit.clear();
    // Slashes are inserted while typing. After the day, the year keeps room for four digits, and
    // `Validate` then leaves the text as it is.
    QTest::keyClicks(&edit, "12252024");
    EXPECT_EQ(edit.text(), "12/25/2024") << "room for the year it writes";
    EXPECT_EQ(edit.Validate(), 0);
    EXPECT_EQ(edit.text(), "12/25/2024");
    edit.SetValidationType(TValidateType::vtLongDate);
    edit.clear();
    // A slash typed by the user is kept, and the one after the day still comes on its own.
    QTest::keyClicks(&edit, "3/151999");
    EXPECT_EQ(edit.text(), "3/15/1999");
}

TEST_F(VEditTest, CaseAndAllowedCharacters) {
    edit.SetValidChars("[A..Z]");
    edit.SetCharCase(TEditCharCase::ecUpperCase);
    // Case conversion happens before the set check, so a, b and c pass as capitals and '1' is
    // refused.
    QTest::keyClicks(&edit, "ab1c");
    EXPECT_EQ(edit.text(), "ABC");

    // Text that comes without keys is held to the same rule where it is used.
    TcpVEdit name;
    name.SetValidChars("[a..z,A..Z,0..9,_]");
    // `setText` passes no key filter, so the disallowed characters are caught only by `Validate`.
    name.setText("ok_1/..");
    EXPECT_EQ(name.Validate(), 1);
    name.setText("ok_1");
    EXPECT_EQ(name.Validate(), 0);
    QApplication::clipboard()->setText("a/b\\c");
    name.clear();
    // Pasted text is filtered per character: the slash and backslash are dropped and the letters
    // kept.
    name.paste();
    EXPECT_EQ(name.text(), "abc") << "pasted characters outside the set are dropped";

    TcpVEdit words;
    words.SetValidationType(TValidateType::vtWordCap);
    words.setText("JOHN o'NEIL");
    words.Validate();
    // Text with mixed case is left as typed. Text in all capitals is recapitalised word by word,
    // including the part after a hyphen.
    EXPECT_EQ(words.text(), "JOHN o'NEIL") << "mixed case is left as typed";
    words.setText("MARY ANN SMITH-JONES");
    words.Validate();
    EXPECT_EQ(words.text(), "Mary Ann Smith-Jones");
}

class FocusLog : public QObject {
public:
    std::vector<quintptr> posted;
    // Records the `lParam` of every focus event posted anywhere in the application. It returns
    // false so the events are still delivered.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == CpFocusEvent::eventType())
            posted.push_back(static_cast<CpFocusEvent*>(e)->lParam());
        return false;
    }
};

TEST(FocusNotification, LeavingOneControlForAnotherPostsOneThenTheControl) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* phone = new TcpVEdit;
    auto* button = new TcpButton("OK");
    layout->addWidget(phone);
    layout->addWidget(button);
    phone->SetValidationType(TValidateType::vtPhone);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    // The incomplete number is set while the button has focus, so no focus change has checked it
    // yet.
    phone->setText("555-12");
    QApplication::processEvents();

    FocusLog log;
    qApp->installEventFilter(&log);
    phone->setFocus();
    QApplication::processEvents();
    // Entering and then leaving the phone field runs its check, which clears an incomplete number.
    EXPECT_EQ(phone->text(), "") << "an incomplete number is not kept";
    button->setFocus();
    QApplication::processEvents();
    qApp->removeEventFilter(&log);
    const auto ref = [](QObject* o) { return reinterpret_cast<quintptr>(o); };
    // Each real focus move posts two events: first 1, then the address of the control receiving
    // focus.
    EXPECT_EQ(log.posted, (std::vector<quintptr>{1, ref(phone), 1, ref(button)}));
}

TEST(FocusNotification, WindowSwitchesAndPopUpsNeitherLeaveNorEnter) {
    sys::FixedClock clock(QDateTime(QDate(2025, 6, 15), QTime(9, 0)));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* date = new TcpVEdit;
    auto* button = new TcpButton("OK");
    layout->addWidget(date);
    layout->addWidget(button);
    date->SetValidationType(TValidateType::vtShortDate);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    date->setFocus();
    QTest::keyClicks(date, "3/5");
    QApplication::processEvents();

    FocusLog log;
    qApp->installEventFilter(&log);
    QWidget other;
    other.show();
    // Moving to another window and back, then opening and closing a pop-up menu, must post nothing
    // and must not complete the partial date.
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    ASSERT_FALSE(date->hasFocus());
    QApplication::setActiveWindow(&window);
    QApplication::processEvents();
    ASSERT_TRUE(date->hasFocus());
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.popup(window.mapToGlobal(QPoint(5, 5)));
    QApplication::processEvents();
    menu.close();
    QApplication::processEvents();
    EXPECT_TRUE(log.posted.empty());
    EXPECT_EQ(date->text(), "3/5") << "no check while the user is elsewhere";

    QTest::keyClick(date, Qt::Key_Tab);
    QApplication::processEvents();
    qApp->removeEventFilter(&log);
    // A real Tab to the button checks the date, adding the clock's year, and posts 1 and then the
    // button.
    EXPECT_EQ(date->text(), "3/5/2025");
    EXPECT_EQ(log.posted, (std::vector<quintptr>{1, reinterpret_cast<quintptr>(button)}));
}

} // namespace

// Enter and Escape reach the dialog also from an edit with a set of valid characters.
TEST(VEditKeys, EnterAndEscapeReachTheDialog) {
    // A fresh dialog for each key. An edit with a character set must still pass Return and Enter
    // on to the default button (accept) and Escape on to the dialog (reject), leaving its text
    // alone.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QDialog dialog;
        auto* edit = new TcpVEdit(&dialog);
        edit->SetValidChars("[a..z,A..Z,0..9_]");
        auto* ok = new QPushButton("OK", &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        new QVBoxLayout(&dialog);
        dialog.layout()->addWidget(edit);
        dialog.layout()->addWidget(ok);
        dialog.show();
        QTest::keyClicks(edit, "name");
        QTest::keyClick(edit, key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), key == Qt::Key_Escape ? QDialog::Rejected : QDialog::Accepted)
            << key;
        EXPECT_EQ(edit->text(), "name");
    }
}
