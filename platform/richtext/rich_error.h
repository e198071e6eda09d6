#pragma once

#include <QString>
#include <stdexcept>

namespace rich {

// A failure of the rich-text engine (a file that cannot be read or written); the message is
// meant for the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    QString message() const { return message_; }

private:
    QString message_;
};

} // namespace rich
