/*
 * Shows each message box of the programs and returns the button pressed, or hands the message to
 * an installed handler instead. The handler is one function-local static that setMessageHandler
 * swaps and currentMessageHandler exposes.
 */
#include "platform/widgets/message_dlg.h"

#include <QApplication>

namespace wid {

namespace {

MessageHandler& handlerSlot() {
    static MessageHandler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton messageDlg(const QString& text, MsgType type,
                                       QMessageBox::StandardButtons buttons, QWidget* parent) {
    // An installed handler answers by itself: no box is made, the text keeps its CRs, and its
    // answer is returned unchecked.
    if (const MessageHandler& handler = handlerSlot())
        return handler(MessageRecord{type, text, buttons});

    QMessageBox::Icon icon = QMessageBox::Information;
    QString title = QStringLiteral("Information");
    switch (type) {
    case MsgType::Information:
        break;
    case MsgType::Warning:
        icon = QMessageBox::Warning;
        title = QStringLiteral("Warning");
        break;
    case MsgType::Error:
        icon = QMessageBox::Critical;
        title = QStringLiteral("Error");
        break;
    case MsgType::Confirmation:
        icon = QMessageBox::Question;
        title = QStringLiteral("Confirm");
        break;
    }
    // The programs' texts break lines with CR, as their original platform did.
    QString shown = text;
    // CRLF is replaced first, so it becomes one newline rather than two: "a\r\nb\rc" becomes
    // "a\nb\nc".
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Without a parent the box takes the active window, if there is one.
    QMessageBox box(icon, title, shown, buttons, parent ? parent : QApplication::activeWindow());
    const int answer = box.exec();
    // Escape or the window's close button can give an answer that is not one of the buttons; it
    // becomes Cancel when Cancel is offered, else No. A Yes|No box closed that way answers No.
    if (answer == QMessageBox::NoButton || !buttons.testFlag(QMessageBox::StandardButton(answer)))
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
    return QMessageBox::StandardButton(answer);
}

void showError(const QString& text, QWidget* parent) {
    messageDlg(text, MsgType::Error, QMessageBox::Ok, parent);
}

const MessageHandler& currentMessageHandler() { return handlerSlot(); }

MessageHandler setMessageHandler(MessageHandler handler) {
    return std::exchange(handlerSlot(), std::move(handler));
}

} // namespace wid
