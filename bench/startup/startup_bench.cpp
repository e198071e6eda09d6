// Start-up to the first window: the editor (logged in on the demo practice from its command
// line) against LibreOffice Writer and against a bare Qt Widgets window (its floor), each
// started as a whole process on an X display and timed until the X server maps its main window.
// Runs on $DISPLAY, or on an Xvfb of its own when there is none. Where LibreOffice cannot show a
// window (its "nogui" packages have no X11 plug-in), only the editor's time is printed, against a
// fixed goal. The counted starts of the editor and the bare window also note their processor time
// to the window (main thread and process, through a preloaded clock): figures the machine's load
// moves far less than the wall times.
//
//   startup_bench [--runs 5] [--patients 2000] [--work FOLDER] [--timeout-ms 20000]
#include "bench/child_run.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

pid_t ownDisplay = -1; // the Xvfb this run started, ended on every way out

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "%s\n", message);
    if (ownDisplay > 0) {
        kill(ownDisplay, SIGTERM);
        waitpid(ownDisplay, nullptr, 0);
    }
    std::exit(2);
}

// The title of a window, from _NET_WM_NAME (UTF-8) or else WM_NAME.
QString titleOf(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == utf8)
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data != nullptr)
        XFree(data);
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return title;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0; // a window may be gone before its title is read
}

pid_t start(const std::vector<std::string>& command) {
    const pid_t child = fork();
    if (child == 0) {
        setpgid(0, 0); // LibreOffice starts a second process; the group ends both
        std::vector<char*> args;
        for (const std::string& a : command)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execvp(args[0], args.data());
        _exit(127);
    }
    return child;
}

