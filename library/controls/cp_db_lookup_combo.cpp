/*
 * Extends the platform lookup combo with a search window, a description label, hiding of inactive
 * rows and a read-only lock. The magnifier button and F6 in the editor both call Search, which
 * picks an index and a caption for the lookup table and opens the list. The list calls
 * ReturnRecord, which moves the lookup dataset to the chosen key, writes the value into the bound
 * field and refreshes the text and the label. dropDown narrows the lookup dataset's filter to
 * active rows and afterCloseUp puts the saved filter back, so the two work as a pair. Focus
 * entering and leaving the editor is posted as the library's focus notification.
 */
#include "library/controls/cp_db_lookup_combo.h"

#include "library/controls/cp_focus.h"
#include "library/data/cp_table.h"
#include "library/forms/cp_db_custom_list.h"
#include "platform/db/error.h"
#include "platform/db/query.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

// One row of the caption table. Search upper-cases the part of the lookup table name before the
// first dot and compares it with table; on a match, caption becomes the window title.
struct SearchCaption {
    const char* table;
    const char* caption;
    bool hideInactive; // the combo's HideInactive goes to the window
};

// Search walks every row, so if a table appeared twice the last match would win. Tables not listed
// here keep the generic caption and never pass HideInactive to the window.
const SearchCaption kCaptions[] = {
    {"ZVPAT", "Patient Search Window", true},
    {"ZVBCO", "Billing Code Search Window", true},
    {"ZVCAS", "Case Search Window", true},
    {"ZVCLA", "Claim Search Window", false},
    {"ZVDEP", "Deposit Search Window", false},
    {"ZVDIA", "Diagnosis Search Window", true},
    {"ZVECR", "Receiver Search Window", false},
    {"ZVPHY", "Provider Search Window", true},
    {"ZVPLN", "Treatment Plan Search Window", false},
    {"ZVRPH", "Referring Provider Search Window", true},
    {"ZVINS", "Insurance Search Window", true},
    {"ZVPRO", "Procedure Search Window", true},
    {"ZVTRN", "Transaction Search Window", false},
    {"ZVELG", "Eligibility Search Window", false},
    {"ZVMUL", "Multilink Search Window", false},
    {"KQRM", "Resource Search Window", false},
    {"KQRSN", "Reason Search Window", false},
    {"KQTPL", "Template Search Window", false},
    {"ZVREV", "Revenue Code Search Window", true},
    {"ZVPDS", "Patient Discharge Status Search Window", true},
    {"ZVCND", "Condition Code Search Window", true},
    {"ZVOCR", "Occurrence Code Search Window", true},
    {"ZVOSP", "Occurrence Span Code Search Window", true},
    {"ZVVAL", "Value Code Search Window", true},
    {"ZVINC", "Insurance Class Search Window", true},
};

// A 14×14 lens on a transparent background: a circle in the top-left area and a handle running to
// the lower right, so the button's own background shows through.
QIcon magnifierGlyph() {
    QPixmap pm(14, 14);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1.5));
    p.drawEllipse(QRectF(1.5, 1.5, 7, 7));
    p.drawLine(QPointF(8, 8), QPointF(12.5, 12.5));
    return QIcon(pm);
}

// The values of a returned row, one per key field, as far as they are given.
QVariantList keyValues(const QString& v1, const QString& v2, const QString& v3) {
    // Values stop at the first empty one, so trailing values drop off: ("7","","9") gives [7],
    // ("7","3","") gives [7,3], and ("7","3","9") gives all three.
    if (v2.isEmpty())
        return {v1};
    if (!v3.isEmpty())
        return {v1, v2, v3};
    return {v1, v2};
}

// Joins the first count names with ';' so the field list matches the number of key values: with
// count 2, f1 "A" and f2 "B", the result is "A;B". A count above 3 yields all three names.
QString keyFields(const QString& f1, const QString& f2, const QString& f3, int count) {
    QStringList fields{f1, f2, f3};
    return fields.mid(0, count).join(QLatin1Char(';'));
}

} // namespace

