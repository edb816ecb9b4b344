/*
 * Checks the crypto functions in three ways: against fixed digests, keys and tags, against the
 * openssl command, and with altered or ill-sized input that has to be turned down. The command
 * runs as a child process whose printed hex is compared with the function's own result, so those
 * comparisons need it on the path. A test that needs it skips at the point where it looks for it,
 * and what it checked before that still counts. Refusal has two forms here: a call with impossible
 * sizes throws CryptoError, while sealed bytes that do not authenticate come back as an empty
 * optional or false.
 */
#include "util/crypto/crypto.h"

#include "support/worker_openssl_state.h"

#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// QByteArray::fromHex passes over characters that are not hex digits, so a typo in a vector shows
// as a failed comparison and not as an error here.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The digest the openssl command line prints for `args` over `input`, as lower-case hex; empty when
// it did not run. Both `kdf` ("AB:CD:…") and `dgst` ("…= abcd") forms are read.
QByteArray opensslHex(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    // With no openssl on the path the program name is empty, the start fails and the caller gets
    // an empty array.
    p.start(QStandardPaths::findExecutable(QStringLiteral("openssl")), args);
    if (!p.waitForStarted(10000)) return {};
    p.write(input);
    // `dgst` reads its input to the end, so without this close it would wait for more and the call
    // below would run into its timeout. Qt closes the channel only after the bytes written above
    // have gone out.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    // `dgst` puts a label and a space before the digest, `kdf` prints one piece without spaces, so
    // the last piece is the digest in both. Trimming comes first, or the line end would stay on
    // that piece.
    QByteArray last = p.readAllStandardOutput().trimmed().split(' ').last();
    return last.replace(':', "").toLower();
}

bool haveOpenssl() { return !QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty(); }

