#pragma once

#include <QByteArray>
#include <memory>
#include <optional>

namespace zelvora {

// An Ed25519 signing key made from its 32-byte seed (the private key of RFC 8032), through
// OpenSSL. Signing and verifying are pure and safe on any thread.
class Ed25519Key {
  public:
    static constexpr int kSeedBytes = 32;
    static constexpr int kPublicBytes = 32;
    static constexpr int kSignatureBytes = 64;

    // None when the seed is not 32 bytes or OpenSSL refuses it.
    static std::optional<Ed25519Key> fromSeed(const QByteArray& seed);

    QByteArray publicKey() const { return _public; }
    // The 64-byte signature of `message`; empty only when OpenSSL fails.
    QByteArray sign(const QByteArray& message) const;

    // False for a key or signature of the wrong size as for one that does not verify.
    static bool verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

  private:
    struct Handle;
    Ed25519Key(std::shared_ptr<Handle> handle, QByteArray publicKey);
    std::shared_ptr<Handle> _handle;
    QByteArray _public;
};

} // namespace zelvora
