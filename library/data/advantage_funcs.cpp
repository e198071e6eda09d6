/*
 * Runs a script through a query cleared of its old text and filter, either executing it or opening
 * it, and turns errors into false or raises them again.
 */
#include "library/data/advantage_funcs.h"

#include "platform/db/error.h"
#include "platform/db/query.h"

bool RunScript(db::Query& query, const QStringList& script, int action, bool raiseOnError,
               bool ignoreError2102) {
    bool result = true;
    try {
        query.close();
        query.setFiltered(false);
        query.setFilter(QString());
        query.setSql(script);
        query.setPrepared(true);
        if (action == 0)
            query.execSql();
        else if (action == 1) {
            query.open();
            result = query.active();
        } else
            throw EAdvantageFunc(QStringLiteral("Invalid action."));
    } catch (const db::Error& e) {
        // The dictionary-exists code is tested before raiseOnError, so with ignoreError2102 that
        // error is never raised and the result is true.
        if (ignoreError2102 && e.code() == db::DictionaryExists)
            return true;
        if (raiseOnError)
            throw;
        return false;
    } catch (const std::exception&) {
        if (raiseOnError)
            throw;
        return false;
    }
    return result;
}

bool ExecScript(db::Query& query, const QStringList& script, bool raiseOnError,
                bool ignoreError2102) {
    return RunScript(query, script, 0, raiseOnError, ignoreError2102);
}
