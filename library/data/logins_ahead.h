#pragma once

#include <QString>
#include <future>
#include <vector>

// A start-up on a practice reached through its dictionary logs in there as the security
// account, as "Startup" and, after the user's login, as the user's working account; each first
// login derives its password's key (several milliseconds). This proves those passwords on
// worker threads, side by side, while the main window is being built, so that the start-up's
// connections find them proven in the process. Nothing is connected or written: a password
// that does not match is not proven, and the connection that uses it fails as before.
class LoginsAhead {
public:
    // The practice's folder (or its dictionary file) and the code of the user the command line
    // logs in, if any. A folder without a dictionary file of its own is left alone.
    LoginsAhead(const QString& practice, const QString& userCode);
    ~LoginsAhead(); // waits for the proofs
    LoginsAhead(const LoginsAhead&) = delete;
    LoginsAhead& operator=(const LoginsAhead&) = delete;

    void wait();

private:
    std::vector<std::future<void>> proofs_;
};
