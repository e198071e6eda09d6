/*
 * Runs a practice move from the command line. "--help" anywhere on the line prints the usage.
 * Otherwise the arguments are parsed, the move runs in the direction parse reports, and each
 * progress line is printed and flushed at once. Bad arguments end with code 2 and the usage, and
 * any other failure with code 1.
 */
#include "tools/practice_move/practice_move.h"

#include <QCoreApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(tools::PracticeMove::usage()), stdout);
        return 0;
    }
    try {
        bool toServer = true;
        tools::PracticeMove move = tools::PracticeMove::parse(arguments, &toServer);
        const auto report = [](const QString& line) {
            std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        };
        toServer ? move.toServer(report) : move.toFiles(report);
        return 0;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n%s", e.what(), qPrintable(tools::PracticeMove::usage()));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SkMove: %s\n", e.what());
        return 1;
    }
}
