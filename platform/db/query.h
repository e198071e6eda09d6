#pragma once

#include "platform/db/dataset.h"

#include <QMap>
#include <QSet>
#include <QStringList>
#include <memory>

namespace db {

class TableStore;

// SQL statements on a connection. Opening runs the text (one or more statements separated
// by ';') and shows the rows of the last statement that returns rows; execSql runs it for
// its effects. Statements run in order and the first error stops the rest, keeping what
// the earlier ones did. The rows are read when the query opens; the query is read-only.
class Query : public Dataset {
public:
    explicit Query(Connection* connection = nullptr);
    ~Query() override;

    QStringList sql() const { return sql_; }
    void setSql(const QStringList& lines); // closes the query and unprepares it
    void setSqlText(const QString& text) { setSql(text.split(QLatin1Char('\n'))); }
    QString sqlText() const { return sql_.join(QLatin1Char('\n')); }

    // The connection by component name, used when no connection object is given.
    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }

    // Parameters by name (":name" in the text) or by position ("1", "2", ... for '?').
    void setParam(const QString& name, const QVariant& value) { params_[name] = value; }
    void clearParams() { params_.clear(); }

    void execSql();
    int rowsAffected() const { return rowsAffected_; }
    bool prepared() const { return prepared_; }
    void setPrepared(bool prepared) { prepared_ = prepared; }
    // Closes the query and releases its prepared statement.
    void closeStatement();
    // Compiles every statement of the text without running it; the columns of the last one
    // that returns rows. Raises SqlError (or the missing table's error) for a statement
    // that does not compile. Leaves the query closed.
    FieldDefs prepare();
    // For a list on screen: a statement that selects every column of one table keeps only
    // its rows' ids when it opens, and a row is read from the table when it is needed, so
    // rows that change meanwhile show as they are then (and a deleted row empty).
    void setReadRowsWhenNeeded(bool on) { readWhenNeeded_ = on; }
    // What finds the current row again once the query is opened anew: its row in the table
    // file when the rows are read from it, else its values. Invalid when there is no row.
    QVariant rowIdentity();
    // Makes the first visible row with that identity current; false (and no move) when none.
    bool gotoRowIdentity(const QVariant& identity);

protected:
    FieldDefs openSource() override;
    void closeSource() override;
    QList<qint64> sourceKeys() override;
    QVariantList readSource(qint64 key) override;
    QList<qint64> filterKeys(const QList<qint64>& keys) override;
    qint64 firstMatch(const QList<int>& columns,
                      const std::function<bool(const QVariantList&)>& match, int from) override;

private:
    Connection& target();
    FieldDefs runAll(bool keepRows);
    // The ids of the file's rows that accept takes, reading only the given columns.
    QSet<qint64> fileRowsWhere(QList<int> columns,
                               const std::function<bool(const QVariantList&)>& accept) const;

    QStringList sql_;
    QString databaseName_;
    QMap<QString, QVariant> params_;
    QList<QVariantList> rows_;
    bool readWhenNeeded_ = false;
    std::unique_ptr<TableStore> file_; // with rowIds_ instead of rows_
    QList<qint64> rowIds_;
    int rowsAffected_ = 0;
    bool prepared_ = false;
};

} // namespace db
