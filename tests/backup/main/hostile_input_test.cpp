// Every window and dialog of Vaultix that a user can reach, walked with hostile input: the
// program must live through it, and its event guard must catch nothing.
#include "backup/main/zip_viewer.h"
#include "tests/backup/main/backup_fixture.h"
#include "tests/support/hostile_input_sweep.h"

#include <QToolButton>

namespace {

using HostileInput = BackupTest;

TEST_F(HostileInput, EveryWindowOfVaultixLivesThroughIt) {
    // Paths typed as relative ones land in a folder of the test.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(path("home"));
    const QString practice = makePractice();
    const QString archive = path("practice.qzv");
    backUp(practice, archive);
    vx::setModalRunner({}); // dialogs run their own loops, which the sweep walks

    HostileInputSweep sweep;
    // The window in each of its modes, then what its buttons open.
    const std::pair<QString, QStringList> modes[] = {
        {"frmVaultix: backup", {practice, "backup"}},
        {"frmVaultix: restore", {practice, "restore"}},
        {"frmVaultix: root backup", {makeRoot(), "rbackup"}},
        {"frmVaultix: view", {practice, "view"}}};
    for (const auto& [name, arguments] : modes) {
        auto form = open(arguments);
        ASSERT_TRUE(form->StartupError().isEmpty()) << name.toStdString();
        sweep.walk(form.get(), name);
        form->show();
        sweep.run([&] { form->sbtnFind->click(); });
        form->show();
        form->edPath->setText(archive);
        form->edPassword->setText(QStringLiteral("secret"));
        sweep.run([&] { form->btnStartBR->click(); });
        form->close();
    }
    QDir::setCurrent(previous);

    for (const char* kind : {"frmVaultix: backup", "frmVaultix: restore", "frmVaultix: root backup",
                             "frmVaultix: view", "formPassword", "formZipViewer"})
        EXPECT_TRUE(sweep.walked.contains(QString::fromLatin1(kind))) << kind;
    EXPECT_TRUE(sweep.caught.isEmpty()) << sweep.caught.join('\n').toStdString();
}

} // namespace
