/*
 * Two dialogs for editing a data grid's column layout. TFormColumnEdit takes tab-separated column
 * lines (field, width, caption) and splits them into parallel lists with one table row each. The
 * caller sets the lines, table, data set and fixed row count before FillGrid. Rows can be added
 * through TFormAddFields, removed, moved by button or by dragging, or restored to the table's
 * default layout. OK normalises the widths, and BuildSpecs returns the rows in the same
 * tab-separated order. fields_ records the field names already in the grid so Add Fields leaves
 * them out.
 */
#include "library/controls/cp_col_edit.h"

#include "library/controls/default_grid_layout.h"
#include "platform/db/dataset.h"
#include "platform/help/help_hook.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <utility>

namespace {

// Grids whose diagnosis columns cannot be removed; the table name is compared in upper case.
const QStringList kDiagnosisGrids = {"GRIDTXN",    "GRIDTXND5",  "GRIDTXND6",
                                     "GRIDTXND7",  "GRIDTXND8",  "GRIDTXND9",
                                     "GRIDTXND10", "GRIDTXND11", "GRIDTXND12"};

// Matches two naming schemes in upper case: spaced names numbered 1 to 4 (DIAGNOSIS CODE 3) and
// underscored names numbered 5 to 12 (DIAGNOSIS_CODE7). So DIAGNOSIS CODE 5 matches neither.
bool isDiagnosisColumn(const QString& field) {
    const QString f = field.toUpper();
    for (int k = 1; k <= 4; ++k)
        if (f == QStringLiteral("DIAGNOSIS CODE %1").arg(k) ||
            f == QStringLiteral("DIAGNOSIS %1").arg(k))
            return true;
    for (int k = 5; k <= 12; ++k)
        if (f == QStringLiteral("DIAGNOSIS_CODE%1").arg(k) ||
            f == QStringLiteral("DIAGNOSIS_%1").arg(k))
            return true;
    return false;
}

// Display names of the diagnosis and insurance fields: (field, name offered).
const QList<std::pair<QString, QString>>& diagnosisNames() {
    // Used both ways: ListAvailableFields shows the second name in place of the field, and
    // AppendFields turns a chosen second name back into the field.
    static const QList<std::pair<QString, QString>> names = {
        {"Code 1", "Code"},
        {"Code 2", "ICD-9"},
        {"Code 2 Description", "ICD-9 Description"},
        {"Code 3", "ICD-10"},
        {"Code 3 Description", "ICD-10 Description"}};
    return names;
}

// The ZVINS counterpart of the diagnosis names, mapped the same way in both directions.
const QString kInsuranceField = QStringLiteral("Icd 10 Effective Date");
const QString kInsuranceName = QStringLiteral("ICD-10 Effective Date");

// Widths: at most three digits.
class WidthDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Set only on the Width column. The validator accepts zero to three digits, so 1000 or 12.5
    // cannot be typed, and an emptied cell is left for btnOKClick to turn into 1.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        // If the default editor is not a line edit, it is returned without a validator.
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("\\d{0,3}")), edit));
        return w;
    }
};

} // namespace

