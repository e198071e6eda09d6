/*
 * Builds the Document Information dialog and checks what the user enters. The constructor pairs
 * each edit field with a hidden read-only label in the same row. Prepare sets up either form: for
 * a sample document, whose author equals SampleAuthor, it hides the edits and shows the labels;
 * otherwise it fills the edits and loads the author combo from the author list file. accept
 * refuses an "Untitled" or incomplete entry, but first stores a typed author in the list. reject
 * does nothing while Cancel is disabled. Prepare must run before the dialog is shown, because it
 * sets the sample_ and cancelDisabled_ flags that accept and reject read.
 */
#include "editor/documents/form_document_info.h"

#include "editor/documents/author_list.h"
#include "editor/documents/document_categories.h"
#include "platform/help/help_hook.h"
#include "platform/widgets/message_dlg.h"
#include "platform/widgets/whole_caption.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TformDocumentInfo::TformDocumentInfo(const QString& authorListPath, QWidget* parent)
    : QDialog(parent), authorListPath_(authorListPath) {
    setObjectName(QStringLiteral("formDocumentInfo"));
    setWindowTitle(QStringLiteral("Document Information"));
    auto* form = new QFormLayout;
    // Makes a sunken read-only label that stays hidden until Prepare shows it for a sample
    // document.
    const auto shown = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->hide();
        return label;
    };
    edTitle = new QLineEdit(this);
    edTitle->setObjectName(QStringLiteral("edTitle"));
    cbAuthor = new QComboBox(this);
    cbAuthor->setObjectName(QStringLiteral("cbAuthor"));
    cbAuthor->setEditable(true);
    // Typed names are not added to the combo itself; the list grows only through UpdateAuthorList
    // in accept.
    cbAuthor->setInsertPolicy(QComboBox::NoInsert);
    // Lets eventFilter see the combo's key events, so entries can be deleted from the author list.
    cbAuthor->installEventFilter(this);
    edSubject = new QLineEdit(this);
    edSubject->setObjectName(QStringLiteral("edSubject"));
    lblTitleShown = shown("lblTitleShown");
    lblAuthorShown = shown("lblAuthorShown");
    lblSubjectShown = shown("lblSubjectShown");
    lblDate = new QLabel(this);
    lblDate->setObjectName(QStringLiteral("lblDate"));
    // The edit and its label share one row, and only one of the two is visible at a time.
    const auto row = [](QWidget* edit, QWidget* label) {
        auto* box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(edit);
        box->addWidget(label);
        return box;
    };
    // Room for a title of a few words without scrolling.
    const int fieldWidth = fontMetrics().averageCharWidth() * 40;
    // Only the editable fields get the minimum width; the read-only labels size to their text.
    for (QWidget* field : {static_cast<QWidget*>(edTitle), static_cast<QWidget*>(cbAuthor),
                           static_cast<QWidget*>(edSubject)})
        field->setMinimumWidth(fieldWidth);
    form->addRow(QStringLiteral("Title:"), row(edTitle, lblTitleShown));
    form->addRow(QStringLiteral("Author:"), row(cbAuthor, lblAuthorShown));
    form->addRow(QStringLiteral("Subject:"), row(edSubject, lblSubjectShown));
    form->addRow(QStringLiteral("Date Last Modified:"), lblDate);

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    // Wires the Help button to the help hook with this dialog's own topic number.
    help::ConnectHelpButton(this, btnHelp, 21);
    // The buttons connect to this class's accept and reject overrides, so validation and the
    // no-Cancel rule apply to them too.
    connect(btnOK, &QPushButton::clicked, this, &TformDocumentInfo::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TformDocumentInfo::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

// Reloads the combo from the author list file each time and sorts it through its model. findText
// with MatchFixedString ignores case and returns -1 when the name is not listed, which leaves no
// item selected. setEditText then puts the exact given text back, even if it is not in the list.
// An empty string leaves the edit empty.
void TformDocumentInfo::FillAuthors(const QString& shown) {
    cbAuthor->clear();
    cbAuthor->addItems(ReadAuthorList(authorListPath_));
    cbAuthor->model()->sort(0);
    cbAuthor->setCurrentIndex(cbAuthor->findText(shown, Qt::MatchFixedString));
    cbAuthor->setEditText(shown);
}

void TformDocumentInfo::Prepare(const QString& title, const QString& author, const QString& subject,
                                const QString& date, const QString& fileName, bool cancelDisabled) {
    // An exact match with SampleAuthor marks a sample, and a sample can only be confirmed, never
    // cancelled.
    sample_ = author == SampleAuthor;
    cancelDisabled_ = cancelDisabled || sample_;
    btnCancel->setEnabled(!cancelDisabled_);
    lblDate->setText(date);
    if (sample_) {
        setWindowTitle(QStringLiteral("Document Information for - Sample - ") + title);
        for (QWidget* edit : {static_cast<QWidget*>(edTitle), static_cast<QWidget*>(cbAuthor),
                              static_cast<QWidget*>(edSubject)})
            edit->hide();
        lblTitleShown->setText(title);
        lblAuthorShown->setText(author);
        lblSubjectShown->setText(subject);
        for (QLabel* label : {lblTitleShown, lblAuthorShown, lblSubjectShown})
            label->show();
        wid::widenForCaption(this);
        return;
    }
    setWindowTitle(QStringLiteral("Document Information for ") + title);
    // The author is filled in before the title text is set and selected.
    FillAuthors(author);
    QString shownTitle = title;
    // For example, title "Untitled" with file name "Trip.skd" gives "Trip"; the 4 removes a
    // three-letter extension and its dot.
    if (title == UntitledName && fileName != UntitledName)
        shownTitle = fileName.left(fileName.size() - 4);
    edTitle->setText(shownTitle);
    edSubject->setText(subject);
    // The title is what the user comes to change: typing replaces it.
    edTitle->selectAll();
    edTitle->setFocus();
    wid::widenForCaption(this);
}

QString TformDocumentInfo::TitleText() const {
    return edTitle->text();
}

QString TformDocumentInfo::AuthorText() const {
    return cbAuthor->currentText();
}

QString TformDocumentInfo::SubjectText() const {
    return edSubject->text();
}

// A sample has nothing to edit, so it closes without checks. The Untitled test ignores case, so
// "untitled" is refused as well. When both conditions hold, the Untitled message is the one shown.
void TformDocumentInfo::accept() {
    if (sample_) {
        QDialog::accept();
        return;
    }
    QString message;
    if (TitleText().compare(UntitledName, Qt::CaseInsensitive) == 0)
        message = QStringLiteral("You must specify a title, other than \"Untitled\".");
    else if (AuthorText().isEmpty() || TitleText().isEmpty() || SubjectText().isEmpty())
        message = QStringLiteral("You must specify a title, author, and subject.");
    // Only a name is worth keeping in the author list.
    if (!AuthorText().trimmed().isEmpty())
        UpdateAuthorList(authorListPath_, true, false, cbAuthor, AuthorText());
    if (!message.isEmpty()) {
        wid::messageDlg(message, wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    QDialog::accept();
}

// Escape and closing the window both reach reject, so they are blocked in the same way as the
// Cancel button.
void TformDocumentInfo::reject() {
    // Without Cancel the dialog only closes through OK.
    if (!cancelDisabled_)
        QDialog::reject();
}

// When AuthorDeleteKey handles the event, the event is consumed, and the callback refills the
// combo with an empty edit text.
bool TformDocumentInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == cbAuthor &&
        AuthorDeleteKey(event, cbAuthor, authorListPath_, [this] { FillAuthors(QString()); }))
        return true;
    return QDialog::eventFilter(watched, event);
}
