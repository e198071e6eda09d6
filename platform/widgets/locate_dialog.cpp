/*
 * A find dialog over a dataset that runs the search itself, through the dataset's findText, with a
 * predicate built from the dialog's current field, value, match type and case setting. The field
 * list is refilled from the dataset's sorted field names on setDataset and on every execute. The
 * wanted field name is kept apart from the combo and applied again after each refill, so a name
 * set before the dataset opened still takes effect once it does. First and Next both go through
 * find and differ only in fromTop. In the dialog a hit accepts it; a miss can say so and leaves it
 * open.
 */
#include "platform/widgets/locate_dialog.h"

#include "platform/db/field.h"
#include "platform/widgets/message_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wid {

LocateDialog::LocateDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("wwLocateDialog"));
    setWindowTitle(QStringLiteral("Locate Field Value"));
    value_ = new QLineEdit(this);
    value_->setObjectName(QStringLiteral("edValue"));
    fields_ = new QComboBox(this);
    fields_->setObjectName(QStringLiteral("cbFields"));
    caseSensitive_ = new QCheckBox(QStringLiteral("&Case Sensitive"), this);
    caseSensitive_->setObjectName(QStringLiteral("chkCaseSensitive"));
    auto* matchBox = new QGroupBox(QStringLiteral("Match type"), this);
    exact_ = new QRadioButton(QStringLiteral("E&xact Match"), matchBox);
    exact_->setObjectName(QStringLiteral("rbExact"));
    beginning_ = new QRadioButton(QStringLiteral("Partial Match at &Beginning"), matchBox);
    beginning_->setObjectName(QStringLiteral("rbBeginning"));
    anywhere_ = new QRadioButton(QStringLiteral("Partial Match &Anywhere"), matchBox);
    anywhere_->setObjectName(QStringLiteral("rbAnywhere"));
    // Anywhere is the match type until setMatch picks another.
    anywhere_->setChecked(true);
    auto* matchLayout = new QVBoxLayout(matchBox);
    matchLayout->addWidget(exact_);
    matchLayout->addWidget(beginning_);
    matchLayout->addWidget(anywhere_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* first = buttons->addButton(QStringLiteral("&First"), QDialogButtonBox::ActionRole);
    first->setObjectName(QStringLiteral("btnFindFirst"));
    // As the default button, First is what Enter in the value edit presses.
    first->setDefault(true);
    QPushButton* next = buttons->addButton(QStringLiteral("&Next"), QDialogButtonBox::ActionRole);
    next->setObjectName(QStringLiteral("btnFindNext"));
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(first, &QPushButton::clicked, this, [this] { findClicked(true); });
    connect(next, &QPushButton::clicked, this, [this] { findClicked(false); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Field &Value:"), value_);
    form->addRow(QStringLiteral("Fi&elds:"), fields_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(caseSensitive_);
    layout->addWidget(matchBox);
    layout->addWidget(buttons);
}

void LocateDialog::setDataset(db::Dataset* dataset) {
    dataset_ = dataset;
    fillFields();
}

void LocateDialog::fillFields() {
    // Clearing drops the selection; setSearchField below selects the wanted name again.
    fields_->clear();
    if (dataset_ && dataset_->active()) {
        QStringList names = dataset_->fieldNames();
        // Sorting ignores case, so "amount", "Balance", "code" come in that order rather than
        // capitals first.
        names.sort(Qt::CaseInsensitive);
        fields_->addItems(names);
    }
    // If the dataset has no field of the wanted name, the combo stays on the first name the refill
    // put in.
    setSearchField(wantedField_);
}

QString LocateDialog::searchField() const {
    // With no names listed (no dataset, or it is closed), the requested name is returned, so a
    // field set early reads back unchanged.
    return fields_->count() > 0 ? fields_->currentText() : wantedField_;
}

void LocateDialog::setSearchField(const QString& field) {
    wantedField_ = field;
    // MatchFixedString compares without regard to case, so "NAME" selects "name".
    const int i = fields_->findText(field, Qt::MatchFixedString);
    if (i >= 0)
        fields_->setCurrentIndex(i);
}

QString LocateDialog::searchValue() const {
    return value_->text();
}

void LocateDialog::setSearchValue(const QString& value) {
    value_->setText(value);
}

LocateDialog::Match LocateDialog::match() const {
    return exact_->isChecked()       ? Match::Exact
           : beginning_->isChecked() ? Match::Beginning
                                     : Match::Anywhere;
}

void LocateDialog::setMatch(Match match) {
    (match == Match::Exact       ? exact_
     : match == Match::Beginning ? beginning_
                                 : anywhere_)
        ->setChecked(true);
}

bool LocateDialog::caseSensitive() const {
    return caseSensitive_->isChecked();
}

void LocateDialog::setCaseSensitive(bool on) {
    caseSensitive_->setChecked(on);
}

bool LocateDialog::matches(const QString& text) const {
    const Qt::CaseSensitivity cs = caseSensitive() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const QString wanted = searchValue();
    switch (match()) {
    case Match::Exact:
        return text.compare(wanted, cs) == 0;
    case Match::Beginning:
        return text.startsWith(wanted, cs);
    case Match::Anywhere:
        // With an empty search value, Beginning and Anywhere match every row, and Exact matches
        // only empty text.
        return text.contains(wanted, cs);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

bool LocateDialog::find(bool fromTop) {
    // With no dataset, a closed one or no rows, findText is never called and the dataset stays
    // where it was.
    if (!dataset_ || !dataset_->active() || dataset_->isEmpty())
        return false;
    return dataset_->findText(searchField(), fromTop,
                              [this](const QString& text) { return matches(text); });
}

bool LocateDialog::findFirst() {
    return find(true);
}

bool LocateDialog::findNext() {
    return find(false);
}

void LocateDialog::findClicked(bool fromTop) {
    if (find(fromTop)) {
        // Accepting makes execute's exec() return Accepted, so execute reports true with the
        // dataset on the row found.
        accept();
        return;
    }
    // On a miss the dialog stays open for another try.
    if (showMessages_)
        messageDlg(QStringLiteral("No match found"), MsgType::Information, QMessageBox::Ok, this);
}

bool LocateDialog::execute() {
    // Refilled on every showing, so fields the dataset gained since setDataset are listed.
    fillFields();
    value_->setFocus();
    return exec() == QDialog::Accepted;
}

} // namespace wid
