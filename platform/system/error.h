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

} // namespace sys
