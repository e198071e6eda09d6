/*
 * Carries the table refresh notice from the window's mailbox to its datasets. The constructor
 * opens an endpoint under the class name and routes WM_COPYDATA to HandleCopyData and
 * WM_CPDATAUPDATED to CpDataUpdated. HandleCopyData strips the tag character, refreshes the
 * registered tables and queries that use the named table, and then calls the TableRefreshNotice
 * hook. A dataset is only reached by a notice once it has been registered with AddDataset. The Do*
 * methods call their callback when one is set, and the integer and new-record ones then also post
 * WM_CPDATAUPDATED to the parent.
 */
#include "library/forms/cp_db_form.h"

#include "platform/db/query.h"
#include "platform/db/table.h"
#include "platform/system/endpoint.h"
#include "platform/system/window_messages.h"

#include <QCoreApplication>

// Only the first character is looked at: "1PATIENT" gives "PATIENT", "PATIENT" comes back
// unchanged, and "12" gives "2".
QString RefreshNoticeTable(const QString& text) {
    if (!text.isEmpty() && (text.at(0) == QLatin1Char('0') || text.at(0) == QLatin1Char('1') ||
                            text.at(0) == QLatin1Char('2')))
        return text.mid(1);
    return text;
}

void RefreshQuery(db::Query& query) {
    // A closed or empty query has no record to return to, so it is just reopened.
    if (!query.active() || query.isEmpty()) {
        query.close();
        query.open();
        return;
    }
    // The same record, not the same row number: rows may have come or gone before it. When
    // it is gone, its neighbour after it, else the one before it, else the same row number.
    const int position = query.recNo();
    // The identities are gathered in order of preference (the current row, then the row after it,
    // then the row before it), and the first one still found after reopening wins.
    QVariantList wanted{query.rowIdentity()};
    const db::Dataset::Bookmark here = query.bookmark();
    query.next();
    if (!query.eof())
        wanted << query.rowIdentity();
    // Returning to the current row first makes prior land on the row before it, whether or not
    // next reached the end.
    query.gotoBookmark(here);
    query.prior();
    if (!query.bof())
        wanted << query.rowIdentity();
    query.close();
    query.open();
    for (const QVariant& identity : std::as_const(wanted))
        if (query.gotoRowIdentity(identity))
            return;
    // Moving by position - 1 from the first row reaches the old row number, e.g. row 5 moves by 4.
    if (position > 1)
        query.moveBy(position - 1);
}

TcpdbForm::TcpdbForm(QWidget* owner, const QString& tableName) : TcpForm(owner, tableName) {
    try {
        endpoint_ = std::make_unique<sys::Endpoint>(QString::fromLatin1(metaObject()->className()));
        connect(endpoint_.get(), &sys::Endpoint::messageReceived, this,
                [this](int number, qint64, qint64 lParam, const QByteArray& payload) {
                    if (number == sys::WM_COPYDATA)
                        HandleCopyData(payload);
                    else if (number == sys::WM_CPDATAUPDATED)
                        CpDataUpdated(lParam);
                });
    } catch (const sys::Error&) {
        // Without a mailbox the window works, it only hears no refresh notices.
    }
}

TcpdbForm::~TcpdbForm() = default;

void TcpdbForm::AddDataset(db::Dataset* dataset) {
    // Null and repeated datasets are ignored, so a notice refreshes each dataset at most once.
    if (dataset && !datasets_.contains(dataset))
        datasets_ << dataset;
}

void TcpdbForm::RemoveDataset(db::Dataset* dataset) {
    datasets_.removeAll(dataset);
}

void TcpdbForm::HandleCopyData(const QByteArray& payload) {
    const QString text = sys::textFromCopyData(payload);
    RefreshTables(text);
    TableRefreshNotice(RefreshNoticeTable(text));
}

void TcpdbForm::RefreshTables(const QString& notice) {
    const QString name = RefreshNoticeTable(notice).toUpper();
    if (name.isEmpty())
        return;
    QString inQuery = name;
    // "PATIENT.ADT" is sought in query lines as "PATIENT", while tables are still compared with
    // the full name.
    const qsizetype adt = inQuery.indexOf(QLatin1String(".ADT"));
    if (adt >= 0)
        inQuery.remove(adt, 4);
    for (db::Dataset* d : std::as_const(datasets_)) {
        if (!d->active())
            continue;
        if (auto* table = dynamic_cast<db::Table*>(d)) {
            if (table->tableName().toUpper() == name) {
                table->refresh();
                DatasetRefreshed(d);
            }
        } else if (auto* query = dynamic_cast<db::Query*>(d)) {
            // A notice of just ".ADT" leaves an empty name, which every line would contain, so
            // queries are skipped then.
            if (inQuery.isEmpty())
                continue;
            for (const QString& line : query->sql()) {
                // This is a case-insensitive substring match, so "PAT" would also match a line
                // holding "PATIENT". The break refreshes the query only once even if several lines
                // match.
                if (line.toUpper().contains(inQuery)) {
                    RefreshQuery(*query);
                    DatasetRefreshed(d);
                    break;
                }
            }
        }
    }
}

void TcpdbForm::TableRefreshNotice(const QString&) {}

void TcpdbForm::DatasetRefreshed(db::Dataset*) {}

void TcpdbForm::postToParent() {
    // The event is posted, so the parent handles it after the current call returns; a window with
    // no parent posts nothing.
    if (QWidget* parent = parentWidget())
        QCoreApplication::postEvent(parent, new CpMessageEvent(sys::WM_CPDATAUPDATED, 0, 0));
}

void TcpdbForm::DoDataUpdate() {
    if (OnDataUpdate)
        OnDataUpdate(*this);
}

void TcpdbForm::DoRecordEvent(const QString& v1, const QString& v2, const QString& v3,
                              db::Connection* connection, const QString& extra) {
    if (OnRecordEvent)
        OnRecordEvent(v1, v2, v3, connection, extra);
}

void TcpdbForm::DoReturnRecord(const QString& v1, const QString& v2, const QString& v3,
                               db::Connection* connection, const QString& extra) {
    if (OnReturnRecord)
        OnReturnRecord(v1, v2, v3, connection, extra);
}

void TcpdbForm::DoNotifyA() {
    if (OnNotifyA)
        OnNotifyA(*this);
}

void TcpdbForm::DoNotifyB() {
    if (OnNotifyB)
        OnNotifyB(*this);
}

void TcpdbForm::DoIntegerEvent(int value) {
    // The parent is notified only when a callback actually ran.
    if (!OnIntegerEvent)
        return;
    OnIntegerEvent(*this, value);
    postToParent();
}

void TcpdbForm::DoNewRecordRequest(const QString& v1, const QString& v2, const QString& v3,
                                   db::Connection* connection, const QString& extra) {
    if (!OnNewRecordRequest)
        return;
    OnNewRecordRequest(v1, v2, v3, connection, extra);
    postToParent();
}
