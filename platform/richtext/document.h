#pragma once

#include "platform/richtext/document_variables.h"
#include "platform/richtext/picture.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace rich {

// Paper and margins in twips, as the file and the page dialog give them.
struct PageSetup {
    int paperWidth = 12240;  // 8.5 inches
    int paperHeight = 15840; // 11 inches
    int marginLeft = 1440;
    int marginRight = 1440;
    int marginTop = 1440;
    int marginBottom = 1440;
    bool landscape = false;
    bool operator==(const PageSetup&) const = default;
};

// A font as the font table gives it besides its name: its character set, its family class
// (the word, as "froman"; what prints when the font is missing), its pitch (\fprq), PANOSE
// number and alternative name.
struct FontEntry {
    int charset = 0;
    QByteArray family;
    int pitch = -1;
    QByteArray panose;
    QString alternative;
    bool operator==(const FontEntry&) const = default;
};

// What a document read from RTF keeps of the parts the editor does not show, to write them back:
// the header and footer groups with the words that choose them (first page, left and right),
// and the fonts and colours of the file that these and the groups kept in the text (footnotes,
// annotations) name by number.
struct KeptRtf {
    QByteArray sections;
    QHash<int, QString> fonts;
    QList<QColor> colors; // from index 1, as in the file's colour table
    // How the font table described each font family, to describe it so again.
    QHash<QString, FontEntry> fontTable;
    bool isEmpty() const { return sections.isEmpty() && fonts.isEmpty() && fontTable.isEmpty(); }
};

// Where a page's text lies in the layout and where the page shows it: page y = layout y +
// shift. A page shows the layout from top to bottom (where the next page's text begins).
struct PageSlice {
    double top = 0;
    double bottom = 0;
    double shift = 0;
    double marginTop = 0; // the page's own, in points
    double marginBottom = 0;
};

// One merge field of the document: its name and where its shown text lies.
struct MergeFieldSpan {
    QString name;
    int start = 0;
    int end = 0;
};

// A word-processing document: the text, formats, tables and pictures in a QTextDocument (which
// lays them out in points on pages of the page setup), plus the document variables, the page
// setup and the original bytes of the pictures.
class Document {
public:
    Document();
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    QTextDocument* textDocument() const { return text_.get(); }
    DocumentVariables& variables() { return variables_; }
    const DocumentVariables& variables() const { return variables_; }

    PageSetup pageSetup() const { return page_; }
    const KeptRtf& kept() const { return kept_; }
    void setKept(const KeptRtf& kept) { kept_ = kept; }
    void setPageSetup(const PageSetup& page);

    // Empties text, variables and pictures; the page setup returns to its default.
    void clear();
    bool isEmpty() const;
    // The text as shown, paragraphs (also table cells) separated by '\n'; a merge field gives
    // its shown text, a picture nothing.
    QString plainText() const;
    int wordCount() const;
    // Pages of the current layout (at least 1).
    int pageCount() const;
    // A page's slice of the layout, and the page a layout y lies on. Qt lays a document out on
    // pages all of one height; one whose sections have top or bottom margins of their own, or
    // whose first paragraph has space before it, is laid out as one column and cut into pages
    // here (see cutPages).
    PageSlice pageSlice(int page) const;
    int pageAt(double y) const;
    bool cutsOwnPages() const { return ownPages_; }

    // The shown text of a merge field: "[" + the name with blanks as "_" + "]".
    static QString mergeFieldText(const QString& name);
    // Inserts a merge field at the cursor with the cursor's character format; typing after it
    // is not part of the field.
    void insertMergeField(QTextCursor& cursor, const QString& name);
    QList<MergeFieldSpan> mergeFields() const;
    // Those starting in [from, to).
    QList<MergeFieldSpan> mergeFieldsIn(int from, int to) const;
    // Replaces each merge field's shown text by what the callback returns for its name (called
    // in document order); the text keeps the field's format. Returns the number of fields.
    int merge(const std::function<QString(const QString& name)>& value);
    // Inserts the other document at the end with its merge fields (in document order) replaced
    // by the values, as a copy merged by merge() would be inserted.
    void appendMerged(const Document& source, const QStringList& values);

    // While a batch of appends runs, nothing is laid out and no undo is kept; the layout (line
    // heights included) starts when the batch ends. The documents appended must not change
    // while it runs: each is copied once.
    class Batch {
    public:
        explicit Batch(Document& document);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Document& document_;
        bool undo_;
    };

    // Starts a new paragraph at the cursor that begins on a new page.
    static void insertPageBreak(QTextCursor& cursor);
    static bool startsPage(const QTextBlock& block);
    // Inserts all paragraphs of another document at the cursor, keeping formats, merge fields,
    // tables and pictures (the cursor ends after them).
    void insertDocument(QTextCursor& cursor, const Document& source);
    // A new document holding the cursor's selection (with its pictures and fields) and this
    // document's page setup.
    std::unique_ptr<Document> extract(const QTextCursor& selection) const;

    // A number for a new merge field (see prop::FieldId).
    int newFieldId() { return nextFieldId_++; }

    // Adds the picture to the document and inserts it at the cursor in its page size (or in
    // the given size in twips).
    void insertPicture(QTextCursor& cursor, const Picture& picture, QSize goalTwips = {});
    // Keeps the picture with the document and returns the name its image format uses.
    QString addPicture(const Picture& picture);
    // The picture an image format names, or null.
    const Picture* picture(const QString& name) const;

private:
    void applyPageSetup();
    bool needsOwnPages() const;
    const std::vector<PageSlice>& ownPages() const;
    void replaceFields(const QList<MergeFieldSpan>& fields, const QStringList& values);
    void insertCopy(QTextCursor& cursor, const Document& source, bool renumberFields);
    QTextDocumentFragment copyOf(const Document& source);
    // Decoding once per distinct picture: a merged batch shows the same logo on every letter.
    QImage decodedImage(const Picture& picture);

    std::unique_ptr<QTextDocument> text_;
    // A 72-dpi device: layout units are points whatever the screen, so pages come out the same.
    QImage device_;
    DocumentVariables variables_;
    PageSetup page_;
    KeptRtf kept_;
    std::map<QString, Picture> pictures_;
    QHash<QByteArray, QImage> decoded_;
    int nextFieldId_ = 1;
    int nextPicture_ = 1;
    bool batch_ = false;
    // A batch appends the same source again and again.
    struct BatchSource {
        const Document* document = nullptr;
        QTextDocumentFragment copy;
    };
    BatchSource batchSource_;
    // What the edit under way changed, for its line heights.
    int changedFrom_ = INT_MAX;
    int changedTo_ = -1;
    // Edits that leave the line heights as they are: their own, and the page's margins.
    bool heightsKept_ = false;
    bool ownPages_ = false;
    // The pages cut from the layout, made again when the layout has changed.
    mutable std::vector<PageSlice> pages_;
    mutable bool pagesValid_ = false;
};

} // namespace rich
