#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace vx {

enum class MsgType { Information, Warning, Error, Confirmation };

struct MessageRecord {
    MsgType type;
    QString text;
    QMessageBox::StandardButtons buttons;
};

// The backup program's one way to show a message box and wait for the answer: the button
// pressed (Cancel, or No when there is none, when the box is closed otherwise).
QMessageBox::StandardButton messageDlg(const QString& text, MsgType type,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                       QWidget* parent = nullptr);
void showError(const QString& text, QWidget* parent = nullptr);

// Replaces the boxes (tests answer them without a modal loop); an empty handler brings the
// boxes back. Returns the handler it replaced.
using MessageHandler = std::function<QMessageBox::StandardButton(const MessageRecord&)>;
MessageHandler setMessageHandler(MessageHandler handler);

// Runs a dialog modally and returns its result. Tests replace the runner to look at the dialog
// and answer it; an empty runner brings exec() back. Returns the runner it replaced.
int execModal(QDialog& dialog);
using ModalRunner = std::function<int(QDialog&)>;
ModalRunner setModalRunner(ModalRunner runner);

// The hourglass while it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace vx
