#include "backup/main/server_schema.h"

#include "backup/main/vaultix_form.h"
#include "platform/system/error.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

namespace {

// What a plain dump ends with once pg_dump wrote all of it: a file cut short loads nothing.
const QByteArray DumpComplete = "-- PostgreSQL database dump complete";

QString serverText(const ServerSchema& server) {
    return QStringLiteral("Server %1, port %2, database %3, schema %4, role %5")
        .arg(server.address.host)
        .arg(server.address.port)
        .arg(server.address.database, server.schema, server.role);
}

QString toolPath(const QString& tool) {
    const QString found = QStandardPaths::findExecutable(tool);
    if (found.isEmpty())
        throw sys::Error(QStringLiteral("The database server's program %1 is not installed "
                                        "(Debian's package postgresql-client).")
                             .arg(tool));
    return found;
}

// A libpq password file of the one password, in a folder only this user can open, gone with
// the object.
class PasswordFile {
public:
    explicit PasswordFile(const QString& password) {
        if (password.isEmpty())
            return;
        folder_.emplace();
        if (!folder_->isValid())
            throw sys::Error(QStringLiteral("Cannot create a private temporary folder."));
        path_ = folder_->filePath(QStringLiteral("pgpass"));
        QString escaped = password;
        escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
        const QByteArray line = "*:*:*:*:" + escaped.toUtf8() + '\n';
        const int fd = ::open(QFile::encodeName(path_).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        const bool written =
            fd >= 0 && ::write(fd, line.constData(), size_t(line.size())) == line.size();
        if (fd >= 0)
            ::close(fd);
        if (!written)
            throw sys::Error(QStringLiteral("Cannot write a private password file."));
    }
    ~PasswordFile() {
        if (!path_.isEmpty())
            QFile::remove(path_);
    }
    PasswordFile(const PasswordFile&) = delete;
    PasswordFile& operator=(const PasswordFile&) = delete;

    QString path() const { return path_; }

private:
    std::optional<QTemporaryDir> folder_;
    QString path_;
};

// Runs one of the server's programs against the schema's database as its role, never asking
// for a password on a terminal; the window keeps painting meanwhile. Returns the exit code
// (-1 when it did not end normally) and what it wrote on standard error.
int runTool(const QString& tool, QStringList arguments, const ServerSchema& server,
            const QString& password, QString& errors) {
    const QString program = toolPath(tool);
    const PasswordFile passwordFile(password);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!passwordFile.path().isEmpty()) {
        environment.remove(QStringLiteral("PGPASSWORD")); // it would win over the file
        environment.insert(QStringLiteral("PGPASSFILE"), passwordFile.path());
    }
    environment.insert(QStringLiteral("PGSSLMODE"), server.address.sslMode);
    if (!server.address.sslRootCert.isEmpty())
        environment.insert(QStringLiteral("PGSSLROOTCERT"), server.address.sslRootCert);
    else
        environment.remove(QStringLiteral("PGSSLROOTCERT"));
    environment.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("15"));
    environment.insert(QStringLiteral("PGAPPNAME"), QStringLiteral("Vaultix"));
    // The server's texts in one language, so that a refused password is told apart.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    arguments = QStringList{QStringLiteral("--no-password"),
                            QStringLiteral("--host=") + server.address.host,
                            QStringLiteral("--port=") + QString::number(server.address.port),
                            QStringLiteral("--username=") + server.role,
                            QStringLiteral("--dbname=") + server.address.database} +
                arguments;

    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted())
        throw sys::Error(QStringLiteral("Cannot start %1: %2").arg(program, process.errorString()));
    while (!process.waitForFinished(100))
        QCoreApplication::processEvents();
    errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool passwordRefused(const QString& errors) {
    return errors.contains(QLatin1String("no password supplied")) ||
           errors.contains(QLatin1String("password authentication failed"));
}

// The schema a plain dump makes: its first CREATE SCHEMA, near the top.
QString dumpedSchema(QFile& dump) {
    dump.seek(0);
    const QByteArray create = "CREATE SCHEMA ";
    while (!dump.atEnd()) {
        const QByteArray line = dump.readLine().trimmed();
        if (!line.startsWith(create) || !line.endsWith(';'))
            continue;
        QString name = QString::fromUtf8(line.mid(create.size()).chopped(1));
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name =
                name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return name;
    }
    return QString();
}

