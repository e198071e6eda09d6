#pragma once

#include "platform/widgets/message_dlg.h"

#include <QStringList>
#include <vector>

// While it lives, message boxes are answered with OK and their texts kept.
struct MessageCapture {
    MessageCapture() {
        wid::setMessageHandler([this](const wid::MessageRecord& m) {
            texts << m.text;
            return QMessageBox::Ok;
        });
    }
    ~MessageCapture() { wid::setMessageHandler({}); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    QStringList texts;
};

// The texts of recorded message boxes, in their order.
inline QStringList MessageTexts(const std::vector<wid::MessageRecord>& messages) {
    QStringList out;
    for (const wid::MessageRecord& m : messages)
        out << m.text;
    return out;
}
