#pragma once

#include <QProcess>
#include <QString>

// Another workstation holding a table: a separate sqlite3 shell inside BEGIN EXCLUSIVE on the
// file, so no other process can read or write it until release() or destruction (or until
// the holder ends on its own after releaseAfterSeconds, when that is given).
class TableHolder {
public:
    explicit TableHolder(const QString& file, double releaseAfterSeconds = 0) {
        shell_.start(QStringLiteral("sqlite3"), {file});
        if (!shell_.waitForStarted(10000))
            return;
        QByteArray script = "BEGIN EXCLUSIVE;\nSELECT 'held';\n";
        if (releaseAfterSeconds > 0)
            script += ".shell sleep " + QByteArray::number(releaseAfterSeconds) + "\nCOMMIT;\n";
        shell_.write(script);
        while (!shell_.canReadLine() && shell_.state() == QProcess::Running)
            shell_.waitForReadyRead(10000);
        held_ = shell_.readLine().trimmed() == "held";
    }
    ~TableHolder() { release(); }
    TableHolder(const TableHolder&) = delete;
    TableHolder& operator=(const TableHolder&) = delete;

    bool held() const { return held_; }
    void release() {
        if (shell_.state() == QProcess::NotRunning)
            return;
        shell_.closeWriteChannel(); // the shell ends, and its transaction with it
        if (!shell_.waitForFinished(10000))
            shell_.kill();
        shell_.waitForFinished(10000);
        held_ = false;
    }

private:
    QProcess shell_;
    bool held_ = false;
};