TFormColumnEdit::TFormColumnEdit(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormColumnEdit"));
    setWindowTitle(QStringLiteral("Grid Columns"));
    grid_ = new QTableWidget(0, 3, this);
    grid_->setObjectName(QStringLiteral("Grid"));
    // These three widths are also summed into the minimum width below.
    grid_->setColumnWidth(0, 159);
    grid_->setColumnWidth(1, 140);
    grid_->setColumnWidth(2, 39);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setItemDelegateForColumn(2, new WidthDelegate(grid_));
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setMinimumSectionSize(RowHeight);
    grid_->verticalHeader()->setDefaultSectionSize(RowHeight);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wide enough for its three columns beside the vertical scroll bar.
    grid_->setMinimumWidth(159 + 140 + 39 + 2 * grid_->frameWidth() +
                           grid_->verticalScrollBar()->sizeHint().width());
    // Mouse events on the viewport feed the row dragging in eventFilter.
    grid_->viewport()->installEventFilter(this);

    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    QPushButton* ok = button("btnOK", QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = button("btnCancel", QStringLiteral("Cancel"));
    QPushButton* helpButton = button("btnHelp", QStringLiteral("&Help"));
    QPushButton* add = button("btnAdd", QStringLiteral("&Add Fields"));
    QPushButton* remove = button("btnRemove", QStringLiteral("&Remove Field"));
    QPushButton* up = button("btnUp", QString());
    up->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    QPushButton* down = button("btnDown", QString());
    down->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    QPushButton* reset = button("btnReset", QStringLiteral("Re&store"));
    // btnOKClick cleans the widths before accept, so BuildSpecs read afterwards sees cleaned
    // widths.
    connect(ok, &QPushButton::clicked, this, [this] {
        btnOKClick();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(helpButton, &QPushButton::clicked, this, [this] { help::ShowHelpTopic(helpContext_); });
    help::BindHelpKey(this, helpButton);
    connect(add, &QPushButton::clicked, this, &TFormColumnEdit::btnAddClick);
    connect(remove, &QPushButton::clicked, this, &TFormColumnEdit::btnRemoveClick);
    connect(up, &QPushButton::clicked, this, &TFormColumnEdit::btnUpClick);
    connect(down, &QPushButton::clicked, this, &TFormColumnEdit::btnDownClick);
    connect(reset, &QPushButton::clicked, this, &TFormColumnEdit::btnResetClick);

    auto* gridButtons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, up, down, reset})
        gridButtons->addWidget(b);
    auto* left = new QVBoxLayout;
    left->addWidget(grid_);
    left->addLayout(gridButtons);
    auto* right = new QVBoxLayout;
    for (QPushButton* b : {ok, cancel, helpButton})
        right->addWidget(b);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    // At least 447 by 270, larger if the layout asks for more.
    resize(sizeHint().expandedTo(QSize(447, 270)));
}

// A cell without an item reads as an empty string.
QString TFormColumnEdit::cell(int row, int column) const {
    const QTableWidgetItem* item = grid_->item(row, column);
    return item ? item->text() : QString();
}

void TFormColumnEdit::setRow(int row, const QString& field, const QString& caption,
                             const QString& width) {
    const QString texts[] = {field, caption, width};
    for (int c = 0; c < 3; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        // Rows below fixedRows_ are read-only in all three columns, so the fixed count must be set
        // before the grid is filled.
        if (row < fixedRows_)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        grid_->setItem(row, c, item);
    }
}

// Each line is field, width and caption separated by tabs. Missing parts read as empty, and
// underscores in the caption become spaces. For example, Chart, tab, 8, tab, Chart_No gives field
// Chart, width 8 and caption Chart No. The lists are appended to, not cleared.
void TFormColumnEdit::ParseSpecs() {
    for (const QString& l : columnLines_) {
        const QStringList parts = l.split(QLatin1Char('\t'));
        fields_ << parts.value(0);
        widths_ << parts.value(1);
        captions_ << QString(parts.value(2)).replace(QLatin1Char('_'), QLatin1Char(' '));
    }
}

void TFormColumnEdit::FillGrid() {
    ParseSpecs();
    // The row count comes from the lines, replacing whatever rows the grid held.
    grid_->setRowCount(int(columnLines_.size()));
    for (int i = 0; i < columnLines_.size(); ++i)
        setRow(i, fields_.value(i), captions_.value(i), widths_.value(i));
    RefreshHeader();
}

void TFormColumnEdit::RefreshHeader() {
    // With no rows the header is blank.
    if (grid_->rowCount() < 1)
        grid_->setHorizontalHeaderLabels({QString(), QString(), QString()});
    else
        grid_->setHorizontalHeaderLabels(
            {QStringLiteral("Field"), QStringLiteral("Caption"), QStringLiteral("Width")});
}

// The width offered for a new column is the field's size in the data set. It is 4 when there is no
// data set, no such field, or a size of 0.
QString TFormColumnEdit::FieldWidthText(const QString& field) const {
    db::Field* f = dataset_ ? dataset_->findField(field) : nullptr;
    const int size = f ? f->size() : 0;
    return QString::number(size == 0 ? 4 : size);
}

QStringList TFormColumnEdit::ListAvailableFields() const {
    QStringList out;
    // Without an open data set nothing is offered.
    if (!dataset_ || !dataset_->active())
        return out;
    const QString table = tableName_.toUpper();
    for (int i = 0; i < dataset_->fieldCount(); ++i) {
        const db::Field& f = dataset_->field(i);
        const QString name = f.fieldName();
        // Leaves out names containing Password, Question and Answer, fields already in the grid
        // (compared case-insensitively) and hidden fields.
        if (name.contains(QLatin1String("Password")) || name == QLatin1String("Question") ||
            name == QLatin1String("Answer") || fields_.contains(name, Qt::CaseInsensitive) ||
            !f.visible())
            continue;
        QString offered = name;
        // Only ZVDIA and ZVINS rename fields; the table name is compared in upper case.
        if (table == QLatin1String("ZVDIA")) {
            for (const auto& [field, shown] : diagnosisNames())
                if (name == field)
                    offered = shown;
        } else if (table == QLatin1String("ZVINS") && name == kInsuranceField) {
            offered = kInsuranceName;
        }
        out << offered;
    }
    return out;
}

void TFormColumnEdit::btnAddClick() {
    TFormAddFields dialog(this);
    dialog.SetFields(ListAvailableFields(), true);
    if (dialog.exec() == QDialog::Accepted)
        AppendFields(dialog.ChosenFields());
}

void TFormColumnEdit::AppendFields(const QStringList& names) {
    const QString table = tableName_.toUpper();
    // New rows go after the existing ones, fixed or not.
    const int start = grid_->rowCount();
    grid_->setRowCount(start + int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        QString field = name, caption = QString(name).replace(QLatin1Char('_'), QLatin1Char(' '));
        QString width;
        // Each chosen name is mapped back to its field. Apart from the renamed ZVDIA and ZVINS
        // names and MoveCharges on GRIDTXN, the caption is the name with underscores as spaces.
        if (table == QLatin1String("ZVDIA")) {
            for (const auto& [f, shown] : diagnosisNames())
                if (name == shown) {
                    field = f;
                    caption = shown;
                }
        } else if (table == QLatin1String("ZVINS") && name == kInsuranceName) {
            field = kInsuranceField;
            caption = kInsuranceName;
        } else if (table == QLatin1String("GRIDTXN") && name == QLatin1String("MoveCharges")) {
            caption = QStringLiteral("MC");
            width = QStringLiteral("3");
        }
        if (width.isEmpty())
            width = FieldWidthText(field);
        setRow(start + i, field, caption, width);
        // Recorded so that ListAvailableFields leaves this field out next time.
        fields_ << field;
    }
    RefreshHeader();
}

void TFormColumnEdit::btnRemoveClick() {
    const int row = grid_->currentRow();
    // Nothing happens with no current row or with a fixed row selected.
    if (row < 0 || (fixedRows_ > 0 && row < fixedRows_))
        return;
    // On diagnosis grids the diagnosis columns stay; only a message is shown.
    if (kDiagnosisGrids.contains(tableName_.toUpper()) && isDiagnosisColumn(cell(row, 0))) {
        wid::messageDlg(QStringLiteral("Diagnosis cannot be removed from the grid. To change the "
                                       "number of diagnosis listed, please go to Program "
                                       "Options, Data Entry tab."),
                        wid::MsgType::Information, QMessageBox::Ok, this);
        return;
    }
    RemoveRow(row);
}

void TFormColumnEdit::RemoveRow(int row) {
    // Out-of-range rows and rows whose field cell is empty are left in place.
    if (row < 0 || row >= grid_->rowCount() || cell(row, 0).isEmpty())
        return;
    // Only the first matching name leaves fields_, and this happens before the row itself is
    // removed.
    const qsizetype at = fields_.indexOf(cell(row, 0));
    if (at >= 0)
        fields_.removeAt(at);
    grid_->removeRow(row);
    RefreshHeader();
}

void TFormColumnEdit::InsertRow(int row, const QString& field, const QString& caption,
                                const QString& width) {
    // A caption of ~~~ is replaced by the field name.
    fields_ << field;
    // Rows out of range are clamped, so a row past the end is appended.
    row = qBound(0, row, grid_->rowCount());
    grid_->insertRow(row);
    setRow(row, field, caption == QLatin1String("~~~") ? field : caption, width);
    RefreshHeader();
}

// Items are taken out before being set back, so each item changes place rather than being copied
// or deleted.
void TFormColumnEdit::SwapRows(int a, int b) {
    for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* x = grid_->takeItem(a, c);
        QTableWidgetItem* y = grid_->takeItem(b, c);
        grid_->setItem(a, c, y);
        grid_->setItem(b, c, x);
    }
}

