/*
 * Makes Ed25519 keys, signatures and signature checks through OpenSSL's EVP interface. A key is
 * built once from its seed, which also yields the public half, and signing then only reads it.
 * Each signature or check makes its own digest context, so calls share no working state. Failures
 * come back as an empty optional, an empty signature or false.
 */
#include "util/crypto/ed25519.h"

#include "util/crypto/crypto.h"

#include <openssl/evp.h>

namespace zelvora {

// Copies of an Ed25519Key share one of these through the shared_ptr, and the OpenSSL key is freed
// with the last of them.
struct Ed25519Key::Handle {
    EVP_PKEY* key = nullptr;
    ~Handle() { EVP_PKEY_free(key); }
};

namespace {

struct Ed25519DigestContext {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Ed25519DigestContext() { EVP_MD_CTX_free(ctx); }
};

const unsigned char* ed25519Bytes(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

} // namespace

Ed25519Key::Ed25519Key(std::shared_ptr<Handle> handle, QByteArray publicKey)
    : _handle(std::move(handle)), _public(std::move(publicKey)) {}

std::optional<Ed25519Key> Ed25519Key::fromSeed(const QByteArray& seed) {
    crypto::freeThreadStateWhenThreadFinishes();
    if (seed.size() != kSeedBytes) return std::nullopt;
    auto handle = std::make_shared<Handle>();
    handle->key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, ed25519Bytes(seed), size_t(seed.size()));
    if (!handle->key) return std::nullopt;
    QByteArray pub(kPublicBytes, '\0');
    size_t length = size_t(pub.size());
    // length goes in as the buffer's capacity and comes back as the number of bytes written, hence
    // the second test.
    if (EVP_PKEY_get_raw_public_key(handle->key, reinterpret_cast<unsigned char*>(pub.data()), &length) != 1 ||
        length != size_t(kPublicBytes))
        return std::nullopt;
    return Ed25519Key(std::move(handle), std::move(pub));
}

QByteArray Ed25519Key::sign(const QByteArray& message) const {
    crypto::freeThreadStateWhenThreadFinishes();
    Ed25519DigestContext md;
    // No digest is named because Ed25519 fixes its own hashing; the message must then go in whole,
    // in one EVP_DigestSign call.
    if (!md.ctx || EVP_DigestSignInit(md.ctx, nullptr, nullptr, nullptr, _handle->key) != 1) return {};
    QByteArray signature(kSignatureBytes, '\0');
    size_t length = size_t(signature.size());
    if (EVP_DigestSign(md.ctx, reinterpret_cast<unsigned char*>(signature.data()), &length, ed25519Bytes(message),
                       size_t(message.size())) != 1 ||
        length != size_t(kSignatureBytes))
        return {};
    return signature;
}

bool Ed25519Key::verify(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    crypto::freeThreadStateWhenThreadFinishes();
    if (publicKey.size() != kPublicBytes || signature.size() != kSignatureBytes) return false;
    Handle key;
    key.key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, ed25519Bytes(publicKey), size_t(publicKey.size()));
    if (!key.key) return false;
    Ed25519DigestContext md;
    if (!md.ctx || EVP_DigestVerifyInit(md.ctx, nullptr, nullptr, nullptr, key.key) != 1) return false;
    // The result can be 0 or negative on failure, so it is compared with 1 and not used as a truth
    // value.
    return EVP_DigestVerify(md.ctx, ed25519Bytes(signature), size_t(signature.size()), ed25519Bytes(message),
                            size_t(message.size())) == 1;
}

} // namespace zelvora
