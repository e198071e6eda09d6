/*
 * Proves passwords against the practice's dictionary on worker threads, started in the constructor
 * and joined in wait or the destructor. One task proves the built-in security account. Another
 * reads the stored start-up logins and starts one further proof for each. Every failure is
 * swallowed, so the only effect is the proving itself.
 */
#include "library/data/logins_ahead.h"

#include "library/data/cp_data_module.h"
#include "library/util/built_in_settings.h"
#include "platform/db/dictionary.h"
#include "platform/system/paths.h"

#include <QFileInfo>

namespace {

// On its own thread with a dictionary handle of its own. Whatever fails here (no password
// table yet, a busy file) only leaves the proof to the connection itself.
void prove(const QString& dictionary, const QString& user, const QString& password) {
    try {
        db::Dictionary(dictionary).checkPassword(user, password);
    } catch (const std::exception&) {
    }
}

// The stored logins are read from the dictionary's folder. A failure while reading them stops
// starting further proofs, but any already started are still waited for below.
void proveStored(const QString& dictionary, const QString& userCode, const QString& key) {
    std::vector<std::future<void>> proofs;
    try {
        const QString folder = QFileInfo(dictionary).absolutePath();
        for (const auto& [user, password] :
             TcpDataModule::StoredStartUpLogins(folder, userCode, key))
            proofs.push_back(std::async(std::launch::async, prove, dictionary, user, password));
    } catch (const std::exception&) {
    }
    // Waiting here keeps this task running until its nested proofs end, so LoginsAhead::wait also
    // covers them.
    for (std::future<void>& proof : proofs)
        proof.wait();
}

} // namespace

LoginsAhead::LoginsAhead(const QString& practice, const QString& userCode) {
    const QString dictionary =
        sys::resolvePath(TcpDataModule::JoinDataPath(practice, QStringLiteral("zvddf.add")));
    // Without a dictionary file proofs_ stays empty, and wait returns at once.
    if (!QFileInfo(dictionary).isFile())
        return;
    proofs_.push_back(std::async(std::launch::async, prove, dictionary,
                                 BuiltInValue(BuiltInSecret::SecurityUser),
                                 BuiltInValue(BuiltInSecret::SecurityPassword)));
    proofs_.push_back(std::async(std::launch::async, proveStored, dictionary, userCode,
                                 BuiltInValue(BuiltInSecret::PasswordTableKey)));
}

LoginsAhead::~LoginsAhead() {
    wait();
}

void LoginsAhead::wait() {
    for (std::future<void>& proof : proofs_)
        proof.wait();
}
