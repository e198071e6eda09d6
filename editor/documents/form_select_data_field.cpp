/*
 * Non-modal picker of merge fields for one document window, with at most one instance kept in
 * theWindow. ShowFor creates the window and binds it through DataFieldContext, which opens
 * whichever of the ten tables the connection has and builds the category outline from the open
 * ones plus a fixed System entry. Changing the outline's current item runs ListFields, which fills
 * the list through FieldsOf, using the table index stored on the item. Insert passes the category
 * and field texts to the document window's InsertMergeField. Each activation retries the closed
 * tables and rebuilds the outline when any of them opened.
 */
#include "editor/documents/form_select_data_field.h"

#include "editor/documents/form_child.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/help/help_hook.h"
#include "platform/richtext/editor.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/message_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Becomes null by itself once the window is deleted; closeEvent clears it earlier.
QPointer<TformSelectDataField> theWindow;

// Listed in TableIndex order: tables_[i] opens TableFiles[i], and Categories refers to tables by
// that position.
const char* const TableFiles[] = {"ZVPAT.Adt", "ZVCPD.Adt", "ZVCCD.Adt", "ZVPHY.Adt", "ZVADD.adt",
                                  "ZVCAS.Adt", "ZVDIA.adt", "ZVINS.Adt", "ZVPRA.Adt", "ZVRPH.Adt"};

// The outline in its order, with the table each entry needs (by its place in TableFiles).
struct Category {
    const char* name;
    int table;
};
// Several entries share one table, such as the four Diagnosis entries on table 6. An entry appears
// only while its table is open, Practice included, even though its fields come from the fixed list
// below.
const Category Categories[] = {
    {"Patient", 0},
    {"Patient Custom", 1},
    {"Case Custom", 2},
    {"Assigned Provider", 3},
    {"Attorney", 4},
    {"Case", 5},
    {"Diagnosis 1", 6},
    {"Diagnosis 2", 6},
    {"Diagnosis 3", 6},
    {"Diagnosis 4", 6},
    {"Employer", 4},
    {"Facility", 4},
    {"Guarantor", 0},
    {"Insurance Carrier #1", 7},
    {"Insurance Carrier #2", 7},
    {"Insurance Carrier #3", 7},
    {"Insured #1", 0},
    {"Insured #2", 0},
    {"Insured #3", 0},
    {"Practice", 8},
    {"Primary Care Provider", 9},
    {"Referral Source", 4},
    {"Referring Provider", 9},
};
// Stored on the System item; FieldsOf answers it with SystemFields and needs no table.
constexpr int NoTable = -1;

const QStringList PracticeFields{
    QStringLiteral("Practice Name"), QStringLiteral("Street 1"),       QStringLiteral("Street 2"),
    QStringLiteral("City"),          QStringLiteral("State"),          QStringLiteral("Zip Code"),
    QStringLiteral("Phone"),         QStringLiteral("Extension"),      QStringLiteral("Fax"),
    QStringLiteral("Practice Type"), QStringLiteral("Federal Tax ID"), QStringLiteral("Extra 1"),
    QStringLiteral("Extra 2")};

const QStringList SystemFields{QStringLiteral("Long Date"), QStringLiteral("Numeric Date"),
                               QStringLiteral("Time"), QStringLiteral("Template Fillin")};

} // namespace