// The magnifier sits in the button layout beside the drop-down button. Its width is 15 pixels or
// the style's scroll bar width, whichever is larger. It never takes focus, so the editor keeps it.
TcpDBLookupCombo::TcpDBLookupCombo(QWidget* parent) : wid::DbLookupCombo(parent) {
    setAllowClearKey(true);
    setAutoDropDown(true);
    magnifier_ = new QToolButton(this);
    magnifier_->setObjectName(QStringLiteral("btnLocate"));
    magnifier_->setIcon(magnifierGlyph());
    magnifier_->setFocusPolicy(Qt::NoFocus);
    magnifier_->setFixedWidth(qMax(15, style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
    buttonLayout()->addWidget(magnifier_);
    connect(magnifier_, &QToolButton::clicked, this, [this] {
        // Set from the object name on every click. For the ZVADD table it chooses between the two
        // address captions and sets the first-row flag.
        facility_ = objectName() == QLatin1String("lucFacility");
        Search();
    });
}

TcpDBLookupCombo::~TcpDBLookupCombo() = default;

void TcpDBLookupCombo::SetShowLocate(bool on) {
    showLocate_ = on;
    magnifier_->setVisible(on);
}

// DataChange also calls this on every record change. The editor stays read-only while the combo
// itself is read-only, so unlocking does not undo that.
void TcpDBLookupCombo::SetReadOnlyLock(bool on) {
    locked_ = on;
    magnifier_->setEnabled(!on);
    dropDownButton()->setEnabled(!on);
    editor()->setReadOnly(on || isReadOnly());
}

void TcpDBLookupCombo::DataChange() {
    // Only a TcpTable data source can lock the combo; any other source, or none, unlocks it.
    const auto* table = dynamic_cast<const TcpTable*>(dataSource());
    SetReadOnlyLock(table && table->ReadOnly());
    // Locked or not, the combo shows the record's value: the lock only stops changes.
    try {
        wid::DbLookupCombo::dataChange();
        UpdateDescription();
    } catch (const std::exception& error) {
        // Told while the bound dataset moves: its caller must not fail for what we show.
        qWarning() << "The lookup combo cannot show its record:" << error.what();
    }
}

// A query has no table of its own, so for a query the name comes from LookupTableName. For
// anything that is neither a table nor a query, the result is empty.
QString TcpDBLookupCombo::LookupTable() const {
    if (dynamic_cast<db::Query*>(lookupTable()))
        return LookupTableName;
    const auto* table = dynamic_cast<db::Table*>(lookupTable());
    return table ? table->tableName() : QString();
}

db::Connection* TcpDBLookupCombo::LookupConnection() const {
    if (dynamic_cast<db::Query*>(lookupTable()))
        return LookupTableConnection;
    return lookupTable() ? lookupTable()->connection() : nullptr;
}

// A query is closed and reopened so that it runs again; a table is refreshed if it is open and
// opened otherwise. lookupText then puts the lookup dataset on the value's row before the
// description is read.
void TcpDBLookupCombo::RefreshAndSetText(const QString& value) {
    db::Dataset* lookup = lookupTable();
    if (auto* query = dynamic_cast<db::Query*>(lookup)) {
        query->close();
        query->open();
    } else if (lookup) {
        if (lookup->active())
            lookup->refresh();
        else
            lookup->open();
    }
    setText(value);
    lookupText(value);
    UpdateDescription();
}

void TcpDBLookupCombo::UpdateDescription() {
    if (!descriptionTag_)
        return;
    // The lookup dataset stands on the text's row when there is one, as the list does. Only
    // with HideInactive must the text be found; otherwise the label shows the row the
    // dataset stands on.
    if (text().isEmpty() || (!lookupText(text()) && hideInactive_)) {
        descriptionTag_->clear();
        return;
    }
    // Without a description field, or without an open and non-empty lookup dataset, the label
    // keeps its old text.
    if (descriptionField_.isEmpty() || !lookupTable() || !lookupTable()->active() ||
        lookupTable()->isEmpty())
        return;
    db::Field* f = lookupTable()->findField(descriptionField_);
    // If the lookup dataset lacks the description field, the label is blanked.
    descriptionTag_->setText(f ? f->asString() : QString());
}

// The result is cached in keyField_ after the first call. It is the first name in LookupFieldList
// that the lookup dataset has, trimmed; with no match it is the first entry of lookupField.
// Example: "Code; Name" on a dataset that has only Name gives "Name".
QString TcpDBLookupCombo::KeyField() {
    if (!keyField_.isEmpty())
        return keyField_;
    db::Dataset* lookup = lookupTable();
    for (const QString& f : LookupFieldList.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (lookup->findField(f.trimmed())) {
            keyField_ = f.trimmed();
            return keyField_;
        }
    keyField_ = lookupField().section(QLatin1Char(';'), 0, 0).trimmed();
    return keyField_;
}

// Focus moves to the editor and pending events run before the lock check, so a locked combo still
// takes the focus.
void TcpDBLookupCombo::Search() {
    editor()->setFocus();
    QApplication::processEvents();
    if (locked_ || isReadOnly())
        return;
    db::Dataset* lookup = lookupTable();
    if (!lookup || !lookup->active()) {
        wid::messageDlg(QStringLiteral("No lookup table specified!"), wid::MsgType::Warning,
                        QMessageBox::Ok, this);
        return;
    }
    // Only a table has an index to change. For a query, table is null and RestoreIndex does
    // nothing.
    auto* table = dynamic_cast<db::Table*>(lookup);
    const QString savedIndex = table ? table->indexName() : QString();
    // The index goes back however the search ends.
    struct RestoreIndex {
        db::Table* table;
        QString index;
        // The names are compared case-insensitively, so an index already in place is not set
        // again. A db::Error is dropped here because a destructor must not throw, and it may run
        // while an exception is unwinding.
        ~RestoreIndex() {
            if (table && table->indexName().compare(index, Qt::CaseInsensitive) != 0) {
                try {
                    table->setIndexName(index);
                } catch (const db::Error&) {
                }
            }
        }
    } restore{table, savedIndex};

    const QString key = KeyField();
    const QString name = LookupTable();
    // Takes the part before the first dot, upper-cased: "zvpat.adt" gives "ZVPAT". The caption
    // table and the special cases below all compare against this.
    const QString upper = name.section(QLatin1Char('.'), 0, 0).toUpper();
    if (table) {
        // ZVCAS always searches on IDXCASENUMBERDESC. Any other table takes the first index whose
        // field list starts with the key field, both upper-cased; if none matches, its current
        // index stays.
        if (upper == QLatin1String("ZVCAS")) {
            table->setIndexName(QStringLiteral("IDXCASENUMBERDESC"));
        } else {
            for (const db::IndexDef& d : table->indexDefs())
                if (d.fields.toUpper().startsWith(key.toUpper())) {
                    table->setIndexName(d.name);
                    break;
                }
        }
    }
    // The empty check comes after the index change, so this return also goes through RestoreIndex.
    if (lookup->isEmpty()) {
        wid::messageDlg(QStringLiteral("There are no records to search"), wid::MsgType::Warning,
                        QMessageBox::Ok, this);
        return;
    }

    QString caption = QStringLiteral("Search Window");
    bool passHide = false;
    bool firstFlag = true;
    // ZVADD is not in the caption table. The facility combo gets its own caption with firstFlag
    // false; other address combos keep firstFlag true.
    if (upper == QLatin1String("ZVADD")) {
        caption = facility_ ? QStringLiteral("Facility Search Window")
                            : QStringLiteral("Address Search Window");
        firstFlag = !facility_;
    }
    for (const SearchCaption& c : kCaptions)
        if (upper == QLatin1String(c.table)) {
            caption = QString::fromLatin1(c.caption);
            passHide = c.hideInactive;
        }

    // Other tables pass the lookup dataset's current filter on unchanged. ZVCAS replaces it with a
    // filter on the chart number of the lookup dataset's current row.
    QString filter = lookup->filter();
    if (upper == QLatin1String("ZVCAS")) {
        // The chart number is a value inside the expression, never part of it.
        db::Field* chart = lookup->findField(QStringLiteral("Chart Number"));
        QString value = chart ? chart->asString() : QString();
        // Double quotes in the value are doubled, so a chart number ab"c becomes ab""c inside the
        // quoted string.
        value.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        filter =
            QStringLiteral("(Chart Number = \"") + value + QLatin1Char('"') +
            (hideInactive_ ? QStringLiteral(") and (Case Closed = .f.)") : QStringLiteral(")"));
    }
    // ReturnRecord handles the chosen row and the second callback does nothing. The window hides
    // inactive rows only when the table's caption row allows it and the combo's HideInactive is
    // on.
    ShowLookupList(
        name, LookupConnection(), caption, 5000,
        [this](const QString& v1, const QString& v2, const QString& v3, db::Connection* c,
               const QString& extra) { ReturnRecord(v1, v2, v3, c, extra); },
        [](const QString&, const QString&, const QString&, db::Connection*, const QString&) {},
        filter, firstFlag, false, passHide && hideInactive_);
}

// Opens a second, plain table on the lookup table to find the key, then moves the lookup dataset
// to that row. A table is moved with gotoCurrent under the same index; a query is moved with
// locate on its own key fields, using the same values.
void TcpDBLookupCombo::ReturnRecord(const QString& v1, const QString& v2, const QString& v3,
                                    db::Connection* connection, const QString&) {
    db::Dataset* lookup = lookupTable();
    if (!lookup)
        return;
    // LookupConnection takes precedence. The connection the window passed is used only when
    // LookupConnection is null.
    db::Connection* c = LookupConnection() ? LookupConnection() : connection;
    TcpTable temp(c);
    temp.setTableName(LookupTable());
    temp.OpenPlain();
    if (!lookup->active())
        lookup->open();
    const QVariantList values = keyValues(v1, v2, v3);
    if (auto* table = dynamic_cast<db::Table*>(lookup)) {
        const QString upper = table->tableName().section(QLatin1Char('.'), 0, 0).toUpper();
        // Primary is used unless the table is one of the four listed. The chosen index is set on
        // both the lookup table and the temporary one before findKey.
        QString index = QStringLiteral("Primary");
        if (upper == QLatin1String("ZVPLN"))
            index = QStringLiteral("idxChartPlan");
        else if (upper == QLatin1String("ZVREJ"))
            index = QStringLiteral("BY REJECTION CODE");
        else if (upper == QLatin1String("ZVTRN"))
            index = QStringLiteral("IDXENTRYNUMBER");
        else if (upper == QLatin1String("ZVPPL"))
            index = QStringLiteral("BY CODE");
        table->setIndexName(index);
        temp.setIndexName(index);
        if (temp.findKey(values))
            table->gotoCurrent(temp);
    } else {
        // The number of key values decides how many field names are joined: two values locate on
        // "LookupField1;LookupField2". The lookup query moves only when the temporary table found
        // the row.
        const int n = int(values.size());
        if (temp.locate(keyFields(LookupField1, LookupField2, LookupField3, n), values))
            lookup->locate(keyFields(LookupQueryField1, LookupQueryField2, LookupQueryField3, n),
                           values);
    }
    QString value;
    // For zvstr.adt (an exact, case-sensitive compare) the value is the second returned value.
    // Otherwise it is the first field of lookupField on the row the dataset now stands on, or
    // empty when that field is missing.
    if (LookupTable().compare(QLatin1String("zvstr.adt")) == 0)
        value = v2;
    else if (db::Field* f = lookup->findField(lookupField().section(QLatin1Char(';'), 0, 0)))
        value = f->asString();
    // The value goes into the bound field before the lookup dataset is read again and the text and
    // label are shown. valueChosen and OnCloseDialog come last, when the combo already shows the
    // value.
    updateDataField(value);
    RefreshAndSetText(value);
    setText(value);
    UpdateDescription();
    emit valueChosen(value);
    if (OnCloseDialog)
        OnCloseDialog(*this);
}

// If both field names exist, the last field def found wins. The result is empty when the lookup
// dataset has neither field or there is no lookup dataset, and that turns hiding off in dropDown.
QString TcpDBLookupCombo::InactiveField() const {
    QString name;
    if (db::Dataset* lookup = lookupTable())
        for (const db::FieldDef& f : lookup->fieldDefs())
            if (f.name == QLatin1String("Inactive") || f.name == QLatin1String("Case Closed"))
                name = f.name;
    return name;
}

// While the list is open the tooltip is cleared; afterCloseUp restores it from savedHint_.
void TcpDBLookupCombo::dropDown() {
    if (locked_)
        return;
    savedHint_ = toolTip();
    setToolTip(QString());
    db::Dataset* lookup = lookupTable();
    const QString inactive = InactiveField();
    if (hideInactive_ && lookup && lookup->active() && !inactive.isEmpty()) {
        // filterSaved_ keeps a second dropDown, before afterCloseUp, from saving the already
        // narrowed filter as the original.
        if (!filterSaved_) {
            originalFilter_ = lookup->filter();
            originalFiltered_ = lookup->filtered();
            filterSaved_ = true;
        }
        // Once, on the filter the dataset had: each drop-down starts from it again.
        const QString condition = QLatin1Char('[') + inactive + QStringLiteral("] = False");
        lookup->setFiltered(false);
        lookup->setFilter(originalFilter_.isEmpty() ? condition
                                                    : QLatin1Char('(') + originalFilter_ +
                                                          QStringLiteral(") AND ") + condition);
        lookup->setFiltered(true);
    }
    wid::DbLookupCombo::dropDown();
}

// Undoes dropDown's filter only when dropDown set one, restoring both the filter text and whether
// filtering was on. It then puts the lookup dataset back on the text's row for the label and
// restores the tooltip.
void TcpDBLookupCombo::afterCloseUp() {
    if (filterSaved_) {
        if (db::Dataset* lookup = lookupTable()) {
            lookup->setFiltered(false);
            lookup->setFilter(originalFilter_);
            lookup->setFiltered(originalFiltered_);
        }
        filterSaved_ = false;
    }
    lookupText(text());
    UpdateDescription();
    setToolTip(savedHint_);
}

// Watches only the editor. While the combo is locked, every key press and release is swallowed.
// Pressing F6 opens the search just like the magnifier. Each key release updates the label or
// clears it.
bool TcpDBLookupCombo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor()) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            if (locked_)
                return true;
            if (event->type() == QEvent::KeyPress &&
                static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6) {
                facility_ = objectName() == QLatin1String("lucFacility");
                Search();
                return true;
            }
            if (event->type() == QEvent::KeyRelease) {
                if (text().isEmpty() && descriptionTag_)
                    descriptionTag_->clear();
                else if (!text().isEmpty())
                    UpdateDescription();
            }
            break;
        case QEvent::FocusIn:
            // FocusTracker ensures that coming back from another window or a pop-up posts nothing.
            if (focus_.entered())
                PostFocusEntered(this);
            break;
        case QEvent::FocusOut:
            // Its own list, another window or a pop-up menu: the user has not left the combo.
            if (isDroppedDown() || !focus_.left(static_cast<QFocusEvent*>(event)))
                break;
            // Leaving the combo with text in it reads the lookup dataset again and shows the text
            // again; only then is the leave notification posted.
            if (!text().isEmpty() && !isDroppedDown())
                RefreshAndSetText(text());
            PostFocusLeft();
            break;
        default:
            break;
        }
    }
    // Every event that is not swallowed above also reaches the base class filter.
    return wid::DbLookupCombo::eventFilter(watched, event);
}
