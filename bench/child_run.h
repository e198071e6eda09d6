#pragma once

// Running the two sides of a benchmark as child processes, so that wall time and peak memory
// are measured the same way for both. A child spawned directly starts its peak memory count
// from the size of the process that spawned it, so children run under /usr/bin/time.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// The parent side's command line: pairs of "--name value" (the last of a name counts), and the
// folder to work in: the one "--work" names, made when missing, or else a temporary one that
// lives as long as this object.
class Options {
public:
    Options(int argc, char** argv) {
        for (int i = 1; i + 1 < argc; i += 2)
            values_[argv[i]] = argv[i + 1];
        const QString given = text("--work");
        work = given.isEmpty() ? temp_.path() : given;
        QDir().mkpath(work);
    }
    int number(const char* name, int fallback) const {
        const auto found = values_.find(name);
        return found == values_.end() ? fallback : std::atoi(found->second.c_str());
    }
    QString text(const char* name) const {
        const auto found = values_.find(name);
        return found == values_.end() ? QString() : QString::fromLocal8Bit(found->second);
    }

    QString work;

private:
    QTemporaryDir temp_;
    std::map<std::string, std::string> values_;
};

// The running program's absolute path, for spawning its own child side.
inline std::string selfPath(const char* argv0) {
    return QFileInfo(QString::fromLocal8Bit(argv0)).absoluteFilePath().toStdString();
}

struct Run {
    double seconds = 0;
    double peakMb = 0;
    bool ok = false;
};

// Runs argv (looked up on PATH) in workingDir with its standard output thrown away. With
// /usr/bin/time at hand the child runs under it, which measures the child's own peak.
inline Run spawn(const std::vector<std::string>& command, const std::string& workingDir = {}) {
    // One file per benchmark process: two benchmarks at once must not read each other's peak.
    const std::string peakFile =
        QDir::temp().filePath(QStringLiteral("bench-child-peak-%1").arg(getpid())).toStdString();
    const bool timed = QFile::exists("/usr/bin/time");
    std::vector<std::string> argv = command;
    if (timed)
        argv.insert(argv.begin(), {"/usr/bin/time", "-f", "%M", "-o", peakFile});
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Run run;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        run.peakMb = usage.ru_maxrss / 1024.0;
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        QFile peak(QString::fromStdString(peakFile));
        if (timed && peak.open(QIODevice::ReadOnly))
            run.peakMb = peak.readAll().trimmed().split('\n').last().toDouble() / 1024.0;
        peak.remove();
    }
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// The best of three runs: the machine may be busy with other work.
inline Run best(const std::vector<std::string>& argv, const std::string& workingDir = {},
                const std::string& removeFirst = {}) {
    Run result;
    for (int i = 0; i < 3; ++i) {
        if (!removeFirst.empty()) {
            QDir(QString::fromStdString(removeFirst)).removeRecursively();
            QFile::remove(QString::fromStdString(removeFirst));
        }
        const Run run = spawn(argv, workingDir);
        if (i == 0 || run.seconds < result.seconds)
            result.seconds = run.seconds;
        result.peakMb = std::max(result.peakMb, run.peakMb);
        result.ok = (i == 0 || result.ok) && run.ok;
    }
    return result;
}

// LibreOffice headless as the peer that converts documents, with a profile of its own in the
// work folder. Without soffice on PATH it converts nothing and its runs stay empty.
struct LibreOffice {
    explicit LibreOffice(const QString& workFolder)
        : soffice(QStandardPaths::findExecutable(QStringLiteral("soffice")).toStdString()),
          profile("-env:UserInstallation=file://" + (workFolder + "/profile").toStdString()),
          outDir((workFolder + "/lo").toStdString()) {}

    bool found() const { return !soffice.empty(); }
    std::vector<std::string> convert(const char* format, const std::string& in) const {
        return {soffice, profile, "--headless", "--convert-to", format, "--outdir", outDir, in};
    }
    // The first start makes the profile, which no timed run should pay for.
    void warmUp(const std::string& in) const {
        if (found())
            spawn(convert("txt", in));
    }
    Run best(const char* format, const std::string& in) const {
        return found() ? bench::best(convert(format, in)) : Run{};
    }

    std::string soffice;
    std::string profile;
    std::string outDir;
};

inline void report(const char* what, const Run& ours, const Run& peer) {
    std::printf("%-28s %8.2f s %8.2f s %7.2f %9.1f MB %9.1f MB%s\n", what, ours.seconds,
                peer.seconds, ours.seconds / peer.seconds, ours.peakMb, peer.peakMb,
                ours.ok && peer.ok ? "" : "  (a side failed)");
}

} // namespace bench
