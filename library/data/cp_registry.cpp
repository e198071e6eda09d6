/*
 * Reads and writes the two remembered data folders as string values under Key, and each call opens
 * its own sys::Registry. GetRootDataPath keeps showing the root-folder dialog until a value is
 * stored or the user cancels. A confirmed choice in that dialog also clears the remembered
 * practice, so a practice from the old root is not picked up again.
 */
#include "library/data/cp_registry.h"

#include "library/data/browse_db_list.h"
#include "platform/system/registry.h"

#include <memory>

const QString tcpRegistry::Key = QStringLiteral("Software\\Clinova");

tcpRegistry::tcpRegistry(QObject* owner) : QObject(owner) {
    setObjectName(QStringLiteral("RegEntry"));
}

QString tcpRegistry::Read(const QString& name) {
    sys::Registry registry;
    registry.openKey(Key, true);
    // A missing value reads as an empty text, which GetRootDataPath takes to mean that no folder
    // has been chosen yet.
    return registry.readString(Key, name).value_or(QString());
}

void tcpRegistry::Write(const QString& name, const QString& value) {
    sys::Registry registry;
    registry.openKey(Key, true);
    registry.writeString(Key, name, value);
}

QString tcpRegistry::GetRootDataPath() {
    const auto read = [this] {
        try {
            return Read(RootDataKey);
        } catch (const std::exception&) {
            return QString(); // unreadable counts as empty: the dialog asks
        }
    };
    QString path = read();
    while (path.isEmpty()) {
        if (!BrowseRootDataPath(QString()))
            break;
        path = read();
    }
    // "C:" becomes "C:\" so the path names the root of the drive, not the drive's current folder.
    if (path.endsWith(QLatin1Char(':')))
        path += QLatin1Char('\\');
    return path;
}

bool tcpRegistry::BrowseRootDataPath(const QString& initialPath) {
    auto dialog = std::make_unique<TFormDBBrowse>();
    dialog->SetPath(initialPath);
    dialog->SetListFile(DBListFile, DBListDesc);
    if (dialog->exec() != QDialog::Accepted)
        return false;
    Write(RootDataKey, dialog->GetPath());
    ClearCurrentDataPath();
    return true;
}

QString tcpRegistry::GetCurrentDataPath() {
    // Unlike GetRootDataPath, this leaves any error from Read to the caller.
    QString path = Read(CurrentDataPathKey);
    if (path.endsWith(QLatin1Char('\\')) || path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

void tcpRegistry::SetCurrentDataPath(const QString& path) {
    Write(CurrentDataPathKey, path);
}

void tcpRegistry::ClearRootDataPath() {
    Write(RootDataKey, QString());
}

void tcpRegistry::ClearCurrentDataPath() {
    Write(CurrentDataPathKey, QString());
}
