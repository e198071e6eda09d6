#pragma once

#include "library/forms/cp_form.h"
#include "platform/db/dataset.h"

#include <QList>
#include <functional>
#include <memory>

namespace db {
class Connection;
class Query;
} // namespace db
namespace sys {
class Endpoint;
}

// The base window of the data forms. It listens, under its class name, for the table refresh
// notice that the practice program sends when a table changed (WM_COPYDATA with the table
// name), and refreshes the open tables and queries of its own that use that table.
class TcpdbForm : public TcpForm {
    Q_OBJECT

public:
    using RecordEvent =
        std::function<void(const QString& value1, const QString& value2, const QString& value3,
                           db::Connection* connection, const QString& extra)>;

    explicit TcpdbForm(QWidget* owner, const QString& tableName = {});
    ~TcpdbForm() override;

    db::Dataset::State State() const { return state_; }
    void SetState(db::Dataset::State state) { state_ = state; }

    std::function<void(TcpdbForm&)> OnDataUpdate;
    RecordEvent OnRecordEvent;
    RecordEvent OnReturnRecord;
    RecordEvent OnNewRecordRequest;
    std::function<void(TcpdbForm&)> OnNotifyA;
    std::function<void(TcpdbForm&)> OnNotifyB;
    std::function<void(TcpdbForm&, int)> OnIntegerEvent;

    virtual void DoDataUpdate();
    virtual void DoRecordEvent(const QString& v1, const QString& v2, const QString& v3,
                               db::Connection* connection, const QString& extra);
    virtual void DoReturnRecord(const QString& v1, const QString& v2, const QString& v3,
                                db::Connection* connection, const QString& extra);
    virtual void DoNotifyA();
    virtual void DoNotifyB();
    virtual void DoIntegerEvent(int value);
    virtual void DoNewRecordRequest(const QString& v1, const QString& v2, const QString& v3,
                                    db::Connection* connection, const QString& extra);

    // The window's datasets, in the order they were made; the notice looks at these.
    void AddDataset(db::Dataset* dataset);
    void RemoveDataset(db::Dataset* dataset);

    // The table refresh notice, as its data block arrives.
    void HandleCopyData(const QByteArray& payload);
    // Tables named exactly so (any case) and queries one of whose lines holds the name (less
    // its first ".ADT") are refreshed when they are open.
    void RefreshTables(const QString& notice);

protected:
    // The notice's table name with its tag character removed; runs after the refresh.
    virtual void TableRefreshNotice(const QString& tableName);
    // A dataset was read again (a grid showing it redraws).
    virtual void DatasetRefreshed(db::Dataset* dataset);
    void postToParent();

private:
    db::Dataset::State state_ = db::Dataset::State::Browse;
    QList<db::Dataset*> datasets_;
    std::unique_ptr<sys::Endpoint> endpoint_;
};

// The name a refresh notice carries: a leading "0", "1" or "2" is a tag, not part of it.
QString RefreshNoticeTable(const QString& text);
// Reads a query again, staying on the same record when it is still there, else on its
// nearest neighbour.
void RefreshQuery(db::Query& query);
