/*
 * Keeps one module pointer, set by each TformSkwMainData constructed and cleared only when that
 * same instance is destroyed, so formSkwMainData returns the newest live module or null.
 * ConnectPracticeDictionary hands ReconnectPractice two actions: one points AdsConnection at the
 * practice dictionary, the other puts the earlier path back.
 */
#include "library/data/skw_main_data.h"

#include "platform/system/paths.h"

#include <QFileInfo>

namespace {

TformSkwMainData* theModule = nullptr;

} // namespace

TformSkwMainData::TformSkwMainData(QObject* owner) : TcpDataModule(owner) {
    setObjectName(QStringLiteral("formSkwMainData"));
    theModule = this;
}

TformSkwMainData::~TformSkwMainData() {
    if (theModule == this)
        theModule = nullptr;
}

TformSkwMainData* formSkwMainData() {
    return theModule;
}

void TformSkwMainData::ConnectPracticeDictionary(const QString& dataPath) {
    db::Connection& connection = AdsConnection;
    const QString dictionary = sys::findInFolder(dataPath, QStringLiteral("zvddf.add"));
    const QString current = QFileInfo(sys::fromOutsidePath(connection.path())).canonicalFilePath();
    // Canonical paths let two spellings of the same file compare equal; an already connected
    // dictionary, or no dictionary at all, leaves the connection untouched.
    if (dictionary.isEmpty() ||
        (connection.connected() && current == QFileInfo(dictionary).canonicalFilePath()))
        return;
    // Captured before setPath runs, so the restoring action still holds the old path.
    const QString previous = connection.path();
    ReconnectPractice([&] { connection.setPath(dictionary); },
                      [&] { connection.setPath(previous); });
}
