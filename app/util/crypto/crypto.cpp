/*
 * Wraps OpenSSL's EVP interface for hashing, HMAC, key derivation, random bytes, X25519 and
 * AES-256-GCM, with QByteArray as the main carrier of data. Contexts and keys sit in unique_ptr
 * aliases, so a throw at any step frees them. Bad sizes and OpenSSL failures surface as
 * CryptoError, while a sealed message that is too short or does not authenticate comes back as
 * false or nullopt. Functions that work with OpenSSL also register the calling thread for cleanup,
 * directly or through helpers such as deriveWith and checkGcmSizes.
 */
#include "util/crypto/crypto.h"

#include <QThreadStorage>
#include <algorithm>
#include <memory>
#include <string>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

namespace zelvora::crypto {

namespace {

// Algorithms are fetched once: an implicit fetch at every call costs a lock and a lookup, which
// shows on small seals. Fetched objects may be shared by threads; they live until the process ends.
const EVP_MD* sha256Md() {
    // Initialization of a local static runs once even when several threads arrive together. A
    // failed fetch leaves null for the rest of the process, as it is not tried again; the same
    // holds for the fetches below.
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}
const EVP_MD* sha1Md() {
    static EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    return md;
}
EVP_MAC* hmacAlgorithm() {
    static EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    return mac;
}
EVP_KDF* pbkdf2Algorithm() {
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    return kdf;
}
EVP_KDF* hkdfAlgorithm() {
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    return kdf;
}
const EVP_CIPHER* aes256Gcm() {
    static EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

const unsigned char* cryptoBytesIn(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* cryptoBytesOut(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

// OSSL_PARAM takes non-const pointers even for inputs it only reads.
OSSL_PARAM octetParam(const char* name, const QByteArray& b) {
    // The parameter stores only the pointer, so b must stay alive and unchanged until the OpenSSL
    // call that reads it has returned.
    return OSSL_PARAM_construct_octet_string(name, const_cast<char*>(b.constData()), size_t(b.size()));
}
OSSL_PARAM digestParam() {
    // Static because the returned parameter points at this array after the function has ended. The
    // size 0 below tells OpenSSL to measure the string itself.
    static char sha256Name[] = "SHA256";
    return OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, sha256Name, 0);
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, FreeWith<EVP_CIPHER_CTX_free>>;
using KdfCtx = std::unique_ptr<EVP_KDF_CTX, FreeWith<EVP_KDF_CTX_free>>;
using MacCtx = std::unique_ptr<EVP_MAC_CTX, FreeWith<EVP_MAC_CTX_free>>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, FreeWith<EVP_PKEY_free>>;
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, FreeWith<EVP_PKEY_CTX_free>>;

void checkX25519Size(const QByteArray& key, const char* what) {
    if (key.size() != kX25519Bytes)
        throw CryptoError(std::string("X25519: the ") + what + " must have 32 bytes");
}

// Registers the thread and checks the size before OpenSSL reads the bytes, so x25519PublicKey and
// x25519 need do neither for the private key. The caller owns the returned key.
PkeyPtr x25519Private(const QByteArray& privateKey) {
    freeThreadStateWhenThreadFinishes();
    checkX25519Size(privateKey, "private key");
    PkeyPtr key(EVP_PKEY_new_raw_private_key_ex(nullptr, "X25519", nullptr, cryptoBytesIn(privateKey),
                                                size_t(privateKey.size())));
    if (!key) throw CryptoError("X25519: the private key was refused");
    return key;
}

QByteArray x25519RawPublic(EVP_PKEY* key) {
    QByteArray out(kX25519Bytes, Qt::Uninitialized);
    // len goes in as the room available and comes back as the bytes written, hence the second
    // comparison.
    size_t len = size_t(out.size());
    if (EVP_PKEY_get_raw_public_key(key, cryptoBytesOut(out), &len) != 1 || len != size_t(kX25519Bytes))
        throw CryptoError("X25519: the public key could not be read");
    return out;
}

// Shared end of PBKDF2 and HKDF: params must close with the end marker, and everything it points
// to must live until this returns.
QByteArray deriveWith(EVP_KDF* kdf, const char* algorithm, OSSL_PARAM* params, int length) {
    freeThreadStateWhenThreadFinishes();
    if (length <= 0) throw CryptoError("key derivation: bad output length");
    // A null kdf, from a failed fetch, leaves ctx null and ends in the throw below.
    KdfCtx ctx(kdf ? EVP_KDF_CTX_new(kdf) : nullptr);
    QByteArray out(length, Qt::Uninitialized);
    if (!ctx || EVP_KDF_derive(ctx.get(), cryptoBytesOut(out), size_t(length), params) != 1)
        throw CryptoError(std::string("key derivation failed: ") + algorithm);
    return out;
}

// EVP's update calls take an int length; payloads are fed in slices that fit one. Without `out`
// the bytes are associated data, which produce no output.
template <typename Update> bool cryptoFeedSlices(QByteArrayView in, unsigned char* out, Update update) {
    // 2^30 fits an int, whose largest value is 2^31 - 1. An input of 2.5 GiB goes in as slices of
    // 1, 1 and 0.5 GiB; an empty one makes no call and counts as success.
    constexpr qsizetype slice = qsizetype(1) << 30;
    for (qsizetype at = 0; at < in.size(); at += slice) {
        const int n = int(std::min(slice, in.size() - at));
        int written = 0;
        if (update(out ? out + at : nullptr, &written, reinterpret_cast<const unsigned char*>(in.data()) + at, n) != 1)
            return false;
        // GCM works as a stream, giving one output byte for each input byte. The offset out + at
        // relies on that, so any other count is a failure.
        if (out && written != n) return false;
    }
    return true;
}

// The EVP init calls receive bare pointers without lengths, so the sizes have to be checked before
// them. Registering the thread here covers both sealing and opening.
void checkGcmSizes(const QByteArray& key, const QByteArray& nonce) {
    freeThreadStateWhenThreadFinishes();
    if (key.size() != kGcmKeyBytes) throw CryptoError("AES-256-GCM: the key must have 32 bytes");
    if (nonce.size() != kGcmNonceBytes) throw CryptoError("AES-256-GCM: the nonce must have 12 bytes");
}

// QThreadStorage deletes its values in QThread's finish, before wait() returns; the C++ and
// pthread exit hooks of the thread run only after it.
struct OpenSslThreadState {
    OpenSslThreadState() = default;
    OpenSslThreadState(const OpenSslThreadState&) = delete;
    OpenSslThreadState& operator=(const OpenSslThreadState&) = delete;
    // A no-op once OpenSSL's exit cleanup has run.
    ~OpenSslThreadState() { OPENSSL_thread_stop(); }
};

} // namespace

// Cheap to call repeatedly: after the first call on a thread only the flag is tested. The flag is
// per thread, while the storage object is one for the process and holds a separate value for each
// thread.
void freeThreadStateWhenThreadFinishes() {
    thread_local bool registered = false;
    if (registered) return;
    registered = true;
    static QThreadStorage<OpenSslThreadState*> states;
    // The storage takes ownership; deleting this value at the thread's end is what runs
    // OPENSSL_thread_stop.
    states.setLocalData(new OpenSslThreadState);
}

QByteArray sha256(const QByteArray& data) {
    freeThreadStateWhenThreadFinishes();
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), cryptoBytesOut(out), &len, sha256Md(), nullptr) != 1 ||
        len != 32)
        throw CryptoError("SHA-256 failed");
    return out;
}

struct Sha256Stream::State {
    std::unique_ptr<EVP_MD_CTX, FreeWith<EVP_MD_CTX_free>> context{EVP_MD_CTX_new()};
    // Set by any OpenSSL step that fails, and also once finish has delivered its hash. From then
    // on add does nothing and finish throws.
    bool failed = false;
};

// An OpenSSL failure here is only recorded; the caller learns of it from finish.
Sha256Stream::Sha256Stream() : _state(std::make_unique<State>()) {
    freeThreadStateWhenThreadFinishes();
    if (!_state->context || EVP_DigestInit_ex(_state->context.get(), sha256Md(), nullptr) != 1) _state->failed = true;
}

// Defined where State is complete, since destroying it needs the full type.
Sha256Stream::~Sha256Stream() = default;

// Chunks may come in any sizes, and the hash depends only on their joined bytes. A size of zero or
// less is ignored. The thread is registered again because it need not be the one that constructed
// the stream.
void Sha256Stream::add(const char* bytes, qsizetype size) {
    freeThreadStateWhenThreadFinishes();
    if (!_state->failed && size > 0 && EVP_DigestUpdate(_state->context.get(), bytes, size_t(size)) != 1)
        _state->failed = true;
}

QByteArray Sha256Stream::finish() {
    freeThreadStateWhenThreadFinishes();
    QByteArray out(32, Qt::Uninitialized);
    unsigned int len = 0;
    if (_state->failed || EVP_DigestFinal_ex(_state->context.get(), cryptoBytesOut(out), &len) != 1 || len != 32)
        throw CryptoError("SHA-256 failed");
    // A finalized context cannot be finalized again, so this stream is used up; hashing something
    // else takes a new one.
    _state->failed = true;
    return out;
}

QByteArray sha1(const QByteArray& data) {
    freeThreadStateWhenThreadFinishes();
    QByteArray out(20, Qt::Uninitialized);
    unsigned int len = 0;
    if (!sha1Md() ||
        EVP_Digest(data.constData(), size_t(data.size()), cryptoBytesOut(out), &len, sha1Md(), nullptr) !=
            1 ||
        len != 20)
        throw CryptoError("SHA-1 failed");
    return out;
}

QByteArray hmacSha256(const QByteArray& key, const QByteArray& data) {
    freeThreadStateWhenThreadFinishes();
    MacCtx ctx(hmacAlgorithm() ? EVP_MAC_CTX_new(hmacAlgorithm()) : nullptr);
    OSSL_PARAM params[] = {digestParam(), OSSL_PARAM_construct_end()};
    // An empty key is a valid HMAC key, but a null pointer would mean "keep the previous key".
    static const unsigned char noKey = 0;
    // The size passed along stays 0, so the byte behind noKey is not taken as part of the key.
    const unsigned char* keyBytes = key.isEmpty() ? &noKey : cryptoBytesIn(key);
    QByteArray out(32, Qt::Uninitialized);
    size_t len = 0;
    if (!ctx || EVP_MAC_init(ctx.get(), keyBytes, size_t(key.size()), params) != 1 ||
        EVP_MAC_update(ctx.get(), cryptoBytesIn(data), size_t(data.size())) != 1 ||
        EVP_MAC_final(ctx.get(), cryptoBytesOut(out), &len, size_t(out.size())) != 1 || len != 32)
        throw CryptoError("HMAC-SHA256 failed");
    return out;
}

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations, int length) {
    // Must come before the cast below, which would turn -1 into 4294967295 iterations.
    if (iterations < 1) throw CryptoError("PBKDF2: bad iteration count");
    // iter, like pkcs5, has to be a named variable: params keeps its address, and OpenSSL reads it
    // only inside deriveWith.
    unsigned int iter = unsigned(iterations);
    // pkcs5 = 1 lifts the SP 800-132 minimums: stored app passwords keep their own salts and counts.
    int pkcs5 = 1;
    OSSL_PARAM params[] = {
        octetParam(OSSL_KDF_PARAM_PASSWORD, password),
        octetParam(OSSL_KDF_PARAM_SALT, salt),
        OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &iter),
        digestParam(),
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5),
        OSSL_PARAM_construct_end(),
    };
    return deriveWith(pbkdf2Algorithm(), "PBKDF2", params, length);
}