void TFormColumnEdit::btnUpClick() {
    const int row = grid_->currentRow();
    // Neither a fixed row nor the first movable row can move up, so fixed rows stay at the top.
    if (row > 0 && row - 1 >= fixedRows_ && row >= fixedRows_) {
        SwapRows(row, row - 1);
        grid_->setCurrentCell(row - 1, grid_->currentColumn());
    }
}

void TFormColumnEdit::btnDownClick() {
    const int row = grid_->currentRow();
    // The last row cannot move down, and fixed rows cannot move at all.
    if (row >= 0 && row >= fixedRows_ && row < grid_->rowCount() - 1) {
        SwapRows(row, row + 1);
        grid_->setCurrentCell(row + 1, grid_->currentColumn());
    }
}

void TFormColumnEdit::btnResetClick() {
    // Only the movable rows are removed here; FillGrid below then rebuilds every row from the
    // table's default lines, fixed rows included.
    while (grid_->rowCount() > fixedRows_)
        grid_->removeRow(grid_->rowCount() - 1);
    fields_.clear();
    widths_.clear();
    captions_.clear();
    columnLines_ = DefaultGridLayout(tableName_);
    grid_->setRowCount(int(columnLines_.size()));
    FillGrid();
}

void TFormColumnEdit::btnOKClick() {
    for (int row = 0; row < grid_->rowCount(); ++row) {
        QString width = cell(row, 2);
        // Anything from a dot on is dropped, and a blank or non-numeric width becomes 1. For
        // example, 12.5 becomes 12, .5 becomes 1 and abc becomes 1.
        const qsizetype dot = width.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            width = width.left(dot);
        bool ok = false;
        width.toInt(&ok);
        if (width.isEmpty() || !ok)
            width = QStringLiteral("1");
        // A width cell that has no item gets a new one.
        if (QTableWidgetItem* item = grid_->item(row, 2))
            item->setText(width);
        else
            grid_->setItem(row, 2, new QTableWidgetItem(width));
    }
    QApplication::processEvents();
}

