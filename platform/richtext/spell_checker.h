#pragma once

#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QSyntaxHighlighter>
#include <memory>

struct Hunhandle;

namespace rich {

// Spelling through hunspell. The first dictionary found is the main one (en_US), further ones
// (the medical en_MED) add their words. Words added or ignored count as correct for the rest of
// the session.
class SpellChecker {
public:
    // Dictionaries are the files name.aff and name.dic in the first folder that has them; after
    // the first, a name.dic alone will do (it shares the first one's affix rules). en_MED is also
    // found as the system's en_med_glut word list.
    explicit SpellChecker(const QStringList& dictionaries = {"en_US", "en_MED"},
                          const QStringList& folders = defaultFolders());
    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    // The program folder, then the system's hunspell folders.
    static QStringList defaultFolders();
    // Without a dictionary every word counts as correct.
    bool isValid() const { return handle_ != nullptr; }
    QStringList loadedDictionaries() const { return loaded_; }

    bool isCorrect(const QString& word) const;
    QStringList suggestions(const QString& word) const;
    void addWord(const QString& word);
    void ignoreWord(const QString& word);

private:
    QByteArray encode(const QString& word) const;
    QString decode(const char* text) const;

    Hunhandle* handle_ = nullptr;
    bool utf8_ = true;
    QStringList loaded_;
    QSet<QString> ignored_;
};

// Marks misspelt words of a document with a red wavy line as they are typed. The marks are
// part of the layout only: they are neither saved nor printed by RtfWriter.
class SpellHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    SpellHighlighter(QTextDocument* document, const SpellChecker& checker);
    // The words of a text that spelling looks at: letters and inner apostrophes.
    static const QRegularExpression& wordPattern();

protected:
    void highlightBlock(const QString& text) override;

private:
    const SpellChecker& checker_;
};

} // namespace rich