QByteArray hkdfSha256(const QByteArray& ikm, const QByteArray& salt, const QByteArray& info, int length) {
    // Room for the largest case: digest, key, salt, info and the end marker. n counts the entries
    // used, so the marker directly follows the last one when salt or info is left out.
    OSSL_PARAM params[5];
    int n = 0;
    params[n++] = digestParam();
    params[n++] = octetParam(OSSL_KDF_PARAM_KEY, ikm);
    // Absent salt means HashLen zero bytes, as HKDF defines it.
    if (!salt.isEmpty()) params[n++] = octetParam(OSSL_KDF_PARAM_SALT, salt);
    if (!info.isEmpty()) params[n++] = octetParam(OSSL_KDF_PARAM_INFO, info);
    params[n] = OSSL_PARAM_construct_end();
    // No mode is set, so OpenSSL runs both the extract and the expand step. HKDF with SHA-256
    // yields at most 255 * 32 = 8160 bytes; a greater length fails in the derivation and throws.
    return deriveWith(hkdfAlgorithm(), "HKDF", params, length);
}

QByteArray randomBytes(int n) {
    freeThreadStateWhenThreadFinishes();
    if (n < 0) throw CryptoError("random bytes: negative count");
    QByteArray out(n, Qt::Uninitialized);
    // The buffer starts uninitialized, so a failing source must throw and not return it. A count
    // of 0 gives an empty array without asking the source.
    if (n > 0 && RAND_bytes(cryptoBytesOut(out), n) != 1) throw CryptoError("the secure random source failed");
    return out;
}

