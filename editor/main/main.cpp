#include "editor/documents/form_child.h"
#include "editor/main/fonts_ahead.h"
#include "editor/main/form_skw_main.h"
#include "editor/main/hand_over.h"
#include "library/data/dm_main.h"
#include "library/util/function_lib.h"
#include "platform/system/group_files.h"
#include "platform/system/single_instance.h"
#include "platform/widgets/guarded_application.h"

#include <QApplication>
#include <QDebug>
#include <optional>

int main(int argc, char* argv[]) {
    sys::keepFilesInGroup();
    LoadFontsAhead();
    wid::GuardedApplication app(argc, argv);
    ApplyStartupValues();
    const QStringList arguments = QCoreApplication::arguments().mid(1);

    // One instance serves; a second start hands its arguments over and ends.
    std::optional<sys::SingleInstance> instance;
    try {
        instance.emplace(QString::fromLatin1(TformSKWMain::ClassName));
    } catch (const std::exception& error) {
        qWarning() << "Cannot decide which instance serves:" << error.what();
    }
    if (instance && HandOverToRunningInstance(*instance, arguments))
        return 0;

    QApplication::setApplicationName(QStringLiteral("Scrivora"));
    TformSKWMain mainWindow(arguments); // its creation runs to the end first
    if (mainWindow.Terminating)
        return 0;
    TdmMain dmMain; // the practice data module: it hooks the help file
    mainWindow.show();
    TformChild::PreloadSpellChecker();
    return QApplication::exec();
}
