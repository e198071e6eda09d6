/*
 * Names window sockets in a folder, hands out window handles and frames messages for the socket
 * connections. Each socket is a file named "<class>-<handle>", and sockets() lists only those that
 * really are sockets, sorted by handle. nextHandle holds an exclusive flock on the folder's
 * ".handles" counter file while it reads the stored value, raises it to the largest live socket
 * handle, and writes back one more. encode and takeMessage are the two sides of one frame: a fixed
 * big-endian header followed by the payload. takeMessage takes one complete frame off the front of
 * a receive buffer, leaves a partial frame in place, and flags bytes that can never become a
 * frame.
 */
#include "platform/system/window_wire.h"

#include <QDir>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys::wire {

namespace {

constexpr char kMagic[4] = {'S', 'K', 'W', 'M'};
// Header layout: magic at offset 0, number at 4, wParam at 8, lParam at 16, payload length at 24;
// 28 bytes in all, so a 5-byte payload makes a 33-byte frame.
constexpr qsizetype kHeaderSize = 4 + 4 + 8 + 8 + 4;
// Larger blocks are taken as garbage rather than buffered.
constexpr quint32 kMaxPayload = 64u * 1024 * 1024;

const QRegularExpression& socketName() {
    // The class part uses the same rule as checkName. The handle may not start with 0, so there is
    // no zero handle and no leading zeros. At most 18 digits always fits in a qint64, so
    // toLongLong cannot overflow.
    static const QRegularExpression re(QStringLiteral("^([A-Za-z0-9_]{1,64})-([1-9][0-9]{0,17})$"));
    return re;
}

bool isSocket(const QString& path) {
    struct stat st {};
    // lstat does not follow symlinks, so a link that points at a socket is not taken as one.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

void checkName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{1,64}$"));
    if (!re.match(name).hasMatch())
        throw WindowError("Not a window class name: \"" + name.left(80) + "\"");
}

QString socketPath(const QString& folder, const QString& className, WindowHandle handle) {
    return folder + QLatin1Char('/') + className + QLatin1Char('-') + QString::number(handle);
}

QList<Socket> sockets(const QString& folder) {
    QList<Socket> found;
    // Sockets only show up in the listing with QDir::System. The ".handles" counter is listed
    // through QDir::Hidden but fails the name pattern.
    const QStringList names = QDir(folder).entryList(QDir::System | QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        const auto match = socketName().match(name);
        if (!match.hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        if (isSocket(path))
            found.append({match.captured(1), match.captured(2).toLongLong(), path});
    }
    // Handles only grow, so sorting by handle gives the oldest window first.
    std::sort(found.begin(), found.end(),
              [](const Socket& a, const Socket& b) { return a.handle < b.handle; });
    return found;
}

WindowHandle nextHandle(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/.handles"));
    // The first call creates an empty file, which reads as a last handle of 0. The lock is held
    // until the descriptor closes.
    Fd file{::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)};
    if (file.fd < 0 || ::flock(file.fd, LOCK_EX) != 0)
        throw WindowError("Cannot open the window handle counter in " + folder);
    char text[32] = {};
    // Reads at most 31 bytes, which leaves a terminating zero. Text that is not a number gives 0,
    // so the counter then rests on the live sockets alone.
    const ssize_t size = ::pread(file.fd, text, sizeof text - 1, 0);
    WindowHandle last = size > 0 ? QByteArray(text, size).trimmed().toLongLong() : 0;
    // A counter file lost while windows live must not hand out their handles again.
    for (const Socket& socket : sockets(folder))
        last = std::max(last, socket.handle);
    const WindowHandle next = last + 1;
    const QByteArray out = QByteArray::number(next) + '\n';
    // Truncates first, so a shorter number leaves no old digits behind. Example: the file holds
    // "41" and the live sockets reach 45, so "46\n" is written and 46 is returned.
    if (::ftruncate(file.fd, 0) != 0 ||
        ::pwrite(file.fd, out.constData(), out.size(), 0) != out.size())
        throw WindowError("Cannot write the window handle counter in " + folder);
    // Fd's destructor closes the descriptor, which also drops the flock, on this return and on
    // both throws.
    return next; // the lock ends with the descriptor
}

QByteArray encode(const Message& message) {
    QByteArray bytes(kHeaderSize, Qt::Uninitialized);
    char* p = bytes.data();
    std::copy(std::begin(kMagic), std::end(kMagic), p);
    qToBigEndian<qint32>(message.number, p + 4);
    qToBigEndian<qint64>(message.wParam, p + 8);
    qToBigEndian<qint64>(message.lParam, p + 16);
    // The payload size is written as 32 bits; takeMessage refuses any length above kMaxPayload.
    qToBigEndian<quint32>(static_cast<quint32>(message.payload.size()), p + 24);
    bytes.append(message.payload);
    return bytes;
}

std::optional<Message> takeMessage(QByteArray& buffer, bool& broken) {
    broken = false;
    // With less than a header, the buffer counts as broken only when its bytes so far differ from
    // the magic. "SK" waits for more, a differing first byte is broken, and an empty buffer is not
    // broken.
    if (buffer.size() < kHeaderSize) {
        broken = !QByteArrayView(kMagic, 4).startsWith(
            QByteArrayView(buffer).first(std::min<qsizetype>(buffer.size(), 4)));
        return std::nullopt;
    }
    const char* p = buffer.constData();
    const quint32 length = qFromBigEndian<quint32>(p + 24);
    // The magic and the length cap are checked before waiting for the payload, so a garbage length
    // never makes the caller buffer up to 4 GiB.
    if (!QByteArrayView(buffer).startsWith(QByteArrayView(kMagic, 4)) || length > kMaxPayload) {
        broken = true;
        return std::nullopt;
    }
    // An incomplete payload is not broken. The caller appends more bytes and calls again.
    if (buffer.size() < kHeaderSize + qsizetype(length))
        return std::nullopt;
    Message message;
    message.number = qFromBigEndian<qint32>(p + 4);
    message.wParam = qFromBigEndian<qint64>(p + 8);
    message.lParam = qFromBigEndian<qint64>(p + 16);
    message.payload = buffer.mid(kHeaderSize, length);
    // Removes just this frame, so any frames behind it stay for the next call.
    buffer.remove(0, kHeaderSize + length);
    return message;
}

} // namespace sys::wire