TEST(Crypto, Sha256MatchesTheFipsExamples) {
    EXPECT_EQ(crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(crypto::sha256({}).toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, Sha256InPiecesMatchesTheWholeHowever) {
    QByteArray body;
    // The pattern repeats every 251 bytes, out of step with the 64-byte blocks, so a block that is
    // lost, doubled or swapped changes the digest. The largest product is about 26 million, well
    // inside an int.
    for (int i = 0; i < 200000; ++i) body += char(i * 131 % 251);
    const QByteArray whole = crypto::sha256(body);
    // One piece, pieces that cut SHA-256's 64-byte blocks anywhere, empty pieces among them.
    for (const qsizetype cut : {qsizetype(0), qsizetype(1), qsizetype(63), qsizetype(64), qsizetype(65), qsizetype(16384)}) {
        crypto::Sha256Stream stream;
        for (qsizetype at = 0; at < body.size();) {
            // A cut of 0 stands for the whole body in one piece. Otherwise the last piece is what
            // remains: with 16384, twelve full pieces cover 196608 bytes and the thirteenth has
            // 3392.
            const qsizetype n = cut == 0 ? body.size() : std::min(cut, body.size() - at);
            stream.add(body.constData() + at, n);
            stream.add(body.constData() + at, 0);
            at += n;
        }
        EXPECT_EQ(stream.finish(), whole) << "pieces of " << cut;
    }
    crypto::Sha256Stream none;
    EXPECT_EQ(none.finish().toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_THROW(none.finish(), crypto::CryptoError) << "a spent stream gives no second digest";
}

TEST(Crypto, HmacMatchesRfc4231) {
    struct Case {
        QByteArray key, data;
        const char* mac;
    };
    // Keys of 20, 4 and 131 bytes fall on both sides of SHA-256's 64-byte block, where HMAC treats
    // the key differently.
    const Case cases[] = {
        {QByteArray(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        // A key longer than the block is hashed first.
        {QByteArray(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crypto::hmacSha256(c.key, c.data).toHex(), c.mac) << c.data.constData();
}

TEST(Crypto, HmacAgreesWithTheOpensslCommand) {
    if (!haveOpenssl()) GTEST_SKIP() << "no openssl command";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"group key", "v1|/v1/pull|q|token|7"},
        {"k\xc3\xa9y", QByteArray(100000, 'x')},
        {"key", {}},
    };
    for (const auto& [key, data] : cases) {
        // The key travels as a command argument through QString, so only keys that are valid UTF-8
        // can be compared this way. The data goes through standard input and may be any bytes.
        const QByteArray expected = opensslHex({"dgst", "-sha256", "-hmac", QString::fromUtf8(key)}, data);
        // 64 hex digits are the 32 bytes of a digest. A command that failed gives an empty array
        // and ends the test here, so it is not mistaken for a wrong MAC.
        ASSERT_EQ(expected.size(), 64) << key.constData();
        EXPECT_EQ(crypto::hmacSha256(key, data).toHex(), expected) << key.constData();
    }
    // An empty key is a key like any other, not "no key".
    EXPECT_EQ(crypto::hmacSha256({}, {}).toHex(), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

TEST(Crypto, HkdfMatchesRfc5869) {
    const QByteArray ikm(22, '\x0b');
    // 42 bytes are more than one 32-byte HMAC output, so the expansion has to run a second round
    // and cut it to 10 bytes.
    EXPECT_EQ(crypto::hkdfSha256(ikm, hex("000102030405060708090a0b0c"), hex("f0f1f2f3f4f5f6f7f8f9"), 42).toHex(),
              "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // No salt and no info.
    EXPECT_EQ(crypto::hkdfSha256(ikm, {}, {}, 42).toHex(),
              "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
    EXPECT_THROW(crypto::hkdfSha256(ikm, {}, {}, 0), crypto::CryptoError);
}

TEST(Crypto, Pbkdf2MatchesRfc7914AndTheOpensslCommand) {
    // 64 bytes take two 32-byte output blocks, so the block counter is covered as well as the
    // iteration.
    EXPECT_EQ(crypto::pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_THROW(crypto::pbkdf2Sha256("pw", "salt", 0, 32), crypto::CryptoError);
    if (!haveOpenssl()) GTEST_SKIP() << "no openssl command";
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"correct horse", "zelvora-group-key|ann.lee"},
        {"p\xc3\xa4sswort \xea\xb0\x80", "short"},
    };
    for (const auto& [password, salt] : cases) {
        // The key length and iteration count in these arguments must stay equal to those of the
        // call below. No shell stands between, so the spaces in the password and the bar in the
        // salt need no quoting.
        const QByteArray expected =
            opensslHex({"kdf", "-keylen", "32", "-kdfopt", "digest:SHA256", "-kdfopt", "pass:" + QString::fromUtf8(password),
                        "-kdfopt", "salt:" + QString::fromUtf8(salt), "-kdfopt", "iter:150000", "PBKDF2"});
        ASSERT_EQ(expected.size(), 64) << password.constData();
        EXPECT_EQ(crypto::pbkdf2Sha256(password, salt, 150000, 32).toHex(), expected) << password.constData();
    }
}

// AES-256 cases of McGrew and Viega's published GCM test vectors (13, 14 and 16, the last with associated data).
TEST(Crypto, GcmMatchesThePublishedVectors) {
    struct Case {
        QByteArray key, nonce, plain, aad, sealed;
    };
    const QByteArray zeroKey(32, '\0'), zeroNonce(12, '\0');
    // `sealed` is the ciphertext with the 16-byte tag behind it: the empty plaintext gives the tag
    // alone, 16 bytes of plaintext give 32.
    const Case cases[] = {
        {zeroKey, zeroNonce, {}, {}, hex("530f8afbc74536b9a963b4f1c4cb738b")},
        {zeroKey, zeroNonce, QByteArray(16, '\0'), {},
         hex("cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919")},
        {hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), hex("cafebabefacedbaddecaf888"),
         hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
             "657ba637b39"),
         hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
         hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7"
             "a0abcc9f66276fc6ece0f4e1768cddf8853bb2d551b")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(crypto::aesGcmSeal(c.key, c.nonce, c.plain, c.aad).toHex(), c.sealed.toHex());
        const auto opened = crypto::aesGcmOpen(c.key, c.nonce, c.sealed, c.aad);
        // The first case opens to an empty plaintext, which is still a value. Success is told by
        // has_value, never by whether bytes came out.
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(*opened, c.plain);
    }
}

TEST(Crypto, GcmRefusesEveryAlteration) {
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray aad = "v1|/v1/pull|q|tok|1";
    const QByteArray sealed = crypto::aesGcmSeal(key, nonce, "{\"since\":0}", aad);
    // The unaltered message has to open first, otherwise the refusals below would prove nothing
    // about the alterations.
    ASSERT_TRUE(crypto::aesGcmOpen(key, nonce, sealed, aad).has_value());

    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 1);
    QByteArray otherNonce = nonce;
    otherNonce[11] = char(otherNonce[11] ^ 1);
    EXPECT_FALSE(crypto::aesGcmOpen(otherKey, nonce, sealed, aad));
    EXPECT_FALSE(crypto::aesGcmOpen(key, otherNonce, sealed, aad));
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, sealed, "v1|/v1/pull|s|tok|1"));
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, sealed, {}));
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, sealed.chopped(1), aad));
    // 15 bytes cannot even hold a tag, so the length has to be checked before the tag is split
    // off.
    EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, sealed.left(15), aad));
    // The 11 bytes of plaintext make 27 sealed bytes, so the loop passes through the ciphertext
    // and the whole tag.
    for (qsizetype i = 0; i < sealed.size(); ++i) {
        QByteArray flipped = sealed;
        flipped[i] = char(flipped[i] ^ 0x80);
        EXPECT_FALSE(crypto::aesGcmOpen(key, nonce, flipped, aad)) << "byte " << i;
    }
    // A key or nonce of the wrong size is a caller's error and throws, unlike a message that fails
    // to authenticate.
    EXPECT_THROW(crypto::aesGcmSeal(key.left(16), nonce, "x", {}), crypto::CryptoError);
    EXPECT_THROW(crypto::aesGcmOpen(key, nonce.left(8), sealed, aad), crypto::CryptoError);
}

