// A practice's files are shared through the group of its folder and kept from everybody else:
// what the demo tool, the editor, the backup program and a restore make as one user of the
// group, another user of it reads and writes, and a user outside it cannot reach.
#include "platform/db/record_lock.h"
#include "tests/editor/documents/document_window_fixture.h"
#include "tests/support/ordinary_user.h"

#include <QDate>
#include <QProcess>
#include <QProcessEnvironment>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class GroupAccess : public DocumentWindowFixture {
protected:
    // Users and the practice's group that need no account: only root can act as them.
    static constexpr uid_t Maker = 64101;
    static constexpr uid_t Colleague = 64102;
    static constexpr uid_t Stranger = 64103;

    void SetUp() override {
        DocumentWindowFixture::SetUp();
        // A user's umask that would keep the group out: the programs must not take it.
        savedMask_ = ::umask(077);
        asRoot_ = ::geteuid() == 0;
        group_ = asRoot_ ? 64100 : ::getegid();
        shared_ = root.filePath("shared");
        ASSERT_TRUE(QDir().mkdir(shared_));
        // As the README sets a practice's folder up.
        ASSERT_EQ(::chown(QFile::encodeName(shared_).constData(), uid_t(-1), group_), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(shared_).constData(), 02770), 0);
        ::chmod(QFile::encodeName(root.path()).constData(), 0755);
    }

    void TearDown() override {
        ::umask(savedMask_);
        DocumentWindowFixture::TearDown();
    }

    // Runs a program as the given user with the practice's group (as the caller when not root).
    int runAs(uid_t user, bool inGroup, const QString& program, const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", shared_);
        environment.insert("XDG_CONFIG_HOME", shared_ + QStringLiteral("/config-%1").arg(user));
        environment.remove("XDG_RUNTIME_DIR");
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (asRoot_) {
            const QString id = QString::number(user);
            process.start("setpriv", QStringList{"--reuid=" + id, "--regid=" + id,
                                                 inGroup ? "--groups=" + QString::number(group_)
                                                         : QString("--clear-groups"),
                                                 program} +
                                         arguments);
        } else {
            process.start(program, arguments);
        }
        if (!process.waitForFinished(120000))
            return -1;
        output_ = QString::fromLocal8Bit(process.readAll());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    QString path(const QString& relative) const { return shared_ + '/' + relative; }

    mode_t savedMask_ = 022;
    bool asRoot_ = false;
    gid_t group_ = 0;
    QString shared_;
    QString output_;
};

TEST_F(GroupAccess, WhatThePracticeMakesIsTheGroupsAndNobodyElses) {
    const QString archive = "zv" + QDate::currentDate().toString("MM_dd_yy") + ".qzv";
    ASSERT_EQ(runAs(Maker, true, SKDEMO_PATH,
                    {"--program-folder", path("prog"), "--patients", "12", "--no-remember"}),
              0)
        << output_.toStdString();
    // A restore keeps the modes it records, the defaults aside.
    ASSERT_EQ(runAs(Maker, true, "chmod", {"600", path("prog/DemoData/Northgate/zvtrn.adt")}), 0);
    ASSERT_EQ(runAs(Maker, true, VAULTIX_PATH, {path("prog/DemoData/Northgate/"), "auto", shared_}),
              0)
        << output_.toStdString();
    // A restore into a practice folder of the group, from a folder that is not the group's.
    const QString drive = root.filePath("drive");
    ASSERT_TRUE(QDir().mkdir(drive));
    ::chmod(QFile::encodeName(drive).constData(), 01777);
    const QString restored = drive + "/practice";
    ASSERT_TRUE(QDir().mkdir(restored));
    ::chown(QFile::encodeName(restored).constData(), uid_t(-1), group_);
    ::chmod(QFile::encodeName(restored).constData(), 02770);
    ASSERT_EQ(runAs(Maker, true, RESTORE_CHILD_PATH, {path(archive), restored, "99999"}), 0)
        << output_.toStdString();

    // The editor, in a practice folder that has no documents yet.
    ASSERT_TRUE(QDir().mkdir(path("clinic")));
    ::chmod(QFile::encodeName(path("clinic")).constData(), 02770);
    window->DataPath = path("clinic") + '/';
    TformChild* child = newDocument("Dear colleague");
    DialogAnswerer dialogs;
    dialogs.then(saveAs("Referral", "Letter"));
    dialogs.then(information("Referral for Ann", "Referral"));
    window->sbtnSaveClick();
    ASSERT_TRUE(dialogs.allUsed());
    QTest::keyClicks(child->wpLetter, " and more");
    window->AutosaveDocuments();
    ASSERT_TRUE(messages.empty()) << texts().join('\n').toStdString();
    const db::RecordLock rowLock(path("prog/DemoData/Northgate/zvpat.adt"), 1);

    struct Kind {
        const char* what;
        QString path;
        mode_t mode;
    };
    const QList<Kind> kinds{
        {"root data folder", path("prog/DemoData"), 02770},
        {"practice folder", path("prog/DemoData/Northgate"), 02770},
        {"category folder", path("prog/DemoData/Northgate/SkwData/Template"), 02770},
        {"practice list", path("prog/DemoData/zvdblist.adt"), 0660},
        {"table", path("prog/DemoData/Northgate/zvpat.adt"), 0660},
        {"dictionary", path("prog/DemoData/Northgate/zvddf.add"), 0660},
        {"template", path("prog/DemoData/Northgate/SkwData/Template/Appointment_Reminder.skd"),
         0660},
        {"sample", path("prog/SkSample/Welcome_to_Scrivora.skd"), 0660},
        {"record lock", path("prog/DemoData/Northgate/zvpat.adt.lck"), 0660},
        {"archive", path(archive), 0660},
        {"restored table", restored + "/zvpat.adt", 0660},
        {"restored folder", restored + "/SkwData/Letter", 02770},
        {"restored table with a mode of its own", restored + "/zvtrn.adt", 0600},
        {"editor's category folder", path("clinic/SkwData/Letter"), 02770},
        {"document", path("clinic/SkwData/Letter/Referral.skd"), 0660},
        {"autosave copy", path("clinic/SkwData/Letter/Referral.fbk"), 0660},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(kind.path).constData(), &status), 0)
            << kind.path.toStdString();
        EXPECT_EQ(status.st_mode & 07777, kind.mode);
        EXPECT_EQ(status.st_gid, group_);
    }
    // SQLite makes its journal with the table's mode, whatever the umask.
    const QString table = path("prog/DemoData/Northgate/zvpat.adt");
    ASSERT_EQ(runAs(Colleague, true, "sqlite3",
                    {table, "BEGIN; UPDATE data SET rowid = rowid;",
                     ".system stat -c %a " + table + "-journal", "COMMIT;"}),
              0)
        << output_.toStdString();
    EXPECT_EQ(output_.trimmed(), "660");

    if (!asRoot_)
        GTEST_SKIP() << "only root can try the files as other users";
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QStringList test{"-c",
                               (kind.mode & S_ISGID) != 0
                                   ? "test -r \"$0\" && test -w \"$0\" && test -x \"$0\""
                                   : "test -r \"$0\" && test -w \"$0\"",
                               kind.path};
        EXPECT_EQ(runAs(Colleague, true, "sh", test) == 0, (kind.mode & 060) == 060);
        EXPECT_NE(runAs(Stranger, false, "sh", test), 0);
    }
}

} // namespace