// Refuses, as the restore of files does for files that are open, while another session works
// with the schema: a program that goes on with the tables the restore replaces loses what it
// writes. Every role the schema lets in counts but the server's superusers.
QString sessionsCheck(const QString& schema) {
    QString literal = schema;
    literal.replace(u'\'', QStringLiteral("''"));
    return QStringLiteral(
               "DO $$ DECLARE users text; BEGIN SELECT string_agg(DISTINCT a.usename, ', ') INTO "
               "users FROM pg_stat_activity a JOIN pg_roles r ON r.rolname = a.usename WHERE "
               "a.datname = current_database() AND a.pid <> pg_backend_pid() AND NOT r.rolsuper "
               "AND has_schema_privilege(a.usename, '%1', 'USAGE'); IF users IS NOT NULL THEN "
               "RAISE EXCEPTION 'The tables are in use on the database server by %. Please exit "
               "all Clinova/Calendo Applications and try again.', users; END IF; END $$")
        .arg(literal);
}

} // namespace

QString PracticeDumpEntry() {
    return QStringLiteral("SkwPractice.sql");
}

QString SharedDumpEntry() {
    return QStringLiteral("SkwShared.sql");
}

QString ServerSchema::entryName() const {
    return schema == db::sharedSchema() ? SharedDumpEntry() : PracticeDumpEntry();
}

std::optional<ServerSchema> FindServerSchema(const QString& dataPath) {
    if (dataPath.isEmpty() || IsDocumentsFolder(dataPath))
        return std::nullopt;
    const std::optional<db::ServerPlace> place = db::findServer(dataPath);
    if (!place)
        return std::nullopt;
    return ServerSchema{place->address, place->schema, place->schema + QStringLiteral("_adssys")};
}

void DumpServerSchema(const ServerSchema& server, const QString& file, const QString& password) {
    QString errors;
    // pg_dump reads the whole schema in one snapshot of its own; the schema is named exactly
    // (quoted), never as a pattern.
    const int code = runTool(QStringLiteral("pg_dump"),
                             {QStringLiteral("--format=plain"), QStringLiteral("--no-owner"),
                              QStringLiteral("--strict-names"),
                              QStringLiteral("--schema=") + db::pgQuoteIdentifier(server.schema),
                              QStringLiteral("--file=") + file},
                             server, password, errors);
    if (code == 0)
        return;
    const QString text =
        QStringLiteral("The tables on the database server could not be backed up.\n%1\n\n%2")
            .arg(serverText(server), errors.isEmpty()
                                         ? QStringLiteral("pg_dump ended with code %1.").arg(code)
                                         : errors);
    if (passwordRefused(errors))
        throw ServerLoginError(text);
    throw sys::Error(text);
}

void LoadServerSchema(const ServerSchema& server, const QString& file, const QString& password) {
    const auto failed = [&](const QString& reason) {
        return sys::Error(QStringLiteral("The tables could not be restored on the database "
                                         "server; they are as they were.\n%1\n\n%2")
                              .arg(serverText(server), reason));
    };
    QFile dump(file);
    if (!dump.open(QIODevice::ReadOnly))
        throw failed(QStringLiteral("Cannot read the dump: %1").arg(dump.errorString()));
    const qint64 tail = std::min<qint64>(dump.size(), 4096);
    dump.seek(dump.size() - tail);
    if (!dump.read(tail).contains(DumpComplete))
        throw failed(
            QStringLiteral("The dump %1 in the backup is incomplete.").arg(server.entryName()));
    // A dump makes the schema it was taken from: another practice's would replace that
    // practice's tables, not these.
    const QString dumped = dumpedSchema(dump);
    if (dumped != server.schema)
        throw failed(
            QStringLiteral("The backup holds the tables of %1, not those of %2.")
                .arg(dumped.isEmpty() ? QStringLiteral("no schema") : dumped, server.schema));
    dump.close();

    QString errors;
    // One transaction: the schema goes and comes back whole, or not at all. A workstation in
    // the middle of a write is waited for a while, not for ever.
    const int code =
        runTool(QStringLiteral("psql"),
                {QStringLiteral("--no-psqlrc"), QStringLiteral("--quiet"),
                 QStringLiteral("--single-transaction"), QStringLiteral("--set=ON_ERROR_STOP=1"),
                 QStringLiteral("--command=SET client_min_messages = warning"),
                 QStringLiteral("--command=SET lock_timeout = '30s'"),
                 QStringLiteral("--command=") + sessionsCheck(server.schema),
                 QStringLiteral("--command=DROP SCHEMA IF EXISTS %1 CASCADE")
                     .arg(db::pgQuoteIdentifier(server.schema)),
                 QStringLiteral("--file=") + file},
                server, password, errors);
    if (code == 0)
        return;
    const sys::Error error =
        failed(errors.isEmpty() ? QStringLiteral("psql ended with code %1.").arg(code) : errors);
    if (passwordRefused(errors))
        throw ServerLoginError(error.message());
    throw error;
}
