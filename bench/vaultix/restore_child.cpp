// Restores an archive into a data folder through the backup program's window, answering its
// questions with OK, as a user would; for the benchmark, which has no other way to run a
// restore without a person.
//   vaultix_restore_child ARCHIVE DATAFOLDER [PASSWORD]
#include "backup/main/vaultix_form.h"
#include "library/controls/cp_vedit.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QLineEdit>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vaultix_restore_child ARCHIVE DATAFOLDER [PASSWORD]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QString last;
    wid::setMessageHandler([&last](const wid::MessageRecord& record) {
        last = record.text;
        return record.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    TfrmVaultix form({QString::fromLocal8Bit(argv[2]), QStringLiteral("restore")});
    if (!form.StartupError().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(form.StartupError()));
        return 1;
    }
    form.edPath->setText(QString::fromLocal8Bit(argv[1]));
    if (argc > 3)
        form.edPassword->setText(QString::fromLocal8Bit(argv[3]));
    form.btnStartBRClick();
    if (last != u"Restore complete.") {
        std::fprintf(stderr, "%s\n", qPrintable(last));
        return 1;
    }
    return 0;
}
