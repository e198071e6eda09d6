#include "backup/main/modal.h"

#include <QApplication>
#include <QDialog>
#include <utility>

namespace vx {
namespace {

MessageHandler& messageHandler() {
    static MessageHandler handler;
    return handler;
}

ModalRunner& modalRunner() {
    static ModalRunner runner;
    return runner;
}

QMessageBox::Icon iconOf(MsgType type) {
    switch (type) {
    case MsgType::Information:
        return QMessageBox::Information;
    case MsgType::Warning:
        return QMessageBox::Warning;
    case MsgType::Error:
        return QMessageBox::Critical;
    case MsgType::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QMessageBox::StandardButton messageDlg(const QString& text, MsgType type,
                                       QMessageBox::StandardButtons buttons, QWidget* parent) {
    if (messageHandler())
        return messageHandler()(MessageRecord{type, text, buttons});
    QMessageBox box(iconOf(type), QApplication::applicationDisplayName(), text, buttons, parent);
    box.setEscapeButton(buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel
                        : buttons.testFlag(QMessageBox::No)   ? QMessageBox::No
                                                              : QMessageBox::NoButton);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    if (answer == QMessageBox::NoButton || !buttons.testFlag(answer))
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::No;
    return answer;
}

void showError(const QString& text, QWidget* parent) {
    messageDlg(text, MsgType::Error, QMessageBox::Ok, parent);
}

MessageHandler setMessageHandler(MessageHandler handler) {
    return std::exchange(messageHandler(), std::move(handler));
}

int execModal(QDialog& dialog) {
    if (modalRunner())
        return modalRunner()(dialog);
    return dialog.exec();
}

ModalRunner setModalRunner(ModalRunner runner) {
    return std::exchange(modalRunner(), std::move(runner));
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace vx
