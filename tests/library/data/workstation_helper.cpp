// One workstation of a multi-process test, started by the test as a separate process:
//   workstation_helper PROGRAM_FOLDER ROOT [--wait-for FILE] [--block-users [--busy-ms N]]
// Connects to the root data folder as the editor does at start-up (making the shared data and
// the practice list when they are missing). Every message box and dialog is answered and
// printed ("MESSAGE: text"); exit code 0 when the root is connected without any.
// --wait-for starts only once the file exists, so that several helpers start together.
// --block-users makes the users step of a shared-data creation read the table "blocker",
// which the test holds, so that the test can kill the helper in the middle of a creation
// (or, with --busy-ms N, so that the creation fails after waiting N ms).
#include "library/data/cp_component_string_list.h"
#include "library/data/cp_data_module.h"
#include "platform/db/sqlite_db.h"
#include "platform/system/paths.h"
#include "platform/widgets/message_dlg.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    sys::setProgramFolderForTesting(args[1]);
    const int wait = int(args.indexOf(QStringLiteral("--wait-for")));
    if (wait > 0)
        while (!QFileInfo::exists(args.value(wait + 1)))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    int shown = 0;
    wid::setMessageHandler([&shown](const wid::MessageRecord& m) {
        ++shown;
        std::printf("MESSAGE: %s\n", qPrintable(m.text));
        std::fflush(stdout);
        return QMessageBox::Ok;
    });
    QTimer dialogs;
    QObject::connect(&dialogs, &QTimer::timeout, [&shown] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++shown;
            std::printf("MESSAGE: dialog %s\n", qPrintable(w->windowTitle()));
            std::fflush(stdout);
            w->close();
        }
    });
    dialogs.start(50);

    TcpDataModule module;
    module.RootConnectPauseMs = 0;
    module.SetLocalServer();
    if (args.contains(QStringLiteral("--block-users"))) {
        const int busy = int(args.indexOf(QStringLiteral("--busy-ms")));
        db::setBusyTimeout(busy > 0 ? args.value(busy + 1).toInt() : 600000);
        module.cslSharedDataUsers->setItems({QStringLiteral("SELECT * FROM blocker;")});
    }
    const bool connected = module.ConnectRoot(args[2]);
    std::printf("%s\n", connected ? "connected" : "not connected");
    return connected && shown == 0 ? 0 : 1;
}
