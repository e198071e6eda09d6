#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tools {

// A small generator whose sequence depends on the seed alone (splitmix64), on every machine
// and library: the standard distributions are free to differ between implementations, and the
// demo practice must come out byte for byte the same from the same seed.
class DemoRandom {
public:
    explicit DemoRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();
    int below(int n);               // 0 .. n-1
    int between(int low, int high); // low .. high
    bool chance(int percent);       // true in about percent of the calls
    QString pick(const QStringList& list);
    QString digits(int count); // decimal digits, leading zeros kept
    QDate dateBetween(const QDate& first, const QDate& last);

private:
    std::uint64_t state_;
};

} // namespace tools
