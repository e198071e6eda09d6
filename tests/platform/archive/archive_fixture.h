#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A temporary folder with a small data folder to archive, and the outside judges.
class ArchiveFixture : public ::testing::Test {
protected:
    void SetUp() override;

    QString path(const QString& name) const { return dir_.filePath(name); }
    // The data folder: nested files, an empty file, an empty folder, incompressible bytes and a
    // name outside ASCII.
    QString source() const { return path(QStringLiteral("source")); }

    // Runs a program (never through a shell); returns its exit code, output in *output.
    static int run(const QString& program, const QStringList& arguments, QString* output = nullptr,
                   const QString& workingDir = {});
    // Runs a Python script given as text.
    int python(const QString& script, const QStringList& arguments, QString* output = nullptr);

    // Every file (content) and folder (name with '/', empty content) below folder.
    static QMap<QString, QByteArray> tree(const QString& folder);
    // Same names and the same bytes in both trees.
    static void expectSameTree(const QString& actual, const QString& expected);
    static void writeFile(const QString& path, const QByteArray& data);
    static QByteArray randomBytes(int size, quint32 seed);

private:
    QTemporaryDir dir_;
};
