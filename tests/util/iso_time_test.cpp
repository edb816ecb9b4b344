#include "util/iso_time.h"
#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The texts this program writes are read without Qt's general parser; every text reads as Qt's
// parser reads it, kind of time and offset included.
TEST(IsoTime, ReadsEveryTextAsQtsParserDoes) {
    const char* const texts[] = {
        "2026-02-02T10:00:00.000Z", "2026-02-02T10:00:00Z", "2024-02-29T23:59:59.999Z", "2023-02-29T10:00:00.000Z",
        "2026-13-02T10:00:00.000Z", "2026-02-02T24:00:00.000Z", "2026-02-02T10:00:60Z", "2026-02-02T10:00:00.000+09:00",
        "2026-02-02T10:00:00.000", "2026-02-02 10:00:00.000Z", " 2026-02-02T10:00:00Z",
        "2026-02-02T1a:00:00.000Z", "0000-01-01T00:00:00Z", "", "not a time",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        const QDateTime got = parseIsoTime(s);
        QDateTime want = QDateTime::fromString(s.trimmed(), Qt::ISODateWithMs);
        if (!want.isValid()) want = QDateTime::fromString(s.trimmed(), Qt::ISODate);
        EXPECT_EQ(got.isValid(), want.isValid());
        if (!want.isValid()) continue;
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.timeSpec(), want.timeSpec());
        EXPECT_EQ(got.offsetFromUtc(), want.offsetFromUtc());
        EXPECT_EQ(got.time().msec(), want.time().msec());
    }
    const QDateTime written = QDateTime(QDate(2026, 2, 2), QTime(10, 0, 0, 123), Qt::UTC);
    EXPECT_EQ(parseIsoTime(isoTime(written, 3)), written);
}

} // namespace
} // namespace zelvora::test
