/*
 * Gives each backup test a private temporary root with config, runtime, home and program folders,
 * points the environment and the program folder at them, and restores all of it in TearDown. It
 * installs a message handler and a modal runner that record what was shown and answer from the
 * test's state: the queued answers, the onModal callback, or confirmWith for the password
 * confirmation. Helpers build sample folders, open the backup window and run outside programs,
 * whose output lands in output. Tests set answers, onModal and confirmWith before the click that
 * brings up the box or dialog.
 */
#pragma once

#include "backup/main/modal.h"
#include "backup/main/vaultix_form.h"
#include "library/controls/cp_button.h"
#include "library/controls/cp_vedit.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A private settings store, runtime folder, home and program folder for each test; message
// boxes and modal dialogs answered by the test.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir makes its folder when constructed; if that failed, setup stops here before
        // any environment variable is changed.
        ASSERT_TRUE(root.isValid());
        // The window's file list makes the archive's folder current: it goes with the test.
        workingFolder = QDir::currentPath();
        // The previous values are kept, in order, for TearDown to put back.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "HOME"})
            saved.emplace_back(name, qgetenv(name));
        for (const char* folder : {"config", "runtime", "home", "prog"})
            QDir(root.path()).mkpath(QString::fromLatin1(folder));
        qputenv("XDG_CONFIG_HOME", path("config").toLocal8Bit());
        // The runtime folder gets owner-only permissions, as the XDG runtime directory rules
        // require; Qt warns about one that is more open.
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", path("runtime").toLocal8Bit());
        qputenv("HOME", path("home").toLocal8Bit());
        sys::setProgramFolderForTesting(path("prog"));
        // Each message text is recorded. The answer is the front of answers while any are queued,
        // else the first of Ok, Yes and Abort that the box offers, else NoButton. A Yes|No box
        // with an empty queue is answered Yes.
        wid::setMessageHandler([this](const wid::MessageRecord& record) {
            messages.push_back(record.text);
            if (!answers.empty()) {
                const auto answer = answers.front();
                answers.pop_front();
                return answer;
            }
            for (auto button : {QMessageBox::Ok, QMessageBox::Yes, QMessageBox::Abort})
                if (record.buttons.testFlag(button))
                    return button;
            return QMessageBox::NoButton;
        });
        // Records each modal dialog by objectName, or by class name when it has none. onModal,
        // when set, decides alone. Otherwise a dialog with an edConfirmPassword edit gets
        // confirmWith and is accepted, and any other dialog is rejected.
        vx::setModalRunner([this](QDialog& dialog) {
            modals.push_back(dialog.objectName().isEmpty()
                                 ? QString::fromLatin1(dialog.metaObject()->className())
                                 : dialog.objectName());
            if (onModal)
                return onModal(dialog);
            if (auto* confirm = dialog.findChild<QLineEdit*>("edConfirmPassword")) {
                confirm->setText(confirmWith);
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
    }

    void TearDown() override {
        // Empty handlers bring back real boxes and modal loops for code that runs after the test.
        wid::setMessageHandler({});
        vx::setModalRunner({});
        sys::setProgramFolderForTesting(QString());
        // The backup window changes the current folder, so the one saved in SetUp is made current
        // again.
        QDir::setCurrent(workingFolder);
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    QString path(const QString& relative) const { return root.filePath(relative); }

    // Makes the parent folders first. ASSERT_TRUE in this void helper returns only from the
    // helper, and the test goes on.
    static void write(const QString& file, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    static QByteArray read(const QString& file) {
        QFile in(file);
        // A missing or unreadable file reads as an empty array.
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    // A practice folder: tables, a dictionary, notes beside them and a subfolder.
    QString makePractice(const QString& name = QStringLiteral("practice")) {
        const QString folder = path(name);
        write(folder + "/zvpat.adt", QByteArray(5000, 'p'));
        write(folder + "/zvtrn.adt", "transactions");
        write(folder + "/zvpat.adi", "index");
        write(folder + "/zvddf.add", "dictionary");
        write(folder + "/readme.txt", "kept");
        // A subfolder with a document, so tests can check that subfolders and their folder entries
        // go into the archive.
        write(folder + "/SkwData/Letter/a.skd", "{\\rtf1 letter}");
        return folder;
    }
    // The editor's documents folder of a practice.
    QString makeDocuments(const QString& name = QStringLiteral("docs/SkwData")) {
        const QString folder = path(name);
        write(folder + "/Narrativ/n1.skd", "{\\rtf1 narrative}");
        write(folder + "/Letter/l1.skd", "{\\rtf1 letter}");
        write(folder + "/Notes/nt.skd", QByteArray(20000, 'n'));
        return folder;
    }
    QString makeRoot(const QString& name = QStringLiteral("root")) {
        const QString folder = path(name);
        write(folder + "/SharedData.add", "shared");
        write(folder + "/zvdblist.adt", "practices");
        write(folder + "/sub/deep.adt", "not taken");
        return folder;
    }

    std::unique_ptr<TfrmVaultix> open(const QStringList& arguments) {
        auto form = std::make_unique<TfrmVaultix>(arguments);
        // The window is shown only when it started without error and is not unattended.
        if (form->StartupError().isEmpty() && !form->Unattended)
            form->show();
        return form;
    }

    // Backs folder up into archive through the window.
    void backUp(const QString& folder, const QString& archive, const QString& mode = "backup",
                const QString& password = QString()) {
        auto form = open({folder, mode});
        ASSERT_TRUE(form->StartupError().isEmpty());
        form->edPath->setText(archive);
        form->edPassword->setText(password);
        // The confirmation dialog is answered with the same password, so the modal runner accepts
        // it.
        confirmWith = password;
        form->btnStartBR->click();
        // On failure the recorded messages are printed, to show why no archive was written.
        ASSERT_TRUE(QFileInfo::exists(archive)) << messages.join(" | ").toStdString();
    }

    // Runs a program and returns its exit code; its output goes to output.
    int run(const QString& program, const QStringList& arguments,
            const QString& workingFolder = QString()) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        process.start(program, arguments);
        // Waits at most 120000 ms, two minutes; on a timeout output still holds the previous run's
        // text.
        if (!process.waitForFinished(120000))
            return -1;
        output = QString::fromLocal8Bit(process.readAll());
        // A crash returns -1, as a timeout does.
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
    // A Python snippet, with the archive path as sys.argv[1].
    int python(const QString& script, const QStringList& arguments = {}) {
        // With python3 -c, the arguments after the script become sys.argv[1] onward.
        return run(QStringLiteral("python3"), QStringList{"-c", script} + arguments);
    }
    // Writes the archives of tests/fixtures/zip/odd_archives.py into path("odd"); returns those
    // that Info-ZIP reads (a wrong count, folder bits, links, a stub in front, a long comment).
    QStringList makeOddArchives() {
        // The generator script must exit with 0; its output is printed when it does not.
        EXPECT_EQ(run(QStringLiteral("python3"),
                      {QStringLiteral(SCRIVORA_FIXTURES_DIR "/zip/odd_archives.py"), path("odd")}),
                  0)
            << output.toStdString();
        QStringList archives;
        // The names the script is expected to write into the odd folder.
        for (const char* name :
             {"count-low", "count-high", "folder-bits", "links", "sfx", "sfx64", "comment-long"})
            archives << path(QStringLiteral("odd/%1.zip").arg(QLatin1String(name)));
        return archives;
    }

    QTemporaryDir root;
    QString workingFolder;
    std::vector<std::pair<const char*, QByteArray>> saved;
    QStringList messages;
    std::deque<QMessageBox::StandardButton> answers;
    QStringList modals;
    std::function<int(QDialog&)> onModal;
    QString confirmWith; // what the password confirmation dialog is answered with
    QString output;
};