void end(pid_t child) {
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// Seconds from the start of command until a window whose title contains needle is mapped;
// a negative value when the program ended or the time ran out first.
double timeToWindow(const std::vector<std::string>& command, const QString& needle, int timeoutMs) {
    // A server just started may take a moment to accept connections.
    Display* display = XOpenDisplay(nullptr);
    for (int tries = 0; display == nullptr && tries < 100; ++tries) {
        usleep(20000);
        display = XOpenDisplay(nullptr);
    }
    if (display == nullptr)
        fail(("cannot open the X display " + qgetenv("DISPLAY")).constData());
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    const auto begun = Clock::now();
    const pid_t child = start(command);
    double seconds = -1;
    while (seconds < 0) {
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(Clock::now() - begun).count();
        if (elapsedMs > timeoutMs || waitpid(child, nullptr, WNOHANG) == child)
            break;
        if (XPending(display) == 0) {
            pollfd ready{ConnectionNumber(display), POLLIN, 0};
            poll(&ready, 1, 20);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const auto stamp = Clock::now();
        Window window = None;
        if (event.type == MapNotify && !event.xmap.override_redirect) {
            window = event.xmap.window;
            // A title given after the window is shown counts from when it is given.
            XSelectInput(display, window, PropertyChangeMask);
        } else if (event.type == PropertyNotify) {
            window = event.xproperty.window;
        }
        if (window != None && titleOf(display, window).contains(needle))
            seconds = std::chrono::duration<double>(stamp - begun).count();
    }
    end(child);
    XCloseDisplay(display);
    return seconds;
}

// An Xvfb of our own on a free display number, for the life of this object.
class VirtualDisplay {
public:
    VirtualDisplay() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(pipeFds[0]);
            const std::string fd = std::to_string(pipeFds[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        char number[32] = {};
        const ssize_t got = read(pipeFds[0], number, sizeof number - 1);
        close(pipeFds[0]);
        if (got > 0)
            display = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
        ownDisplay = pid_;
    }
    ~VirtualDisplay() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        ownDisplay = -1;
    }
    QString display;

private:
    pid_t pid_ = -1;
};

void copyTree(const QString& from, const QString& to) {
    QDir(to).removeRecursively();
    if (std::system(QStringLiteral("cp -a '%1' '%2'").arg(from, to).toLocal8Bit().constData()) != 0)
        fail("cannot copy the demo practice");
}

// The programs' processor time to their first window, as the preloaded clock notes it.
class ProcessorClock {
public:
    ProcessorClock(const QString& here, const QString& work)
        : module_(here + QStringLiteral("/startup_clock.so")),
          file_(work + QStringLiteral("/clock")) {}
    bool present() const { return QFile::exists(module_); }

    // Seconds to the window, as timeToWindow; the clock notes the start when counted.
    double time(const std::vector<std::string>& command, const QString& needle, int timeoutMs,
                bool counted, std::vector<std::pair<double, double>>& noted) {
        QFile::remove(file_);
        if (counted && present()) {
            qputenv("LD_PRELOAD", QFile::encodeName(module_));
            qputenv("STARTUP_CLOCK_TO", QFile::encodeName(file_));
        }
        const double seconds = timeToWindow(command, needle, timeoutMs);
        qunsetenv("LD_PRELOAD");
        qunsetenv("STARTUP_CLOCK_TO");
        QFile file(file_);
        double thread = 0, process = 0;
        if (file.open(QIODevice::ReadOnly) &&
            std::sscanf(file.readLine().constData(), "%lf %lf", &thread, &process) == 2)
            noted.emplace_back(thread, process);
        return seconds;
    }

private:
    QString module_, file_;
};

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Median milliseconds of the main thread and of the whole process.
std::pair<double, double> medians(const std::vector<std::pair<double, double>>& noted) {
    std::vector<double> threads, processes;
    for (const auto& [thread, process] : noted) {
        threads.push_back(thread);
        processes.push_back(process);
    }
    return {median(threads), median(processes)};
}

struct Best {
    double seconds = -1;
    void take(double s) {
        if (s >= 0 && (seconds < 0 || s < seconds))
            seconds = s;
    }
};

} // namespace

int main(int argc, char** argv) {
    bench::Options options(argc, argv);
    const int runs = options.number("--runs", 5);
    const int timeoutMs = options.number("--timeout-ms", 20000);
    const QString here = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const QString bin = QDir(here + QStringLiteral("/../bin")).absolutePath();
    for (const char* program : {"Skw", "SkDemo", "PracticeStandIn"})
        if (!QFile::exists(bin + QLatin1Char('/') + QLatin1String(program))) {
            std::fprintf(stderr, "missing %s: build the targets Skw, SkDemo and PracticeStandIn\n",
                         program);
            return 2;
        }

    std::optional<VirtualDisplay> virtualDisplay;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        virtualDisplay.emplace();
        if (virtualDisplay->display.isEmpty()) {
            std::fprintf(stderr, "no $DISPLAY and no Xvfb to make one (apt-get install xvfb)\n");
            return 2;
        }
        qputenv("DISPLAY", virtualDisplay->display.toLocal8Bit());
    }
    qputenv("QT_QPA_PLATFORM", "xcb");

    // The editor runs from a folder of its own with the practice program's stand-in beside it
    // (which switches its data functions on), its own settings and window folder.
    const QString work = options.work;
    const QString program = work + QStringLiteral("/program");
    QDir().mkpath(program);
    for (const char* name : {"Skw", "PracticeStandIn"}) {
        QFile::remove(program + QLatin1Char('/') + QLatin1String(name));
        QFile::copy(bin + QLatin1Char('/') + QLatin1String(name),
                    program + QLatin1Char('/') + QLatin1String(name));
    }
    QFile::remove(program + QStringLiteral("/Zv"));
    QFile::link(QStringLiteral("PracticeStandIn"), program + QStringLiteral("/Zv"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work + QStringLiteral("/config")));
    QDir().mkpath(work + QStringLiteral("/runtime"));
    QFile::setPermissions(work + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(work + QStringLiteral("/runtime")));

    // The demo is made (and remembered) in the folder the editor opens; a pristine copy of it
    // is put back before every start.
    const QString root = work + QStringLiteral("/root");
    const QString pristine = work + QStringLiteral("/pristine");
    if (!QFile::exists(pristine + QStringLiteral("/Riverside/zvpat.adt"))) {
        QDir(root).removeRecursively();
        QDir(work + QStringLiteral("/config")).removeRecursively();
        const std::string patients = std::to_string(options.number("--patients", 2000));
        const bench::Run built = bench::spawn({(bin + QStringLiteral("/SkDemo")).toStdString(),
                                               "--program-folder", program.toStdString(), "--root",
                                               root.toStdString(), "--patients", patients});
        if (!built.ok) {
            std::fprintf(stderr, "SkDemo could not build the demo practice\n");
            return 2;
        }
        copyTree(root, pristine);
    }
    const std::vector<std::string> editor{(program + QStringLiteral("/Skw")).toStdString(), "",
                                          (root + QStringLiteral("/Riverside")).toStdString(),
                                          "ADMIN", "ADMIN001"};
    const std::vector<std::string> writer{"soffice",
                                          "--writer",
                                          "--norestore",
                                          "--nologo",
                                          "--nolockcheck",
                                          "-env:UserInstallation=file://" +
                                              (work + QStringLiteral("/lo-profile")).toStdString()};

    // The first start on a new root folder makes its shared data and logged-in users table;
    // it is shown apart and, with LibreOffice's first start (its profile), not counted. Later
    // starts find the practice as the killed one left it, as after a power cut.
    copyTree(pristine, root);
    const std::vector<std::string> bare{
        (here + QStringLiteral("/startup_bare_window")).toStdString()};
    Best ours, theirs, floor;
    double first = -1;
    bool writerShows = true;
    ProcessorClock clock(here, work);
    std::vector<std::pair<double, double>> editorClock, bareClock;
    for (int run = 0; run <= runs; ++run) {
        const double editorSeconds =
            clock.time(editor, QStringLiteral("Scrivora - "), timeoutMs, run > 0, editorClock);
        if (editorSeconds < 0) {
            std::fprintf(stderr, "the editor showed no main window within %d ms\n", timeoutMs);
            return 1;
        }
        if (writerShows) {
            const double writerSeconds =
                timeToWindow(writer, QStringLiteral("LibreOffice Writer"), timeoutMs);
            writerShows = writerSeconds >= 0;
            if (run > 0)
                theirs.take(writerSeconds);
        }
        const double bareSeconds =
            clock.time(bare, QStringLiteral("Bare Qt window"), timeoutMs, run > 0, bareClock);
        if (bareSeconds < 0) {
            std::fprintf(stderr, "the bare Qt window did not show within %d ms\n", timeoutMs);
            return 1;
        }
        if (run > 0)
            floor.take(bareSeconds);
        if (run > 0)
            ours.take(editorSeconds);
        else
            first = editorSeconds;
    }

    std::printf("best of %d starts, to the main window\n", runs);
    std::printf("%-28s %8.3f s\n", "editor (Skw)", ours.seconds);
    std::printf("%-28s %8.3f s (one start, not counted)\n", "editor, new root folder", first);
    std::printf("%-28s %8.3f s\n", "bare Qt Widgets window", floor.seconds);
    std::printf("editor / bare window %.2f; goal: at most 2 (%s)\n", ours.seconds / floor.seconds,
                ours.seconds <= 2 * floor.seconds ? "met" : "not met");
    if (!editorClock.empty() && !bareClock.empty()) {
        // Processor time moves less with the machine's load than the wall times above.
        const auto [editorThread, editorProcess] = medians(editorClock);
        const auto [bareThread, bareProcess] = medians(bareClock);
        std::printf(
            "processor time to the window, median of the starts (main thread / process):\n");
        std::printf("%-28s %8.1f ms / %.1f ms\n", "editor (Skw)", editorThread, editorProcess);
        std::printf("%-28s %8.1f ms / %.1f ms\n", "bare Qt Widgets window", bareThread,
                    bareProcess);
        std::printf("editor / bare window, main thread %.2f\n", editorThread / bareThread);
    }
    if (writerShows && theirs.seconds > 0) {
        const double ratio = ours.seconds / theirs.seconds;
        std::printf("%-28s %8.3f s\n", "LibreOffice Writer", theirs.seconds);
        std::printf("ratio %.2f; goal: at most 0.5 of LibreOffice Writer's start (%s)\n", ratio,
                    ratio <= 0.5 ? "met" : "not met");
    } else {
        std::printf("LibreOffice Writer showed no window within %d ms (no X11 plug-in here?)\n",
                    timeoutMs);
        std::printf("goal: under 0.200 s (%s)\n", ours.seconds < 0.2 ? "met" : "not met");
    }
    return 0;
}
