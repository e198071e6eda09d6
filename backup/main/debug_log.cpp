/*
 * Keeps the debug switch in one static flag, which ReadDebugSwitch reads from the ini file or
 * SetDebugLogOn sets directly, and writes timestamped entries to the log only while it is on.
 */
#include "backup/main/debug_log.h"

#include "platform/system/ansi_text.h"
#include "platform/system/clock.h"
#include "platform/system/date_text.h"
#include "platform/system/error.h"
#include "platform/system/ini_file.h"
#include "platform/system/paths.h"

#include <QFile>

namespace {
bool& debugSwitch() {
    static bool on = false;
    return on;
}
} // namespace

void ReadDebugSwitch() {
    bool on = false;
    // A missing or unreadable ini file leaves the log off; only the exact text "True" turns it on.
    try {
        const sys::IniFile ini(sys::joinPath(sys::programFolder(), QStringLiteral("ads.ini")));
        on = ini.readString(QStringLiteral("DEBUGGING"), QStringLiteral("TurnOn"),
                            QStringLiteral("False")) == u"True";
    } catch (const sys::Error&) {
    }
    debugSwitch() = on;
}

bool DebugLogOn() {
    return debugSwitch();
}

void SetDebugLogOn(bool on) {
    debugSwitch() = on;
}

QString DebugLogPath() {
    return sys::joinPath(sys::programFolder(), QStringLiteral("zVaultixDBG.log"));
}

void WriteDebugLog(const QString& text, bool append) {
    if (!DebugLogOn())
        return;
    QFile file(DebugLogPath());
    if (!file.open(QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate)))
        return;
    const QDateTime moment = sys::now();
    const QString entry = sys::formatDateTime(QStringLiteral("c"), moment) + text;
    // Each entry is a blank, the date and time, the text, " - " and the long time, then a line
    // holding one blank, converted to ANSI.
    file.write(sys::toAnsi(u' ' + entry + QStringLiteral(" - ") + sys::longTimeText(moment.time()) +
                           QStringLiteral("\r\n \r\n")));
}
