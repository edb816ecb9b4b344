#include "util/iso_time.h"
#include "util/iso_local_stamp.h"
#include "support/qstring_print.h"

#include <QRegularExpression>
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
        // Local forms, with the fraction digits this program writes and others.
        "2026-02-02T10:00:00", "2024-02-29T23:59:59.999", "2026-12-14T23:04:53.123456", "2026-12-14T23:04:53.000007",
        "2023-02-29T10:00:00.000", "2026-02-02T24:00:00.000", "2026-02-02T10:00:00.1", "2026-02-02T10:00:00.12345",
        "0000-01-01T00:00:00", "2026-02-02T10:00:00.12a456", "2026-02-02T10:0a:00.000", "2026-02-02T10:00:00,000",
        "2026-03-29T02:30:00.000", "2026-10-25T02:30:00.000",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const QString s = QString::fromLatin1(text);
        const QDateTime got = parseIsoTime(s);
        // Qt's parser refuses more than three fraction digits; parseIsoTime cuts them first.
        QString cut = s.trimmed();
        static const QRegularExpression longFraction(QStringLiteral("(\\.\\d{3})\\d+"));
        cut.replace(longFraction, QStringLiteral("\\1"));
        QDateTime want = QDateTime::fromString(cut, Qt::ISODateWithMs);
        if (!want.isValid()) want = QDateTime::fromString(cut, Qt::ISODate);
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

// Stored bytes read as the same text does, and a stamp's key tells apart what its time tells apart.
TEST(IsoTime, LocalStampsReadFromStoredBytesAsFromText) {
    const char* const texts[] = {"2026-12-14T23:04:53.123", "2026-12-14T23:04:53.123456", "2026-12-14T23:04:53",
                                 "2026-12-14T23:04:53.123Z", "2026-12-14T23:04:53.1", "2026-02-30T23:04:53.123"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::optional<IsoLocalStamp> fromBytes = IsoLocalStamp::read(QByteArrayView(text));
        const std::optional<IsoLocalStamp> fromText = IsoLocalStamp::read(QStringView(QString::fromLatin1(text)));
        ASSERT_EQ(fromBytes.has_value(), fromText.has_value());
        if (!fromBytes) continue;
        EXPECT_EQ(fromBytes->key(), fromText->key());
        EXPECT_EQ(fromBytes->toDateTime(), parseIsoTime(QString::fromLatin1(text)));
    }
    EXPECT_FALSE(IsoLocalStamp::read(QByteArrayView("2026-12-14T23:04:53.123Z")));
    EXPECT_FALSE(IsoLocalStamp::read(QByteArrayView("2026-12-14T23:04:53.\xc3\xa9\xc3\xa9\xc3\xa9")));
    const auto key = [](const char* t) { return IsoLocalStamp::read(QByteArrayView(t))->key(); };
    EXPECT_EQ(key("2026-12-14T23:04:53.123"), key("2026-12-14T23:04:53.123999"));
    EXPECT_NE(key("2026-12-14T23:04:53.123"), key("2026-12-14T23:04:53.124"));
    EXPECT_NE(key("2026-12-14T23:59:59.999"), key("2026-12-15T00:00:00.000"));
    EXPECT_LT(key("2026-12-14T23:59:59.999"), key("2026-12-15T00:00:00.000"));
}

} // namespace
} // namespace zelvora::test
