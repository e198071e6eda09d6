#include "platform/db/query.h"

#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/sql_runner.h"

namespace db {

Query::Query(Connection* connection) {
    setConnection(connection);
}

Query::~Query() {
    close();
}

void Query::setSql(const QStringList& lines) {
    close();
    prepared_ = false;
    sql_ = lines;
}

Connection& Query::target() {
    if (connection())
        return *connection();
    if (Connection* c = Connection::find(databaseName_))
        return *c;
    throw Error(NotConnected,
                QStringLiteral("The query has no connection (%1)").arg(databaseName_));
}

FieldDefs Query::runAll(bool keepRows) {
    Connection& c = target();
    SqlRunner runner(c);
    FieldDefs fields;
    rowsAffected_ = 0;
    for (const SqlStatement& st : SqlTranslator::split(sqlText())) {
        SqlRunner::Result r = runner.run(st, params_);
        rowsAffected_ = r.rowsAffected;
        if (r.hasRows && keepRows) {
            fields = r.fields;
            rows_ = std::move(r.rows);
        }
    }
    prepared_ = true;
    return fields;
}

FieldDefs Query::prepare() {
    close();
    Connection& c = target();
    SqlRunner runner(c);
    FieldDefs fields;
    for (const SqlStatement& st : SqlTranslator::split(sqlText())) {
        SqlRunner::Result r = runner.prepare(st, params_);
        if (r.hasRows)
            fields = r.fields;
    }
    prepared_ = true;
    return fields;
}

void Query::execSql() {
    close();
    runAll(false);
}

void Query::closeStatement() {
    close();
    prepared_ = false;
}

FieldDefs Query::openSource() {
    rows_.clear();
    return runAll(true);
}

void Query::closeSource() {
    rows_.clear();
}

QList<qint64> Query::sourceKeys() {
    QList<qint64> keys;
    keys.reserve(rows_.size());
    for (qsizetype i = 0; i < rows_.size(); ++i)
        keys << i;
    return keys;
}

QVariantList Query::readSource(qint64 key) {
    return rows_.value(key);
}

} // namespace db
