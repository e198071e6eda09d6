#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>

namespace tools {

// Builds, from a fixed seed, a complete synthetic practice for the demo, the tests and the
// benchmarks: a root data folder with the practice list and two practice folders, each with its
// data dictionary, every table the programs read or write, document folders with templates; and
// sample documents in the program folder. The same seed and size always give the same data.
class DemoPractice {
public:
    static constexpr std::uint64_t kDefaultSeed = 20240603;
    static constexpr int kDefaultPatients = 2000;

    struct Options {
        QString programFolder;
        QString rootFolder; // empty: "DemoData" in the program folder
        int patients = kDefaultPatients;
        std::uint64_t seed = kDefaultSeed;
        bool ifMissing = false; // an existing demo is left as it is
        bool remember = true;   // remembers the demo when no root data folder is remembered
        // A libpq connection string: the practices' tables go to that database server, built
        // by the role it names (its password from libpq's own sources). Empty: table files.
        QString server;
    };

    // A practice of the demo: its name in the practice list and its folder in the root folder.
    struct Practice {
        QString name;
        QString folder;
    };
    // A user of the practices' security table, with the password the demo gives it.
    struct User {
        QString code;
        QString name;
        QString password;
        int accessLevel;
        bool inactive;
    };

    static const QList<Practice>& practices();
    static const QList<User>& users();
    // The date the demo takes as today: every stamp and age is fixed relative to it.
    static QDate today();

    // Reads the command line (without the program name); throws std::invalid_argument.
    static Options parse(const QStringList& arguments);
    static QString usage();

    explicit DemoPractice(Options options);

    QString rootFolder() const;
    // The data folder of a practice (index into practices()).
    QString practiceFolder(int index) const;
    bool exists() const; // the root folder holds the practice list or the connection file

    using Report = std::function<void(const QString& line)>;
    // Builds the demo; with ifMissing an existing one is kept (false is returned). An existing
    // root folder is never replaced otherwise: std::runtime_error. The root folder appears
    // complete or not at all.
    bool run(const Report& report = {});

private:
    void buildRoot(const QString& staging) const;
    void writeSamples() const;
    void rememberDemo(const Report& report) const;
    // On the server: refuses when a schema of the demo is there already.
    void checkServerFree() const;
    void dropFromServer() const; // what a failed build made there

    Options options_;
};

} // namespace tools
