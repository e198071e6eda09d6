/*
 * Packs a second start's arguments into a message payload and unpacks them, builds the remembered
 * registry value and takes its document part back out, and runs the hand-over itself.
 * HandOverToRunningInstance makes a relative document path absolute first. Unless this process
 * holds the single-instance lock, it then waits for the serving main window. Once that window is
 * found, it raises it, writes the registry value and posts the encoded arguments. The payload is
 * the fixed 8-byte prefix followed by each argument in UTF-8 ended by a NUL byte.
 */
#include "editor/main/hand_over.h"

#include "editor/main/form_skw_main.h"
#include "library/util/function_lib.h"
#include "platform/system/paths.h"
#include "platform/system/single_instance.h"
#include "platform/system/window_directory.h"
#include "platform/system/window_messages.h"

#include <QDebug>
#include <QDir>

namespace {

const QByteArray Magic("SKWARGS1", 8);

} // namespace

QByteArray EncodeHandOverArguments(const QStringList& arguments) {
    QByteArray payload = Magic;
    for (const QString& argument : arguments) {
        payload += argument.toUtf8();
        payload += '\0';
    }
    return payload;
}

std::optional<QStringList> DecodeHandOverArguments(const QByteArray& payload) {
    // A payload longer than the prefix must end in NUL, so the search below always finds a
    // terminator. Example: a payload of prefix + "a\0b c\0" gives "a" (0 to 1), then "b c" (2 to
    // 5), then stops at 6; a bare prefix gives an empty list.
    if (!payload.startsWith(Magic) || (payload.size() > Magic.size() && !payload.endsWith('\0')))
        return std::nullopt;
    QStringList arguments;
    const QByteArray body = payload.mid(Magic.size());
    qsizetype start = 0;
    while (start < body.size()) {
        const qsizetype end = body.indexOf('\0', start);
        arguments << QString::fromUtf8(body.mid(start, end - start));
        start = end + 1;
    }
    return arguments;
}

QString HandOverValue(const QStringList& arguments) {
    // Missing arguments read as empty, so ["doc.skd"] gives "doc.skd " with a trailing blank.
    return arguments.value(0) + QLatin1Char(' ') + arguments.value(1);
}

QString DocumentOfHandOverValue(const QString& value) {
    const qsizetype blank = value.indexOf(QLatin1Char(' '));
    return blank < 0 ? QString() : value.left(blank);
}

QStringList WithAbsoluteDocumentPath(const QStringList& arguments, const QString& workingFolder) {
    QStringList result = arguments;
    const QString document = arguments.value(0);
    // A first argument starting with -N or -V is passed on unchanged.
    if (document.isEmpty() || document.startsWith(QLatin1String("-N")) ||
        document.startsWith(QLatin1String("-V")))
        return result;
    const QString path = sys::fromOutsidePath(document);
    if (QDir::isRelativePath(path))
        result[0] = QDir::cleanPath(QDir(workingFolder).absoluteFilePath(path));
    return result;
}

bool HandOverToRunningInstance(sys::SingleInstance& instance, const QStringList& given) {
    const QStringList arguments = WithAbsoluteDocumentPath(given, QDir::currentPath());
    const QString mainClass = QString::fromLatin1(TformSKWMain::ClassName);
    std::optional<sys::WindowHandle> window;
    try {
        // The lock decides who serves; the window may still be on its way in the one that does.
        if (!instance.isPrimary()) {
            // A window not yet found with 10000 as the limit, combined with a lock that can now be
            // taken, means this process starts as the instance.
            window = sys::waitForWindow(mainClass, 10000);
            if (!window && instance.tryAcquire())
                return false; // the serving process ended meanwhile
        }
        // A primary process never looked, so window is empty and it starts as the instance; a
        // TAppBuilder window also prevents the hand-over.
        if (!window || sys::windowExists(QStringLiteral("TAppBuilder")))
            return false;
    } catch (const std::exception& error) {
        qWarning() << "Cannot look for a running instance:" << error.what();
        return false;
    }

    // While the running instance shows its login window it is left where it is.
    if (!sys::windowExists(QStringLiteral("TformSKUserLogin"))) {
        sys::restoreWindow(*window);
        sys::bringWindowToTop(*window);
    }
    try {
        RegWriteString(sys::RegistryRoot::CurrentUser, QString::fromLatin1(HandOverKey),
                       QString::fromLatin1(HandOverValueName), HandOverValue(arguments));
    } catch (const std::exception& error) {
        // The message carries the arguments anyway.
        qWarning() << "Cannot remember the hand-over:" << error.what();
    }
    sys::postMessage(*window, sys::WM_SKWPARAM, 0, 0, EncodeHandOverArguments(arguments));
    sys::setForegroundWindow(*window);
    return true;
}
