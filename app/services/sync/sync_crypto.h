#pragma once

#include <QString>

namespace zelvora {

// The identity half of the sync group's crypto: how a user ID is compared and which group tag it
// publishes. Devices of one ID form one group; the tag is all that discovery shows of the ID.
class SyncCrypto {
  public:
    // Trimmed, leading "@" removed, trimmed again, lower case.
    static QString normalizeId(const QString& id);
    // 3 to 32 characters after normalising: a-z or 0-9 first, then a-z, 0-9, ".", "_", "@", "-".
    static bool validId(const QString& id);
    // First 16 lower-case hex digits of SHA-256 over a fixed domain label and the normalised ID.
    static QString groupTag(const QString& id);
};

} // namespace zelvora
