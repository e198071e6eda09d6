#pragma once

#include "platform/db/dataset.h"

#include <QMap>
#include <QStringList>

namespace db {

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

protected:
    FieldDefs openSource() override;
    void closeSource() override;
    QList<qint64> sourceKeys() override;
    QVariantList readSource(qint64 key) override;

private:
    Connection& target();
    FieldDefs runAll(bool keepRows);

    QStringList sql_;
    QString databaseName_;
    QMap<QString, QVariant> params_;
    QList<QVariantList> rows_;
    int rowsAffected_ = 0;
    bool prepared_ = false;
};

} // namespace db
