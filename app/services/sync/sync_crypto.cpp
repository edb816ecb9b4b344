#include "services/sync/sync_crypto.h"

#include "util/crypto.h"
#include "util/js_text.h"
#include "util/json_reader.h"

#include <QCoro/QCoroFuture>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <optional>
#include <string>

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

constexpr qsizetype kSealNonceBytes = crypto::kGcmNonceBytes;
constexpr qsizetype kSealMinBytes = crypto::kGcmNonceBytes + crypto::kGcmTagBytes;

QByteArray sealJsonText(const QByteArray& key, const QByteArray& text, const QByteArray& ad) {
    try {
        const QByteArray nonce = crypto::randomBytes(int(kSealNonceBytes));
        return (nonce + crypto::aesGcmSeal(key, nonce, text, ad)).toBase64();
    } catch (const crypto::CryptoError& e) {
        throw SyncCryptoError(e.what());
    }
}

QByteArray compactJson(const nlohmann::ordered_json& value) {
    const std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// What a worker hands back: exceptions do not cross QFuture unless they are QExceptions.
template <typename T> struct SyncWorkerOutcome {
    std::optional<T> value;
    std::string error;
};

template <typename T, typename F> QFuture<SyncWorkerOutcome<T>> runSyncCryptoWorker(F work) {
    return QtConcurrent::run([work = std::move(work)]() {
        SyncWorkerOutcome<T> out;
        try {
            out.value = work();
        } catch (const std::exception& e) {
            out.error = e.what();
        }
        return out;
    });
}

template <typename T> T syncWorkerValue(SyncWorkerOutcome<T> outcome) {
    if (!outcome.value) throw SyncCryptoError(outcome.error);
    return std::move(*outcome.value);
}

} // namespace

QString SyncCrypto::normalizeId(const QString& id) {
    QString out = jsTrimmed(id);
    qsizetype at = 0;
    while (at < out.size() && out.at(at) == u'@') ++at;
    return jsTrimmed(out.mid(at)).toLower();
}

bool SyncCrypto::validId(const QString& id) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9._@-]{2,31}$"));
    return pattern.match(normalizeId(id)).hasMatch();
}

QString SyncCrypto::groupTag(const QString& id) {
    const QByteArray input = QByteArray(kGroupTagLabel) + normalizeId(id).toUtf8();
    return QString::fromLatin1(crypto::sha256(input).toHex().left(16));
}

QByteArray SyncCrypto::deriveKeyNow(const QString& password, const QString& id) {
    const QByteArray salt = QByteArray(kKeySaltPrefix) + normalizeId(id).toUtf8();
    QByteArray pw = password.toUtf8();
    QByteArray key = crypto::pbkdf2Sha256(pw, salt, kKeyIterations, kKeyBytes);
    pw.fill('\0');
    return key;
}

QCoro::Task<QByteArray> SyncCrypto::deriveKey(QString password, QString id) {
    auto deriving = runSyncCryptoWorker<QByteArray>([password, id] { return deriveKeyNow(password, id); });
    co_await deriving;
    co_return syncWorkerValue(deriving.result());
}

QString SyncCrypto::mac(const QByteArray& key, const QString& text) {
    return QString::fromLatin1(crypto::hmacSha256(key, text.toUtf8()).toBase64());
}

bool SyncCrypto::sameMac(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    char16_t diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return diff == 0;
}

QByteArray SyncCrypto::randomBytes(int n) { return crypto::randomBytes(n); }

QString SyncCrypto::randomB64(int n) {
    return QString::fromLatin1(
        crypto::randomBytes(n).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString SyncCrypto::sealNow(const QByteArray& key, const nlohmann::ordered_json& value, const QByteArray& ad) {
    return QString::fromLatin1(sealJsonText(key, compactJson(value), ad));
}

nlohmann::ordered_json SyncCrypto::openNow(const QByteArray& key, const QString& payload, const QByteArray& ad) {
    // Any character outside Latin-1 becomes "?", which no base64 text holds.
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) throw SyncCryptoError("sealed payload: not base64");
    const QByteArray& bytes = decoded.decoded;
    if (bytes.size() < kSealMinBytes) throw SyncCryptoError("sealed payload: too short");
    std::optional<QByteArray> plain;
    try {
        plain = crypto::aesGcmOpen(key, bytes.left(kSealNonceBytes), bytes.mid(kSealNonceBytes), ad);
    } catch (const crypto::CryptoError& e) {
        throw SyncCryptoError(e.what());
    }
    if (!plain) throw SyncCryptoError("sealed payload: does not open under this key and context");
    JsonReader::Result read = JsonReader::read(*plain, JsonReader::Limits{});
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    return std::move(read.value);
}

QCoro::Task<QString> SyncCrypto::seal(QByteArray key, nlohmann::ordered_json value, QByteArray ad) {
    QByteArray text = compactJson(value);
    if (text.size() <= kInlineLimit) co_return QString::fromLatin1(sealJsonText(key, text, ad));
    auto sealing = runSyncCryptoWorker<QByteArray>(
        [key, text = std::move(text), ad] { return sealJsonText(key, text, ad); });
    co_await sealing;
    co_return QString::fromLatin1(syncWorkerValue(sealing.result()));
}

QCoro::Task<nlohmann::ordered_json> SyncCrypto::open(QByteArray key, QString payload, QByteArray ad) {
    if (payload.size() <= kInlineLimit) co_return openNow(key, payload, ad);
    auto opening = runSyncCryptoWorker<nlohmann::ordered_json>(
        [key, payload = std::move(payload), ad] { return openNow(key, payload, ad); });
    co_await opening;
    co_return syncWorkerValue(opening.result());
}

SyncHandshake::SyncHandshake(Spake2::Role role, const QByteArray& groupKey)
    : _spake(role, Spake2::scalarFrom(crypto::hkdfSha256(groupKey, {}, kHandshakeScalarLabel, 40))) {}

SyncHandshake SyncHandshake::client(const QByteArray& groupKey) { return SyncHandshake(Spake2::Role::A, groupKey); }

SyncHandshake SyncHandshake::server(const QByteArray& groupKey) { return SyncHandshake(Spake2::Role::B, groupKey); }

QString SyncHandshake::share() const { return QString::fromLatin1(_spake.share().toBase64()); }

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

QByteArray SyncHandshake::sessionKey() const {
    if (!_spake.finished()) return {};
    return crypto::hkdfSha256(_spake.sharedKey(), {}, kSessionKeyLabel, 32);
}

} // namespace zelvora
