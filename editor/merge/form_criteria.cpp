/*
 * Builds the Patient Filter dialog, where a field of the criteria table and a value or a range
 * become filter items. The Match and Range buttons switch the stacked editors. Choosing a field
 * sets the editors' length and shows Month Only for date fields. Add turns the editors into an
 * item and test-builds it against the table's field types. An accepted item goes into items_, and
 * its readable line goes into the Selections list, whose rows stay index-parallel to items_. OK
 * offers to add a criterion still left in the editors before it accepts. A text-only waiting
 * window and a progress window with Cancel follow.
 */
#include "editor/merge/form_criteria.h"

#include "editor/merge/form_parts.h"
#include "editor/merge/patient_filter.h"
#include "library/controls/cp_meter.h"
#include "library/data/cp_table.h"
#include "platform/db/field.h"
#include "platform/help/help_hook.h"
#include "platform/system/date_text.h"
#include "platform/widgets/message_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Every editor starts at 20 characters; setedittype later sets 13 for date fields and 20 for the
// others.
QLineEdit* makeEdit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setMaxLength(20);
    return e;
}

} // namespace

TFormCriteria::TFormCriteria(TcpTable& criteriaTable, QWidget* parent)
    : QDialog(parent), table_(criteriaTable) {
    setObjectName(QStringLiteral("TFormCriteria"));
    setWindowTitle(QStringLiteral("Patient Filter"));
    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    top->addLayout(left);
    auto* fieldsLabel = new QLabel(QStringLiteral("&Fields"), this);
    left->addWidget(fieldsLabel);
    lbFields = new QListWidget(this);
    fieldsLabel->setBuddy(lbFields);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    lbFields->setSortingEnabled(true);
    lbFields->setToolTip(QStringLiteral("Choose the Field to Designate a Group of Patients"));
    // The field list below is read from the table, so a closed table is opened first.
    if (!table_.active())
        table_.Open();
    // Computed fields are not in the table: a filter cannot read them.
    for (int i = 0; i < table_.fieldCount(); ++i)
        if (!table_.field(i).isCalculated())
            lbFields->addItem(table_.field(i).fieldName());
    left->addWidget(lbFields);

    auto* right = new QVBoxLayout;
    top->addLayout(right);
    rgValueRange = new QGroupBox(QStringLiteral(" Search by "), this);
    rgValueRange->setObjectName(QStringLiteral("rgValueRange"));
    rgValueRange->setToolTip(QStringLiteral("Search by match or range."));
    auto* rl = new QHBoxLayout(rgValueRange);
    valueRange = new QButtonGroup(rgValueRange);
    // Button ids 0 and 1 are the page indexes of nbValueRange. idClicked passes the id straight to
    // setCurrentIndex, and the value page is added first and the range page second, so the two
    // orders must match.
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(i == 0 ? QStringLiteral("Match") : QStringLiteral("Range"),
                                   rgValueRange);
        r->setObjectName(QStringLiteral("rgValueRange%1").arg(i));
        rl->addWidget(r);
        valueRange->addButton(r, i);
    }
    // Match is the starting mode, which matches the stack's first page.
    valueRange->button(0)->setChecked(true);
    right->addWidget(rgValueRange);
    nbValueRange = new QStackedWidget(this);
    nbValueRange->setObjectName(QStringLiteral("nbValueRange"));
    auto* value = new QWidget;
    auto* vl = new QHBoxLayout(value);
    vl->addWidget(new QLabel(QStringLiteral("Field is:"), value));
    edValue = makeEdit(value, "edValue");
    // edValue starts at the date length of 13 until a field is chosen.
    edValue->setMaxLength(13);
    vl->addWidget(edValue);
    nbValueRange->addWidget(value);
    auto* range = new QWidget;
    auto* gl = new QGridLayout(range);
    gl->addWidget(new QLabel(QStringLiteral("Beginning:"), range), 0, 0);
    edBeginning = makeEdit(range, "edBeginning");
    gl->addWidget(edBeginning, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("Ending:"), range), 1, 0);
    edEnding = makeEdit(range, "edEnding");
    gl->addWidget(edEnding, 1, 1);
    nbValueRange->addWidget(range);
    right->addWidget(nbValueRange);
    cbNoYear = new QCheckBox(QStringLiteral("Month Only"), this);
    cbNoYear->setObjectName(QStringLiteral("cbNoYear"));
    cbNoYear->setToolTip(QStringLiteral("Search the date by the month."));
    // Its room stays when it hides, so that the buttons below never move under the mouse.
    QSizePolicy keepRoom = cbNoYear->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    cbNoYear->setSizePolicy(keepRoom);
    // Month Only stays hidden until a date field is chosen.
    cbNoYear->hide();
    right->addWidget(cbNoYear);
    auto* buttons = new QHBoxLayout;
    right->addLayout(buttons);
    btnAdd = makeButton(this, buttons, "btnAdd", QStringLiteral("&Add"));
    btnDelete = makeButton(this, buttons, "btnDelete", QStringLiteral("Delete"));
    BtnClear = makeButton(this, buttons, "BtnClear", QStringLiteral("&Clear All"));
    BtnClear->setToolTip(QStringLiteral("Clear all selections."));
    right->addWidget(new QLabel(QStringLiteral(" Selections "), this));
    lbSelection = new QListWidget(this);
    lbSelection->setObjectName(QStringLiteral("lbSelection"));
    // Lets eventFilter catch the Delete key on this list.
    lbSelection->installEventFilter(this);
    right->addWidget(lbSelection);
    auto* ok = new QHBoxLayout;
    right->addLayout(ok);
    btnOK = makeButton(this, ok, "btnOK", QStringLiteral("OK"));
    btnCancel = makeButton(this, ok, "btnCancel", QStringLiteral("Cancel"));
    help::ConnectHelpButton(this, makeButton(this, ok, "btnHelp", QStringLiteral("&Help")),
                            HelpContext);

    connect(valueRange, &QButtonGroup::idClicked, nbValueRange, &QStackedWidget::setCurrentIndex);
    // Clicking the field that is already current still clears the editors, since itemClicked fires
    // without a row change.
    connect(lbFields, &QListWidget::itemClicked, this, [this] { setedittype(); });
    // A field chosen with the arrow keys gets its editors as a clicked one does.
    connect(lbFields, &QListWidget::currentRowChanged, this, [this] { setedittype(); });
    // Any click on Month Only, checking or unchecking, sets all three editors to 20 characters.
    connect(cbNoYear, &QCheckBox::clicked, this, [this] {
        for (QLineEdit* e : {edValue, edBeginning, edEnding})
            e->setMaxLength(20);
    });
    connect(btnAdd, &QPushButton::clicked, this, [this] { AddCriterion(); });
    // Delete empties the editors whether or not a row was removed.
    connect(btnDelete, &QPushButton::clicked, this, [this] {
        RemoveSelected();
        ClearEditors();
    });
    // items_ is cleared together with the list, so both keep the same rows.
    connect(BtnClear, &QPushButton::clicked, this, [this] {
        ClearEditors();
        lbSelection->clear();
        items_.clear();
    });
    connect(btnOK, &QPushButton::clicked, this, &TFormCriteria::OkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// No current field, or a name findField does not know, counts as not a date; Date and TimeStamp
// fields both count.
bool TFormCriteria::IsDateField() const {
    const QListWidgetItem* item = lbFields->currentItem();
    if (!item)
        return false;
    db::Field* f = table_.findField(item->text());
    return f && (f->dataType() == db::FieldType::Date || f->dataType() == db::FieldType::TimeStamp);
}

// Runs on each field choice. The editors are emptied and get length 13 for date fields and 20
// otherwise. Month Only is shown only for dates and is always left unchecked.
void TFormCriteria::setedittype() {
    ClearEditors();
    const bool date = IsDateField();
    for (QLineEdit* e : {edValue, edBeginning, edEnding})
        e->setMaxLength(date ? 13 : 20);
    cbNoYear->setVisible(date);
    cbNoYear->setChecked(false);
}

void TFormCriteria::ClearEditors() {
    for (QLineEdit* e : {edValue, edBeginning, edEnding})
        e->clear();
}

// Range mode needs both Beginning and Ending, while Match mode needs only Field is. Without a
// field, or with a needed editor empty, it returns false with no message and leaves the editors as
// they are.
bool TFormCriteria::AddCriterion() {
    const QListWidgetItem* item = lbFields->currentItem();
    const bool range = valueRange->checkedId() == 1;
    const QString first = (range ? edBeginning : edValue)->text();
    const QString second = edEnding->text();
    if (!item || first.isEmpty() || (range && second.isEmpty()))
        return false;
    const QString field = item->text();
    // A check left on the hidden box is ignored: Month Only counts only while a date field shows
    // it.
    const bool month = cbNoYear->isVisible() && cbNoYear->isChecked();
    const QString filterItem = range ? patient_filter::RangeItem(field, first, second, month)
                                     : patient_filter::MatchItem(field, first, month);
    // Checked now, so that a value the field cannot take never reaches the list.
    try {
        // The built filter is thrown away; only whether BuildFilter throws FilterValueError
        // matters. Names findField does not know get no type.
        patient_filter::BuildFilter({filterItem}, [this](const QString& name) {
            db::Field* f = table_.findField(name);
            return f ? std::optional<db::FieldType>(f->dataType()) : std::nullopt;
        });
    } catch (const FilterValueError& e) {
        wid::messageDlg(e.message(), wid::MsgType::Information, QMessageBox::Ok, this);
        ClearEditors();
        return false;
    }
    // The item and its display line are appended together, so row i of lbSelection stands for
    // items_[i].
    items_ << filterItem;
    lbSelection->addItem(range ? patient_filter::RangeLine(field, first, second)
                               : patient_filter::MatchLine(field, first));
    ClearEditors();
    return true;
}

// Removes the list item and the filter item at the same row; no current row, or one past the end
// of items_, does nothing.
void TFormCriteria::RemoveSelected() {
    const int row = lbSelection->currentRow();
    if (row < 0 || row >= items_.size())
        return;
    // takeItem hands the item over without deleting it, hence the delete.
    delete lbSelection->takeItem(row);
    items_.removeAt(row);
}

bool TFormCriteria::eventFilter(QObject* watched, QEvent* event) {
    // The Delete key in the Selections list removes the selected criterion.
    if (watched == lbSelection && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        RemoveSelected();
        // Returning true keeps the key from reaching the list itself.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// pending uses the same emptiness test as AddCriterion, so the question is asked only when Add
// could take the criterion.
void TFormCriteria::OkClick() {
    const bool range = valueRange->checkedId() == 1;
    const bool pending = lbFields->currentItem() &&
                         (range ? !edBeginning->text().isEmpty() && !edEnding->text().isEmpty()
                                : !edValue->text().isEmpty());
    if (pending &&
        wid::messageDlg(QStringLiteral("This filter has not been added.\rDo you want to Add it?"),
                        wid::MsgType::Information, QMessageBox::Yes | QMessageBox::No,
                        this) == QMessageBox::Yes)
        AddCriterion();
    // The dialog closes whatever AddCriterion returned: a criterion it refused is dropped, and the
    // earlier ones are kept.
    accept();
}

TFormMeter::TFormMeter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFormMeter"));
    // Frameless and kept above other windows, so only the text shows.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    lblText = new QLabel(this);
    lblText->setObjectName(QStringLiteral("lblText"));
    layout->addWidget(lblText);
}

void TFormMeter::SetText(const QString& text) {
    lblText->setText(text);
}

TDlgPrintCancel::TDlgPrintCancel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TDlgPrintCancel"));
    setWindowTitle(QStringLiteral("Printer"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Preparing Document, Please Wait"), this));
    mProgress = new TCPMeter(this);
    mProgress->setObjectName(QStringLiteral("mProgress"));
    layout->addWidget(mProgress);
    btnCancelPrint = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancelPrint->setObjectName(QStringLiteral("btnCancelPrint"));
    layout->addWidget(btnCancelPrint);
    // Listeners of cancelled hear it before the window closes.
    connect(btnCancelPrint, &QPushButton::clicked, this, [this] {
        emit cancelled();
        close();
    });
}
