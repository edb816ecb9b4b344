/*
 * Covers the app password from the text form of its hash up to the service that stores and checks
 * it. PasswordHash makes salts, derives hashes and recognises stored forms; AppLockService keeps
 * salt, hash, failure count and retry time in Preferences and answers a try with right, wrong or
 * waiting. The fixture swaps in an in-memory Preferences, so tests can plant or inspect stored
 * values directly. A right try may also rewrite the stored hash in the current form.
 */
#include "platform/preferences.h"
#include "services/settings/app_lock_service.h"
#include "util/crypto/password_hash.h"
#include "support/await_task.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using Check = AppLockService::Check;

// The service is a singleton, but its password state lives in Preferences; a new store for each
// test therefore starts without password, failures or wait.
class PasswordStore : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // Quick derivations; the one test of the real count sets it back.
        lock().setIterationsForTests(1000);
    }
    static AppLockService& lock() { return AppLockService::instance(); }
    static Preferences& prefs() { return Preferences::instance(); }
    // A missing key reads as an empty string here, so use contains or hasPassword where absence
    // itself matters.
    static QString stored(const char* key) { return prefs().getString(QString::fromLatin1(key)).value_or(QString()); }
    static Check check(const QString& pw) { return awaitTask(lock().check(pw), 30000); }
    static void set(const QString& pw) { awaitTask(lock().setPassword(pw), 30000); }
    // Lets the wait after wrong tries pass without sleeping through it.
    static void endWait() { prefs().setInt(QStringLiteral("vq_pw_retry_at"), QDateTime::currentMSecsSinceEpoch() - 1); }
};

TEST(PasswordHashForm, SaltIsSixteenRandomBytesInUrlSafeBase64) {
    const QString a = PasswordHash::newSalt();
    const QString b = PasswordHash::newSalt();
    EXPECT_EQ(a.size(), 24);
    // Sixteen bytes fill five groups of three with one byte left over: 20 characters, then 2 more
    // and two padding signs, 24 in all.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{22}==$")).match(a).hasMatch()) << a.toStdString();
    EXPECT_EQ(QByteArray::fromBase64(a.toLatin1(), QByteArray::Base64UrlEncoding).size(), 16);
    EXPECT_NE(a, b);
}

TEST(PasswordHashForm, OlderFormIsSha256OfSaltAndPasswordAsTyped) {
    EXPECT_EQ(PasswordHash::legacyHash(QStringLiteral("abc"), QStringLiteral("pass")),
              QStringLiteral("2bf655250f6bec0a90d960b3fc74c2f60f5ddcb6091e57d03caf6452722f7c69"));
    // Blanks and non-Latin letters are kept, UTF-8 encoded.
    EXPECT_EQ(PasswordHash::legacyHash(QString::fromUtf8("salt-ä"), QStringLiteral("  pw ")),
              QStringLiteral("dfb8452ba3be835856e6f47a0b70bed678be7c38fe03d7dbd708fec007b0675d"));
}

