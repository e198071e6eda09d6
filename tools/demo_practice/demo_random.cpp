/*
 * Advances one 64-bit state by a fixed step and mixes it into each output, so every helper below
 * draws from that single stream and the order of calls decides every value.
 */
#include "tools/demo_practice/demo_random.h"

namespace tools {

std::uint64_t DemoRandom::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// An n of zero or less yields 0 without a division, so between(5, 4) returns 5 and pick on an
// empty list never divides.
int DemoRandom::below(int n) {
    return n <= 0 ? 0 : int(next() % std::uint64_t(n));
}

int DemoRandom::between(int low, int high) {
    return low + below(high - low + 1);
}

bool DemoRandom::chance(int percent) {
    return below(100) < percent;
}

QString DemoRandom::pick(const QStringList& list) {
    return list.isEmpty() ? QString() : list.at(below(int(list.size())));
}

QString DemoRandom::digits(int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + below(10));
    return s;
}

QDate DemoRandom::dateBetween(const QDate& first, const QDate& last) {
    return first.addDays(below(int(first.daysTo(last)) + 1));
}

} // namespace tools
