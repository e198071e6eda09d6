/*
 * Keeps one rule for backup passwords: SetUpPasswordBox limits what a box takes, BackupPasswordOf
 * trims what a box hands on, and BackupPasswordRefusal checks a given password against both and
 * against the archive cipher, returning the first reason found in that order.
 */
#include "backup/main/backup_password.h"

#include "platform/archive/classic_cipher.h"

#include <QLineEdit>
#include <algorithm>

void SetUpPasswordBox(QLineEdit* box) {
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(BackupPasswordMaxLength);
}

QString BackupPasswordOf(const QString& boxText) {
    return boxText.trimmed();
}

QString BackupPasswordRefusal(const QString& password) {
    if (password.size() > BackupPasswordMaxLength)
        return QStringLiteral("A backup password has at most %1 characters, as many as the "
                              "password box of the restore takes; this one has %2.")
            .arg(BackupPasswordMaxLength)
            .arg(password.size());
    // Trimming drops leading and trailing whitespace, so a password that differs from its trimmed
    // form, such as " abc", could never be typed back into the box.
    if (BackupPasswordOf(password) != password)
        return QStringLiteral("A backup password cannot begin or end with a blank: the password "
                              "box of the restore drops those.");
    if (!zip::isUsablePassword(password))
        return zip::unusablePasswordMessage();
    // Keys bring no control character into a box (a tab moves on, Enter starts).
    if (std::any_of(password.begin(), password.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; }))
        return QStringLiteral("A backup password cannot hold a control character (a tab, a line "
                              "end): none can be typed into the password box of the restore.");
    return QString();
}
