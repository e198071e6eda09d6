#pragma once

#include "platform/system/ansi_text.h"

#include <QByteArray>
#include <QString>

namespace sys {

// Message numbers the programs and the practice program exchange.
inline constexpr int WM_USER = 0x0400;
inline constexpr int WM_COPYDATA = 0x004A;      // table refresh notice; payload: table name
inline constexpr int WM_CPFOCUS = WM_USER + 20; // 1044: a control gained or lost the focus
inline constexpr int WM_SKWPARAM = 0x423;       // 1059: second start hands its arguments over
inline constexpr int WM_IDLEQUERY = 0x4AB;      // 1195: idle question and answer
inline constexpr int WM_CPDATAUPDATED = 6024;   // data changed, to the parent window
inline constexpr int WM_CPCHILDUPDATE = 6025;   // forwarded to the last child window

// lParam values of WM_IDLEQUERY; wParam names the asking (or answering) window.
inline constexpr qint64 IDLE_ASK = 5;
inline constexpr qint64 IDLE_ANSWER_IDLE = 3;
inline constexpr qint64 IDLE_ANSWER_BUSY = 2;

// Requests a second process makes of a running window. The receiving endpoint turns them
// into signals; the window decides what they mean for it.
inline constexpr int WM_SYS_RESTORE = 0xBF01;    // restore when minimised
inline constexpr int WM_SYS_BRINGTOTOP = 0xBF02; // raise above the program's other windows
inline constexpr int WM_SYS_FOREGROUND = 0xBF03; // make the foreground window

// The data block of a table refresh notice: the name in cp1252, zero-terminated.
inline QByteArray copyDataFromText(const QString& text) {
    QByteArray bytes = toAnsi(text);
    bytes.append('\0');
    return bytes;
}

// The text of a data block: the bytes up to the first zero (or all of them).
inline QString textFromCopyData(const QByteArray& payload) {
    const qsizetype end = payload.indexOf('\0');
    return fromAnsi(end < 0 ? QByteArrayView(payload) : QByteArrayView(payload).first(end));
}

} // namespace sys
