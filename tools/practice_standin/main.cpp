#include "platform/system/group_files.h"
#include "tools/practice_standin/practice_stand_in.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    sys::keepFilesInGroup();
    QCoreApplication app(argc, argv);
    try {
        const auto options = tools::PracticeStandIn::parse(app.arguments().mid(1));
        tools::PracticeStandIn standIn(options, [](const QString& line) {
            std::fputs(qPrintable(line + '\n'), stdout);
            std::fflush(stdout);
        });
        return standIn.run();
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), qPrintable(tools::PracticeStandIn::usage()));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
