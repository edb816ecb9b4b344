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
        "2026-02-02T10:00:00", "2024-02-29T23:59:59.999", "2023-02-29T10:00:00.000", "2026-07-01T03:30:00.250",
        "2026-02-02T24:00:00.000", "2026-02-02T10:00:00.00", "2026-02-02T10:00:00.0000", "2026-02-02T10:00:00.000Zz",
        "Z", "2026-02-02T10:00:00.12Z",
        // Local forms, with the fraction digits this program writes and others.
        "2026-12-14T23:04:53.123456", "2026-12-14T23:04:53.000007", "2026-02-02T10:00:00.1", "2026-02-02T10:00:00.12345",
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
    // Microsecond forms read as their milliseconds, cut, not rounded.
    for (const char* text : {"2026-02-02T10:00:00.123999", "2026-02-02T10:00:00.123999Z"}) {
        SCOPED_TRACE(text);
        const QDateTime got = parseIsoTime(QString::fromLatin1(text));
        const QDateTime want = QDateTime::fromString(QString::fromLatin1(text).remove(QStringLiteral("999")), Qt::ISODateWithMs);
        ASSERT_TRUE(want.isValid());
        EXPECT_EQ(got, want);
        EXPECT_EQ(got.timeSpec(), want.timeSpec());
    }
}

// Times are written as Qt's pattern formatter writes them, in local time unless they are UTC.
TEST(IsoTime, WritesEveryTimeAsQtsFormatterDoes) {
    const QDateTime times[] = {
        QDateTime(QDate(2026, 2, 2), QTime(10, 0, 0, 123), Qt::UTC),
        QDateTime(QDate(2026, 2, 2), QTime(10, 0, 0, 7), Qt::LocalTime),
        QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999), Qt::LocalTime),
        QDateTime(QDate(2026, 7, 1), QTime(0, 0), Qt::OffsetFromUTC, 9 * 3600),
        QDateTime(QDate(2026, 7, 1), QTime(5, 6, 7, 89), Qt::OffsetFromUTC, 0),
        QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(999, 3, 4), QTime(1, 2, 3), Qt::UTC),
        QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC),
        QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC),
        QDateTime(QDate(-44, 3, 15), QTime(12, 0), Qt::UTC),
    };
    for (const QDateTime& t : times) {
        for (int digits : {0, 1, 2, 3, 6}) {
            SCOPED_TRACE(t.toString(Qt::ISODateWithMs).toStdString() + " digits " + std::to_string(digits));
            const bool utc = t.timeSpec() == Qt::UTC || (t.timeSpec() == Qt::OffsetFromUTC && t.offsetFromUtc() == 0);
            const QDateTime v = utc ? t.toUTC() : t.toLocalTime();
            QString want = v.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (digits > 0) {
                const QString ms = v.toString(QStringLiteral("zzz"));
                want += QLatin1Char('.') + (digits >= 6 ? ms + QStringLiteral("000") : ms.left(digits));
            }
            if (utc) want += QLatin1Char('Z');
            EXPECT_EQ(isoTime(t, digits), want);
        }
    }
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
        EXPECT_EQ(fromBytes->date, fromText->date);
        EXPECT_EQ(fromBytes->time, fromText->time);
        EXPECT_EQ(fromBytes->toDateTime(), parseIsoTime(QString::fromLatin1(text)));
    }
    EXPECT_FALSE(IsoLocalStamp::read(QByteArrayView("2026-12-14T23:04:53.123Z")));
    EXPECT_FALSE(IsoLocalStamp::read(QByteArrayView("2026-12-14T23:04:53.\xc3\xa9\xc3\xa9\xc3\xa9")));
}

// The memo key from stored bytes: the same number exactly for texts read as the same time, and
// none for anything but the written form, whatever the fields' calendar sense.
TEST(IsoTime, FieldsKeyTellsApartWhatTheTimeTellsApart) {
    const auto key = [](const char* t) { return IsoLocalStamp::fieldsKey(QByteArrayView(t)); };
    EXPECT_EQ(key("2026-12-14T23:04:53.123"), 20261214230453123LL);
    EXPECT_EQ(key("2026-12-14T23:04:53.123"), key("2026-12-14T23:04:53.123999"));
    EXPECT_EQ(key("2026-12-14T23:04:53"), key("2026-12-14T23:04:53.000"));
    EXPECT_NE(key("2026-12-14T23:04:53.123"), key("2026-12-14T23:04:53.124"));
    EXPECT_LT(key("2026-12-14T23:59:59.999"), key("2026-12-15T00:00:00.000"));
    // A day that does not exist keeps a key of its own, never that of the day it would roll to.
    ASSERT_TRUE(key("2025-02-30T00:00:00.000"));
    EXPECT_NE(key("2025-02-30T00:00:00.000"), key("2025-03-02T00:00:00.000"));
    const char* const others[] = {"2026-12-14T23:04:53.123Z", "2026-12-14T23:04:53+09:00", "2026-12-14 23:04:53.123",
                                  " 2026-12-14T23:04:53.123", "2026-12-14T23:04:53.12", "2026-12-14T23:04:53.1234",
                                  "2026-12-14T23:04:5x.123", "2026-12-14T23:04:53.12x", "2026-12-14T23:04:53.123x56",
                                  "2026-12-14", "2026/12/14T23:04:53.123", "２026-12-14T23:04:53", ""};
    for (const char* text : others) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(key(text));
    }
}

} // namespace
} // namespace zelvora::test
