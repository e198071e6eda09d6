/*
 * A modal lookup list over one table: a search box, a sort-field combo and a grid bound to Query,
 * each set up from the table's ListTableTraits. ShowLookupList builds and configures the form,
 * then LoadTable opens Query with no rows to learn the columns, fills the combo from index
 * definitions and restores the stored sort field, which sorts and runs the first search. Each
 * keystroke, sort change or retry goes through RunSearch, which builds a statement with
 * BuildSearchStatement, checks that it compiles and reopens Query on it; a locked table is retried
 * on a short timer until db::busyTimeout passes. OK hands up to three key values of the current
 * row to DoReturnRecord, and closing stores the sort field and window placement in the registry.
 */
#include "library/forms/cp_db_custom_list.h"

#include "library/controls/cp_button.h"
#include "library/controls/cp_focus.h"
#include "library/controls/cp_grid.h"
#include "library/util/function_lib.h"
#include "library/util/widget_placement_window.h"
#include "library/util/window_placement.h"
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/sqlite_db.h"
#include "platform/system/error.h"
#include "platform/widgets/busy_cursor.h"
#include "platform/widgets/locate_dialog.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Registry key prefix for per-table window defaults; RestoreSortField and SaveSortField append the
// table name, with "Fac" added for facility windows.
const QString kWindowDefaults = QStringLiteral("Software\\Clinova\\Ledgerly 27\\Window Defaults\\");
const QString kInvalidSearch = QStringLiteral(
    "The search text is invalid. Look up the Searching topic in the online Help files for more "
    "information.");

// A QPointer, so it reads null once the form is deleted (WA_DeleteOnClose); ShowLookupList points
// it at the form it last created.
QPointer<TFormdbcustomList> activeList;

// Posted, not sent: the event reaches the application from the event loop after the caller has
// returned, which matters when the caller is the destructor.
void postFocus(quintptr lParam) {
    if (auto* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new CpFocusEvent(lParam));
}

} // namespace

