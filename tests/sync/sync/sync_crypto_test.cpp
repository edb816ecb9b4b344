/*
 * Pins down the formats and failure behaviour of SyncCrypto and SyncHandshake, from id normalising
 * and key derivation to sealed JSON and the agreement on a session key. Several expected values
 * are computed separately, with the crypto helpers or Qt's base64, so a change that still sealed
 * and opened consistently but altered the format would fail here. The seal tests share one fixed
 * key and context; sealedBytes() goes round sealNow() to build payloads it would not make. The
 * handshake tests mostly go through runHandshake(), which plays both sides in one process.
 */
#include "services/sync/sync_crypto.h"

#include "support/await_task.h"
#include "support/held_pool.h"
#include "util/crypto/crypto.h"

#include <QRegularExpression>
#include <QSemaphore>
#include <QThreadPool>
#include <utility>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

TEST(SyncCryptoIds, NormalisingDropsBlanksLeadingAtSignsAndCase) {
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("  @@Ann.Lee  ")), QStringLiteral("ann.lee"));
    // The blank after the at sign goes too, so trimming once before the at signs are removed is
    // not enough.
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("@ bob ")), QStringLiteral("bob"));
    // A no-break space and a byte order mark. QString::trimmed() does not count the second as a
    // space, so it needs handling of its own.
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("\u00A0ann\uFEFF")), QStringLiteral("ann"));
    EXPECT_EQ(SyncCrypto::normalizeId(QStringLiteral("a@b")), QStringLiteral("a@b"));
}

TEST(SyncCryptoIds, ValidIdsHaveThreeToThirtyTwoAllowedCharacters) {
    // The lengths sit on both sides of each limit: 2 and 3, 32 and 33. An at sign may stand inside
    // an id, while a dot or hyphen may not open one. "abç" has three characters, so it is the
    // letter that rules it out, not the length.
    const std::pair<QString, bool> cases[] = {
        {QStringLiteral("@a"), false},
        {QStringLiteral("ab"), false},
        {QStringLiteral("abc"), true},
        {QString(32, u'a'), true},
        {QString(33, u'a'), false},
        {QStringLiteral("a-b.c_d@e"), true},
        {QStringLiteral(".abc"), false},
        {QStringLiteral("-abc"), false},
        {QStringLiteral("ABC"), true},
        {QStringLiteral("ab c"), false},
        {QStringLiteral("abç"), false},
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(SyncCrypto::validId(id), valid) << id.toStdString();
}

TEST(SyncCryptoIds, TheGroupTagIsSixteenHexDigitsOfTheNormalisedId) {
    const QString tag = SyncCrypto::groupTag(QStringLiteral("Ann.Lee"));
    EXPECT_EQ(tag.size(), 16);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{16}$")).match(tag).hasMatch());
    // Devices on which the id was typed differently must still arrive at one tag, or they would
    // not recognise each other as the same group.
    EXPECT_EQ(SyncCrypto::groupTag(QStringLiteral(" @ann.lee")), tag);
    EXPECT_NE(SyncCrypto::groupTag(QStringLiteral("ann.le")), tag);
}

TEST(SyncCryptoKeys, TheGroupKeyIsPbkdf2OfThePasswordOverThePrefixAndTheNormalisedId) {
    // The prefix is part of the protocol: a device with another one never joins the group.
    const QByteArray expected =
        crypto::pbkdf2Sha256("pässwort", "zelvora-group-key|ann.lee", SyncCrypto::kKeyIterations, 32);
    // The id is normalised inside the derivation, so callers may pass it as typed. The umlaut
    // fixes the password's encoding as well: the expected key is made from the bytes of the narrow
    // literal.
    EXPECT_EQ(SyncCrypto::deriveKeyNow(QStringLiteral("pässwort"), QStringLiteral(" @@Ann.Lee ")), expected);
    EXPECT_EQ(awaitTask(SyncCrypto::deriveKey(QStringLiteral("pässwort"), QStringLiteral("ann.lee")), 30000), expected);
    // The password is taken exactly as given.
    EXPECT_NE(SyncCrypto::deriveKeyNow(QStringLiteral("pässwort "), QStringLiteral("ann.lee")), expected);
}

TEST(SyncCryptoKeys, MacsAreBase64HmacAndCompareInConstantTime) {
    // A published HMAC-SHA-256 test vector, so the result is held against a value that this code
    // base did not compute.
    const QString m = SyncCrypto::mac("Jefe", QStringLiteral("what do ya want for nothing?"));
    EXPECT_EQ(m, QString::fromLatin1(
                     QByteArray::fromHex("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843").toBase64()));
    EXPECT_EQ(m.size(), 44);
    // A 32-byte digest encodes to 43 characters and one "=". The third case therefore swaps that
    // "=" for "A" and keeps the length at 44, which a comparison of lengths alone would miss. Two
    // empty texts count as equal, so a caller for whom empty means "no MAC" has to check for that
    // itself.
    const std::tuple<QString, QString, bool> cases[] = {
        {m, m, true},
        {m, m.chopped(1), false},
        {m, m.chopped(1) + (m.back() == u'A' ? u'B' : u'A'), false},
        {QString(), QString(), true},
        {QStringLiteral("ä"), QStringLiteral("a"), false},
    };
    for (const auto& [a, b, same] : cases)
        EXPECT_EQ(SyncCrypto::sameMac(a, b), same) << a.toStdString() << " / " << b.toStdString();
}

TEST(SyncCryptoKeys, RandomTextIsUrlSafeBase64WithoutPadding) {
    // Bytes and the characters they take without padding, at six bits each and rounded up: 16
    // bytes are 128 bits, so 22 characters, while 18 and 9 divide evenly into 24 and 12.
    const std::pair<int, int> sizes[] = {{16, 22}, {18, 24}, {9, 12}};
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]*$"));
    for (const auto& [bytes, chars] : sizes) {
        const QString text = SyncCrypto::randomB64(bytes);
        EXPECT_EQ(text.size(), chars) << bytes;
        EXPECT_TRUE(urlSafe.match(text).hasMatch()) << text.toStdString();
        // Even at the smallest size, 9 bytes or 72 bits, two equal draws are too unlikely to make
        // this check unstable.
        EXPECT_NE(SyncCrypto::randomB64(bytes), text);
    }
    EXPECT_EQ(SyncCrypto::randomBytes(12).size(), 12);
}

