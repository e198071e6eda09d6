/*
 * Converts between item names and file system names, and between Qt dates and the packed MS-DOS
 * date and time fields, clamping to the range those fields hold.
 */
#include "platform/archive/item.h"

#include <QFile>
#include <algorithm>
#include <ctime>

namespace zip {

QByteArray Item::fileSystemName() const {
    return rawName.isEmpty() ? QFile::encodeName(name) : rawName;
}

QDateTime Item::modified() const {
    // Bits 9 to 15 hold years since 1980, bits 5 to 8 the month and bits 0 to 4 the day. A zero
    // month or day makes the date invalid, and it falls back to 1980-01-01.
    const QDate date(1980 + (dosDate >> 9), (dosDate >> 5) & 0x0F, dosDate & 0x1F);
    const QTime time((dosTime >> 11) & 0x1F, (dosTime >> 5) & 0x3F, (dosTime & 0x1F) * 2);
    return QDateTime(date.isValid() ? date : QDate(1980, 1, 1),
                     time.isValid() ? time : QTime(0, 0));
}

namespace {

void toDos(QDate d, QTime t, quint16& dosDate, quint16& dosTime) {
    if (!d.isValid() || d.year() < 1980) {
        d = QDate(1980, 1, 1);
        t = QTime(0, 0);
    } else if (d.year() > 2107) {
        d = QDate(2107, 12, 31);
        t = QTime(23, 59, 58);
    }
    dosDate = static_cast<quint16>(((d.year() - 1980) << 9) | (d.month() << 5) | d.day());
    dosTime = static_cast<quint16>((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2));
}

} // namespace

void toDosDateTime(const QDateTime& time, quint16& dosDate, quint16& dosTime) {
    const QDateTime local = time.toLocalTime();
    toDos(local.date(), local.time(), dosDate, dosTime);
}

void toDosDateTime(qint64 secondsSinceEpoch, quint16& dosDate, quint16& dosTime) {
    const time_t seconds = static_cast<time_t>(secondsSinceEpoch);
    tm local{};
    ::localtime_r(&seconds, &local);
    // tm_sec can be 60 for a leap second, which QTime would reject.
    toDos(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          QTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59)), dosDate, dosTime);
}

} // namespace zip