// The dialog's widgets are built in code; the grid has no dataset until LoadTable or RunSearch
// binds Query to it.
TFormdbcustomList::TFormdbcustomList(QWidget* owner, const QString& tableName)
    : TcpdbForm(owner, tableName) {
    setObjectName(QStringLiteral("FormdbcustomList"));
    setAttribute(Qt::WA_DeleteOnClose);
    Query.setName(QStringLiteral("Query"));
    QueryLocate.setName(QStringLiteral("QueryLocate"));
    // A table of many rows: the list reads the rows it shows, not all of them at each search.
    Query.setReadRowsWhenNeeded(true);
    QueryLocate.setReadRowsWhenNeeded(true);
    AddDataset(&AdsTableReference);
    AddDataset(&Query);
    AddDataset(&QueryLocate);
    // Single-shot, 100 ms: WaitForTable starts it after each locked try, and its timeout runs a
    // new search on whatever the box then holds.
    tableRetry_ = new QTimer(this);
    tableRetry_->setSingleShot(true);
    tableRetry_->setInterval(100);
    connect(tableRetry_, &QTimer::timeout, this, [this] { RunSearch(QString()); });
    // F2 anywhere in the window, before any of its controls sees it.
    auto* nextSort = new QShortcut(QKeySequence(Qt::Key_F2), this);
    nextSort->setContext(Qt::WindowShortcut);
    connect(nextSort, &QShortcut::activated, this, &TFormdbcustomList::NextSortField);

    auto* label1 = new QLabel(QStringLiteral("Search for:"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    // The filter on the search box, combo and grid updates the hint on focus and drives the
    // incremental search from the box's keys.
    edSearch->installEventFilter(this);
    SBFind = new QToolButton(this);
    SBFind->setObjectName(QStringLiteral("SBFind"));
    SBFind->setToolTip(QStringLiteral("Locate"));
    SBFind->setText(QStringLiteral("?"));
    SBFindNext = new QToolButton(this);
    SBFindNext->setObjectName(QStringLiteral("SBFindNext"));
    SBFindNext->setToolTip(QStringLiteral("Locate next"));
    SBFindNext->setText(QStringLiteral(">"));
    auto* lblField = new QLabel(QStringLiteral("Field:"), this);
    lblField->setObjectName(QStringLiteral("lblField"));
    cbField = new QComboBox(this);
    cbField->setObjectName(QStringLiteral("cbField"));
    cbField->setMaxVisibleItems(9);
    cbField->installEventFilter(this);
    chkShowICD9 = new TcpCheckbox(this);
    chkShowICD9->setObjectName(QStringLiteral("chkShowICD9"));
    chkShowICD9->setText(QStringLiteral("Display ICD-9 Codes"));
    chkShowICD10 = new TcpCheckbox(this);
    chkShowICD10->setObjectName(QStringLiteral("chkShowICD10"));
    chkShowICD10->setText(QStringLiteral("Display ICD-10 Codes"));
    chkPartialMatch = new TcpCheckbox(this);
    chkPartialMatch->setObjectName(QStringLiteral("chkPartialMatch"));
    chkPartialMatch->setText(QStringLiteral("Partial Match"));
    // They stay hidden; ShowLookupList only sets their checked state for tables whose traits offer
    // the ICD choice.
    for (TcpCheckbox* c : {chkShowICD9, chkShowICD10, chkPartialMatch})
        c->hide();

    auto* panel1 = new QHBoxLayout;
    panel1->addWidget(label1);
    panel1->addWidget(edSearch, 1);
    panel1->addWidget(SBFind);
    panel1->addWidget(SBFindNext);
    panel1->addWidget(lblField);
    panel1->addWidget(cbField, 1);

    auto* pnlgrid = new QWidget(this);
    pnlgrid->setObjectName(QStringLiteral("pnlgrid"));
    auto* stack = new QStackedLayout(pnlgrid);
    // StackAll keeps the grid in place under the cover; raising the cover hides the grid until a
    // search succeeds or ShowLookupList finds rows and hides it.
    stack->setStackingMode(QStackedLayout::StackAll);
    CPGridMain = new TCPGrid(pnlgrid);
    CPGridMain->setObjectName(QStringLiteral("CPGridMain"));
    CPGridMain->installEventFilter(this);
    panelGridCover = new QFrame(pnlgrid);
    panelGridCover->setObjectName(QStringLiteral("panelGridCover"));
    panelGridCover->setFrameShape(QFrame::Panel);
    panelGridCover->setFrameShadow(QFrame::Sunken);
    panelGridCover->setAutoFillBackground(true);
    stack->addWidget(CPGridMain);
    stack->addWidget(panelGridCover);
    panelGridCover->raise();

    // autoDefault is off on every button so only BtnOk acts as default; a plain Enter in the
    // search box, which the filter lets through, reaches it.
    auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    BtnOk = button("BtnOk", QStringLiteral("OK"));
    BtnOk->setDefault(true);
    BtnCancel = button("BtnCancel", QStringLiteral("Cancel"));
    btnEdit = button("btnEdit", QStringLiteral("Ed&it"));
    btnNew = button("btnNew", QStringLiteral("&New"));
    btnDelete = button("btnDelete", QStringLiteral("&Delete"));
    btnClose = button("btnClose", QStringLiteral("&Close"));
    btnprintGrid = button("btnprintGrid", QStringLiteral("&Print Grid"));
    auto* panel2 = new QHBoxLayout;
    for (QPushButton* b : {BtnOk, BtnCancel, btnEdit, btnNew, btnDelete, btnClose, btnprintGrid})
        panel2->addWidget(b);
    panel2->addStretch();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(panel1);
    layout->addWidget(pnlgrid, 1);
    layout->addLayout(panel2);

    wwLocateDialog1 = new wid::LocateDialog(this);
    wwLocateDialog1->setWindowTitle(QStringLiteral("Locate Field Value"));
    wwLocateDialog1->setSearchField(QStringLiteral("Last Name"));

    connect(BtnOk, &QPushButton::clicked, this, &TFormdbcustomList::BtnOkClick);
    connect(BtnCancel, &QPushButton::clicked, this, &TFormdbcustomList::BtnCancelClick);
    // Close and Cancel both reject the dialog.
    connect(btnClose, &QPushButton::clicked, this, &TFormdbcustomList::BtnCancelClick);
    connect(SBFind, &QToolButton::clicked, this, &TFormdbcustomList::SBFindClick);
    connect(SBFindNext, &QToolButton::clicked, this, &TFormdbcustomList::SBFindNextClick);
    // FillFieldCombo sets updating_ while it clears and fills the combo, so those index changes
    // run no search; RestoreSortField's later change does, and that is the list's first search.
    connect(cbField, &QComboBox::currentIndexChanged, this, [this] {
        if (!updating_)
            ApplySortField();
    });
    // A double-click returns the row exactly as OK does.
    connect(CPGridMain, &QAbstractItemView::doubleClicked, this, &TFormdbcustomList::BtnOkClick);

    // Parked off screen until a placement or the default size applies.
    setGeometry(-100, -100, 0, 0);
    CPGridMain->SetColHelpContext(5002);
    CPGridMain->SetAllowGridEdit(true);
    CPGridMain->Loaded();
    for (QPushButton* b : {btnprintGrid})
        b->hide();
}

// Placement is saved under the reference table's name; a throw is swallowed because it would leave
// the destructor.
TFormdbcustomList::~TFormdbcustomList() {
    try {
        SaveWindowPlacement(WidgetPlacementWindow(this, QStringLiteral("TFormdbcustomList")),
                            QString(), AdsTableReference.tableName());
    } catch (...) {
        // The placement is a convenience; the window closes regardless.
    }
    postFocus(searchCaption ? 3 : 1);
    // The grid outlives the datasets it shows (children go last): it lets go of them first.
    CPGridMain->setDataset(nullptr);
    ReleaseCachedCursors();
    Query.close();
    QueryLocate.close();
    AdsTableReference.close();
}

// Title-cases a ';'-separated field list: a letter stays as written only at the start or after a
// blank or ';', and every other letter is lowered. Example: "LAST NAME;FIRST NAME" becomes "Last
// Name, First Name"; with the ICD rule, "ICD10CODE" becomes "ICD10code". A blank after ';' gives a
// double blank, so callers trim each name after splitting on ", ".
QString TFormdbcustomList::IndexCaption(const QString& fields) {
    QString out;
    const bool icd = fields.left(3).compare(QLatin1String("ICD"), Qt::CaseInsensitive) == 0;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QChar c = fields.at(i);
        if (c == QLatin1Char(';')) {
            out += QStringLiteral(", ");
            continue;
        }
        const bool keep = i == 0 || fields.at(i - 1) == QLatin1Char(' ') ||
                          fields.at(i - 1) == QLatin1Char(';') || (icd && i < 3);
        out += keep ? c : c.toLower();
    }
    return out;
}

// Linear scan returning the first pair with an exactly equal name, or nullopt when the search
// fields hold no such name.
std::optional<db::FieldType> TFormdbcustomList::FieldTypeOf(const QString& name) const {
    for (const auto& [field, type] : fieldTypes_)
        if (field == name)
            return type;
    return std::nullopt;
}

// Every field is checked and the last match wins; "INACTIVE" matches in any case, "Case Closed"
// only as written. An empty result makes RunSearch switch hideInactive off.
QString TFormdbcustomList::InactiveFieldName() const {
    QString name;
    for (const db::FieldDef& f : Query.fieldDefs()) {
        if (f.name.toUpper() == QLatin1String("INACTIVE"))
            name = f.name;
        else if (f.name == QLatin1String("Case Closed"))
            name = f.name;
    }
    return name;
}

// Called after every open, because each reopen of Query needs the filter switched on again.
void TFormdbcustomList::ApplyFilter() {
    if (traits().appliesFilter && !Query.filter().isEmpty())
        Query.setFiltered(true);
}

// Temporary indexes from the traits replace the definitions taken from the reference table; with
// none listed, those stay.
void TFormdbcustomList::SetTempIndexes() {
    const db::IndexDefs& defs = traits().tempIndexes;
    // The order lives in the statement: no index files are written beside the tables.
    if (!defs.isEmpty())
        queryIndexDefs = defs;
}

// itemIndexDef_ maps each combo row to its position in queryIndexDefs, or -1 for fixed captions.
// IOD indexes are skipped, so the two can differ: with definitions [IOD, Name, Code] the rows
// "Name" and "Code" map to 1 and 2.
void TFormdbcustomList::FillFieldCombo() {
    updating_ = true;
    cbField->clear();
    itemIndexDef_.clear();
    const ListTableTraits& table = traits();
    if (!table.fixedSortCaptions.isEmpty()) {
        cbField->addItems(table.fixedSortCaptions);
        for (int i = 0; i < cbField->count(); ++i)
            itemIndexDef_ << -1;
    } else {
        for (int i = 0; i < queryIndexDefs.size(); ++i) {
            const db::IndexDef& d = queryIndexDefs[i];
            if (d.fields.compare(QLatin1String("IOD"), Qt::CaseInsensitive) == 0)
                continue;
            QString caption;
            if (table.captionFromIndexName)
                caption = IndexCaption(d.name);
            else if (i == table.descendingItem)
                caption = table.descendingCaption;
            else
                caption = IndexCaption(d.fields);
            cbField->addItem(caption);
            itemIndexDef_ << i;
        }
    }
    // No selection, so any valid item that RestoreSortField picks is a change and fires the
    // signal.
    cbField->setCurrentIndex(-1);
    updating_ = false;
}

// The search fields come from the combo captions: "Last Name, First Name" yields two names, typed
// by Query's fields, which exist because LoadTable opened it with an empty result. Fixed search
// fields are all typed Char.
void TFormdbcustomList::BuildFieldTypes() {
    fieldTypes_.clear();
    const ListTableTraits& table = traits();
    if (!table.fixedSearchFields.isEmpty()) {
        for (const QString& f : table.fixedSearchFields)
            fieldTypes_ << qMakePair(f, db::FieldType::Char);
        return;
    }
    for (int i = 0; i < cbField->count(); ++i) {
        QString item = cbField->itemText(i);
        // The descending caption names a real field plus " DESC"; the suffix is removed before
        // lookup.
        if (table.descendingItem >= 0 && item.contains(QLatin1String("Number DESC")))
            item.remove(QStringLiteral(" DESC"));
        for (const QString& name : item.split(QStringLiteral(", ")))
            fieldTypes_ << qMakePair(name.trimmed(), Query.fieldByName(name.trimmed()).dataType());
    }
}

// MatchFixedString compares the whole text ignoring case. A stored value that is empty or matches
// no item gives the traits' default item; an item beyond the list selects nothing and so runs no
// search.
void TFormdbcustomList::RestoreSortField() {
    const QString stored = RegReadString(
        sys::RegistryRoot::CurrentUser, kWindowDefaults + TableName(), QStringLiteral("SortField"));
    int item = cbField->findText(stored, Qt::MatchFixedString);
    if (stored.isEmpty() || item < 0)
        item = traits().defaultSortItem;
    if (item < cbField->count())
        cbField->setCurrentIndex(item);
}

// A Double or Money field counts as currency when its upper-case name contains AMOUNT or is one of
// the listed names; the grid model receives the upper-case names.
void TFormdbcustomList::SetCurrencyFields() {
    static const QStringList named = {"COST OF SERVICE/PRODUCT", "PATIENT REFERENCE BALANCE",
                                      "LAB CHARGES", "ANNUAL DEDUCTIBLE", "BALANCE"};
    QSet<QString> currency;
    for (const db::FieldDef& f : Query.fieldDefs()) {
        const QString upper = f.name.toUpper();
        const bool money = f.type == db::FieldType::Double || f.type == db::FieldType::Money;
        if (money && (upper.contains(QLatin1String("AMOUNT")) || named.contains(upper)))
            currency << upper;
    }
    CPGridMain->datasetModel()->setCurrencyFields(currency);
}

// LoadTable and RunSearch call this before every open; calcAdded_ keeps the 30-character field
// from being added twice.
void TFormdbcustomList::AddCalculatedField() {
    if (calcAdded_)
        return;
    const QString& name = traits().calcField;
    if (name.isEmpty())
        return;
    Query.addCalculatedField(name, db::FieldType::Char, 30);
    Query.onCalcFields = [this](db::Dataset& d) { QueryCalcFields(d); };
    calcAdded_ = true;
}

// The traits' calcValue reads other fields through a lookup that gives empty text for a missing
// field; nullopt leaves the calculated field as it is.
void TFormdbcustomList::QueryCalcFields(db::Dataset& d) {
    if (d.fieldCount() == 0)
        return;
    try {
        const ListTableTraits& table = traits();
        if (!table.calcValue)
            return;
        const auto value = table.calcValue([&](const char* f) {
            db::Field* field = d.findField(QString::fromLatin1(f));
            return field ? field->asString() : QString();
        });
        if (value)
            d.fieldByName(table.calcField).setAsString(*value);
    } catch (const db::Error&) {
        // A row the names cannot be made for shows them empty.
    }
}

// Builds the ORDER BY for the index named queryIndexName (case-insensitive), quoting each field
// and adding DESC to each when the index is descending: fields "Last Name", "First Name" give `
// Order by "Last Name" DESC, "First Name" DESC `. No matching index gives empty text.
QString TFormdbcustomList::IndexOrderLine() const {
    for (const db::IndexDef& d : queryIndexDefs) {
        if (d.name.compare(queryIndexName, Qt::CaseInsensitive) != 0)
            continue;
        QStringList parts;
        for (const QString& f : d.fieldList())
            parts << QLatin1Char('"') + f.trimmed() + QLatin1Char('"') +
                         (d.descending ? QStringLiteral(" DESC") : QString());
        return QStringLiteral(" Order by ") + parts.join(QStringLiteral(", ")) + QLatin1Char(' ');
    }
    return {};
}

// Prepares a throwaway query on the reference table's connection, so the list's own Query is never
// touched while testing a statement.
bool TFormdbcustomList::Compiles(const QStringList& lines) {
    TcpQuery probe(AdsTableReference.connection());
    probe.setSql(lines);
    try {
        probe.prepare();
        return true;
    } catch (const db::LockError&) {
        throw; // a busy table says nothing about the statement
    } catch (const db::Error&) {
        return false;
    }
}

// The caption's fields, upper-cased, become the grid's bold columns; only the last one is first
// mapped through boldFieldOf by its upper-case name, keeping its text when absent.
void TFormdbcustomList::UpdateTitleAttributes() {
    QStringList parts = cbField->currentText().split(QStringLiteral(", "));
    // The caption's last field as the grid names it.
    const QHash<QString, QString>& boldField = traits().boldFieldOf;
    if (!parts.isEmpty())
        parts.last() = boldField.value(parts.last().toUpper(), parts.last());
    QSet<QString> bold;
    for (const QString& p : parts)
        bold << p.toUpper();
    CPGridMain->datasetModel()->setBoldFields(bold);
}

// The name is cut at the first '.', so "ZVPAC.adt" becomes table "ZVPAC".
void TFormdbcustomList::LoadTable(const QString& name, bool saveLayout) {
    SetTableName(name.section(QLatin1Char('.'), 0, 0));
    ReleaseCachedCursors();
    Query.CloseStatement();
    if (saveLayout)
        CPGridMain->SaveLayout();
    if (TableName().contains(QLatin1String("KQTV")))
        CPGridMain->setSelected({});
    CPGridMain->SetLayoutContext(windowTitle(), TableName());
    CPGridMain->LoadLayout();

    const QStringList plain{QStringLiteral("Select * from ") + TableName()};
    // Until the first search only the columns are needed: no row is read.
    Query.setSql({plain.first() + QStringLiteral(" where 1 = 0")});
    // Opened on a statement that returns no row, so the field list exists for the currency, combo
    // and field-type steps that follow.
    Query.open();
    ApplyFilter();
    SetCurrencyFields();
    if (queryIndexDefs.isEmpty())
        queryIndexDefs = AdsTableReference.indexDefs();
    SetTempIndexes();
    FillFieldCombo();
    BuildFieldTypes();
    // searches_ grows on each successful search; comparing it after RestoreSortField tells whether
    // that call opened Query.
    const int searches = searches_;
    RestoreSortField(); // runs the first search through the sort field

    ReleaseCachedCursors();
    // After a search the list is open on its statement with the calculated field: opening it
    // again would only read every row once more.
    if (searches_ == searches || !Query.active()) {
        const QStringList statement = searches_ == searches ? plain : Query.sql();
        Query.CloseStatement();
        Query.setSql(statement);
        Query.prepare();
        AddCalculatedField();
        Query.open();
        ApplyFilter();
    }
    SetCurrencyFields();
    // QueryLocate gets the same statement so its record numbers name the same rows as Query's,
    // which SBFindClick relies on.
    QueryLocate.setSql(Query.sql());
    CPGridMain->setDataset(&Query);
    UpdateTitleAttributes();
}

// With sortsByIndex, the index name is "PRIMARY" for an IOD index, else the traits' name at the
// combo position, else the definition's own name. With sortJoin, the caption's fields are quoted
// and joined: "Code, Description" joined by "," gives ` Order by "Code","Description"`, and a
// non-empty orderClause then keeps RunSearch from adding the index order line.
void TFormdbcustomList::ApplySortField() {
    orderClause.clear();
    const ListTableTraits& table = traits();
    const int item = cbField->currentIndex();
    if (table.sortsByIndex) {
        ReleaseCachedCursors();
        Query.CloseStatement();
        // value() yields -1 when no item is selected or the row lies beyond the map, so the index
        // stays unchanged.
        const int defIndex = itemIndexDef_.value(item, -1);
        if (defIndex >= 0 && defIndex < queryIndexDefs.size()) {
            const db::IndexDef& d = queryIndexDefs[defIndex];
            QString index;
            if (d.fields.compare(QLatin1String("IOD"), Qt::CaseInsensitive) == 0)
                index = QStringLiteral("PRIMARY");
            else if (item >= 0 && item < table.sortIndexNames.size())
                index = table.sortIndexNames[item];
            else
                index = d.name;
            queryIndexName = index;
            try {
                AdsTableReference.setIndexName(index);
            } catch (const db::Error&) {
                // The reference table need not have the list's own orders.
            }
        }
    }
    if (table.sortJoin) {
        QStringList parts;
        for (const QString& p : cbField->currentText().split(QLatin1Char(',')))
            parts << QLatin1Char('"') + p.trimmed() + QLatin1Char('"');
        orderClause = QStringLiteral(" Order by ") + parts.join(*table.sortJoin);
    }
    RunSearch(QString());
    UpdateTitleAttributes();
}

// The parameter is unused; the text is read from the box. busy_ keeps DatasetRefreshed from
// redrawing the grid while Query is reopened.
void TFormdbcustomList::RunSearch(const QString&) {
    busy_ = true;
    SBFindNext->setEnabled(false);
    wid::BusyCursor busyCursor;
    // "*" means no search text: every row the fixed conditions allow.
    if (edSearch->text() == QLatin1String("*"))
        edSearch->clear();
    const ListTableTraits& table = traits();

    SearchInput in;
    in.table = TableName();
    in.fieldText = cbField->currentText();
    in.selectedItem = cbField->currentIndex();
    in.searchText = edSearch->text();
    in.orderClause = orderClause;
    in.extraCondition = extraCondition;
    in.hideInactive = hideInactive;
    in.inactiveField = InactiveFieldName();
    // Once no inactive field exists the flag stays off for later searches; this search still
    // carries the earlier value in in.hideInactive.
    if (in.inactiveField.isEmpty())
        hideInactive = false;
    in.showIcd9 = showIcd9;
    in.showIcd10 = showIcd10;
    in.referenceIndex = queryIndexName;
    in.fieldTypeOf = [this](const QString& f) { return FieldTypeOf(f); };
    in.compiles = [this](const QStringList& lines) { return Compiles(lines); };

    bool sayInvalid = false;
    try {
        // Another workstation may hold the table: a try waits only a moment, so that the
        // window goes on taking keys and tries again itself (WaitForTable).
        db::BusyWaitLimit limit(TableTryMs);
        const SearchStatement st = BuildSearchStatement(in);
        if (st.shownText) {
            edSearch->setText(*st.shownText);
            edSearch->setCursorPosition(int(edSearch->text().size()));
        }
        // The builder may choose another index; that name is then used for the order line and by
        // GetReturnValues' callers.
        queryIndexName = st.indexName;
        const QString orderLine =
            !table.indexOrderLine || !orderClause.isEmpty() ? QString() : IndexOrderLine();
        QStringList lines = st.lines;
        if (!orderLine.isEmpty())
            lines << orderLine;
        // The list stays on its rows until the new statement is known to open.
        if (st.invalidWord || !Compiles(lines)) {
            // A word no field can take: the rows without the search text, the fixed
            // conditions still holding. Only a word beyond the fields is worth a message.
            sayInvalid = st.wordLeftOver;
            edSearch->clear();
            SearchInput plain = in;
            plain.searchText.clear();
            lines = BuildSearchStatement(plain).lines;
            if (!orderLine.isEmpty())
                lines << orderLine;
            if (!Compiles(lines))
                lines = {QStringLiteral("Select * from ") + TableName() + QLatin1Char(' ')};
        }
        if (table.savesLayoutOnSearch)
            CPGridMain->SaveLayout();
        ReleaseCachedCursors();
        Query.CloseStatement();
        Query.setSql(lines);
        AddCalculatedField();
        Query.open();
    } catch (const db::LockError& e) {
        busy_ = false;
        WaitForTable(e);
        return;
    } catch (const db::Error&) {
        busy_ = false;
        throw;
    }
    // Success ends any pending wait, so a later lock starts a full new waiting period.
    tableRetry_->stop();
    tableWait_.invalidate();
    ApplyFilter();
    const db::IndexDefs referenceDefs = AdsTableReference.indexDefs();
    // Index definitions from the reference table are taken only while none are held yet.
    if (queryIndexDefs.isEmpty() && !referenceDefs.isEmpty())
        queryIndexDefs = referenceDefs;
    SetCurrencyFields();
    UpdateButtons();
    panelGridCover->hide();
    CPGridMain->setDataset(&Query);
    // Counted only after Query opened, which is what LoadTable's before/after comparison needs.
    ++searches_;
    busy_ = false;
    // The message comes after the grid is bound and busy_ cleared, so the list already shows the
    // rows without the search text.
    if (sayInvalid)
        wid::messageDlg(kInvalidSearch, wid::MsgType::Information, QMessageBox::Ok, this);
}

// The clock starts at the first locked try and keeps going across retries; each retry is at least
// 100 ms after the last, so with a 5000 ms timeout there are at most about 50 tries before one
// error is shown and the wait resets.
void TFormdbcustomList::WaitForTable(const db::LockError& error) {
    // The rows and the text stay as they are; the next try takes whatever was typed by then.
    if (!tableWait_.isValid())
        tableWait_.start();
    if (tableWait_.elapsed() < db::busyTimeout()) {
        tableRetry_->start();
        return;
    }
    tableWait_.invalidate();
    tableRetry_->stop();
    wid::showError(error.message(), this);
}

// Steps to the next item and wraps: with three items, 2 goes to 0, and no selection goes to 0. The
// index change fires ApplySortField; with a single selected item the index does not change and
// nothing runs.
void TFormdbcustomList::NextSortField() {
    if (cbField->count() == 0)
        return;
    cbField->setCurrentIndex((cbField->currentIndex() + 1) % cbField->count());
}

// The dialog's caption and search field come from the traits; the field falls back to the current
// sort caption. refreshMarker names a table only when the traits ask to refresh on activation.
void TFormdbcustomList::SetupLocate(const QString& table, db::Connection* connection) {
    ReleaseCachedCursors();
    QueryLocate.CloseStatement();
    QueryLocate.setConnection(connection);
    // Not opened here: Locate opens it with the list's statement (and Locate Next is only
    // offered after that), so opening it now would read every row for nothing.
    refreshMarker.clear();
    const ListTableTraits& row = ListTableTraitsOf(table);
    if (row.locateCaption.isEmpty())
        return;
    wwLocateDialog1->setWindowTitle(row.locateCaption);
    wwLocateDialog1->setSearchField(row.locateField.isEmpty() ? cbField->currentText()
                                                              : row.locateField);
    if (row.refreshOnActivate)
        refreshMarker = row.table;
}

// QueryLocate reopens on Query's current statement so its 1-based record number maps onto Query: a
// match at record 5 means first() and then moveBy(4). Find Next is enabled afterwards even when
// the dialog was cancelled.
void TFormdbcustomList::SBFindClick() {
    try {
        ReleaseCachedCursors();
        QueryLocate.CloseStatement();
        QueryLocate.setSql(Query.sql());
        QueryLocate.open();
        wwLocateDialog1->setDataset(&QueryLocate);
        if (wwLocateDialog1->execute() && QueryLocate.recNo() > 0) {
            Query.first();
            Query.moveBy(QueryLocate.recNo() - 1);
            CPGridMain->showCurrentRow();
        }
    } catch (const db::LockError& e) {
        wid::showError(e.message(), this);
    } catch (const db::Error&) {
        // Locate is a convenience; the list stays as it was.
    }
    SBFindNext->setEnabled(true);
    CPGridMain->setFocus();
}

// A findNext that reports success but stays on the same record counts as no further match, as does
// any database error other than a lock.
void TFormdbcustomList::SBFindNextClick() {
    bool moved = false;
    try {
        if (!QueryLocate.active())
            QueryLocate.open(); // left closed until a locate needs it
        const int before = QueryLocate.recNo();
        wwLocateDialog1->setDataset(&QueryLocate);
        if (wwLocateDialog1->findNext()) {
            Query.first();
            Query.moveBy(QueryLocate.recNo() - 1);
            CPGridMain->showCurrentRow();
            moved = QueryLocate.recNo() != before;
        }
    } catch (const db::LockError& e) {
        wid::showError(e.message(), this);
        CPGridMain->setFocus();
        return;
    } catch (const db::Error&) {
        moved = false;
    }
    if (!moved)
        wid::messageDlg(QStringLiteral("No more matches found"), wid::MsgType::Information,
                        QMessageBox::Ok, this);
    CPGridMain->setFocus();
}

// The traits' returnField gives one value. Otherwise an index supplies the key: with
// keyFromCodeIndex the first definition when it is named "Code" or is the only one, else the
// second; without it the one named keyIndex (case-insensitive). Its fields, title-cased by
// IndexCaption, are read from the current row; a key of more than three fields returns nothing.
QStringList TFormdbcustomList::GetReturnValues() {
    if (!Query.active() || Query.isEmpty())
        return {};
    const ListTableTraits& table = ListTableTraitsOf(AdsTableReference.tableName());
    auto text = [&](const QString& f) {
        db::Field* field = Query.findField(f);
        return field ? field->asString() : QString();
    };
    if (!table.returnField.isEmpty())
        return {text(table.returnField)};
    const db::IndexDef* def = nullptr;
    if (table.keyFromCodeIndex) {
        if (!queryIndexDefs.isEmpty())
            def = queryIndexDefs[0].name == QLatin1String("Code") || queryIndexDefs.size() < 2
                      ? &queryIndexDefs[0]
                      : &queryIndexDefs[1];
    } else {
        for (const db::IndexDef& d : queryIndexDefs)
            if (d.name.compare(table.keyIndex, Qt::CaseInsensitive) == 0) {
                def = &d;
                break;
            }
    }
    if (!def)
        return {};
    const QStringList names = IndexCaption(def->fields).split(QStringLiteral(", "));
    if (names.size() > 3)
        return {};
    QStringList values;
    for (const QString& n : names)
        values << text(n.trimmed());
    return values;
}

// With no rows, OK behaves as Cancel.
void TFormdbcustomList::BtnOkClick() {
    if (!Query.active() || Query.isEmpty()) {
        BtnCancelClick();
        return;
    }
    const QStringList v = GetReturnValues();
    const ListTableTraits& table = ListTableTraitsOf(AdsTableReference.tableName());
    // Only the first returnedValues values are passed: with 1, the second and third arguments are
    // empty.
    auto value = [&](int i) { return i < table.returnedValues ? v.value(i) : QString(); };
    DoReturnRecord(value(0), value(1), value(2), AdsTableReference.connection(),
                   table.returnsTitle ? windowTitle() : QString());
    if (AdsTableReference.active())
        AdsTableReference.refresh();
    accept();
}

void TFormdbcustomList::BtnCancelClick() {
    reject();
}

// While the edit button is hidden, as ShowLookupList leaves it, the buttons' state is left alone.
void TFormdbcustomList::UpdateButtons() {
    if (btnEdit->isHidden())
        return;
    const bool rows = Query.active() && !Query.isEmpty();
    for (QPushButton* b : {btnEdit, btnDelete, btnprintGrid})
        b->setEnabled(rows);
}

// The text uses '|', '~' and '!' as written by the callers' hint format. The search box replaces
// it with the sort hint when the caption had "Search"; with no record noun and no search box the
// previous hint remains.
void TFormdbcustomList::SetRecordCaptions(bool searchBox) {
    const QString& r = ListTableTraitsOf(AdsTableReference.tableName()).recordNoun;
    if (!r.isEmpty())
        hint = QStringLiteral("|~DEL  Delete ") + r + QStringLiteral("!F8 New ") + r +
               QStringLiteral("!F9 Edit ") + r + QLatin1Char('!');
    if (searchBox && searchCaption)
        hint = QStringLiteral("F2 Sort by Field!");
}

void TFormdbcustomList::TableRefreshNotice(const QString& tableName) {
    const QString reference = AdsTableReference.tableName().section(QLatin1Char('.'), 0, 0);
    // Only a notice for the reference table, compared case-insensitively without extension,
    // switches updates off and uncovers the grid, and only while updates are still allowed.
    if (tableName.toUpper() == reference.toUpper() && AllowUpdates()) {
        SetAllowUpdates(false);
        panelGridCover->hide();
    }
    UpdateButtons();
}

// During a search the grid is rebound afterwards, so a refresh mid-reopen is skipped.
void TFormdbcustomList::DatasetRefreshed(db::Dataset* dataset) {
    if (dataset == &Query && !busy_)
        CPGridMain->refresh();
}

// The value stored is the selected caption, else the first item, else empty. Facility windows also
// store it under the table name plus "Fac" and keep their placement under "Fac"; ShowLookupList
// reads "Fac" only for the caption "Facility Search Window".
void TFormdbcustomList::SaveSortField() {
    const QString current = cbField->currentIndex() >= 0 ? cbField->currentText()
                            : cbField->count() > 0       ? cbField->itemText(0)
                                                         : QString();
    const QString caption = windowTitle();
    WidgetPlacementWindow placement(this, QStringLiteral("TFormdbcustomList"));
    if (caption == QLatin1String("Facility Search Window") ||
        caption == QLatin1String("Facility List") ||
        caption.startsWith(QLatin1String("Facility:"))) {
        RegWriteString(sys::RegistryRoot::CurrentUser,
                       kWindowDefaults + TableName() + QStringLiteral("Fac"),
                       QStringLiteral("SortField"), current);
        SaveListPlacement(placement, false, QStringLiteral("Fac"));
    } else {
        SaveListPlacement(placement, false, TableName());
    }
    RegWriteString(sys::RegistryRoot::CurrentUser, kWindowDefaults + TableName(),
                   QStringLiteral("SortField"), current);
}

// The timer is stopped so no retry search runs on a closing dialog; closing_ stores the sort field
// only once even if done is called again. A failed registry write is shown but the dialog still
// closes.
void TFormdbcustomList::done(int result) {
    tableRetry_->stop();
    if (!closing_) {
        closing_ = true;
        try {
            SaveSortField();
        } catch (const sys::Error& e) {
            wid::showError(e.message(), this);
        }
    }
    TcpdbForm::done(result);
}

// On each activation a list marked for ZVPAC reloads its rows, and a focus event is posted
// carrying the form pointer or 4.
bool TFormdbcustomList::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        if (refreshMarker == QLatin1String("ZVPAC") && Query.active())
            RefreshQuery(Query);
        postFocus(searchCaption ? reinterpret_cast<quintptr>(this) : 4);
    }
    return TcpdbForm::event(event);
}

