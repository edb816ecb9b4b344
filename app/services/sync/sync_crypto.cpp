/*
 * Derives a group key from an ID and a password, seals and opens payloads under it with
 * AES-256-GCM, and runs the LAN handshake that yields a session key. Sealing goes from compact
 * JSON through sealBytesInto to base64; opening goes back through openTextInto and the JSON
 * reader. The coroutine forms use the same synchronous bodies and move to a worker above
 * kInlineLimit. What fails in sealing or opening reaches the caller as SyncCryptoError. A
 * handshake needs the peer's share through finish before it has a confirmation or a session key.
 */
#include "services/sync/sync_crypto.h"

#include "services/sync/sync_crypto_worker.h"
#include "util/base64.h"
#include "util/crypto/crypto.h"
#include "util/js_text.h"
#include "util/json_reader.h"
#include "util/json_writer.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelvora {

namespace {

// Fixed labels: the same on every device of the system; they never travel.
// Mixed into the tag so it says nothing reusable about the ID.
constexpr char kGroupTagLabel[] = "zelvora-grp-tag1";
static_assert(sizeof(kGroupTagLabel) - 1 == 16);
// Salt of the group key: another app's PBKDF2 of the same ID and password gives another key.
constexpr char kKeySaltPrefix[] = "zelvora-group-key|";
static_assert(sizeof(kKeySaltPrefix) - 1 == 18);
// Separate the handshake's password scalar and the session key from every other use of their inputs.
constexpr char kHandshakeScalarLabel[] = "zelvora lan handshake w";
constexpr char kHandshakeContext[] = "zelvora lan v1";
constexpr char kSessionKeyLabel[] = "zelvora lan session key";
// A cross-ID session key is never the same bytes as anything else made from the pair key.
constexpr char kXidSessionLabel[] = "zelvora-x1-session|";

constexpr qsizetype kSealNonceBytes = crypto::kGcmNonceBytes;
// An empty plaintext still costs nonce and tag, 12 + 16 = 28 bytes, so nothing shorter can be a
// sealed payload.
constexpr qsizetype kSealMinBytes = crypto::kGcmNonceBytes + crypto::kGcmTagBytes;
// 4 MiB: a thread's seal buffer that has grown beyond this is given back after use instead of
// staying with the thread.
constexpr qsizetype kKeptSealRoom = qsizetype(4) << 20;

QByteArray compactJson(const nlohmann::ordered_json& value) {
    const std::string text = JsonWriter::compact(value);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Base64 of `bytes` as the QString callers take: the fast one-byte encoder writes a block that
// stays in the cache, and the block is widened from there.
QString base64Text(QByteArrayView bytes) {
    QString out(base64::encodedSize(bytes.size()), Qt::Uninitialized);
    auto* to = reinterpret_cast<char16_t*>(out.data());
    constexpr qsizetype kBlock = 3 * 1024; // whole groups of three: no padding before the end
    char narrow[kBlock / 3 * 4];
    for (qsizetype at = 0; at < bytes.size(); at += kBlock) {
        const QByteArrayView part = bytes.sliced(at, std::min(kBlock, bytes.size() - at));
        base64::encodeInto(part, narrow);
        const qsizetype n = base64::encodedSize(part.size());
        qsizetype i = 0;
#ifdef __SSE2__
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero bytes widens sixteen characters per step, eight from the low half
        // and eight from the high half. The last n % 16 characters, or all of them without SSE2,
        // go through the plain loop below.
        for (; i + 16 <= n; i += 16) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i*>(narrow + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(chars, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(chars, zero));
        }
#endif
        for (; i < n; ++i) to[i] = char16_t(static_cast<unsigned char>(narrow[i]));
        // 4000 bytes go as 3072 and 928, which give 4096 and 1240 characters; only the last part
        // can carry padding.
        to += n;
    }
    return out;
}

QString sealJsonText(const QByteArray& key, const QByteArray& text, const QByteArray& ad) {
    // Pages and chunks are sealed one after another on the same workers: the sealed bytes' room
    // is kept, and the text is written straight as the QString the callers take.
    thread_local QByteArray sealed;
    SyncCrypto::sealBytesInto(key, text, ad, sealed);
    QString out = base64Text(sealed);
    if (sealed.capacity() > kKeptSealRoom) sealed = QByteArray();
    return out;
}

} // namespace

// The second trim handles blanks after the sign: " @ Ann " becomes "@ Ann", then " Ann", then
// "ann". Group tag and key salt are both built from this form, so changing it separates a device
// from its group.
QString SyncCrypto::normalizeId(const QString& id) {
    QString out = jsTrimmed(id);
    qsizetype at = 0;
    while (at < out.size() && out.at(at) == u'@') ++at;
    return jsTrimmed(out.mid(at)).toLower();
}

// Tests the normalised form, so "@Ann" passes as "ann". One first character and 2 to 31 more make
// the limit of 3 to 32.
bool SyncCrypto::validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._@-]{2,31}$"));
    return pattern.match(normalizeId(id)).hasMatch();
}

