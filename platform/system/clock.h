#pragma once

#include <QDate>
#include <QDateTime>
#include <functional>

namespace sys {

// The program's clock: local date and time, replaceable in tests.
QDateTime now();
QDate today();

// Makes now() return what the function returns; an empty function restores the real clock.
void setClockForTesting(std::function<QDateTime()> clock);

// Holds the clock at a fixed moment while it lives.
class FixedClock {
public:
    explicit FixedClock(const QDateTime& moment);
    ~FixedClock();
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;
    void set(const QDateTime& moment);

private:
    QDateTime moment_;
};

} // namespace sys
