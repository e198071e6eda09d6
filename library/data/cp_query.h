#pragma once

#include "platform/db/query.h"

#include <QStringList>

// The dataset class of the practice queries: closing through Active releases the prepared
// statement as well.
class TcpQuery : public db::Query {
public:
    explicit TcpQuery(db::Connection* connection = nullptr) : db::Query(connection) {}

    // Kept for the forms that store it; nothing reads it.
    QStringList sqlTables() const { return sqlTables_; }
    void setSqlTables(const QStringList& lines) { sqlTables_ = lines; }

    void SetActive(bool value) {
        if (value)
            open();
        else
            CloseStatement();
    }
    bool GetActive() const { return active(); }
    // Closes the query and releases its prepared statement.
    void CloseStatement() { closeStatement(); }

private:
    QStringList sqlTables_;
};