const QByteArray kSealKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const QByteArray kSealAd = "v1|/v1/pull|q|tok|3";

// The type is ordered_json because plain json sorts its keys, which would put "list" first instead
// of "since". The curly quote and the Korean letter take several bytes in UTF-8, so sizes must be
// counted in bytes, not characters.
nlohmann::ordered_json sampleValue() {
    return nlohmann::ordered_json{{"since", 12}, {"name", "Ann’s 책"}, {"list", {1, nullptr, true}}};
}

TEST(SyncCryptoSeal, SealsOpenToTheValueWithFreshNonces) {
    const QString first = SyncCrypto::sealNow(kSealKey, sampleValue(), kSealAd);
    // Key, value and context are the same as above, so only the nonce can make the two texts
    // differ. GCM loses its protection when a nonce repeats under one key, hence a new one for
    // each seal.
    const QString second = SyncCrypto::sealNow(kSealKey, sampleValue(), kSealAd);
    EXPECT_NE(first, second);
    EXPECT_EQ(SyncCrypto::openNow(kSealKey, first, kSealAd), sampleValue());
    EXPECT_EQ(SyncCrypto::openNow(kSealKey, second, kSealAd), sampleValue());
    // Key order survives.
    EXPECT_EQ(SyncCrypto::openNow(kSealKey, first, kSealAd).begin().key(), "since");
    // nonce, ciphertext of the compact text, tag
    const QByteArray text = QByteArray::fromStdString(sampleValue().dump());
    EXPECT_EQ(QByteArray::fromBase64(first.toLatin1()).size(), 12 + text.size() + 16);
    // Values that are easily mistaken for "nothing". A sealed null is a valid result, which is why
    // openNow() reports failure by throwing and not by returning null.
    const nlohmann::ordered_json scalars[] = {nullptr, 0, "", false, nlohmann::ordered_json::array()};
    for (const auto& v : scalars)
        EXPECT_EQ(SyncCrypto::openNow(kSealKey, SyncCrypto::sealNow(kSealKey, v, {}), {}), v) << v.dump();
}

