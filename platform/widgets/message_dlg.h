#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace wid {

enum class MsgType { Information, Warning, Error, Confirmation };

struct MessageRecord {
    MsgType type;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The programs' one way to show a message box and wait for the answer. The answer is the
// button pressed (Cancel, or No when there is no Cancel, when the box is closed otherwise).
QMessageBox::StandardButton messageDlg(const QString& text, MsgType type,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QWidget* parent = nullptr);

// The standard error box: the error's text with OK.
void showError(const QString& text, QWidget* parent = nullptr);

// Replaces the boxes (tests answer them without a modal loop); an empty handler brings the
// boxes back. Returns the handler it replaced.
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRecord&)>;
MessageHandler setMessageHandler(MessageHandler handler);

// The handler in place (empty when the boxes are shown), for boxes of their own that must
// answer tests the same way.
const MessageHandler& currentMessageHandler();

} // namespace wid
