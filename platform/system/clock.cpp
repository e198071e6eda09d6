/*
 * A process-wide std::function overrides the clock while it is set, and now() and today() read
 * through it. FixedClock installs a lambda that returns its own moment_, so set() changes what
 * now() reports until the destructor restores the real clock.
 */
#include "platform/system/clock.h"

namespace sys {
namespace {

std::function<QDateTime()>& testClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime now() {
    const auto& clock = testClock();
    return clock ? clock() : QDateTime::currentDateTime();
}

QDate today() {
    return now().date();
}

void setClockForTesting(std::function<QDateTime()> clock) {
    testClock() = std::move(clock);
}

FixedClock::FixedClock(const QDateTime& moment) : moment_(moment) {
    setClockForTesting([this] { return moment_; });
}

FixedClock::~FixedClock() {
    setClockForTesting({});
}

void FixedClock::set(const QDateTime& moment) {
    moment_ = moment;
}

} // namespace sys
