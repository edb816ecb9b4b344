/*
 * Checks the key agreement, SHA-1 and session key code against published vectors and against
 * itself. Hex goes in through xidHex and most results are compared as hex text, so a failure
 * prints something that can be read. The vector tests pin exact bytes, while the test on fresh
 * pairs pins only relations, as its keys differ from run to run. The tests share no state and can
 * run in any order.
 */
#include "services/sync/sync_crypto.h"
#include "util/crypto/crypto.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QByteArray xidHex(const char* h) {
    return QByteArray::fromHex(h);
}

TEST(XidCrypto, X25519MatchesRfc7748Vectors) {
    struct Case {
        const char* scalar;
        // Little-endian, so the top bit is in the last byte: the second case ends in 93, which
        // reads as 13 once that bit is masked.
        const char* u;
        const char* out;
    };
    // Section 5.2; the second u has its top bit set, which must be masked.
    const Case cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crypto::x25519(xidHex(c.scalar), xidHex(c.u)).toHex(), c.out) << c.scalar;
}

TEST(XidCrypto, X25519DiffieHellmanOfRfc7748) {
    const QByteArray alicePriv = xidHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const QByteArray bobPriv = xidHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    const QByteArray alicePub = crypto::x25519PublicKey(alicePriv);
    const QByteArray bobPub = crypto::x25519PublicKey(bobPriv);
    EXPECT_EQ(alicePub.toHex(), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(bobPub.toHex(), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const char* shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    // Each side joins its own private key with the other's public key, and both orders must land
    // on the same secret.
    EXPECT_EQ(crypto::x25519(alicePriv, bobPub).toHex(), shared);
    EXPECT_EQ(crypto::x25519(bobPriv, alicePub).toHex(), shared);
}

TEST(XidCrypto, FreshKeyPairsAgreeAndDiffer) {
    const crypto::X25519KeyPair a = crypto::x25519KeyPair();
    const crypto::X25519KeyPair b = crypto::x25519KeyPair();
    ASSERT_EQ(a.privateKey.size(), 32);
    ASSERT_EQ(a.publicKey.size(), 32);
    EXPECT_NE(a.privateKey, b.privateKey);
    // A public key that did not come from its private key would break the agreement with every
    // peer.
    EXPECT_EQ(crypto::x25519PublicKey(a.privateKey), a.publicKey);
    EXPECT_EQ(crypto::x25519(a.privateKey, b.publicKey), crypto::x25519(b.privateKey, a.publicKey));
}

TEST(XidCrypto, X25519RefusesBadKeys) {
    const crypto::X25519KeyPair a = crypto::x25519KeyPair();
    // Keys must be exactly 32 bytes: 31 is refused for the private key, 33 and 0 for the public
    // one.
    const QByteArray cases[][2] = {
        {a.privateKey.left(31), a.publicKey},
        {a.privateKey, a.publicKey + 'x'},
        {a.privateKey, {}},
        // Small-order points: the secret would be zero whatever the private key.
        {a.privateKey, QByteArray(32, '\0')},
        {a.privateKey, xidHex("0100000000000000000000000000000000000000000000000000000000000000")},
    };
    for (const auto& c : cases)
        EXPECT_THROW(crypto::x25519(c[0], c[1]), crypto::CryptoError) << c[1].toHex().constData();
    EXPECT_THROW(crypto::x25519PublicKey(QByteArray(33, 'k')), crypto::CryptoError);
}

TEST(XidCrypto, Sha1MatchesFipsExamples) {
    EXPECT_EQ(crypto::sha1("abc").toHex(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(crypto::sha1({}).toHex(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // These 56 bytes plus the padding byte and the 8-byte length make 65, one more than a 64-byte
    // block, so the padding runs into a second block.
    EXPECT_EQ(crypto::sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq").toHex(),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
}

TEST(XidCrypto, SessionKeyIsHmacOfBothNonces) {
    const QByteArray key(32, 'k');
    const QByteArray k1 = SyncCrypto::sessionKey(key, QStringLiteral("nc1"), QStringLiteral("ns1"));
    EXPECT_EQ(k1.size(), 32);
    EXPECT_EQ(k1, SyncCrypto::sessionKey(key, QStringLiteral("nc1"), QStringLiteral("ns1")));
    // The "|" keeps the nonces apart: moving a character across it gives another key.
    const QByteArray others[] = {
        SyncCrypto::sessionKey(key, QStringLiteral("nc"), QStringLiteral("1ns1")),
        SyncCrypto::sessionKey(key, QStringLiteral("ns1"), QStringLiteral("nc1")),
        SyncCrypto::sessionKey(QByteArray(32, 'j'), QStringLiteral("nc1"), QStringLiteral("ns1")),
    };
    // Joined without a separator, nc + 1ns1 and nc1 + ns1 would both read nc1ns1.
    for (const QByteArray& o : others)
        EXPECT_NE(o, k1);
    // Not the bare HMAC of the nonces: a fixed label comes first.
    EXPECT_NE(k1, crypto::hmacSha256(key, "nc1|ns1"));
}

} // namespace
} // namespace zelvora::test