// The result is one string holding the form, the iteration count and the derived key. The salt is
// not part of it and has to be stored beside it.
TEST(PasswordHashForm, CurrentFormIsPbkdf2Sha256WithItsCount) {
    // Checked against an independent PBKDF2-HMAC-SHA-256 (the first 32 bytes of RFC 7914's vector).
    EXPECT_EQ(PasswordHash::derive(QStringLiteral("salt"), QStringLiteral("passwd"), 1),
              QStringLiteral("v2$pbkdf2-sha256$1$VawEblbjCJ_sFpHCJUS2BflBhSFt3gRl5oudV8INrLw"));
    EXPECT_EQ(PasswordHash::derive(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="), QString::fromUtf8("비밀 번호"), 1000),
              QStringLiteral("v2$pbkdf2-sha256$1000$tMeY-eN_QXIxSgtAwWphWfJoz9ll2lKRUZIUdpY99ts"));
}

TEST(PasswordHashForm, MatchesOnlyTheExactPasswordInEitherForm) {
    const QString salt = PasswordHash::newSalt();
    // The count of 50 is not passed to matches below, which must take it from the stored string;
    // hashes made with different counts can therefore be checked side by side.
    const QString current = PasswordHash::derive(salt, QStringLiteral(" open sesame "), 50);
    const QString older = PasswordHash::legacyHash(salt, QStringLiteral(" open sesame "));
    for (const QString& stored : {current, older}) {
        EXPECT_TRUE(PasswordHash::matches(salt, stored, QStringLiteral(" open sesame ")));
        EXPECT_FALSE(PasswordHash::matches(salt, stored, QStringLiteral("open sesame"))) << "blanks count";
        // A fresh salt must fail even with the right password, as the hash is bound to the salt it
        // was made with.
        EXPECT_FALSE(PasswordHash::matches(PasswordHash::newSalt(), stored, QStringLiteral(" open sesame ")));
    }
}

TEST(PasswordHashForm, UnreadableValuesNeverMatch) {
    const QString salt = QStringLiteral("s");
    const QString good = PasswordHash::derive(salt, QStringLiteral("pw12"), 10);
    // Each bad row breaks one part of a readable value: upper-case hex in the older form, a count
    // of zero, a count too large for a 32-bit integer, a key cut by two characters, a key that is
    // not base64, and the bare password. All must be classed as unreadable.
    const struct {
        QString stored;
        PasswordHash::Form form;
    } cases[] = {
        {QString(), PasswordHash::Form::none},
        {good, PasswordHash::Form::pbkdf2},
        {PasswordHash::legacyHash(salt, QStringLiteral("pw12")), PasswordHash::Form::legacy},
        {PasswordHash::legacyHash(salt, QStringLiteral("pw12")).toUpper(), PasswordHash::Form::unreadable},
        {QString(good).replace(QStringLiteral("$10$"), QStringLiteral("$0$")), PasswordHash::Form::unreadable},
        {QString(good).replace(QStringLiteral("$10$"), QStringLiteral("$999999999999$")), PasswordHash::Form::unreadable},
        {good.left(good.size() - 2), PasswordHash::Form::unreadable},
        {QStringLiteral("v2$pbkdf2-sha256$10$!!!!"), PasswordHash::Form::unreadable},
        {QStringLiteral("pw12"), PasswordHash::Form::unreadable},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PasswordHash::formOf(c.stored), c.form) << c.stored.toStdString();
        // The same password is tried on each row, so a match depends on the form alone. The last
        // row shows that a password stored as plain text is not accepted by comparison.
        const bool readable = c.form == PasswordHash::Form::pbkdf2 || c.form == PasswordHash::Form::legacy;
        EXPECT_EQ(PasswordHash::matches(salt, c.stored, QStringLiteral("pw12")), readable) << c.stored.toStdString();
    }
}

TEST_F(PasswordStore, StoresSaltAndSlowHashButNeverThePassword) {
    // Undoes the quick count from SetUp, since this test checks the number written into the stored
    // hash.
    lock().setIterationsForTests(PasswordHash::kIterations);
    set(QStringLiteral("Sesame#1"));
    EXPECT_EQ(stored("vq_pw_salt").size(), 24);
    const QString hash = stored("vq_pw_hash");
    EXPECT_TRUE(hash.startsWith(QStringLiteral("v2$pbkdf2-sha256$600000$"))) << hash.toStdString();
    EXPECT_TRUE(lock().hasPassword());
    // Goes through all keys instead of the known ones, so a password leaking into some new entry
    // would be caught too.
    for (const QString& key : prefs().keys()) {
        const QString value = prefs().raw(key)->toString();
        EXPECT_FALSE(value.contains(QStringLiteral("Sesame"))) << key.toStdString();
    }
    EXPECT_EQ(check(QStringLiteral("Sesame#1")), Check::right);
    EXPECT_EQ(check(QStringLiteral("sesame#1")), Check::wrong);
}

