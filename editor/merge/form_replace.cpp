/*
 * Runs the fill-in window of an inserted template: a single modeless dialog kept on top and
 * tracked in a guarded pointer, which drives the document window's editor with find and replace of
 * the search text. The opener sets the search text and the document window through SetChild. Find
 * Next and Replace then call the editor's find and replace. Once either reports nothing left, or
 * the document window is gone, a message says all blanks are filled in and the dialog closes.
 * Closing clears the document's selection and frees the single-window slot, and WA_DeleteOnClose
 * then deletes the dialog.
 */
#include "editor/merge/form_replace.h"

#include "editor/documents/form_child.h"
#include "library/controls/cp_button.h"
#include "platform/richtext/editor.h"
#include "platform/widgets/message_dlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Guarded pointer: it becomes null when the dialog is deleted, and closeEvent clears it earlier,
// so Instance never returns a window that is closing.
QPointer<TformReplace> theWindow;

// Makes a named button, adds it to the row and returns it; the parent widget owns it.
TcpButton* button(QWidget* parent, QBoxLayout* layout, const char* name, const QString& caption) {
    auto* b = new TcpButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    layout->addWidget(b);
    return b;
}

} // namespace

TformReplace::TformReplace()
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("formReplace"));
    setWindowTitle(QStringLiteral("Template - Fill In The Blank"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // Opening a second window closes the first, whose closeEvent empties theWindow before this one
    // takes its place.
    if (theWindow)
        theWindow->close();
    theWindow = this;

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Replace With:"), this));
    edReplace = new QLineEdit(this);
    edReplace->setObjectName(QStringLiteral("edReplace"));
    row->addWidget(edReplace, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnFindNext = button(this, buttons, "btnFindNext", QStringLiteral("&Find Next"));
    btnReplace = button(this, buttons, "btnReplace", QStringLiteral("&Replace"));
    // Default, so Enter in the edit field replaces.
    btnReplace->setDefault(true);
    btnClose = button(this, buttons, "btnClose", QStringLiteral("&Close"));
    layout->addLayout(buttons);

    connect(btnFindNext, &QPushButton::clicked, this, &TformReplace::btnFindNextClick);
    connect(btnReplace, &QPushButton::clicked, this, &TformReplace::btnReplaceClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

TformReplace::~TformReplace() = default;

TformReplace* TformReplace::Instance() {
    return theWindow.data();
}

void TformReplace::SetChild(TformChild* child) {
    // Drops every connection from the previous document window to this dialog, so that window's
    // destruction no longer closes it.
    if (child_)
        disconnect(child_, nullptr, this, nullptr);
    child_ = child;
    // It must never write into a document window that is gone.
    if (child)
        connect(child, &QObject::destroyed, this, [this] {
            child_.clear();
            close();
        });
}

void TformReplace::showEvent(QShowEvent* event) {
    // Every showing starts with an empty replacement text.
    edReplace->clear();
    QDialog::showEvent(event);
}

void TformReplace::AllFilledIn() {
    wid::messageDlg(QStringLiteral("All Blanks filled in."), wid::MsgType::Information,
                    QMessageBox::Ok, this);
    close();
}

void TformReplace::btnFindNextClick() {
    edReplace->setFocus();
    // With no document window, or no further match, the walk counts as finished.
    if (!child_ || !child_->wpLetter->find(searchText_))
        AllFilledIn();
}

void TformReplace::btnReplaceClick() {
    if (!child_) {
        AllFilledIn();
        return;
    }
    // Only a selected mark is replaced; the next one is selected.
    if (child_->wpLetter->replace(searchText_, edReplace->text())) {
        edReplace->setFocus();
    } else {
        AllFilledIn();
        return;
    }
    // Selected so that typing for the next mark overwrites the previous replacement.
    edReplace->selectAll();
    child_->wpLetter->viewport()->update();
}

void TformReplace::closeEvent(QCloseEvent* event) {
    // Clears the selection left on the current mark.
    if (child_)
        child_->SelectNone();
    // Closed, it is no longer the one window, though its deletion is still to come.
    if (theWindow == this)
        theWindow = nullptr;
    QDialog::closeEvent(event);
}