// What goes on the wire: standard base64 of nonce | AES-256-GCM of the compact text the JSON
// library writes | tag, with the context as associated data. Peers and stored files read it so.
TEST(SyncCryptoSeal, TheSealedBytesAreTheLibrarysCompactTextUnderGcm) {
    nlohmann::ordered_json page = sampleValue();
    // Escapes, control characters, an incomplete UTF-8 sequence and unusual numbers: the places
    // where a writer other than the library's would most likely produce different bytes.
    page["texts"] = nlohmann::ordered_json::array({"한국어 \"따옴표\"\n", "\x01\x7f", "bad \xC3 byte", 1.5, -0.0, 1e300});
    // The rows make the text far longer than one block of the base64 writer, so the comparison
    // also covers the joins between blocks.
    for (int i = 0; i < 3000; ++i)
        page["rows"].push_back({{"id", i}, {"note", "모임에서 만난 분 " + std::to_string(i)}});
    for (const nlohmann::ordered_json& v : {sampleValue(), page}) {
        const QString sealed = SyncCrypto::sealNow(kSealKey, v, kSealAd);
        const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
        // fromBase64() skips characters it does not know by default. Encoding the bytes again and
        // comparing shows that the sealed text held nothing else.
        ASSERT_EQ(QString::fromLatin1(bytes.toBase64()), sealed);
        // The first 12 bytes are the nonce; the helper takes ciphertext and tag together as the
        // rest.
        const std::optional<QByteArray> plain = crypto::aesGcmOpen(kSealKey, bytes.left(12), bytes.mid(12), kSealAd);
        ASSERT_TRUE(plain);
        // The replace handler is needed because dump() throws on invalid UTF-8 by default. With it
        // the stray byte is written as U+FFFD, and sealNow() has to do the same.
        EXPECT_EQ(plain->toStdString(), v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
    }
}

// The text is written in blocks of 3,072 sealed bytes: the lengths around their edges, and
// every remainder of three, come out as one standard base64 text.
TEST(SyncCryptoSeal, TheSealedTextIsStandardBase64AtEveryLengthAroundItsBlocks) {
    // The first three lengths leave remainders 0, 1 and 2 when divided by three, and 30 is the
    // empty string: 28 bytes plus two quotes. A block of 3,072 bytes becomes exactly 4,096
    // characters, so padding may appear only at the very end of the text.
    for (const qsizetype sealedBytes : {30, 31, 32, 3070, 3071, 3072, 3073, 3074, 6143, 6144, 6145, 6146, 100003}) {
        SCOPED_TRACE(sealedBytes);
        // Nonce and tag are 28 bytes, the string's quotes two.
        const nlohmann::ordered_json value = std::string(std::size_t(sealedBytes - 30), 'a');
        const QString sealed = SyncCrypto::sealNow(kSealKey, value, kSealAd);
        // Strict decoding makes padding in the middle of the text an error, where the default mode
        // would pass over it.
        const auto decoded = QByteArray::fromBase64Encoding(sealed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        ASSERT_TRUE(decoded);
        ASSERT_EQ(decoded.decoded.size(), sealedBytes);
        EXPECT_EQ(QString::fromLatin1(decoded.decoded.toBase64()), sealed);
        EXPECT_EQ(SyncCrypto::openNow(kSealKey, sealed, kSealAd), value);
    }
}

TEST(SyncCryptoSeal, APayloadOpensOnlyUnderItsKeyAndContext) {
    const QString sealed = SyncCrypto::sealNow(kSealKey, sampleValue(), kSealAd);
    QByteArray otherKey = kSealKey;
    otherKey[31] = char(otherKey[31] ^ 1);
    EXPECT_THROW(SyncCrypto::openNow(otherKey, sealed, kSealAd), SyncCryptoError);
    // The answer's context, another counter, no context at all.
    EXPECT_THROW(SyncCrypto::openNow(kSealKey, sealed, "v1|/v1/pull|s|tok|3"), SyncCryptoError);
    EXPECT_THROW(SyncCrypto::openNow(kSealKey, sealed, "v1|/v1/pull|q|tok|4"), SyncCryptoError);
    EXPECT_THROW(SyncCrypto::openNow(kSealKey, sealed, {}), SyncCryptoError);
    EXPECT_THROW(SyncCrypto::openNow(kSealKey.left(16), sealed, kSealAd), SyncCryptoError);

    const QByteArray bytes = QByteArray::fromBase64(sealed.toLatin1());
    // The loop runs through nonce, ciphertext and tag, so a single changed bit in any of the three
    // must be noticed.
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        QByteArray flipped = bytes;
        flipped[i] = char(flipped[i] ^ 0x01);
        EXPECT_THROW(SyncCrypto::openNow(kSealKey, QString::fromLatin1(flipped.toBase64()), kSealAd), SyncCryptoError)
            << "byte " << i;
    }
    // Losing the last byte cuts the tag; losing the first, below, shifts the nonce and everything
    // after it.
    EXPECT_THROW(SyncCrypto::openNow(kSealKey, QString::fromLatin1(bytes.chopped(1).toBase64()), kSealAd),
                 SyncCryptoError);
    EXPECT_THROW(SyncCrypto::openNow(kSealKey, QString::fromLatin1(bytes.mid(1).toBase64()), kSealAd), SyncCryptoError);
}

// A payload sealed right under the key, of bytes that no seal of a JSON value makes.
QString sealedBytes(const QByteArray& plain) {
    // The associated data is empty here, and GarbageNeverOpens opens with an empty context to
    // match. Otherwise the tag would fail first and the JSON cases would never reach the parser.
    const QByteArray nonce = crypto::randomBytes(12);
    return QString::fromLatin1((nonce + crypto::aesGcmSeal(kSealKey, nonce, plain, {})).toBase64());
}

TEST(SyncCryptoSeal, GarbageNeverOpens) {
    // Ordered roughly by how far a payload gets: unreadable text, 27 bytes where nonce and tag
    // alone need 28, the right size with a wrong tag, then authentic payloads whose content is not
    // one valid JSON value. Each must end in SyncCryptoError, so no parser exception may leak out.
    const std::pair<const char*, QString> cases[] = {
        {"empty", QString()},
        {"not base64", QStringLiteral("not base64 at all!")},
        {"non-Latin-1", QStringLiteral("ßß") + QString(40, u'A') + QStringLiteral("책")},
        {"27 bytes", QString::fromLatin1(QByteArray(27, 'x').toBase64())},
        {"28 random bytes", QString::fromLatin1(crypto::randomBytes(28).toBase64())},
        {"empty plaintext", sealedBytes({})},
        {"not JSON", sealedBytes("{\"a\":")},
        {"two values", sealedBytes("1 2")},
        {"bad UTF-8", sealedBytes("\"\xff\xfe\"")},
        {"lone surrogate", sealedBytes("\"\\ud800\"")},
        {"too deep", sealedBytes(QByteArray(100000, '['))},
        {"long junk", QString(100000, u'A')},
    };
    for (const auto& [what, payload] : cases)
        EXPECT_THROW(SyncCrypto::openNow(kSealKey, payload, {}), SyncCryptoError) << what;
    EXPECT_EQ(QByteArray::fromBase64(sealedBytes({}).toLatin1()).size(), 28);
}

// A JSON text of exactly `bytes` bytes: one string.
nlohmann::ordered_json valueOfJsonSize(qsizetype bytes) { return std::string(size_t(bytes - 2), 'a'); }

TEST(SyncCryptoSeal, LargePayloadsGoToAWorkerAndOpenTheSame) {
    // The limit itself still runs inline and one byte more does not, which fixes the comparison as
    // "at most".
    for (const qsizetype size : {SyncCrypto::kInlineLimit, SyncCrypto::kInlineLimit + 1}) {
        const nlohmann::ordered_json value = valueOfJsonSize(size);
        ASSERT_EQ(qsizetype(value.dump().size()), size);
        // With every worker held, only work done on the calling thread is finished when seal returns.
        HeldPool held;
        auto sealing = SyncCrypto::seal(kSealKey, value, kSealAd);
        EXPECT_EQ(sealing.isReady(), size <= SyncCrypto::kInlineLimit) << size;
        // The workers must be released before waiting, since a seal handed to the pool cannot
        // finish while they are held.
        held.release();
        const QString sealed = awaitTask(std::move(sealing));
        EXPECT_EQ(SyncCrypto::openNow(kSealKey, sealed, kSealAd), value);
        HeldPool heldAgain;
        // Base64 adds a third to the size, so even the value of exactly kInlineLimit bytes gives a
        // sealed text above it and opens on a worker.
        auto opening = SyncCrypto::open(kSealKey, sealed, kSealAd);
        EXPECT_FALSE(opening.isReady()) << "sealed text is longer than the limit";
        heldAgain.release();
        EXPECT_EQ(awaitTask(std::move(opening)), value);
    }
    const QString small = SyncCrypto::sealNow(kSealKey, sampleValue(), kSealAd);
    auto opening = SyncCrypto::open(kSealKey, small, kSealAd);
    EXPECT_TRUE(opening.isReady());
    EXPECT_EQ(awaitTask(std::move(opening)), sampleValue());

    // Failures come back from the worker as the same error.
    const QString big = awaitTask(SyncCrypto::seal(kSealKey, valueOfJsonSize(100000), kSealAd));
    EXPECT_THROW(awaitTask(SyncCrypto::open(kSealKey, big, {})), SyncCryptoError);
    EXPECT_THROW(awaitTask(SyncCrypto::open(kSealKey, QString(40000, u'!'), kSealAd)), SyncCryptoError);
}

struct HandshakeRun {
    SyncHandshake client, server;
    bool clientFinished = false, serverFinished = false;
};

// Both sides pass the client's device before the server's, whichever side they are. The last
// parameter changes only what the client believes the server is called, leaving the server's own
// view as it was.
HandshakeRun runHandshake(const QByteArray& clientKey, const QByteArray& serverKey,
                          const QString& serverDeviceSeenByClient = QStringLiteral("dev-s")) {
    HandshakeRun run{SyncHandshake::client(clientKey), SyncHandshake::server(serverKey)};
    const QString gid = SyncCrypto::groupTag(QStringLiteral("ann.lee"));
    run.serverFinished = run.server.finish(gid, QStringLiteral("dev-c"), QStringLiteral("dev-s"), run.client.share());
    run.clientFinished = run.client.finish(gid, QStringLiteral("dev-c"), serverDeviceSeenByClient, run.server.share());
    return run;
}

TEST(SyncCryptoHandshake, BothSidesOfOneGroupAgreeOnKeyAndConfirmations) {
    const QByteArray groupKey = crypto::randomBytes(32);
    const HandshakeRun run = runHandshake(groupKey, groupKey);
    ASSERT_TRUE(run.clientFinished);
    ASSERT_TRUE(run.serverFinished);
    EXPECT_TRUE(run.client.confirms(run.server.confirmation()));
    EXPECT_TRUE(run.server.confirms(run.client.confirmation()));
    // The two directions must have different confirmations; otherwise a peer without the key could
    // send back what it received.
    EXPECT_FALSE(run.server.confirms(run.server.confirmation())) << "a reflected confirmation";
    EXPECT_EQ(run.client.confirmation().size(), 44);
    EXPECT_EQ(run.client.sessionKey().size(), 32);
    EXPECT_EQ(run.client.sessionKey(), run.server.sessionKey());
    EXPECT_NE(run.client.sessionKey(), groupKey);
    // Every run has its own key.
    EXPECT_NE(runHandshake(groupKey, groupKey).client.sessionKey(), run.client.sessionKey());
}

TEST(SyncCryptoHandshake, AnotherKeyOrAnotherIdentityFailsTheConfirmations) {
    const QByteArray groupKey = crypto::randomBytes(32);
    const HandshakeRun wrongKey = runHandshake(groupKey, crypto::randomBytes(32));
    const HandshakeRun wrongDevice = runHandshake(groupKey, groupKey, QStringLiteral("dev-x"));
    for (const HandshakeRun* run : {&wrongKey, &wrongDevice}) {
        // finish() succeeds even with a wrong key or device name, because the share itself is a
        // good point. Only confirms() reveals the mismatch, so a session key must not be used
        // before that check.
        ASSERT_TRUE(run->clientFinished && run->serverFinished);
        EXPECT_FALSE(run->client.confirms(run->server.confirmation()));
        EXPECT_FALSE(run->server.confirms(run->client.confirmation()));
        EXPECT_NE(run->client.sessionKey(), run->server.sessionKey());
    }
}

TEST(SyncCryptoHandshake, RefusesSharesThatAreNoPoint) {
    const QByteArray groupKey = crypto::randomBytes(32);
    const QByteArray point = QByteArray::fromBase64(SyncHandshake::client(groupKey).share().toLatin1());
    ASSERT_EQ(point.size(), 65);
    QByteArray offCurve = point;
    // One flipped bit keeps the length at 65, so the refusal has to come from checking the point,
    // not its size.
    offCurve[40] = char(offCurve[40] ^ 4);
    const std::pair<const char*, QString> cases[] = {
        {"empty", QString()},
        {"not base64", QStringLiteral("??")},
        {"identity", QString::fromLatin1(QByteArray(1, '\0').toBase64())},
        {"off the curve", QString::fromLatin1(offCurve.toBase64())},
        {"cut", QString::fromLatin1(point.chopped(1).toBase64())},
    };
    for (const auto& [what, share] : cases) {
        SyncHandshake server = SyncHandshake::server(groupKey);
        EXPECT_FALSE(server.finish(QStringLiteral("g"), QStringLiteral("c"), QStringLiteral("s"), share)) << what;
        EXPECT_TRUE(server.confirmation().isEmpty()) << what;
        EXPECT_TRUE(server.sessionKey().isEmpty()) << what;
        // Both sides of this comparison are empty, and sameMac() calls two empty texts equal.
        // confirms() must therefore refuse by itself when no handshake was finished.
        EXPECT_FALSE(server.confirms(server.confirmation())) << what;
    }
}

} // namespace
} // namespace zelvora::test
