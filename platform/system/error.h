#pragma once

#include <QString>
#include <stdexcept>

namespace sys {

// A failure of an operating-system service (registry store, INI file, folder); the message is
// meant for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

// The user's text of any failure: ours carry their message, others only what().
inline QString messageOf(const std::exception& error) {
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->message();
    return QString::fromUtf8(error.what());
}

} // namespace sys