// Sealing into a buffer of one's own gives the same bytes; a failed open leaves no plaintext there.
TEST(Crypto, GcmIntoABufferMatchesAndAFailedOpenWipesIt) {
    const QByteArray key = hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
    const QByteArray nonce = hex("cafebabefacedbaddecaf888");
    const QByteArray plain = "a chunk of a file that is sealed";
    // The caller provides room for the plaintext and the tag, here 32 + 16 bytes. It may start
    // uninitialized because sealing fills all of it, which the comparison below confirms.
    QByteArray sealed(plain.size() + crypto::kGcmTagBytes, Qt::Uninitialized);
    crypto::aesGcmSealInto(key, nonce, plain, "ad", sealed.data());
    EXPECT_EQ(sealed, crypto::aesGcmSeal(key, nonce, plain, "ad"));
    QByteArray opened(plain.size(), 'x');
    ASSERT_TRUE(crypto::aesGcmOpenInto(key, nonce, sealed, "ad", opened.data()));
    EXPECT_EQ(opened, plain);
    // Filled again so that the zeros expected below can only come from the failed open.
    opened.fill('x');
    // Associated data does not enter the keystream, so with the right key and nonce the decryption
    // itself yields the true plaintext and only the tag check fails. This is the case where
    // plaintext could be left behind.
    EXPECT_FALSE(crypto::aesGcmOpenInto(key, nonce, sealed, "other ad", opened.data()));
    EXPECT_EQ(opened, QByteArray(plain.size(), '\0'));
}

TEST(Crypto, RandomBytesAreFreshAndSized) {
    EXPECT_TRUE(crypto::randomBytes(0).isEmpty());
    const QByteArray a = crypto::randomBytes(32), b = crypto::randomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two equal draws of 32 random bytes have a chance of 1 in 2^256, so this does not fail by
    // accident.
    EXPECT_NE(a, b);
    EXPECT_THROW(crypto::randomBytes(-1), crypto::CryptoError);
}

TEST(Crypto, ConstantTimeEqualComparesWholeContents) {
    // The unequal cases differ in the last byte, the first byte, the length, and behind a zero
    // byte. The last one gives its length of 3 explicitly, as the array would otherwise end at the
    // zero and both sides would be just "a".
    const std::tuple<QByteArray, QByteArray, bool> cases[] = {
        {{}, {}, true},
        {"abc", "abc", true},
        {"abc", "abd", false},
        {"abc", "bbc", false},
        {"abc", "ab", false},
        {QByteArray("a\0b", 3), QByteArray("a\0c", 3), false},
    };
    for (const auto& [a, b, equal] : cases)
        EXPECT_EQ(crypto::constantTimeEqual(a, b), equal) << a.toHex().constData() << " " << b.toHex().constData();
}

TEST(Crypto, AWorkerThreadsRandomStateIsFreedWithinItsWait) {
    // The bytes are thrown away; what counts is that the draw happens on the worker's thread and
    // not on this one.
    expectWorkerFreesOpensslStateWithinWait([] { (void)crypto::randomBytes(16); });
}

} // namespace
} // namespace zelvora::test
