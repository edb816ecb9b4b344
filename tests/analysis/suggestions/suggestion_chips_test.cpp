/*
 * Checks the texts and colours on suggestion cards: the key of a third of a month, its label in
 * English and Korean, the author and time line, and the status chip. The functions take plain text
 * and rows, so no database is needed; labels follow the process-wide locale, which is why a test
 * that compares them sets it first.
 */
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "ui/reader/suggestions/suggestion_chips.h"

#include <QLabel>
#include <gtest/gtest.h>
#include <QDateTime>

using namespace zelvora;

namespace {

// Noon keeps the instant clear of midnight when it is turned into UTC: at UTC+9 it is 03:00 of the
// same day.
QString localIso(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(12, 0), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

TEST(SuggestionChips, DaysFallIntoThirdsOfTheMonth) {
    // Both sides of each border are tried, 10 against 11 and 20 against 21. Day 31 stays in the
    // last third and opens no fourth.
    const std::pair<int, const char*> cases[] = {{1, "2024-03-1"},  {10, "2024-03-1"}, {11, "2024-03-2"},
                                                 {20, "2024-03-2"}, {21, "2024-03-3"}, {31, "2024-03-3"}};
    for (const auto& [day, key] : cases)
        EXPECT_EQ(sugBucketKey(localIso(2024, 3, day)), QString::fromLatin1(key)) << day;
    EXPECT_EQ(sugBucketKey(QString()), QStringLiteral("0000-00-0"));
    EXPECT_EQ(sugBucketKey(QStringLiteral("yesterday")), QStringLiteral("0000-00-0"));
    // Descending text order puts the undated bucket last.
    EXPECT_GT(QStringLiteral("2024-03-1"), QStringLiteral("0000-00-0"));
}

TEST(SuggestionChips, BucketLabelsNameTheRangeInTheUiLanguage) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2025-03-2")), QStringLiteral("Mar 11\u201320, 2025"));
    // The last third ends with its month, so its end is worked out from the year too: 29 in the
    // leap year 2024, 28 in 2023.
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2024-02-3")), QStringLiteral("Feb 21\u201329, 2024"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2023-02-3")), QStringLiteral("Feb 21\u201328, 2023"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2023-04-3")), QStringLiteral("Apr 21\u201330, 2023"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("0000-00-0")), QStringLiteral("No date"));
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2025-03-1")), QStringLiteral("2025년 3월 상순 (1\u201310일)"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("2025-03-3")), QStringLiteral("2025년 3월 하순 (21\u201331일)"));
    EXPECT_EQ(sugBucketLabel(QStringLiteral("garbage")), QStringLiteral("날짜 없음"));
}

TEST(SuggestionChips, WhoWhenJoinsOnlyWhatIsThere) {
    SuggestionParaRow row;
    EXPECT_EQ(sugWhoWhen(row), QString());
    // The author id is trimmed and stands in only until a name is there.
    row.lastAuthor = QStringLiteral(" u9 ");
    EXPECT_EQ(sugWhoWhen(row), QStringLiteral("u9"));
    row.lastWho = QStringLiteral("Ann");
    EXPECT_EQ(sugWhoWhen(row), QStringLiteral("Ann"));
    // Goes in as UTC and must come out as the local 09:05.
    row.at = QDateTime(QDate(2025, 3, 7), QTime(9, 5), Qt::LocalTime).toUTC().toString(Qt::ISODate);
    EXPECT_EQ(sugWhoWhen(row), QStringLiteral("Ann \u00B7 2025-03-07 09:05"));
}

TEST(SuggestionChips, StatusesPickTheirLabelAndColour) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const std::tuple<const char*, const char*, QRgb> cases[] = {
        {"accepted", "trkAccepted", 0x2E7D32}, {"rejected", "trkRejected", 0xC62828},
        {"kept", "kqzKeep", 0x607D8B},         {"reverted", "trkReverted", 0x6A1B9A},
        {"open", "trkOpen", 0x8A5A00},         {"", "trkOpen", 0x8A5A00},
        {"acepted", "trkOpen", 0x8A5A00}};
    for (const auto& [status, key, colour] : cases) {
        EXPECT_EQ(suggestionStatusLabel(QString::fromLatin1(status)),
                  L10nService::instance().tr(QString::fromLatin1(key)))
            << status;
        // QColor::rgb() sets the alpha byte to 0xFF, which the mask takes off before the
        // comparison.
        EXPECT_EQ(suggestionStatusColor(QString::fromLatin1(status)).rgb() & 0xFFFFFF, colour) << status;
    }
    // The loop would also pass if both sides gave back the bare key, so this proves that a real
    // text was found.
    EXPECT_NE(suggestionStatusLabel(QStringLiteral("open")), QStringLiteral("trkOpen"));
}
