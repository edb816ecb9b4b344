#pragma once

#include <QString>
#include <stdexcept>

namespace zelvora {

// What an import of minutes from a mail attachment would give; this build never produces one.
struct MinutesCloneImportResult {
    int added = 0;
    int updated = 0;
};

// An operation this edition does not carry.
class UnimplementedOperationError : public std::logic_error {
  public:
    explicit UnimplementedOperationError(const QString& message)
        : std::logic_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

  private:
    QString _message;
};

class MinutesCloneService {
  public:
    static MinutesCloneService& instance();
    // Always raises UnimplementedOperationError and changes nothing.
    MinutesCloneImportResult importClone(const QString& attachmentPath);

  private:
    MinutesCloneService() = default;
};

MinutesCloneService& minutesCloneService();

} // namespace zelvora