// A key in the search box is sent to the box directly, with forwarding_ set so this filter lets
// that nested delivery through; comparing the text before and after means only keys that change it
// run a search. Returning true stops the box from getting the key twice. Alt+Enter forces a
// search; a plain Enter passes on to the default OK button.
bool TFormdbcustomList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn &&
        (watched == edSearch || watched == cbField || watched == CPGridMain))
        SetRecordCaptions(watched == edSearch);
    if (watched == edSearch && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() == Qt::AltModifier) {
                RunSearch(QString());
                return true;
            }
            return false; // the dialog's default button
        }
        if (forwarding_)
            return false;
        // The search runs on the text the key leaves behind.
        const QString before = edSearch->text();
        forwarding_ = true;
        QCoreApplication::sendEvent(edSearch, key);
        forwarding_ = false;
        if (edSearch->text() != before)
            RunSearch(QString());
        return true;
    }
    return TcpdbForm::eventFilter(watched, event);
}

TFormdbcustomList* ActiveLookupList() {
    return activeList;
}

// Example: " data\zvsec.adt " becomes "zvsec", which matches ZVSEC.
bool IsSecurityTable(const QString& tableName) {
    static const QStringList tables = {"ZVSEC", "ZVPER", "ZVPSW", "ZVLPM", "ZVPWD"};
    // The name as the engine would find its file: blanks, folders, extension and case aside.
    QString name = tableName.trimmed();
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0).trimmed();
    return tables.contains(name.toUpper());
}

