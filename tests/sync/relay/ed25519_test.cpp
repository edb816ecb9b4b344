/*
 * Tests the Ed25519 wrapper against published vectors and against input it has to refuse. Each
 * vector goes the whole way from seed to public key to signature and back through verify. The
 * refusals start from a valid vector and change one thing at a time, so each failure has a single
 * cause.
 */
#include "util/crypto/ed25519.h"

#include <gtest/gtest.h>

namespace zelvora {
namespace {

// RFC 8032, section 7.1, tests 1 to 3.
struct Ed25519Vector {
    // All four are hex text: the seed and the public key stand for 32 bytes each, the signature
    // for 64. The message may be empty, as in the first vector.
    const char* seed;
    const char* publicKey;
    const char* message;
    const char* signature;
};

const Ed25519Vector kRfc8032Vectors[] = {
    {"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
     "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
     "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

// An empty text gives an empty array, which is how the first vector signs a message of no bytes.
QByteArray hexBytes(const char* hex) {
    return QByteArray::fromHex(QByteArray(hex));
}

TEST(Ed25519, MatchesThePublishedVectors) {
    for (const Ed25519Vector& v : kRfc8032Vectors) {
        // Adds the seed to each failure message, as the loop would otherwise not show which vector
        // failed.
        SCOPED_TRACE(v.seed);
        const std::optional<Ed25519Key> key = Ed25519Key::fromSeed(hexBytes(v.seed));
        ASSERT_TRUE(key);
        EXPECT_EQ(key->publicKey().toHex(), QByteArray(v.publicKey));
        // An Ed25519 signature depends only on key and message, with no random part, so it can be
        // compared byte for byte.
        EXPECT_EQ(key->sign(hexBytes(v.message)).toHex(), QByteArray(v.signature));
        EXPECT_TRUE(Ed25519Key::verify(hexBytes(v.publicKey), hexBytes(v.message), hexBytes(v.signature)));
    }
}

TEST(Ed25519, RefusesWhatDoesNotVerify) {
    // The third vector has a message of two bytes, so its checks do not rest on an empty message.
    const Ed25519Vector& v = kRfc8032Vectors[2];
    const QByteArray pub = hexBytes(v.publicKey);
    const QByteArray message = hexBytes(v.message);
    const QByteArray signature = hexBytes(v.signature);
    QByteArray flipped = signature;
    // Flips a single bit in byte 10, leaving the length at 64, so the refusal comes from the check
    // itself and not from the size.
    flipped[10] = char(flipped[10] ^ 0x01);
    EXPECT_FALSE(Ed25519Key::verify(pub, message, flipped));
    EXPECT_FALSE(Ed25519Key::verify(pub, message + "x", signature));
    // A well-formed key that belongs to another vector.
    EXPECT_FALSE(Ed25519Key::verify(hexBytes(kRfc8032Vectors[1].publicKey), message, signature));
    // From here on the sizes are wrong: a key of 31 bytes, then signatures of 63 and 0 bytes. Each
    // has to come back as false.
    EXPECT_FALSE(Ed25519Key::verify(pub.left(31), message, signature));
    EXPECT_FALSE(Ed25519Key::verify(pub, message, signature.left(63)));
    EXPECT_FALSE(Ed25519Key::verify(pub, message, QByteArray()));
}

TEST(Ed25519, TakesOnlyThirtyTwoByteSeeds) {
    // One byte too few, one too many and none at all: a seed is neither padded nor cut to 32
    // bytes, but gives no key.
    EXPECT_FALSE(Ed25519Key::fromSeed(QByteArray(31, 'a')));
    EXPECT_FALSE(Ed25519Key::fromSeed(QByteArray(33, 'a')));
    EXPECT_FALSE(Ed25519Key::fromSeed(QByteArray()));
    const std::optional<Ed25519Key> a = Ed25519Key::fromSeed(QByteArray(32, 'a'));
    const std::optional<Ed25519Key> b = Ed25519Key::fromSeed(QByteArray(32, 'a'));
    ASSERT_TRUE(a && b);
    // The same seed always gives the same key.
    EXPECT_EQ(a->publicKey(), b->publicKey());
    // Two keys made separately from one seed also sign alike, so a stored seed is enough to
    // restore the signer.
    EXPECT_EQ(a->sign("m"), b->sign("m"));
}

} // namespace
} // namespace zelvora
