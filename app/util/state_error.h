#pragma once

#include <QString>
#include <stdexcept>

namespace zelvora {

// The error services throw; its message is already localised for the user.
class StateError : public std::runtime_error {
public:
    explicit StateError(const QString& message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

} // namespace zelvora