// Returns false only for a security table and true otherwise, even when loading fails and the form
// is deleted. The two unnamed flags are ignored. The dialog runs modally; closing deletes it
// through WA_DeleteOnClose, which also clears activeList.
bool ShowLookupList(const QString& tableName, db::Connection* connection, const QString& caption,
                    int helpContext, TcpdbForm::RecordEvent onReturn,
                    TcpdbForm::RecordEvent onNewRecord, const QString& filter, bool,
                    bool hideInactive, bool) {
    if (IsSecurityTable(tableName))
        return false;
    const QString table = tableName.section(QLatin1Char('.'), 0, 0);
    const ListTableTraits& traits = ListTableTraitsOf(table);
    auto* form = new TFormdbcustomList(QApplication::activeWindow(), tableName);
    activeList = form;
    QString listFilter = filter;
    // For appointment lists the filter becomes an extra SQL condition of each search instead of a
    // dataset filter.
    if (caption.startsWith(QLatin1String("Scheduled appointments")) && !filter.isEmpty()) {
        form->extraCondition = filter;
        listFilter.clear();
    }
    form->searchCaption = caption.contains(QLatin1String("Search"));
    form->SetTableName(table);
    WidgetPlacementWindow placement(form, QStringLiteral("TFormdbcustomList"));
    RestoreListPlacement(placement, false,
                         caption == QLatin1String("Facility Search Window") ? QStringLiteral("Fac")
                                                                            : table);
    form->hideInactive = hideInactive;
    form->helpContext = helpContext;
    if (traits.gridEdit) {
        form->CPGridMain->SetAllowGridEdit(true);
        form->CPGridMain->EnableEditButton();
    } else {
        form->CPGridMain->SetAllowGridEdit(false);
        form->CPGridMain->DisableEditButton();
    }
    for (QPushButton* b :
         {form->btnEdit, form->btnNew, form->btnDelete, form->btnClose, form->btnprintGrid})
        b->hide();
    if (onReturn)
        form->OnReturnRecord = onReturn;
    if (onNewRecord)
        form->OnNewRecordRequest = onNewRecord;
    // Without a placement, a 544×300 window is centred on the primary screen's available area:
    // 1920×1040 gives x = 688, y = 370; with no screen 1024×768 is assumed.
    if (form->x() == -100 || form->height() < 40) {
        const QSize screen = QGuiApplication::primaryScreen()
                                 ? QGuiApplication::primaryScreen()->availableSize()
                                 : QSize(1024, 768);
        form->setGeometry(screen.width() / 2 - 272, screen.height() / 2 - 150, 544, 300);
    }
    if (traits.icdChoice) {
        // Both codes turned off would hide every code, so both are switched on.
        if (!ShowI9 && !ShowI10)
            ShowI9 = ShowI10 = true;
        form->showIcd9 = ShowI9;
        form->showIcd10 = ShowI10;
        form->setUpdating(true);
        form->chkShowICD9->setChecked(ShowI9);
        form->chkShowICD10->setChecked(ShowI10);
        form->chkPartialMatch->setChecked(false);
        form->setUpdating(false);
    }
    // Set before the reference table's index and before LoadTable, so the first order line and
    // search use the traits' opening index.
    form->queryIndexName = traits.openIndex;
    form->setWindowTitle(caption);
    form->Query.setConnection(connection);
    form->QueryLocate.setConnection(connection);
    if (!listFilter.isEmpty())
        form->Query.setFilter(listFilter);
    form->AdsTableReference.setConnection(connection);
    form->AdsTableReference.setTableName(table);
    try {
        form->AdsTableReference.setIndexName(form->queryIndexName);
        form->LoadTable(table, false);
        form->SetupLocate(table, connection);
    } catch (const db::Error& e) {
        wid::showError(e.message());
        delete form;
        return true;
    }
    // The cover stays up when the first load found no rows.
    if (form->Query.active() && !form->Query.isEmpty()) {
        form->panelGridCover->hide();
        form->Query.first();
        form->CPGridMain->showCurrentRow();
    }
    form->CPGridMain->LoadLayout();
    form->UpdateButtons();
    form->edSearch->setFocus();
    form->exec();
    return true;
}