X25519KeyPair x25519KeyPair() {
    freeThreadStateWhenThreadFinishes();
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!key) throw CryptoError("X25519: key generation failed");
    X25519KeyPair pair;
    pair.privateKey = QByteArray(kX25519Bytes, Qt::Uninitialized);
    size_t len = size_t(kX25519Bytes);
    if (EVP_PKEY_get_raw_private_key(key.get(), cryptoBytesOut(pair.privateKey), &len) != 1 ||
        len != size_t(kX25519Bytes))
        throw CryptoError("X25519: the private key could not be read");
    // Read from the same key object, so the two halves of the pair belong together.
    pair.publicKey = x25519RawPublic(key.get());
    return pair;
}

QByteArray x25519PublicKey(const QByteArray& privateKey) {
    // The temporary key lives until the end of this full expression, so the raw pointer stays
    // valid throughout the call. OpenSSL computes the public half when it loads the private one.
    return x25519RawPublic(x25519Private(privateKey).get());
}

// Both sides arrive at the same 32 bytes, each from its own private key and the other's public
// key. The private key is checked first, so with two bad sizes the error names that one.
QByteArray x25519(const QByteArray& privateKey, const QByteArray& peerPublicKey) {
    PkeyPtr own = x25519Private(privateKey);
    checkX25519Size(peerPublicKey, "peer key");
    PkeyPtr peer(EVP_PKEY_new_raw_public_key_ex(nullptr, "X25519", nullptr, cryptoBytesIn(peerPublicKey),
                                                size_t(peerPublicKey.size())));
    // A refused peer key or a null context is not tested until the condition below, whose short
    // circuit keeps the derive calls from running with either.
    PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, own.get(), nullptr));
    QByteArray out(kX25519Bytes, Qt::Uninitialized);
    size_t len = size_t(out.size());
    // OpenSSL refuses an all-zero result, which is what a small-order peer key gives.
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(ctx.get(), cryptoBytesOut(out), &len) != 1 || len != size_t(kX25519Bytes))
        throw CryptoError("X25519: no shared secret with that peer key");
    return out;
}

bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
    // CRYPTO_memcmp takes a single length, so the sizes must match first. Its running time depends
    // on that length and not on where the contents differ.
    if (a.size() != b.size()) return false;
    return a.isEmpty() || CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// Writes the ciphertext followed by the tag, so out needs room for plain.size() + kGcmTagBytes
// bytes. GCM requires that a nonce is not used twice with the same key; this function cannot
// notice a repeat, so the caller has to ensure it.
void aesGcmSealInto(const QByteArray& key, const QByteArray& nonce, QByteArrayView plain, const QByteArray& aad,
                    char* out) {
    checkGcmSizes(key, nonce);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    auto* o = reinterpret_cast<unsigned char*>(out);
    auto update = [&](unsigned char* to, int* written, const unsigned char* in, int n) {
        return EVP_EncryptUpdate(ctx.get(), to, written, in, n);
    };
    int finalLen = 0;
    // The order is fixed by GCM: associated data before the plaintext, and the tag only after the
    // final call. GCM adds no padding, so that call must report 0 further bytes.
    if (!ctx || !aes256Gcm() ||
        EVP_EncryptInit_ex2(ctx.get(), aes256Gcm(), cryptoBytesIn(key), cryptoBytesIn(nonce), nullptr) != 1 ||
        !cryptoFeedSlices(aad, nullptr, update) || !cryptoFeedSlices(plain, o, update) ||
        EVP_EncryptFinal_ex(ctx.get(), o + plain.size(), &finalLen) != 1 || finalLen != 0 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kGcmTagBytes, o + plain.size()) != 1)
        throw CryptoError("AES-256-GCM sealing failed");
}