QString SyncCrypto::groupTag(const QString& id) {
    const QByteArray input = QByteArray(kGroupTagLabel) + normalizeId(id).toUtf8();
    return QString::fromLatin1(crypto::sha256(input).toHex().left(16));
}

// Salt prefix, normalisation and iteration count all shape the key: if devices differ in one of
// them, the same password no longer opens their payloads.
QByteArray SyncCrypto::deriveKeyNow(const QString& password, const QString& id) {
    const QByteArray salt = QByteArray(kKeySaltPrefix) + normalizeId(id).toUtf8();
    QByteArray pw = password.toUtf8();
    QByteArray key = crypto::pbkdf2Sha256(pw, salt, kKeyIterations, kKeyBytes);
    pw.fill('\0');
    return key;
}

QCoro::Task<QByteArray> SyncCrypto::deriveKey(QString password, QString id) {
    auto deriving =
        runOnSyncWorker<QByteArray, SyncCryptoError>([password, id] { return deriveKeyNow(password, id); });
    co_return co_await deriving;
}

QString SyncCrypto::mac(const QByteArray& key, const QString& text) {
    return QString::fromLatin1(crypto::hmacSha256(key, text.toUtf8()).toBase64());
}

bool SyncCrypto::sameMac(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    char16_t diff = 0;
    // diff gathers every differing bit, so the time taken depends on the length and not on where
    // the first difference lies.
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return diff == 0;
}

// Both ends must pass the client's nonce first: "a" and "b" are hashed as "a|b", and swapped they
// give another key.
QByteArray SyncCrypto::sessionKey(const QByteArray& key, const QString& clientNonce,
                                  const QString& serverNonce) {
    return crypto::hmacSha256(key, QByteArray(kXidSessionLabel) + clientNonce.toUtf8() + '|' +
                                       serverNonce.toUtf8());
}

QByteArray SyncCrypto::randomBytes(int n) { return crypto::randomBytes(n); }

