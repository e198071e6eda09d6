/*
 * DbLookupCombo is a line edit with a drop button, tied to one field of a source dataset and
 * searching a lookup dataset. Each edit restarts a single-shot timer, and when it fires
 * searchTyped moves the lookup to the first row starting with the text. dropDown builds the popup
 * and its DataGrid once, then shows the lookup rows there. closeUp hides the popup, and
 * finishCloseUp writes an accepted value into the edit and the source field and emits the signals.
 * SourceLink refreshes the text when the source record changes, except during the combo's own
 * write (updating_). open_ and closing_ tell a Hide caused by an outside click from closeUp's own
 * hide.
 */
#include "platform/widgets/db_lookup_combo.h"

#include "platform/db/field.h"
#include "platform/db/table.h"
#include "platform/widgets/data_grid.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace wid {

DbLookupCombo::DbLookupCombo(QWidget* parent) : QWidget(parent) {
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("edit"));
    // The filter gives the edit the clear key and F4 / Alt+Down.
    edit_->installEventFilter(this);
    dropButton_ = new QToolButton(this);
    dropButton_->setObjectName(QStringLiteral("btnDropDown"));
    dropButton_->setArrowType(Qt::DownArrow);
    // Clicking the button leaves the focus in the edit.
    dropButton_->setFocusPolicy(Qt::NoFocus);
    buttons_ = new QHBoxLayout;
    buttons_->setContentsMargins(0, 0, 0, 0);
    buttons_->setSpacing(0);
    buttons_->addWidget(dropButton_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(edit_, 1);
    layout->addLayout(buttons_);
    setFocusProxy(edit_);
    connect(edit_, &QLineEdit::textChanged, this, &DbLookupCombo::textChanged);
    searchTimer_ = new QTimer(this);
    searchTimer_->setSingleShot(true);
    searchTimer_->setInterval(SearchDelayMs);
    connect(searchTimer_, &QTimer::timeout, this, &DbLookupCombo::searchTyped);
    // textEdited fires only for user edits, not for setText, so refreshing from the field starts
    // no search. The list drops down on its own only when the text is not empty.
    connect(edit_, &QLineEdit::textEdited, this, [this] {
        if (autoDropDown_ && !isDroppedDown() && !edit_->text().isEmpty())
            dropDown();
        // Each keystroke restarts the timer, so the search runs SearchDelayMs after typing stops.
        searchTimer_->start();
    });
    connect(dropButton_, &QToolButton::clicked, this, [this] {
        if (isDroppedDown())
            closeUp(false);
        else
            dropDown();
    });
}

DbLookupCombo::~DbLookupCombo() {
    // The popup is hidden while it is deleted; with open_ cleared, eventFilter does not run
    // finishCloseUp then.
    open_ = false; // nothing to close up any more
    delete popup_;
}

void DbLookupCombo::setDataSource(db::Dataset* dataset, const QString& field) {
    source_ = dataset;
    dataField_ = field;
    link_.setDataset(dataset);
    // With an inactive dataset the text is not filled now.
    if (dataset && dataset->active())
        dataChange();
}

void DbLookupCombo::SourceLink::recordChanged() {
    // updating_ is set only while updateDataField writes the field.
    if (!combo_.updating_)
        combo_.dataChange();
}

void DbLookupCombo::dataChange() {
    refreshFromField();
    // Also moves the lookup to the row matching the field's value, if there is one.
    lookupText(text());
}

void DbLookupCombo::searchTyped() {
    // The first row whose value begins with what was typed, as an incremental search finds.
    const QString typed = text();
    // A case-insensitive prefix match on the first lookup field; empty text searches nothing.
    if (lookup_ && lookup_->active() && !typed.isEmpty())
        lookup_->findText(firstLookupField(), true, [&typed](const QString& value) {
            return value.startsWith(typed, Qt::CaseInsensitive);
        });
    if (isDroppedDown())
        showListRow();
    afterSearch();
}

QString DbLookupCombo::text() const {
    return edit_->text();
}

void DbLookupCombo::setText(const QString& text) {
    edit_->setText(text);
}

void DbLookupCombo::setReadOnly(bool on) {
    readOnly_ = on;
    edit_->setReadOnly(on);
    dropButton_->setEnabled(!on);
}

bool DbLookupCombo::isDroppedDown() const {
    return popup_ && popup_->isVisible();
}

QString DbLookupCombo::firstLookupField() const {
    // lookupField_ may name several fields separated by ';', and only the first is used: "CODE;
    // NAME" gives "CODE".
    return lookupField_.section(QLatin1Char(';'), 0, 0).trimmed();
}

QString DbLookupCombo::currentLookupValue() const {
    if (!lookup_ || !lookup_->active() || lookup_->isEmpty())
        return {};
    db::Field* f = lookup_->findField(firstLookupField());
    return f ? f->asString() : QString();
}

bool DbLookupCombo::lookupText(const QString& text) {
    if (!lookup_ || !lookup_->active() || text.isEmpty())
        return false;
    db::LocateOptions options;
    options.caseInsensitive = true;
    // Returns whether a record matched, ignoring case, on the first lookup field.
    return lookup_->locate(firstLookupField(), {text}, options);
}

