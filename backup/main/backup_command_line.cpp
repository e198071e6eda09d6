#include "backup/main/backup_command_line.h"

#include "platform/system/paths.h"

#include <QDir>
#include <QFileInfo>

BackupCommandLine BackupCommandLine::parse(const QStringList& arguments) {
    BackupCommandLine line;
    const auto argument = [&](int n) {
        return n <= arguments.size() ? arguments[n - 1] : QString();
    };

    // The program changes its current folder as the file list moves, so the data folder is
    // fixed as an absolute path first; the editor passes it in its own letter case.
    QString data = sys::resolvePath(sys::fromOutsidePath(argument(1)));
    data =
        QDir::cleanPath(QFileInfo(data.isEmpty() ? QStringLiteral(".") : data).absoluteFilePath());
    line.dataPath = data.endsWith(u'/') ? data : data + u'/';

    line.modeText = argument(2).toUpper();
    if (line.modeText.isEmpty())
        line.modeText = QStringLiteral("VIEW");
    const QString& mode = line.modeText;
    if (mode == u"VIEW")
        line.operationKind = View;
    else if (mode == u"AUTO" || mode == u"AUTOIGNORE" || mode == u"BACKUP" || mode == u"RBACKUP")
        line.operationKind = Backup;
    else
        line.operationKind = Restore;
    line.rootMode = mode == u"RBACKUP" || mode == u"RRESTORE";
    line.unattended = mode == u"AUTO" || mode == u"AUTOIGNORE";
    line.lockFiles = mode != u"AUTOIGNORE";
    if (line.unattended) {
        line.destination = sys::fromOutsidePath(argument(3));
        if (arguments.size() == 4)
            line.password = argument(4);
    }
    return line;
}