QString SyncCrypto::randomB64(int n) {
    return QString::fromLatin1(
        crypto::randomBytes(n).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Each seal draws a new random nonce, because GCM loses its protection when a nonce repeats under
// one key. For 100 plaintext bytes the result has 128: nonce at 0 to 11, ciphertext at 12 to 111,
// tag at 112 to 127.
void SyncCrypto::sealBytesInto(const QByteArray& key, QByteArrayView plain, const QByteArray& ad, QByteArray& sealed) {
    try {
        const QByteArray nonce = crypto::randomBytes(int(kSealNonceBytes));
        // Makes the room that the raw writes below rely on. `plain` must not point into `sealed`,
        // whose bytes may move here and are overwritten next.
        sealed.resize(kSealMinBytes + plain.size());
        std::memcpy(sealed.data(), nonce.constData(), size_t(kSealNonceBytes));
        crypto::aesGcmSealInto(key, nonce, plain, ad, sealed.data() + kSealNonceBytes);
    } catch (const crypto::CryptoError& e) {
        throw SyncCryptoError(e.what());
    }
}

QByteArray SyncCrypto::sealBytesNow(const QByteArray& key, QByteArrayView plain, const QByteArray& ad) {
    QByteArray sealed;
    sealBytesInto(key, plain, ad, sealed);
    return sealed;
}

// `plain` is resized before the tag is checked, so after a throw its contents mean nothing and
// must not be used.
void SyncCrypto::openTextInto(const QByteArray& key, QByteArrayView payload, const QByteArray& ad, QByteArray& plain) {
    // File chunks come one after another on the same workers: their buffers are kept for the next.
    thread_local QByteArray bytes;
    if (!base64::decodeInto(payload, bytes)) throw SyncCryptoError("sealed payload: not base64");
    // Keeps the size computed below from going negative; exactly 28 bytes is allowed and opens to
    // an empty text.
    if (bytes.size() < kSealMinBytes) throw SyncCryptoError("sealed payload: too short");
    bool opened = false;
    try {
        plain.resize(bytes.size() - kSealMinBytes);
        // The nonce is a view of the first 12 bytes, not a copy, so `bytes` must stay untouched
        // during the call. Ciphertext and tag follow as one piece.
        opened = crypto::aesGcmOpenInto(key, QByteArray::fromRawData(bytes.constData(), kSealNonceBytes),
                                        QByteArrayView(bytes).sliced(kSealNonceBytes), ad, plain.data());
    } catch (const crypto::CryptoError& e) {
        throw SyncCryptoError(e.what());
    }
    // A wrong key, changed bytes and a different `ad` all end here, and the message cannot tell
    // them apart.
    if (!opened) throw SyncCryptoError("sealed payload: does not open under this key and context");
}

QByteArray SyncCrypto::openTextNow(const QByteArray& key, QByteArrayView payload, const QByteArray& ad) {
    QByteArray plain;
    openTextInto(key, payload, ad, plain);
    return plain;
}

QString SyncCrypto::sealNow(const QByteArray& key, const nlohmann::ordered_json& value, const QByteArray& ad) {
    return sealJsonText(key, compactJson(value), ad);
}

nlohmann::ordered_json SyncCrypto::openNow(const QByteArray& key, const QString& payload, const QByteArray& ad) {
    // Any character outside Latin-1 becomes "?", which no base64 text holds.
    JsonReader::Result read = JsonReader::read(openTextNow(key, payload.toLatin1(), ad), JsonReader::Limits{});
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    return std::move(read.value);
}

QCoro::Task<QString> SyncCrypto::seal(QByteArray key, nlohmann::ordered_json value, QByteArray ad) {
    auto sealing = sealText(std::move(key), compactJson(value), std::move(ad));
    co_return co_await sealing;
}

QCoro::Task<QString> SyncCrypto::sealText(QByteArray key, QByteArray text, QByteArray ad) {
    if (text.size() <= kInlineLimit) co_return sealJsonText(key, text, ad);
    // The closure owns its key, text and context, so the worker does not depend on this
    // coroutine's frame.
    auto sealing = runOnSyncWorker<QString, SyncCryptoError>(
        [key, text = std::move(text), ad] { return sealJsonText(key, text, ad); });
    co_return co_await sealing;
}

namespace {

std::string sealJsonUtf8(const QByteArray& key, const QByteArray& text, const QByteArray& ad) {
    const QByteArray sealed = SyncCrypto::sealBytesNow(key, text, ad);
    std::string out(size_t(base64::encodedSize(sealed.size())), '\0');
    base64::encodeInto(sealed, out.data());
    return out;
}

nlohmann::ordered_json openJsonUtf8(const QByteArray& key, const QByteArray& payload, const QByteArray& ad) {
    JsonReader::Result read = JsonReader::read(SyncCrypto::openTextNow(key, payload, ad), JsonReader::Limits{});
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    return std::move(read.value);
}

} // namespace

// The limit is applied to the JSON text here but to the base64 payload in openUtf8: 30,000 bytes
// of JSON are sealed inline, yet become 40,040 characters, which are opened on a worker.
QCoro::Task<std::string> SyncCrypto::sealUtf8(QByteArray key, nlohmann::ordered_json value, QByteArray ad) {
    QByteArray text = compactJson(value);
    if (text.size() <= kInlineLimit) co_return sealJsonUtf8(key, text, ad);
    auto sealing = runOnSyncWorker<std::string, SyncCryptoError>(
        [key, text = std::move(text), ad] { return sealJsonUtf8(key, text, ad); });
    co_return co_await sealing;
}

QCoro::Task<nlohmann::ordered_json> SyncCrypto::openUtf8(QByteArray key, QByteArray payload, QByteArray ad) {
    if (payload.size() <= kInlineLimit) co_return openJsonUtf8(key, payload, ad);
    auto opening = runOnSyncWorker<nlohmann::ordered_json, SyncCryptoError>(
        [key, payload = std::move(payload), ad] { return openJsonUtf8(key, payload, ad); });
    co_return co_await opening;
}

QCoro::Task<nlohmann::ordered_json> SyncCrypto::open(QByteArray key, QString payload, QByteArray ad) {
    if (payload.size() <= kInlineLimit) co_return openNow(key, payload, ad);
    auto opening = runOnSyncWorker<nlohmann::ordered_json, SyncCryptoError>(
        [key, payload = std::move(payload), ad] { return openNow(key, payload, ad); });
    co_return co_await opening;
}

// Both roles derive the scalar from the same key and label, so the two sides can only agree when
// they hold the same group key.
SyncHandshake::SyncHandshake(Spake2::Role role, const QByteArray& groupKey)
    : _spake(role, Spake2::scalarFrom(crypto::hkdfSha256(groupKey, {}, kHandshakeScalarLabel, 40))) {}

SyncHandshake SyncHandshake::client(const QByteArray& groupKey) { return SyncHandshake(Spake2::Role::A, groupKey); }

SyncHandshake SyncHandshake::server(const QByteArray& groupKey) { return SyncHandshake(Spake2::Role::B, groupKey); }

QString SyncHandshake::share() const { return QString::fromLatin1(_spake.share().toBase64()); }

// Both sides pass the client device first, whichever side they are: swapped names give different
// transcripts, and the confirmations would not match.
bool SyncHandshake::finish(const QString& gid, const QString& clientDevice, const QString& serverDevice,
                           const QString& peerShare) {
    const auto decoded = QByteArray::fromBase64Encoding(peerShare.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return false;
    const QByteArray idA = (gid + u'|' + clientDevice).toUtf8();
    const QByteArray idB = (gid + u'|' + serverDevice).toUtf8();
    return _spake.finish(idA, idB, decoded.decoded, kHandshakeContext);
}

QString SyncHandshake::confirmation() const {
    return _spake.finished() ? QString::fromLatin1(_spake.confirmation().toBase64()) : QString();
}

bool SyncHandshake::confirms(const QString& peerConfirmation) const {
    const auto decoded =
        QByteArray::fromBase64Encoding(peerConfirmation.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && _spake.confirms(decoded.decoded);
}

// finish only shows that the peer's share was usable. That the peer holds the same group key is
// known once confirms has returned true, so check that before relying on this key.
QByteArray SyncHandshake::sessionKey() const {
    if (!_spake.finished()) return {};
    return crypto::hkdfSha256(_spake.sharedKey(), {}, kSessionKeyLabel, 32);
}

} // namespace zelvora
