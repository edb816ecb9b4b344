#pragma once

#include "util/crypto/spake2.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelvora {

// A payload that does not open (not base64, too short, failing authentication, not UTF-8 JSON),
// or a seal that could not be made.
struct SyncCryptoError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The sync group's crypto. Devices of one user ID form one group; the tag is all that discovery
// shows of the ID, the group key (from ID and password) never travels, and every payload between
// devices is sealed with AES-256-GCM bound to the context it was made for.
class SyncCrypto {
  public:
    static constexpr int kKeyIterations = 150'000;
    static constexpr int kKeyBytes = 32;
    // Seals and opens larger than this (JSON bytes, sealed characters) run on a worker.
    static constexpr qsizetype kInlineLimit = 32'768;

    // Trimmed, leading "@" removed, trimmed again, lower case.
    static QString normalizeId(const QString& id);
    // 3 to 32 characters after normalising: a-z or 0-9 first, then a-z, 0-9, ".", "_", "@", "-".
    static bool validId(const QString& id);
    // First 16 lower-case hex digits of SHA-256 over a fixed domain label and the normalised ID.
    static QString groupTag(const QString& id);

    // The 32-byte group key: PBKDF2-HMAC-SHA256 of the password (as given) over a fixed salt prefix
    // and the normalised ID. Slow by design; `deriveKey` runs it on a worker.
    static QByteArray deriveKeyNow(const QString& password, const QString& id);
    static QCoro::Task<QByteArray> deriveKey(QString password, QString id);

    // Standard base64 (44 characters) of HMAC-SHA256 under `key` of the text's UTF-8 bytes.
    static QString mac(const QByteArray& key, const QString& text);
    // False at once for different lengths; else every character is compared, without stopping early.
    static bool sameMac(const QString& a, const QString& b);

    // 32 bytes: HMAC-SHA256 under `key` of a fixed label, the client nonce, "|" and the server
    // nonce; the key of one cross-ID session.
    static QByteArray sessionKey(const QByteArray& key, const QString& clientNonce,
                                 const QString& serverNonce);

    static QByteArray randomBytes(int n);
    // URL-safe base64 of n random bytes without "=": 16 bytes give 22 characters.
    static QString randomB64(int n);

    // nonce (12) | ciphertext | tag (16) of `plain`, with `ad` authenticated beside it.
    static QByteArray sealBytesNow(const QByteArray& key, QByteArrayView plain, const QByteArray& ad);
    // The same into `sealed`, reusing its room when it is not shared.
    static void sealBytesInto(const QByteArray& key, QByteArrayView plain, const QByteArray& ad, QByteArray& sealed);
    // The plaintext of a sealed payload in standard base64 (what `sealNow` makes); throws
    // SyncCryptoError when it does not open.
    static QByteArray openTextNow(const QByteArray& key, QByteArrayView payload, const QByteArray& ad);
    static void openTextInto(const QByteArray& key, QByteArrayView payload, const QByteArray& ad, QByteArray& plain);

    // Standard base64 of nonce (12) | ciphertext | tag (16) of the value's compact JSON text; `ad`
    // is authenticated with it (may be empty), so a payload opens only in the context it was sealed for.
    static QString sealNow(const QByteArray& key, const nlohmann::ordered_json& value, const QByteArray& ad);
    // Throws SyncCryptoError; never returns part of a payload.
    static nlohmann::ordered_json openNow(const QByteArray& key, const QString& payload, const QByteArray& ad);
    // The same, on a worker when the JSON text is over kInlineLimit bytes (the payload over
    // kInlineLimit characters); below it they finish on the calling thread without suspending.
    static QCoro::Task<QString> seal(QByteArray key, nlohmann::ordered_json value, QByteArray ad);
    // The same for a value already written as compact JSON text.
    static QCoro::Task<QString> sealText(QByteArray key, QByteArray text, QByteArray ad);
    static QCoro::Task<nlohmann::ordered_json> open(QByteArray key, QString payload, QByteArray ad);
    // seal and open with the payload as the UTF-8 text a JSON member holds, so that a large one is
    // not turned into UTF-16 and back on its way.
    static QCoro::Task<std::string> sealUtf8(QByteArray key, nlohmann::ordered_json value, QByteArray ad);
    static QCoro::Task<nlohmann::ordered_json> openUtf8(QByteArray key, QByteArray payload, QByteArray ad);
};

// One side of one LAN handshake: SPAKE2 with w derived from the group key, so both sides prove they
// hold the key while neither a listener nor a fake peer gets anything to test passwords against.
// The client is role A, the server role B.
class SyncHandshake {
  public:
    static SyncHandshake client(const QByteArray& groupKey);
    static SyncHandshake server(const QByteArray& groupKey);

    // Own share (pA or pB), standard base64 of the uncompressed point.
    QString share() const;
    // Identities of the transcript: gid "|" client device and gid "|" server device. False when the
    // peer's share is not base64 of a valid point (or is the identity), or when already finished.
    bool finish(const QString& gid, const QString& clientDevice, const QString& serverDevice, const QString& peerShare);
    // Own key confirmation, standard base64; empty before `finish`.
    QString confirmation() const;
    // Constant-time check of the peer's confirmation; false before `finish`.
    bool confirms(const QString& peerConfirmation) const;
    // 32 bytes expanded from SPAKE2's Ke; empty before `finish`.
    QByteArray sessionKey() const;

  private:
    SyncHandshake(Spake2::Role role, const QByteArray& groupKey);
    Spake2 _spake;
};

} // namespace zelvora
