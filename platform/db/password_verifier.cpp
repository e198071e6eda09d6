/*
 * Makes and checks password verifiers in two text forms. makeVerifier writes the files' PBKDF2
 * form from 16 random salt bytes and 4096 iterations. verifierMatches tries the server's SCRAM
 * form first and falls back to the PBKDF2 form. scramFromPbkdf2 rewrites a PBKDF2 verifier as a
 * SCRAM one from the same derived key, without the password. The SCRAM check derives its key from
 * serverPassword's result normalised to NFKC, while the PBKDF2 check uses the password's UTF-8
 * bytes as given.
 */
#include "platform/db/password_verifier.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace db {
namespace {

constexpr int kIterations = 4096;

// Empty or differently sized inputs never match; otherwise every byte is compared without stopping
// early, so the time taken does not depend on where the bytes differ.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

QByteArray hmac(const QByteArray& key, const char* text) {
    return QMessageAuthenticationCode::hash(QByteArray(text), key, QCryptographicHash::Sha256);
}

struct Scram {
    int iterations = 0;
    QByteArray salt, storedKey, serverKey;
};

bool parseScram(const QString& verifier, Scram* out) {
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 3 || parts[0] != QLatin1String("SCRAM-SHA-256"))
        return false;
    const QStringList head = parts[1].split(QLatin1Char(':'));
    const QStringList keys = parts[2].split(QLatin1Char(':'));
    if (head.size() != 2 || keys.size() != 2)
        return false;
    out->iterations = head[0].toInt();
    out->salt = QByteArray::fromBase64(head[1].toLatin1());
    out->storedKey = QByteArray::fromBase64(keys[0].toLatin1());
    out->serverKey = QByteArray::fromBase64(keys[1].toLatin1());
    // The keys are not checked here; an empty stored key fails sameBytes later.
    return out->iterations > 0 && !out->salt.isEmpty();
}

} // namespace

QString makeVerifier(const QString& password) {
    QByteArray salt(16, '\0');
    // Four 32-bit random words fill the 16 salt bytes.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), 4);
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, kIterations, 32);
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toHex()), QString::fromLatin1(key.toHex()));
}

bool verifierMatches(const QString& verifier, const QString& password) {
    Scram scram;
    if (parseScram(verifier, &scram)) {
        // The server's client normalises a password (NFKC) before deriving the key.
        const QByteArray salted = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256,
            serverPassword(password).normalized(QString::NormalizationForm_KC).toUtf8(), scram.salt,
            scram.iterations, 32);
        // The stored key is the SHA-256 hash of HMAC(salted password, "Client Key"), so hashing
        // the derived key the same way and comparing checks the password without using the server
        // key.
        return sameBytes(
            QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256),
            scram.storedKey);
    }
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return false;
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray want = QByteArray::fromHex(parts[3].toLatin1());
    // The key length is taken from the stored key, so a verifier is checked at whatever key size
    // it holds.
    return sameBytes(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                        password.toUtf8(), salt, parts[1].toInt(),
                                                        want.size()),
                     want);
}

QString scramFromPbkdf2(const QString& verifier) {
    const QStringList parts = verifier.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != QLatin1String("pbkdf2-sha256"))
        return {};
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray salted = QByteArray::fromHex(parts[3].toLatin1());
    // SCRAM-SHA-256 needs the 32-byte salted password that SHA-256 PBKDF2 yields here, so other
    // sizes, an empty salt or a non-positive count give an empty result.
    if (salted.size() != 32 || salt.isEmpty() || parts[1].toInt() <= 0)
        return {};
    const QByteArray stored =
        QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(parts[1].toInt())
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(stored.toBase64()),
             QString::fromLatin1(hmac(salted, "Server Key").toBase64()));
}

bool isScramVerifier(const QString& verifier) {
    Scram scram;
    return parseScram(verifier, &scram);
}

QString serverPassword(const QString& password) {
    return password.isEmpty() ? QStringLiteral("\u2205") : password;
}

} // namespace db
