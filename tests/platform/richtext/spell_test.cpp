/*
 * Checks the spell checker that joins several dictionaries, and the highlighter and dialog built
 * on it. Dictionaries load from the given directories in the requested order, and added words
 * count as correct. A checker with no dictionary accepts every word. The highlighter underlines
 * misspelt words without changing the text. The dialog selects each misspelt word in turn and
 * replaces one or all of them. Tests skip when no English dictionary is installed.
 */
#include "platform/richtext/editor.h"
#include "platform/richtext/spell_checker.h"
#include "platform/richtext/spell_dialog.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <gtest/gtest.h>

using rich::Editor;
using rich::SpellChecker;

namespace {

// Reads the layout's extra format ranges, where the highlighter puts its marks, and returns the
// text under each spell-check underline.
QStringList marked(const QTextBlock& block) {
    QStringList words;
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(r.start, r.length);
    return words;
}

} // namespace

TEST(SpellTest, MedicalWordsComeFromASecondDictionary) {
    QTemporaryDir dir;
    // A minimal dictionary: the affix file declares only UTF-8, and the word list starts with its
    // count of 2.
    QFile aff(dir.filePath("en_MED.aff")), dic(dir.filePath("en_MED.dic"));
    aff.open(QIODevice::WriteOnly);
    aff.write("SET UTF-8\n");
    dic.open(QIODevice::WriteOnly);
    dic.write("2\nsphygmomanometer\ncholecystectomy\n");
    aff.close();
    dic.close();
    // The temporary directory is searched first, so en_MED comes from there while en_US may come
    // from the system path.
    SpellChecker checker({"en_US", "en_MED"}, {dir.path(), "/usr/share/hunspell"});
    if (!checker.loadedDictionaries().contains("en_US"))
        GTEST_SKIP() << "no en_US dictionary";
    EXPECT_EQ(checker.loadedDictionaries(), QStringList({"en_US", "en_MED"}));
    EXPECT_TRUE(checker.isCorrect("patient"));
    EXPECT_TRUE(checker.isCorrect("cholecystectomy"));
    EXPECT_FALSE(checker.isCorrect("pateint"));
    EXPECT_TRUE(checker.suggestions("pateint").contains("patient"));
    checker.addWord("Scrivora");
    EXPECT_TRUE(checker.isCorrect("Scrivora"));

    // When no dictionary loads, the checker is invalid and treats every word as correct.
    SpellChecker none({"xx_XX"}, {dir.path()});
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.isCorrect("anythingatall"));
}

TEST(SpellTest, SystemMedicalDictionaryAddsToEnglish) {
    SpellChecker english({"en_US"});
    // The default checker is expected to load en_US and en_MED from the system.
    SpellChecker checker;
    if (!checker.loadedDictionaries().contains("en_MED") || !english.isValid())
        GTEST_SKIP() << "no system en_US + en_MED (hunspell-en-us, hunspell-en-med)";
    EXPECT_EQ(checker.loadedDictionaries(), QStringList({"en_US", "en_MED"}));
    EXPECT_FALSE(english.isCorrect("hepatosplenomegaly"));
    // The medical list uses the English affix flags: plural forms come from them.
    for (const char* word : {"hepatosplenomegaly", "hepatosplenomegalies", "patient"})
        EXPECT_TRUE(checker.isCorrect(word)) << word;
    EXPECT_FALSE(checker.isCorrect("hepatosplenomegoly"));
}

TEST(SpellTest, MarksAsYouTypeAndTheDialogWalksTheWords) {
    SpellChecker checker({"en_US"});
    if (!checker.isValid())
        GTEST_SKIP() << "no en_US dictionary";
    Editor e;
    int changes = 0;
    // Counts text changes, so the test can show that highlighting alone emits none.
    QObject::connect(&e, &Editor::textChanged, [&] { ++changes; });
    rich::SpellHighlighter marks(e.document().textDocument(), checker);
    marks.rehighlight();
    EXPECT_EQ(changes, 0) << "marks alone change no text";
    e.insertText("Thiss patient has a tset ");
    EXPECT_GT(changes, 0);
    // The misspelt part of the merge field's name is not marked; only the three typed errors are.
    e.insertMergeField("Patient.Frist Name");
    e.insertText(" and a tset again");
    EXPECT_EQ(marked(e.document().textDocument()->begin()), QStringList({"Thiss", "tset", "tset"}));

    // The dialog opens on the first misspelt word and selects it in the editor.
    rich::SpellDialog d(e, checker);
    EXPECT_EQ(d.word(), "Thiss");
    EXPECT_EQ(e.textCursor().selectedText(), "Thiss");
    auto* changeTo = d.findChild<QLineEdit*>("edChangeTo");
    ASSERT_NE(changeTo, nullptr);
    changeTo->setText("This");
    d.findChild<QPushButton*>("btnChange")->click();
    EXPECT_EQ(d.word(), "tset");
    EXPECT_GT(d.findChild<QListWidget*>("lbSuggestions")->count(), 0);
    changeTo->setText("test");
    // Change All replaces both remaining "tset", which completes the walk and leaves no marks.
    d.findChild<QPushButton*>("btnChangeAll")->click();
    EXPECT_TRUE(d.isComplete());
    EXPECT_EQ(e.document().plainText(),
              "This patient has a test [Patient.Frist_Name] and a test again");
    EXPECT_TRUE(marked(e.document().textDocument()->begin()).isEmpty());
}
