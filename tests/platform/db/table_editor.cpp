// Another workstation editing a table, driven line by line on standard input:
//   table_editor FOLDER TABLE [HOST PORT DATABASE SCHEMA]   (the last four: on the server)
//   "edit N" (row N in storage order, 1-based), "set FIELD VALUE", "post", "cancel".
// Each command answers one line: "ok" or the error's message. Ends at the end of its input.
#include "platform/db/connection.h"
#include "platform/db/error.h"
#include "platform/db/table.h"

#include <QString>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 7)
        return 2;
    db::Connection connection;
    connection.setPath(QString::fromLocal8Bit(argv[1]));
    if (argc == 7) {
        db::ServerAddress address;
        address.host = QString::fromLocal8Bit(argv[3]);
        address.port = QString::fromLocal8Bit(argv[4]).toInt();
        address.database = QString::fromLocal8Bit(argv[5]);
        address.sslMode = QStringLiteral("disable");
        connection.setServer(address, QString::fromLocal8Bit(argv[6]));
    }
    db::Table table(&connection);
    table.setTableName(QString::fromLocal8Bit(argv[2]));
    table.open();
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line);
        const QString word = command.section(QLatin1Char(' '), 0, 0);
        try {
            if (word == QLatin1String("edit")) {
                table.first();
                table.moveBy(command.section(QLatin1Char(' '), 1, 1).toInt() - 1);
                table.edit();
            } else if (word == QLatin1String("set")) {
                table.fieldByName(command.section(QLatin1Char(' '), 1, 1))
                    .setAsString(command.section(QLatin1Char(' '), 2));
            } else if (word == QLatin1String("post")) {
                table.post();
            } else if (word == QLatin1String("cancel")) {
                table.cancel();
            }
            std::printf("ok\n");
        } catch (const db::Error& e) {
            std::printf("%s\n", e.what());
        }
        std::fflush(stdout);
    }
    return 0;
}
