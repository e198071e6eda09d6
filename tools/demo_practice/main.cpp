/*
 * Runs the demo builder from the command line: --help prints the usage, and otherwise the
 * arguments become options and each progress line is printed and flushed as soon as it is
 * reported.
 */
#include "platform/system/group_files.h"
#include "tools/demo_practice/demo_practice.h"

#include <QGuiApplication>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    sys::keepFilesInGroup();
    // The documents are laid out to count their pages; the tool shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.contains(QStringLiteral("--help"))) {
        std::fputs(qPrintable(tools::DemoPractice::usage()), stdout);
        return 0;
    }
    try {
        tools::DemoPractice demo(tools::DemoPractice::parse(arguments));
        demo.run([](const QString& line) {
            std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        });
        return 0;
    } catch (const std::invalid_argument& e) {
        // Bad arguments exit with 2 after the usage; any other failure, such as an existing root
        // folder, exits with 1.
        std::fprintf(stderr, "%s\n%s", e.what(), qPrintable(tools::DemoPractice::usage()));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SkDemo: %s\n", e.what());
        return 1;
    }
}
