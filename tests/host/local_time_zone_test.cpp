// The host names the system's zone file in TZ so that glibc reads it once, and keeps a zone the
// environment already gives.

#include "local_time_zone.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// Holds the TZ found at construction and puts it back at the end of the scope, also when a failed
// ASSERT leaves the test early. The optional keeps an unset variable apart from an empty one.
class SavedTz {
  public:
    SavedTz() : _value(qEnvironmentVariableIsSet("TZ") ? std::optional(qgetenv("TZ")) : std::nullopt) {}
    ~SavedTz() {
        if (_value) qputenv("TZ", *_value);
        else qunsetenv("TZ");
    }

  private:
    std::optional<QByteArray> _value;
};

TEST(LocalTimeZone, AnUnsetZoneNamesTheSystemsFileAndLocalTimeStaysTheSame) {
    const SavedTz saved;
    qunsetenv("TZ");
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    const QDateTime winter = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC); // 2026-01-01
    // With one date in each half of the year, a zone with daylight saving must match on both of
    // its offsets.
    const QDateTime summer = QDateTime::fromSecsSinceEpoch(1782864000, Qt::UTC); // 2026-07-01
    // Read before the call: these are what the pinned zone is held against.
    const int winterOffset = winter.toLocalTime().offsetFromUtc();
    const int summerOffset = summer.toLocalTime().offsetFromUtc();
    host::pinLocalTimeZone();
    ASSERT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    EXPECT_EQ(QTimeZone::systemTimeZoneId(), zone);
    EXPECT_EQ(winter.toLocalTime().offsetFromUtc(), winterOffset);
    EXPECT_EQ(summer.toLocalTime().offsetFromUtc(), summerOffset);
}

TEST(LocalTimeZone, AZoneTheEnvironmentGivesIsKept) {
    const SavedTz saved;
    qputenv("TZ", "Asia/Seoul");
    host::pinLocalTimeZone();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Asia/Seoul"));
    // Offsets are in seconds, so nine hours east is 32400.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(0, Qt::UTC).toLocalTime().offsetFromUtc(), 9 * 3600);
}

} // namespace
} // namespace zelvora::test