// Having no parent makes it a top-level window; it is deleted when closed.
TformSelectDataField::TformSelectDataField(db::Connection* connection)
    : QDialog(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint),
      connection_(connection) {
    wid::BusyCursor busy;
    setObjectName(QStringLiteral("formSelectDataField"));
    setWindowTitle(QStringLiteral("Select Data Field"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    // The tables are only named and bound here; OpenTables does the opening.
    for (int i = 0; i < TableCount; ++i) {
        tables_[i].setConnection(connection);
        tables_[i].setTableName(QString::fromLatin1(TableFiles[i]));
    }

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Files: "), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Fields:"), this), 0, 1);
    olFileOutline = new QTreeWidget(this);
    olFileOutline->setObjectName(QStringLiteral("olFileOutline"));
    olFileOutline->setHeaderHidden(true);
    olFileOutline->setRootIsDecorated(false);
    grid->addWidget(olFileOutline, 1, 0);
    lbFields = new QListWidget(this);
    lbFields->setObjectName(QStringLiteral("lbFields"));
    // Starts sorted, to match the checked Sort Fields box.
    lbFields->setSortingEnabled(true);
    grid->addWidget(lbFields, 1, 1);

    auto* buttons = new QVBoxLayout;
    btnOk = new QPushButton(QStringLiteral("&Insert"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("&Close"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    ckSortedFields = new QCheckBox(QStringLiteral("&Sort Fields"), this);
    ckSortedFields->setObjectName(QStringLiteral("ckSortedFields"));
    ckSortedFields->setChecked(true);
    ckSortedFields->setToolTip(QStringLiteral("Sort fields alphabetically."));
    cbKeepOpen = new QCheckBox(QStringLiteral("&Keep Open"), this);
    cbKeepOpen->setObjectName(QStringLiteral("cbKeepOpen"));
    cbKeepOpen->setToolTip(QStringLiteral("Keep this window open after selecting a field."));
    btnHelp = new QPushButton(QStringLiteral("&Help"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    buttons->addWidget(ckSortedFields);
    buttons->addWidget(cbKeepOpen);
    buttons->addStretch();
    grid->addLayout(buttons, 1, 2);

    connect(olFileOutline, &QTreeWidget::currentItemChanged, this, [this] { ListFields(); });
    // Refills on each toggle, because turning sorting off leaves the items in their sorted order;
    // the refill brings back the table's column order.
    connect(ckSortedFields, &QCheckBox::toggled, this, [this](bool on) {
        lbFields->setSortingEnabled(on);
        ListFields();
    });
    connect(btnOk, &QPushButton::clicked, this, &TformSelectDataField::btnOkClick);
    // With WA_DeleteOnClose set, closing also deletes the window.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::close);
    connect(btnHelp, &QPushButton::clicked, this, [this] { help::ShowHelpTopic(HelpContext); });
    help::BindHelpKey(this, btnHelp);
    connect(lbFields, &QListWidget::itemDoubleClicked, this, &TformSelectDataField::btnOkClick);
}

TformSelectDataField::~TformSelectDataField() = default;

TformSelectDataField* TformSelectDataField::Instance() {
    return theWindow.data();
}

TformSelectDataField* TformSelectDataField::ShowFor(TformChild* child, db::Connection* connection) {
    // An existing window is only shown again: it keeps its first document window and connection,
    // and the arguments are then unused.
    if (!theWindow) {
        theWindow = new TformSelectDataField(connection);
        theWindow->HelpContext = 26;
        theWindow->DataFieldContext(child);
    }
    theWindow->show();
    theWindow->raise();
    theWindow->activateWindow();
    return theWindow.data();
}

void TformSelectDataField::DataFieldContext(TformChild* child) {
    wid::BusyCursor busy;
    // Drops every connection from the previous document window, so that window's later destruction
    // no longer closes this one.
    if (child_)
        disconnect(child_, nullptr, this, nullptr);
    child_ = child;
    // It must never insert into a document window that is gone.
    if (child)
        connect(child, &QObject::destroyed, this, &QWidget::close);
    OpenTables();
    FillCategoryOutline();
}

// Tables that are already open are left alone, and none is tried without a connected connection.
// Example: if three tables are closed and the connection now has them, those three reopen and the
// result is true.
bool TformSelectDataField::OpenTables() {
    bool changed = false;
    for (TcpTable& table : tables_) {
        const bool wasOpen = table.GetActive();
        if (!wasOpen && connection_ && connection_->connected()) {
            try {
                // A table on the server has no file: the connection says whether it is there.
                if (connection_->hasTable(table.tableName()))
                    table.Open();
            } catch (const db::Error&) {
                // A file that cannot be opened leaves its entries out, as a missing one does.
            }
        }
        // Only a newly opened table makes the result true; a table that stays closed, or stays
        // open, does not.
        changed = changed || wasOpen != table.GetActive();
    }
    return changed;
}

void TformSelectDataField::FillCategoryOutline() {
    // The current category is kept by its text, so after a rebuild the same entry stays selected
    // if its table is still open; otherwise the first entry is selected.
    const QString current =
        olFileOutline->currentItem() ? olFileOutline->currentItem()->text(0) : QString();
    olFileOutline->clear();
    QTreeWidgetItem* select = nullptr;
    auto add = [&](const QString& name, int table) {
        auto* item = new QTreeWidgetItem(olFileOutline, QStringList{name});
        item->setData(0, Qt::UserRole, table);
        if (name == current)
            select = item;
    };
    for (const Category& category : Categories)
        if (tables_[category.table].GetActive())
            add(QString::fromLatin1(category.name), category.table);
    // System is added in every case, so the outline is never empty and topLevelItem(0) exists.
    add(QStringLiteral("System"), NoTable);
    olFileOutline->setCurrentItem(select ? select : olFileOutline->topLevelItem(0));
    ListFields();
}

QStringList TformSelectDataField::FieldsOf(int table) {
    if (table == NoTable)
        return SystemFields;
    // Practice fields are a fixed list, not the table's columns.
    if (table == tblPractice)
        return PracticeFields;
    QStringList names;
    TcpTable& t = tables_[table];
    // Other tables give their column names in column order.
    for (int i = 0; i < t.fieldCount(); ++i)
        names << t.field(i).fieldName();
    return names;
}

void TformSelectDataField::ListFields() {
    lbFields->clear();
    QTreeWidgetItem* item = olFileOutline->currentItem();
    if (!item)
        return;
    // The stored table index picks the source; the first field is then made current so that Insert
    // works at once.
    lbFields->addItems(FieldsOf(item->data(0, Qt::UserRole).toInt()));
    if (lbFields->count() > 0)
        lbFields->setCurrentRow(0);
}

void TformSelectDataField::btnOkClick() {
    QListWidgetItem* field = lbFields->currentItem();
    QTreeWidgetItem* category = olFileOutline->currentItem();
    // The current field must also be selected, since a current item in the list can be unselected.
    if (!field || !category || !field->isSelected()) {
        wid::messageDlg(QStringLiteral("You must select a field."), wid::MsgType::Information,
                        QMessageBox::Ok, this);
        return;
    }
    // Once the document window is gone, child_ is null and nothing is inserted.
    if (!child_)
        return;
    child_->InsertMergeField(category->text(0), field->text());
    // Keep Open leaves the window up for more fields; otherwise focus goes back to the document's
    // editor before the window closes.
    if (!cbKeepOpen->isChecked()) {
        child_->wpLetter->setFocus();
        close();
    }
}

bool TformSelectDataField::event(QEvent* event) {
    // A reconnect of the practice connection closes its tables; they come back here.
    if (event->type() == QEvent::WindowActivate && OpenTables())
        FillCategoryOutline();
    return QDialog::event(event);
}

void TformSelectDataField::closeEvent(QCloseEvent* event) {
    // Closed, it is no longer the one window, though its deletion is still to come.
    if (theWindow == this)
        theWindow = nullptr;
    QDialog::closeEvent(event);
}
