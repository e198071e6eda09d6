/*
 * Builds a find or find-and-replace dialog over one Editor and turns each button press into a call
 * on that editor. The constructor lays out the fields and wires the buttons to the slots. Each
 * slot reads the search text and the flags given by the check boxes and direction, calls the
 * editor, and shows the outcome in the label that status() reads back. The editor is held through
 * a QPointer, so once the editor is destroyed each slot returns false or 0 without calling it.
 */
#include "platform/richtext/find_dialog.h"

#include "platform/richtext/editor.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rich {

FindDialog::FindDialog(Editor& editor, bool replace, QWidget* parent)
    : QDialog(parent), editor_(&editor) {
    setObjectName(replace ? "ReplaceDialog" : "FindDialog");
    setWindowTitle(replace ? tr("Replace") : tr("Find"));
    auto* form = new QFormLayout;
    // The caret's selection seeds the search text; with nothing selected the field starts empty.
    findText_ = new QLineEdit(editor.textCursor().selectedText(), this);
    findText_->setObjectName("edFindText");
    form->addRow(tr("Find what:"), findText_);
    // Only the replace variant creates replaceText_, which otherwise stays null; replaceOne and
    // replaceAll check for that.
    if (replace) {
        replaceText_ = new QLineEdit(this);
        replaceText_->setObjectName("edReplaceText");
        form->addRow(tr("Replace with:"), replaceText_);
    }
    matchCase_ = new QCheckBox(tr("Match case"), this);
    matchCase_->setObjectName("cbMatchCase");
    wholeWords_ = new QCheckBox(tr("Whole words only"), this);
    wholeWords_->setObjectName("cbWholeWords");
    auto* direction = new QGroupBox(tr("Direction"), this);
    up_ = new QRadioButton(tr("Up"), direction);
    up_->setObjectName("rbUp");
    auto* down = new QRadioButton(tr("Down"), direction);
    down->setObjectName("rbDown");
    // Down is checked at the start, so flags() adds FindBackward only after the user picks Up.
    down->setChecked(true);
    auto* dirLayout = new QHBoxLayout(direction);
    dirLayout->addWidget(up_);
    dirLayout->addWidget(down);
    status_ = new QLabel(this);
    status_->setObjectName("lblStatus");

    auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
    auto* next = buttons->addButton(tr("&Find Next"), QDialogButtonBox::ActionRole);
    next->setObjectName("btnFindNext");
    // As the default button, Find Next runs when Enter is pressed in the search field.
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, &FindDialog::findNext);
    if (replace) {
        auto* one = buttons->addButton(tr("&Replace"), QDialogButtonBox::ActionRole);
        one->setObjectName("btnReplace");
        connect(one, &QPushButton::clicked, this, &FindDialog::replaceOne);
        auto* all = buttons->addButton(tr("Replace &All"), QDialogButtonBox::ActionRole);
        all->setObjectName("btnReplaceAll");
        connect(all, &QPushButton::clicked, this, &FindDialog::replaceAll);
    }
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("btnClose");
    // Close only rejects the dialog and leaves the editor as it is.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(matchCase_);
    left->addWidget(wholeWords_);
    left->addWidget(direction);
    left->addWidget(status_);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addWidget(buttons);
    // Typing goes to the search text, replacing what the selection brought in.
    findText_->selectAll();
    findText_->setFocus();
}

QString FindDialog::status() const {
    return status_->text();
}

QTextDocument::FindFlags FindDialog::flags() const {
    QTextDocument::FindFlags f;
    if (matchCase_->isChecked())
        f |= QTextDocument::FindCaseSensitively;
    if (wholeWords_->isChecked())
        f |= QTextDocument::FindWholeWords;
    if (up_->isChecked())
        f |= QTextDocument::FindBackward;
    return f;
}

// An empty status marks success, so a search that finds its text clears an earlier not-found
// message.
void FindDialog::report(bool found) {
    status_->setText(found ? QString() : tr("Search text not found."));
}

bool FindDialog::findNext() {
    // When the editor has been destroyed this short-circuits to false, and the label then says the
    // text was not found.
    const bool found = editor_ && editor_->find(findText_->text(), flags());
    report(found);
    return found;
}

bool FindDialog::replaceOne() {
    // In a find-only dialog, or once the editor is gone, this returns false and leaves the status
    // label unchanged.
    if (!editor_ || !replaceText_)
        return false;
    const bool found = editor_->replace(findText_->text(), replaceText_->text(), flags());
    report(found);
    return found;
}

int FindDialog::replaceAll() {
    if (!editor_ || !replaceText_)
        return 0;
    const int n = editor_->replaceAll(findText_->text(), replaceText_->text(), flags());
    // Past the guard this always writes a count, even 0, and the translation chooses its plural
    // form from n through %n.
    status_->setText(tr("%n replacement(s) made.", nullptr, n));
    return n;
}

} // namespace rich