void DbLookupCombo::updateDataField(const QString& value) {
    if (!source_ || !source_->active())
        return;
    db::Field* f = source_->findField(dataField_);
    if (!f)
        return;
    // Our own write is no record change to show.
    const QScopedValueRollback writing(updating_, true);
    // A Table in Browse state is put into editing before the write; any other dataset is written
    // in its current state.
    if (auto* table = dynamic_cast<db::Table*>(source_);
        table && table->state() == db::Dataset::State::Browse)
        table->edit();
    f->setAsString(value);
}

void DbLookupCombo::refreshFromField() {
    if (!source_ || !source_->active())
        return;
    if (db::Field* f = source_->findField(dataField_))
        setText(f->asString());
}

void DbLookupCombo::dropDown() {
    if (readOnly_ || !lookup_ || !lookup_->active())
        return;
    if (!popup_) {
        // A Qt::Popup hides itself on an outside click, and eventFilter watches for that Hide.
        popup_ = new QFrame(this, Qt::Popup);
        popup_->setObjectName(QStringLiteral("lookupPopup"));
        popup_->setFrameShape(QFrame::Box);
        list_ = new DataGrid(popup_);
        list_->setObjectName(QStringLiteral("lookupList"));
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(list_);
        list_->installEventFilter(this);
        popup_->installEventFilter(this);
        popupObject_ = popup_;
        connect(list_, &QAbstractItemView::clicked, this, [this] { closeUp(true); });
    }
    // The columns and the lookup are applied again on each drop, since either may have changed;
    // setDataset also lays out the columns.
    list_->setSelected(selected_);
    list_->setDataset(lookup_);
    // The lookup is positioned on the typed text first, so the list opens at that row.
    lookupText(text());
    showListRow();
    // At least 300 pixels wide and 200 tall, just below the combo.
    popup_->resize(qMax(width(), 300), 200);
    popup_->move(mapToGlobal(QPoint(0, height())));
    emit droppedDown();
    // Set before show, so the Hide of any later outside click is known to belong to an open list.
    open_ = true;
    popup_->show();
    // The list takes the keys, and eventFilter sends typing on to the edit.
    list_->setFocus();
}

void DbLookupCombo::showListRow() {
    // The list picks rows by their first column: it shows that column from the left, however
    // it was scrolled or stepped sideways before (also with no row to show).
    list_->showCurrentRow();
    const QModelIndex current = list_->currentIndex();
    // setCurrentIndex moves the list to the same row, so the dataset does not move.
    if (current.isValid() && current.column() != 0)
        list_->setCurrentIndex(current.siblingAtColumn(0));
    list_->horizontalScrollBar()->setValue(list_->horizontalScrollBar()->minimum());
}

void DbLookupCombo::closeUp(bool accept) {
    if (!popup_)
        return;
    // closing_ makes eventFilter ignore this Hide, since finishCloseUp is called directly below
    // with refocus.
    closing_ = true;
    popup_->hide();
    closing_ = false;
    finishCloseUp(accept, true);
}

void DbLookupCombo::finishCloseUp(bool accept, bool refocus) {
    open_ = false;
    if (accept) {
        // The value comes from the lookup's current record, which the list moved when a row was
        // picked.
        const QString value = currentLookupValue();
        setText(value);
        updateDataField(value);
        emit valueChosen(value);
    }
    afterCloseUp();
    emit closedUp();
    if (refocus)
        edit_->setFocus();
}

void DbLookupCombo::keyPressEvent(QKeyEvent* event) {
    // F4 and Alt+Down open the list unless the combo is read-only.
    if (!readOnly_ && (event->key() == Qt::Key_F4 ||
                       (event->key() == Qt::Key_Down && event->modifiers() & Qt::AltModifier))) {
        dropDown();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool DbLookupCombo::eventFilter(QObject* watched, QEvent* event) {
    // A click outside closes the list without closeUp: the close-up work still runs.
    if (event->type() == QEvent::Hide && open_ && !closing_ && watched == popupObject_)
        finishCloseUp(false, false); // the focus goes where the user clicked
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == list_) {
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                closeUp(true);
                return true;
            }
            if (key->key() == Qt::Key_Escape) {
                closeUp(false);
                return true;
            }
            // Typing goes on in the text while the list is down.
            if (key->key() == Qt::Key_Backspace ||
                (!key->text().isEmpty() && key->text().at(0).isPrint())) {
                // The edit handles the key as typing, so textEdited restarts the search timer.
                QCoreApplication::sendEvent(edit_, key);
                return true;
            }
        } else if (watched == edit_) {
            // Delete or Backspace with the whole text selected clears both the text and the field,
            // and emits an empty choice.
            if (allowClearKey_ && !readOnly_ &&
                (key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) &&
                !edit_->text().isEmpty() && edit_->selectedText() == edit_->text()) {
                setText(QString());
                updateDataField(QString());
                emit valueChosen(QString());
                return true;
            }
            if (key->key() == Qt::Key_F4 ||
                (key->key() == Qt::Key_Down && key->modifiers() & Qt::AltModifier)) {
                // The key is handled by the combo, so the edit's own handling does not swallow it.
                keyPressEvent(key);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace wid
