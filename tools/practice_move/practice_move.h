#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace db {
class Connection;
}

namespace tools {

// Points a connection at a folder (or dictionary) on the engine it is on now: the server the
// root folder's connection file names, or the table files.
void placeOnEngine(db::Connection& connection, const QString& path);

// Moves a root data folder's tables between its table files and a database server: the root's
// own tables (the shared data) and every practice folder's tables and dictionary. The
// connection file of the root, which every program of the practice reads, names one server for
// all of them, so they move together. Each table is copied in one transaction and checked row
// for row against its original before the switch (writing the connection file, or removing
// it); whatever fails before it leaves the practice where it was. A move is refused before any
// change while a workstation has the practice open.
//
// Passwords move as their verifiers: both engines derive the same key from a password, so the
// users log in with the passwords they had. Reading the server's verifiers takes a superuser,
// and so the login of conninfo must be one (it also makes the schemas and roles).
class PracticeMove {
public:
    using Report = std::function<void(const QString& line)>;

    // conninfo: libpq's keyword form ("host=... port=... dbname=... user=... password=...").
    PracticeMove(const QString& rootFolder, const QString& conninfo);

    // The tables to the server; the schemas must not exist there yet. Ends by writing the
    // connection file (host, port, database, TLS settings; never the login).
    void toServer(const Report& report = {});
    // The tables back into the folders, over the table files there; ends by removing the
    // connection file. The schemas stay on the server until its administrator drops them.
    void toFiles(const Report& report = {});

    // Throws std::invalid_argument.
    static PracticeMove parse(const QStringList& arguments, bool* toServer);
    static QString usage();

private:
    struct Place {
        QString folder;
        QString schema;
    };
    QList<Place> places(bool onServer) const;
    void refuseWhenOpen(const QList<Place>& places, bool onServer) const;

    QString root_;
    QString conninfo_;
};

} // namespace tools
