#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;

namespace rich {
class Editor;
class FindDialog;
class Ruler;
class SpellChecker;
} // namespace rich

// The document window: one document in its editor, with the status panels below it. It knows
// the document's category, file, title, subject, author and date, tracks changes, asks before a
// changed document is closed, and carries out the main window's document commands.
class TformChild : public QWidget {
    Q_OBJECT

public:
    explicit TformChild(QWidget* parent = nullptr);
    ~TformChild() override;

    // --- components
    rich::Ruler* WPRuler = nullptr;
    rich::Editor* wpLetter = nullptr;
    QMenu* pmChild = nullptr;
    QAction* InsertField1 = nullptr;
    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QWidget* pnlStatus = nullptr;
    QLabel* pnlPage = nullptr;
    QLabel* pnlLine = nullptr;
    QLabel* pnlCol = nullptr;
    QLabel* pnlWords = nullptr;
    QLabel* pnlSpell = nullptr;
    QLabel* pnlModified = nullptr;

    // --- the document
    QString DataPath;
    QString MergeChartNumber;
    QString MergeCaseNumber;
    int CaretColumn = 1;
    bool Modified = false;
    QString Author;
    QString Title;
    QString Subject;
    QString Category;
    QString FileName; // within the category folder, with extension; "Untitled" when new
    QString PatientChartNumber;
    QString PatientName;
    QString Date;
    // A document opened by its path (command line, second start) is saved back to that path.
    QString FullPath;

    // --- handed in by whoever makes the window
    QString DefaultAuthor;  // the author a sample's copy takes
    QString AuthorListPath; // the author list the Document Information dialog offers

    void SetDocumentDataPath(const QString& dataPath);
    // The document variables from title, subject, date (today) and author, and the page
    // count; the caption becomes the title.
    void UpdateDocumentVariables();
    // Loads an RTF document (rich::Error when it cannot); the document counts as unchanged.
    void LoadFile(const QString& path);
    // Not changed; the words panel shows the count, the modified and spelling panels a blank.
    void ResetChangeState();

    // Where Save writes in place; empty when the document must go through Save As (new,
    // sample, converted, an autosave copy, or a category without a folder).
    QString SaveTarget() const;
    // Both true only when the document was written.
    bool FileSaveItemClick();
    bool FileSaveAsItemClick();
    // Document Information: false when cancelled.
    bool DocumentInformation(bool cancelDisabled);

    // Editing commands of the main window's menus and tool bars.
    void EditUndoItemClick();
    void EditCutItemClick();
    void EditCopyItemClick();
    void EditPasteItemClick();
    void SelectAll1Click();
    void SelectNone();
    void FindNext();
    void PageBreak1Click();
    void InsertDate1Click(); // long date
    void InsertTime1Click(); // numeric date
    void InsertTime2Click(); // time
    // 100, 150 or 200 percent for the selected paragraphs (or the caret's).
    void SetLineHeight(int percent);
    void ShowStatusBar1Click();
    bool StatusBarShown() const;
    void ShowRuler1Click();
    bool RulerShown() const;
    // The editor's dialogs: find and replace (without blocking), font, paragraph, border, page
    // layout and symbol.
    void Find1Click();
    void Replace1Click();
    void Font1Click();
    void Paragraph1Click();
    void ParagraphBorder1Click();
    void PageLayout1Click();
    void mnSymbolClick();
    // Go To (a page or a line), Zoom and Insert Picture.
    void Goto1Click();
    void Zoom1Click();
    void Picture1Click();
    // Spell check of the whole document; the spelling panel says when it is complete.
    void CheckSpelling1Click();
    // The one spell checker of the program (its dictionaries load on first use).
    static rich::SpellChecker& SpellChecker();
    // Starts reading the spelling dictionaries, so that the first document need not wait.
    static void PreloadSpellChecker();
    void InsertMergeField(const QString& category, const QString& field);

    // Change tracking and the caret panels.
    void wpLetterChange();
    void wpLetterChangeCursorPos();

signals:
    // The editor got the focus (the main window enables its document commands again).
    void editorFocused();
    // The Insert Field key (F5) was pressed in the window.
    void insertFieldRequested();
    // The window is about to go (its text saved or given up).
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WriteTo(const QString& path);
    void ShowFind(bool replace);
    QPointer<rich::FindDialog> find_;
    bool CheckHasText();
    void MarkChanged();
    bool loading_ = false;
    bool changedBesideText_ = false;
    // The file as this window last read or wrote it, so that Save notices a file that
    // another workstation wrote in between.
    struct DiskStamp {
        QString path;
        QDateTime modified;
        qint64 size = -1;
    };
    DiskStamp diskStamp_;
    void TakeDiskStamp(const QString& path);
    bool ChangedElsewhere(const QString& path) const;
};
