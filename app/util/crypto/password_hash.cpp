/*
 * Creates and checks the stored text of a password. A check sorts the stored string by its shape,
 * recomputes the hash the same way, with the iteration count read from the string itself, and
 * compares the two. Writing and parsing the current form are two ends of one format and must
 * change together. A failed salt draw or PBKDF2 run surfaces as StateError, while a stored value
 * that cannot be read simply does not match.
 */
#include "util/crypto/password_hash.h"

#include "util/crypto/crypto.h"
#include "util/state_error.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>

namespace zelvora {

namespace {

const QString kPrefix = QStringLiteral("v2$pbkdf2-sha256$");

// Wipes the bytes of a buffer that held a password before it is freed.
struct Wiped {
    // Keep this the sole owner of its buffer: data() detaches a shared QByteArray, and the wipe
    // would then clear a fresh copy instead of the original.
    QByteArray bytes;
    ~Wiped() {
        if (!bytes.isEmpty()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

QByteArray pbkdf2(const QByteArray& salt, const QByteArray& password, int iterations) {
    try {
        return crypto::pbkdf2Sha256(password, salt, iterations, PasswordHash::kKeyBytes);
    } catch (const crypto::CryptoError&) {
        throw StateError(QStringLiteral("PBKDF2 failed"));
    }
}

// Two empty values do not count as a match.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    // The lengths are public (fixed by the form); only the contents are compared in constant time.
    return !a.isEmpty() && crypto::constantTimeEqual(a, b);
}

bool isLowerHex(const QString& s) {
    for (QChar c : s)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

struct Parsed {
    int iterations = 0;
    QByteArray key;
};

std::optional<Parsed> parse(const QString& stored) {
    if (!stored.startsWith(kPrefix)) return std::nullopt;
    // "600000$" followed by 43 Base64 characters gives two parts; a missing or additional "$"
    // gives another count and is refused.
    const QStringList rest = stored.mid(kPrefix.size()).split(QLatin1Char('$'));
    if (rest.size() != 2) return std::nullopt;
    bool ok = false;
    const qlonglong iterations = rest[0].toLongLong(&ok);
    if (!ok || iterations < 1 || iterations > PasswordHash::kMaxIterations) return std::nullopt;
    // Without the abort flag Qt skips characters outside the alphabet, so a damaged key could
    // still decode to something.
    const auto decoded = QByteArray::fromBase64Encoding(
        rest[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != PasswordHash::kKeyBytes) return std::nullopt;
    // The cast loses nothing, since the range check above has capped the count at 100,000,000.
    return Parsed{int(iterations), decoded.decoded};
}

} // namespace

QString PasswordHash::newSalt() {
    QByteArray raw;
    try {
        raw = crypto::randomBytes(kSaltBytes);
    } catch (const crypto::CryptoError&) {
        throw StateError(QStringLiteral("secure random source failed"));
    }
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding));
}

QString PasswordHash::legacyHash(const QString& salt, const QString& password) {
    Wiped input{(salt + QStringLiteral("::") + password).toUtf8()};
    return QString::fromLatin1(crypto::sha256(input.bytes).toHex());
}

QString PasswordHash::derive(const QString& salt, const QString& password, int iterations) {
    // The same limits as in parse, so a value written here can be read back.
    if (iterations < 1 || iterations > kMaxIterations) throw StateError(QStringLiteral("bad iteration count"));
    Wiped pw{password.toUtf8()};
    const QByteArray key = pbkdf2(salt.toUtf8(), pw.bytes, iterations);
    return kPrefix + QString::number(iterations) + QLatin1Char('$') +
           QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

PasswordHash::Form PasswordHash::formOf(const QString& stored) {
    if (stored.isEmpty()) return Form::none;
    // Upper-case digits do not qualify, because matches compares with the lower-case text that
    // toHex gives.
    if (stored.size() == 64 && isLowerHex(stored)) return Form::legacy; // hex of a SHA-256 digest
    return parse(stored) ? Form::pbkdf2 : Form::unreadable;
}

std::optional<int> PasswordHash::iterationsOf(const QString& stored) {
    const auto parsed = parse(stored);
    if (!parsed) return std::nullopt;
    return parsed->iterations;
}

bool PasswordHash::matches(const QString& salt, const QString& stored, const QString& password) {
    switch (formOf(stored)) {
    case Form::legacy:
        return sameBytes(legacyHash(salt, password).toLatin1(), stored.toLatin1());
    case Form::pbkdf2: {
        // formOf has already parsed this string with success, so the optional holds a value.
        const auto parsed = parse(stored);
        Wiped pw{password.toUtf8()};
        return sameBytes(pbkdf2(salt.toUtf8(), pw.bytes, parsed->iterations), parsed->key);
    }
    case Form::none:
    case Form::unreadable:
        break;
    }
    return false;
}

} // namespace zelvora
