#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <optional>
#include <stdexcept>

// The program's one wrapper of libcrypto: every hash, MAC, key derivation, cipher and random draw
// goes through here. All functions are pure apart from the random source and safe on any thread.
namespace zelvora::crypto {

// A primitive that could not run: bad sizes handed in, or a failure inside OpenSSL.
class CryptoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Deleter of a libcrypto object for std::unique_ptr, e.g. unique_ptr<BIGNUM, FreeWith<BN_clear_free>>.
template <auto Free> struct FreeWith {
    template <typename T> void operator()(T* p) const { Free(p); }
};

inline constexpr int kGcmKeyBytes = 32;
inline constexpr int kGcmNonceBytes = 12;
inline constexpr int kGcmTagBytes = 16;

QByteArray sha256(const QByteArray& data);

// SHA-256 of bytes that come in pieces, for a body hashed while it arrives. One thread at a time.
class Sha256Stream {
  public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;
    void add(const char* bytes, qsizetype size);
    // The 32-byte digest of everything added; the stream is spent after it.
    QByteArray finish();

  private:
    struct State;
    std::unique_ptr<State> _state;
};
// Only where a format fixes it (short content hashes); never for anything that must resist forgery.
QByteArray sha1(const QByteArray& data);
QByteArray hmacSha256(const QByteArray& key, const QByteArray& data);
QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length);

inline constexpr int kX25519Bytes = 32;

// Raw 32-byte halves, as RFC 7748 writes them.
struct X25519KeyPair {
    QByteArray privateKey;
    QByteArray publicKey;
};
X25519KeyPair x25519KeyPair();
// The public half of a private key; throws CryptoError for a key that is not 32 bytes.
QByteArray x25519PublicKey(const QByteArray& privateKey);
// The 32-byte shared secret. Throws CryptoError for keys that are not 32 bytes and for a peer key
// of small order (the secret would be all zeros, known to anyone).
QByteArray x25519(const QByteArray& privateKey, const QByteArray& peerPublicKey);

// OpenSSL keeps state per thread (its random generators, the error queue) and frees it from a
// thread-exit hook. QThread::wait() returns before that hook runs, so a pool thread joined as the
// process ends could still be holding it when OpenSSL's own exit cleanup runs, which drops the hook
// and loses the state. Called before a thread's first OpenSSL use (every function here that calls
// OpenSSL does), this frees it as the QThread finishes, inside wait(). Cheap after the first call.
void freeThreadStateWhenThreadFinishes();

// n bytes of the secure random source; throws CryptoError when the source fails.
QByteArray randomBytes(int n);

// False at once for different lengths; otherwise compares every byte without stopping early.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b);

// AES-256-GCM with a 12-byte nonce; the 16-byte tag follows the ciphertext. `aad` is
// authenticated, not encrypted. Throws CryptoError for a key or nonce of the wrong size.
QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain, const QByteArray& aad);
// None when the tag does not verify (wrong key, nonce or aad, altered or cut bytes).
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& cipherAndTag,
                                     const QByteArray& aad);
// The same into a buffer of the caller's (plain.size() + 16 bytes; cipherAndTag.size() - 16), so
// large payloads can reuse one. Opening false leaves the buffer wiped.
void aesGcmSealInto(const QByteArray& key, const QByteArray& nonce, QByteArrayView plain, const QByteArray& aad,
                    char* out);
bool aesGcmOpenInto(const QByteArray& key, const QByteArray& nonce, QByteArrayView cipherAndTag, const QByteArray& aad,
                    char* out);

} // namespace zelvora::crypto
