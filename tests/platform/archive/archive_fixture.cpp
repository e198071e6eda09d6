/*
 * Provides the shared gtest fixture for archive tests. SetUp fills a temporary source folder with
 * varied files. run and python start child processes and collect their merged output. tree and
 * expectSameTree compare folders by relative path and content. writeFile and randomBytes produce
 * the test data.
 */
#include "archive_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

void ArchiveFixture::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    QByteArray text;
    // Builds 400 CRLF-terminated lines so the archive sees repetitive text.
    for (int i = 0; i < 400; ++i)
        text += "Patient " + QByteArray::number(i) + ", Chart Number " + QByteArray::number(i * 7) +
                "\r\n";
    writeFile(source() + "/zvpat.adt", text);
    // The fixed seed 7 makes these 40000 bytes the same on every run.
    writeFile(source() + "/random.bin", randomBytes(40000, 7));
    writeFile(source() + "/empty.txt", {});
    writeFile(source() + "/SkwData/Narrativ/note.skd", "{\\rtf1 narrative}");
    // The file name contains a non-ASCII character given as UTF-8 bytes, so name encoding is
    // exercised.
    writeFile(source() + QString::fromUtf8("/SkwData/Letter/\xc3\x9c"
                                           "berweisung.skd"),
              "{\\rtf1 letter}");
    // Leaves an empty folder in the tree so that round trips must keep it.
    QDir().mkpath(source() + "/SkwData/Template");
}

int ArchiveFixture::run(const QString& program, const QStringList& arguments, QString* output,
                        const QString& workingDir) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    // Closing stdin gives the child end-of-file if it tries to read input.
    process.closeWriteChannel();
    // After 60 seconds the wait gives up and returns -1 without reading output. A crash also gives
    // -1 instead of an exit code.
    if (!process.waitForFinished(60000))
        return -1;
    if (output)
        *output = QString::fromUtf8(process.readAll());
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

int ArchiveFixture::python(const QString& script, const QStringList& arguments, QString* output) {
    // Each call overwrites the same script.py in the fixture folder.
    const QString file = path(QStringLiteral("script.py"));
    writeFile(file, script.toUtf8());
    return run(QStringLiteral("python3"), QStringList{file} + arguments, output);
}

QMap<QString, QByteArray> ArchiveFixture::tree(const QString& folder) {
    QMap<QString, QByteArray> result;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    const QDir base(folder);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString name = base.relativeFilePath(info.absoluteFilePath());
        if (info.isDir()) {
            // Folders are stored with a trailing slash and empty content, so empty folders count
            // in the comparison.
            result.insert(name + '/', {});
        } else {
            QFile file(info.absoluteFilePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            result.insert(name, file.readAll());
        }
    }
    return result;
}

void ArchiveFixture::expectSameTree(const QString& actual, const QString& expected) {
    const auto a = tree(actual);
    const auto e = tree(expected);
    // Comparing the sorted key lists as one joined string shows every extra or missing entry in a
    // single failure message.
    EXPECT_EQ(a.keys().join(", ").toStdString(), e.keys().join(", ").toStdString());
    // Contents are then checked for each expected entry. An entry missing from the actual tree
    // compares as empty.
    for (auto it = e.begin(); it != e.end(); ++it)
        EXPECT_TRUE(a.value(it.key()) == it.value()) << "differs: " << it.key().toStdString();
}

void ArchiveFixture::writeFile(const QString& path, const QByteArray& data) {
    // Parent folders are created first, and Truncate replaces any earlier file of that name.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
}

QByteArray ArchiveFixture::randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray data(size, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(random.bounded(256));
    return data;
}
