#pragma once

#include <QString>
#include <optional>

namespace zelvora {

// The stored form of the app password: a random salt and a slow, salted key derived from the
// password. The password itself is never kept. Two forms are understood:
//  - the current one, "v2$pbkdf2-sha256$<iterations>$<derived key, URL-safe Base64>", PBKDF2 with
//    HMAC-SHA-256 over the salt text's UTF-8 bytes;
//  - the older one, 64 lower-case hex digits of SHA-256 over salt + "::" + password, which is
//    only ever checked, never written.
// Everything here is pure and may run on any thread; the derivation takes a noticeable time at the
// default iteration count, so callers run it on a worker.
class PasswordHash {
  public:
    static constexpr int kIterations = 600'000;
    static constexpr int kSaltBytes = 16;
    static constexpr int kKeyBytes = 32;
    // A stored count beyond this is refused rather than spent hours on.
    static constexpr int kMaxIterations = 100'000'000;

    enum class Form { none, legacy, pbkdf2, unreadable };

    // 16 bytes from the secure random source, URL-safe Base64 with its "=" padding: 24 characters.
    // Throws when the random source fails.
    static QString newSalt();

    // The older form's hash of salt + "::" + password (password as typed, not trimmed).
    static QString legacyHash(const QString& salt, const QString& password);

    // The current form for this salt and password.
    static QString derive(const QString& salt, const QString& password, int iterations = kIterations);

    static Form formOf(const QString& stored);
    // The iteration count of a current-form value; none for any other value.
    static std::optional<int> iterationsOf(const QString& stored);

    // Whether `password` gives `stored` with `salt`; compared in constant time. False for an
    // empty or unreadable stored value.
    static bool matches(const QString& salt, const QString& stored, const QString& password);
};

} // namespace zelvora