TEST_F(PasswordStore, TheDerivationLeavesTheEventLoopRunning) {
    // The full count makes the derivation long enough for the 2 ms timer to fire while it runs.
    lock().setIterationsForTests(PasswordHash::kIterations);
    int ticks = 0;
    QTimer timer;
    timer.setInterval(2);
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start();
    set(QStringLiteral("worker pw"));
    // The ticks are noted between the two operations, so that setting and checking each have to
    // let the timer run. A derivation on this thread would block the event loop and leave the
    // number unchanged.
    const int whileSetting = ticks;
    EXPECT_GT(whileSetting, 0) << "600,000 iterations ran on the UI thread";
    EXPECT_EQ(check(QStringLiteral("worker pw")), Check::right);
    EXPECT_GT(ticks, whileSetting);
}

TEST_F(PasswordStore, SettingTheSamePasswordTwiceGivesNewSaltAndHash) {
    set(QStringLiteral("same pw"));
    // Both values are copied before the second call overwrites them. A new salt changes the hash
    // even for an equal password.
    const QString salt = stored("vq_pw_salt");
    const QString hash = stored("vq_pw_hash");
    set(QStringLiteral("same pw"));
    EXPECT_NE(stored("vq_pw_salt"), salt);
    EXPECT_NE(stored("vq_pw_hash"), hash);
    EXPECT_EQ(check(QStringLiteral("same pw")), Check::right);
}

TEST_F(PasswordStore, NoStoredHashIsNeverRight) {
    EXPECT_FALSE(lock().hasPassword());
    // An empty password must not match an empty stored hash; otherwise a missing entry would open
    // the lock.
    EXPECT_EQ(check(QString()), Check::wrong);
}

TEST(PasswordDelays, GrowAfterThreeWrongTriesUpToFiveMinutes) {
    // The delay starts at 2000 ms on the third failure and doubles: ten failures give 2000 times 2
    // to the 7th, or 256000 ms. Eleven would give 512000 and are held at 300000, and the row with
    // 40 shows that the growth does not run past the cap.
    const std::pair<int, qint64> cases[] = {{0, 0},       {1, 0},       {2, 0},        {3, 2000},   {4, 4000},
                                            {5, 8000},    {10, 256000}, {11, 300000},  {40, 300000}};
    for (const auto& [failures, ms] : cases) EXPECT_EQ(AppLockService::delayAfterFailures(failures), ms) << failures;
}

TEST_F(PasswordStore, WrongTriesMakeTheNextTryWaitUnchecked) {
    set(QStringLiteral("right pw"));
    // Stops one short of the free tries, so that the next wrong one is the third and starts the
    // first wait.
    for (int i = 0; i < AppLockService::kFreeTries - 1; ++i) {
        EXPECT_EQ(check(QStringLiteral("nope")), Check::wrong);
        EXPECT_EQ(lock().retryWaitMs(), 0) << "no wait yet after " << i + 1;
    }
    EXPECT_EQ(check(QStringLiteral("nope")), Check::wrong);
    EXPECT_EQ(lock().failedTries(), 3);
    // The wait is already counting down from 2000 ms, so the check leaves room for the time the
    // test itself takes.
    EXPECT_GT(lock().retryWaitMs(), 1000);
    // Even the right password is not looked at while the wait runs.
    EXPECT_EQ(check(QStringLiteral("right pw")), Check::waiting);
    // A try refused as waiting is not counted, so tapping again during the wait does not lengthen
    // it.
    EXPECT_EQ(lock().failedTries(), 3);
    // Moves just the retry time into the past; the failure count stays at 3, so the next wrong try
    // is the fourth and waits 4000 ms.
    endWait();
    EXPECT_EQ(check(QStringLiteral("nope")), Check::wrong);
    EXPECT_NEAR(double(lock().retryWaitMs()), 4000.0, 500.0) << "the wait doubles";
    endWait();
    EXPECT_EQ(check(QStringLiteral("right pw")), Check::right);
    // A right try clears the count as well as the wait, so the free tries start over.
    EXPECT_EQ(lock().failedTries(), 0);
    EXPECT_EQ(lock().retryWaitMs(), 0);
}

