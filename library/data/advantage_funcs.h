#pragma once

#include <QStringList>
#include <stdexcept>

namespace db {
class Query;
}

// The script runner's own error ("Invalid action.").
class EAdvantageFunc : public std::runtime_error {
public:
    explicit EAdvantageFunc(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Runs a script through a query: action 0 executes it, 1 opens it as a query (true when
// open afterwards), any other action is invalid. An error with the engine's code 2102 is
// dropped when ignoreError2102 is set (the result stays true); any other error gives false,
// and with raiseOnError the original error is raised again (its class and code kept).
bool RunScript(db::Query& query, const QStringList& script, int action, bool raiseOnError,
               bool ignoreError2102);
bool ExecScript(db::Query& query, const QStringList& script, bool raiseOnError,
                bool ignoreError2102);