QByteArray aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain, const QByteArray& aad) {
    QByteArray out(plain.size() + kGcmTagBytes, Qt::Uninitialized);
    aesGcmSealInto(key, nonce, plain, aad, out.data());
    return out;
}

// Expects the layout aesGcmSealInto writes, and room in out for the input less its tag. False
// means the input is too short or the tag does not match; a wrong key or nonce size, or a failing
// OpenSSL step, throws.
bool aesGcmOpenInto(const QByteArray& key, const QByteArray& nonce, QByteArrayView cipherAndTag, const QByteArray& aad,
                    char* out) {
    checkGcmSizes(key, nonce);
    if (cipherAndTag.size() < kGcmTagBytes) return false;
    const qsizetype cipherLen = cipherAndTag.size() - kGcmTagBytes;
    // A copy of its own, because the control call that sets the tag takes a non-const pointer and
    // the input is a read-only view.
    QByteArray tag = cipherAndTag.sliced(cipherLen).toByteArray();
    auto* o = reinterpret_cast<unsigned char*>(out);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    auto update = [&](unsigned char* to, int* written, const unsigned char* in, int n) {
        return EVP_DecryptUpdate(ctx.get(), to, written, in, n);
    };
    // Decrypted bytes reach out before anything is authenticated, so the caller must not use them
    // until this function has returned true. The tag has to be set before the final call, which
    // compares it.
    if (!ctx || !aes256Gcm() ||
        EVP_DecryptInit_ex2(ctx.get(), aes256Gcm(), cryptoBytesIn(key), cryptoBytesIn(nonce), nullptr) != 1 ||
        !cryptoFeedSlices(aad, nullptr, update) || !cryptoFeedSlices(cipherAndTag.first(cipherLen), o, update) ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kGcmTagBytes, cryptoBytesOut(tag)) != 1)
        throw CryptoError("AES-256-GCM opening failed");
    int finalLen = 0;
    // Fails when the key, nonce, associated data, ciphertext or tag differs from what was sealed;
    // the result does not tell which.
    if (EVP_DecryptFinal_ex(ctx.get(), o + cipherLen, &finalLen) != 1) {
        // Nothing of an unauthenticated plaintext may be used or linger.
        if (cipherLen > 0) OPENSSL_cleanse(out, size_t(cipherLen));
        return false;
    }
    return true;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce, const QByteArray& cipherAndTag,
                                     const QByteArray& aad) {
    // Tested ahead of the allocation, whose size would otherwise be negative. The key and nonce
    // are still checked, so a wrong size throws for short input just as it does in aesGcmOpenInto.
    if (cipherAndTag.size() < kGcmTagBytes) {
        checkGcmSizes(key, nonce);
        return std::nullopt;
    }
    QByteArray out(cipherAndTag.size() - kGcmTagBytes, Qt::Uninitialized);
    if (!aesGcmOpenInto(key, nonce, cipherAndTag, aad, out.data())) return std::nullopt;
    return out;
}

} // namespace zelvora::crypto