TEST_F(PasswordStore, TheWaitOutlivesARestartButNotAClockSetBack) {
    set(QStringLiteral("right pw"));
    // Planting the values in Preferences stands for a restart: the service has to read them from
    // there and not from its own memory.
    prefs().setInt(QStringLiteral("vq_pw_fails"), 4);
    // As if the clock had been far ahead when the try failed.
    prefs().setInt(QStringLiteral("vq_pw_retry_at"), QDateTime::currentMSecsSinceEpoch() + 86'400'000);
    // The planted time is a day ahead, yet the wait is held to what four failures earn, 4000 ms. A
    // clock that was wrong once can thus not shut the user out for a day.
    EXPECT_LE(lock().retryWaitMs(), AppLockService::delayAfterFailures(4));
    EXPECT_GT(lock().retryWaitMs(), 0);
}

TEST_F(PasswordStore, OlderFormIsAcceptedOnceAndStoredAgainInTheCurrentForm) {
    const QString salt = QStringLiteral("oldSaltOldSaltOldSalt12=");
    prefs().setString(QStringLiteral("vq_pw_salt"), salt);
    prefs().setString(QStringLiteral("vq_pw_hash"), PasswordHash::legacyHash(salt, QStringLiteral("legacy pw")));
    EXPECT_EQ(check(QStringLiteral("wrong")), Check::wrong);
    // The rewrite needs the typed password to derive a new hash, so it must wait until that
    // password has proved right.
    EXPECT_EQ(PasswordHash::formOf(stored("vq_pw_hash")), PasswordHash::Form::legacy) << "a wrong try rewrites nothing";
    EXPECT_EQ(check(QStringLiteral("legacy pw")), Check::right);
    EXPECT_EQ(PasswordHash::formOf(stored("vq_pw_hash")), PasswordHash::Form::pbkdf2);
    EXPECT_NE(stored("vq_pw_salt"), salt) << "a new salt with the new form";
    // Checks again after the rewrite, as salt and hash have to be replaced together; one without
    // the other would make the right password fail.
    EXPECT_EQ(check(QStringLiteral("legacy pw")), Check::right);
    EXPECT_EQ(check(QStringLiteral("wrong")), Check::wrong);
}

TEST_F(PasswordStore, AHashWithFewerIterationsIsStrengthenedAfterARightTry) {
    const QString salt = PasswordHash::newSalt();
    prefs().setString(QStringLiteral("vq_pw_salt"), salt);
    // The hash is in the current form but has 10 iterations, against the 1000 set in SetUp, so the
    // count alone triggers the new derivation.
    prefs().setString(QStringLiteral("vq_pw_hash"), PasswordHash::derive(salt, QStringLiteral("pw pw"), 10));
    EXPECT_EQ(check(QStringLiteral("pw pw")), Check::right);
    EXPECT_EQ(PasswordHash::iterationsOf(stored("vq_pw_hash")), lock().iterations());
}

TEST_F(PasswordStore, TurningTheLockOffForgetsPasswordAndTries) {
    set(QStringLiteral("pw to go"));
    lock().setRequireUnlock(true);
    // One wrong try first, so that there is a failure count to forget along with the password.
    EXPECT_EQ(check(QStringLiteral("x")), Check::wrong);
    lock().setRequireUnlock(false);
    EXPECT_EQ(prefs().getBool(QStringLiteral("wqm_require_unlock")), false);
    for (const char* key : {"vq_pw_salt", "vq_pw_hash", "vq_pw_fails", "vq_pw_retry_at"})
        EXPECT_FALSE(prefs().contains(QString::fromLatin1(key))) << key;
}

} // namespace
} // namespace zelvora::test