QStringList TFormColumnEdit::BuildSpecs() const {
    QStringList out;
    for (int row = 0; row < grid_->rowCount(); ++row)
        out << cell(row, 0) + QLatin1Char('\t') + cell(row, 2) + QLatin1Char('\t') + cell(row, 1);
    return out;
}

void TFormColumnEdit::GridDragDrop(int sourceRow, int dropRow) {
    if (sourceRow < 0 || sourceRow >= grid_->rowCount())
        return;
    if (dropRow < 0)
        dropRow = 0;
    const QString field = cell(sourceRow, 0), caption = cell(sourceRow, 1),
                  width = cell(sourceRow, 2);
    // The row is removed and then inserted, so dropRow counts rows after the removal. For example,
    // dragging row 1 onto row 4 of six leaves five rows, and inserting at index 4 puts it just
    // below the row that was at 4.
    RemoveRow(sourceRow);
    InsertRow(dropRow, field, caption, width);
    grid_->setCurrentCell(dropRow, 0);
}

// A row is dragged once the pointer has moved the usual drag distance with the left button
// held; a drop above the rows (on the header) counts as the first row.
// A row is dragged once the pointer has moved the usual drag distance with the left button
// held; a drop above the rows (on the header) counts as the first row.
bool TFormColumnEdit::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse presses, moves and releases on the grid's viewport are handled here; everything
    // else goes to QDialog.
    const QEvent::Type type = event->type();
    if (watched != grid_->viewport() ||
        (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
         type != QEvent::MouseButtonRelease))
        return QDialog::eventFilter(watched, event);
    const auto* e = static_cast<QMouseEvent*>(event);
    const QPoint at = e->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        // Only a left press on a row arms a drag; rowAt gives -1 below the last row.
        dragRow_ = e->button() == Qt::LeftButton ? grid_->rowAt(at.y()) : -1;
        dragFrom_ = at;
        dragging_ = false;
    } else if (type == QEvent::MouseMove && dragRow_ >= 0) {
        // Once the drag distance has been passed, dragging stays on until the release.
        dragging_ =
            dragging_ || (e->buttons() == Qt::LeftButton &&
                          (at - dragFrom_).manhattanLength() >= QApplication::startDragDistance());
        if (dragging_)
            return true; // the selection stays on the dragged row
    } else if (type == QEvent::MouseButtonRelease && dragRow_ >= 0) {
        // A release below the last row gives -1, and a release on the source row moves nothing;
        // both are passed on as normal clicks.
        const int drop = at.y() < 0 ? 0 : grid_->rowAt(at.y());
        // Both drag fields are reset on every release, whether or not a drop happens.
        const int source = std::exchange(dragRow_, -1);
        if (std::exchange(dragging_, false) && drop >= 0 && drop != source) {
            GridDragDrop(source, drop);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

TFormAddFields::TFormAddFields(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormAddFields"));
    setWindowTitle(QStringLiteral("Add Fields"));
    resize(190, 216);
    auto* label = new QLabel(QStringLiteral("&Available Fields"), this);
    label->setObjectName(QStringLiteral("Label1"));
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("lbFields"));
    list_->setSelectionMode(QAbstractItemView::MultiSelection);
    // The list is sorted alphabetically at first; cbSortClick switches it to the stored table
    // order.
    list_->setSortingEnabled(true);
    label->setBuddy(list_);
    sort_ = new QCheckBox(QStringLiteral("Sort By Table Field Order"), this);
    sort_->setObjectName(QStringLiteral("cbSort"));
    connect(sort_, &QCheckBox::clicked, this, &TFormAddFields::cbSortClick);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("BitBtn2"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(sort_);
    layout->addLayout(buttons);
}

// keepCopy keeps the list in the order given, which is the order cbSortClick restores.
void TFormAddFields::SetFields(const QStringList& fields, bool keepCopy) {
    list_->clear();
    list_->addItems(fields);
    if (keepCopy)
        tableOrder_ = fields;
}

// Returns the chosen names in the list's current order, sorted or not.
QStringList TFormAddFields::ChosenFields() const {
    QStringList out;
    for (int i = 0; i < list_->count(); ++i)
        if (list_->item(i)->isSelected())
            out << list_->item(i)->text();
    return out;
}

// Refilling from tableOrder_ clears the current selection. Turning sorting back on sorts the
// existing items in place and keeps it.
void TFormAddFields::cbSortClick() {
    if (sort_->isChecked()) {
        list_->setSortingEnabled(false);
        list_->clear();
        list_->addItems(tableOrder_);
    } else {
        list_->setSortingEnabled(true);
        list_->sortItems();
    }
}
