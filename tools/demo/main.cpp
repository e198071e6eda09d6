// SkDemo: builds the synthetic demo practice.
//   SkDemo --program-folder DIR [--if-missing]   the root data folder DIR/DemoData, sample
//                                                documents in DIR/SkSample
//   SkDemo --root DIR                            the root data folder DIR
//   --patients N (2000), --seed S (27), --no-registry
// Unless --no-registry is given, the editor's remembered root data path and practice are set
// to the demo when they are empty.
#include "platform/db/error.h"
#include "platform/system/registry.h"
#include "tools/demo/demo_practice.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <exception>

int main(int argc, char* argv[]) {
    // The builder lays documents out to count their pages; it shows no window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption programFolder("program-folder", "The program folder.", "folder");
    const QCommandLineOption root("root", "The root data folder to build.", "folder");
    const QCommandLineOption patients("patients", "Patients of the first practice.", "count",
                                      "2000");
    const QCommandLineOption seed("seed", "Seed of the synthetic data.", "number", "27");
    const QCommandLineOption ifMissing("if-missing", "Do nothing when the demo exists.");
    const QCommandLineOption noRegistry("no-registry", "Leave the remembered paths alone.");
    parser.addOptions({programFolder, root, patients, seed, ifMissing, noRegistry});
    parser.process(app);
    if (!parser.isSet(programFolder) && !parser.isSet(root)) {
        std::fprintf(stderr, "SkDemo: give --program-folder or --root\n");
        return 2;
    }
    DemoPractice::Options o;
    o.root = parser.isSet(root) ? parser.value(root)
                                : QDir(parser.value(programFolder)).filePath("DemoData");
    o.root = QDir(o.root).absolutePath();
    o.patients = parser.value(patients).toInt();
    o.seed = parser.value(seed).toUInt();
    if (parser.isSet(programFolder))
        o.sampleFolder = QDir(parser.value(programFolder)).filePath("SkSample");
    if (o.patients < 1) {
        std::fprintf(stderr, "SkDemo: --patients needs a positive number\n");
        return 2;
    }
    const bool exists = QFileInfo::exists(QDir(o.root).filePath("zvdblist.adt"));
    try {
        if (exists && !parser.isSet(ifMissing)) {
            std::fprintf(stderr, "SkDemo: %s already holds a practice list\n", qPrintable(o.root));
            return 1;
        }
        if (!exists)
            DemoPractice::build(o);
        if (!parser.isSet(noRegistry)) {
            sys::Registry reg(sys::RegistryRoot::CurrentUser);
            const QString key = "Software\\Clinova";
            if (reg.readString(key, "Root Data Path").value_or(QString()).isEmpty()) {
                reg.writeString(key, "Root Data Path", QDir::toNativeSeparators(o.root));
                reg.writeString(key, "Current Practice",
                                QDir::toNativeSeparators(QDir(o.root).filePath(
                                    DemoPractice::practiceFolders().first())));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "SkDemo: %s\n", e.what());
        return 1;
    }
    return 0;
}
