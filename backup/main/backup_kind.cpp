#include "backup/main/backup_kind.h"

#include "platform/archive/archive.h"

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
    if ((found = findMarker(archive, QStringLiteral("SharedData.add"))))
        code = KindRoot;
    else if ((found = findMarker(archive, QStringLiteral("zvpat.adt"))))
        code = KindPractice;
    else if ((found = findMarker(archive, QStringLiteral("Narrativ"))))
        code = KindDocuments;
    if (code == KindInvalid)
        return code;

    if (code == KindDocuments) {
        // The folder item itself is never encrypted: the smallest encrypted file stands for the
        // archive, so a wrong password is told as such before anything is extracted.
        found = nullptr;
        for (const zip::Item& item : archive.items())
            if (item.encrypted && (!found || item.size < found->size))
                found = &item;
        if (!found)
            return code;
    }
    if (!found->encrypted)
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
