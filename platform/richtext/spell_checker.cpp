/*
 * Checks spelling through a hunspell handle built from the first dictionary found, with the word
 * lists of later dictionaries added to it, and marks misspelt words in a document. SpellChecker
 * owns the handle and converts words to and from the dictionary's encoding. SpellHighlighter reads
 * the checker through a const reference for each block Qt highlights again, so the checker must
 * outlive the highlighter. Words added or ignored go into a set that isCorrect consults before
 * hunspell.
 */
#include "platform/richtext/spell_checker.h"

#include "platform/richtext/text_properties.h"
#include "platform/system/ansi_text.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <hunspell/hunspell.h>

namespace rich {

// Without an application object there is no program folder to search, so only the system folders
// are returned.
QStringList SpellChecker::defaultFolders() {
    QStringList folders;
    if (QCoreApplication::instance())
        folders << QCoreApplication::applicationDirPath();
    folders << "/usr/share/hunspell"
            << "/usr/share/myspell/dicts";
    return folders;
}

namespace {

// Debian's medical word list (hunspell-en-med) is a bare word list named after its author; it
// borrows the affix rules of the main dictionary.
QStringList fileStems(const QString& name) {
    if (name.compare(QLatin1String("en_MED"), Qt::CaseInsensitive) == 0)
        return {name, QStringLiteral("en_med_glut")};
    return {name};
}

} // namespace

// Each name is looked up folder by folder and, within a folder, stem by stem; the first stem that
// loads ends the search for that name, and a name found nowhere is left out of loaded_.
SpellChecker::SpellChecker(const QStringList& dictionaries, const QStringList& folders) {
    for (const QString& name : dictionaries) {
        bool found = false;
        for (const QString& folder : folders) {
            for (const QString& stem : fileStems(name)) {
                const QString aff = folder + '/' + stem + ".aff";
                const QString dic = folder + '/' + stem + ".dic";
                if (!QFileInfo::exists(dic))
                    continue;
                // Only the first dictionary loaded needs its .aff file: it creates the handle, and
                // its encoding decides how every later word is converted.
                if (!handle_) {
                    if (!QFileInfo::exists(aff))
                        continue;
                    handle_ = Hunspell_create(QFile::encodeName(aff).constData(),
                                              QFile::encodeName(dic).constData());
                    if (!handle_)
                        continue;
                    // The encoding name is upper-cased before the comparison, so "utf-8" counts
                    // too; any other encoding goes through the system's ANSI conversion.
                    utf8_ = QByteArray(Hunspell_get_dic_encoding(handle_)).toUpper() == "UTF-8";
                } else if (Hunspell_add_dic(handle_, QFile::encodeName(dic).constData()) != 0) {
                    continue;
                }
                loaded_ << name;
                found = true;
                break;
            }
            if (found)
                break;
        }
    }
}

SpellChecker::~SpellChecker() {
    if (handle_)
        Hunspell_destroy(handle_);
}

QByteArray SpellChecker::encode(const QString& word) const {
    return utf8_ ? word.toUtf8() : sys::toAnsi(word);
}

QString SpellChecker::decode(const char* text) const {
    return utf8_ ? QString::fromUtf8(text) : sys::fromAnsi(QByteArrayView(text));
}

bool SpellChecker::isCorrect(const QString& word) const {
    // Empty words, ignored words and a checker without dictionaries all report correct, so nothing
    // is underlined in those cases.
    if (!handle_ || word.isEmpty() || ignored_.contains(word))
        return true;
    return Hunspell_spell(handle_, encode(word).constData()) != 0;
}

QStringList SpellChecker::suggestions(const QString& word) const {
    QStringList out;
    if (!handle_ || word.isEmpty())
        return out;
    char** list = nullptr;
    // Hunspell allocates the list; it is handed back with the same count once its strings have
    // been copied into QStrings.
    const int n = Hunspell_suggest(handle_, &list, encode(word).constData());
    for (int i = 0; i < n; ++i)
        out << decode(list[i]);
    if (list)
        Hunspell_free_list(handle_, &list, n);
    return out;
}

void SpellChecker::addWord(const QString& word) {
    if (handle_)
        Hunspell_add(handle_, encode(word).constData());
    // The word also goes into the ignored set, so isCorrect accepts it without asking hunspell.
    ignored_.insert(word);
}

void SpellChecker::ignoreWord(const QString& word) {
    ignored_.insert(word);
}

SpellHighlighter::SpellHighlighter(QTextDocument* document, const SpellChecker& checker)
    : QSyntaxHighlighter(document), checker_(checker) {}

const QRegularExpression& SpellHighlighter::wordPattern() {
    // Built once and shared with the spelling dialog, so both see the same words: "don't" is one
    // word, while in "dogs'" only "dogs" matches.
    static const QRegularExpression pattern(QStringLiteral("\\p{L}+(?:'\\p{L}+)*"));
    return pattern;
}

void SpellHighlighter::highlightBlock(const QString& text) {
    QTextCharFormat mark;
    mark.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    mark.setUnderlineColor(Qt::red);
    const QTextBlock block = currentBlock();
    auto it = wordPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Merge fields are names, not words.
        bool field = false;
        for (auto f = block.begin(); !f.atEnd(); ++f) {
            const QTextFragment fr = f.fragment();
            // Fragment positions count from the document's start, and subtracting the block's
            // position gives offsets within text. A block at 100 with a fragment at 104 of length
            // 6 covers offsets 4 to 9, so a match starting at 4 takes that fragment's format.
            const int start = fr.position() - block.position();
            if (start <= m.capturedStart() && m.capturedStart() < start + fr.length()) {
                field = fr.charFormat().hasProperty(prop::FieldName);
                break;
            }
        }
        if (!field && !checker_.isCorrect(m.captured()))
            setFormat(int(m.capturedStart()), int(m.capturedLength()), mark);
    }
}

} // namespace rich
