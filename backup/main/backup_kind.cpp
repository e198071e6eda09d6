#include "backup/main/backup_kind.h"

#include "backup/main/server_schema.h"
#include "platform/archive/archive.h"

#include <utility>

namespace {

const zip::Item* findMarker(const zip::Archive& archive, const QString& marker) {
    for (const zip::Item& item : archive.items()) {
        if (item.link)
            continue; // never restored, so it marks nothing
        // A folder item may be missing when the archive was written without folder entries.
        if (item.name.compare(marker, Qt::CaseInsensitive) == 0 ||
            (marker == u"Narrativ" &&
             item.name.section(u'/', 0, 0).compare(marker, Qt::CaseInsensitive) == 0))
            return &item;
    }
    return nullptr;
}

} // namespace

int TestBackupKind(const QString& path, const QString& password) {
    zip::Archive archive(path);
    const zip::Item* found = nullptr;
    int code = KindInvalid;
    // Tables kept on the database server come as the server's dump instead of table files.
    if ((found = findMarker(archive, QStringLiteral("SharedData.add"))) ||
        (found = findMarker(archive, SharedDumpEntry())))
        code = KindRoot;
    else if ((found = findMarker(archive, QStringLiteral("zvpat.adt"))) ||
             (found = findMarker(archive, PracticeDumpEntry())))
        code = KindPractice;
    else if ((found = findMarker(archive, QStringLiteral("Narrativ"))))
        code = KindDocuments;
    if (code == KindInvalid)
        return code;

    // The marker tells whether a password is needed (a documents backup's folder item is never
    // encrypted: there any encrypted file does). The smallest encrypted file tells whether the
    // password opens the archive: reading a practice's patient table through to check it
    // would take as long as restoring it. An empty file has only its check byte to tell.
    if (code != KindDocuments && !found->encrypted)
        return code;
    found = nullptr;
    const auto smaller = [](const zip::Item& a, const zip::Item& b) {
        return std::pair(a.size == 0, a.size) < std::pair(b.size == 0, b.size);
    };
    for (const zip::Item& item : archive.items())
        if (item.encrypted && (!found || smaller(item, *found)))
            found = &item;
    if (!found)
        return code;
    if (password.isEmpty())
        return KindPasswordRequired;
    code += KindEncrypted;
    if (!archive.testPassword(*found, password))
        code += KindWrongPassword - KindEncrypted;
    return code;
}

QString BackupKindHint(int code) {
    switch (code) {
    case KindInvalid:
        return QStringLiteral(": Invalid Backup");
    case KindPractice:
        return QStringLiteral(": Practice Backup");
    case KindRoot:
        return QStringLiteral(": Root Backup");
    case KindDocuments:
        return QStringLiteral(": Scrivora Backup");
    default:
        return QString();
    }
}
