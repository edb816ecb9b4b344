/*
 * Covers which paragraphs with suggestions count as new to the user. A paragraph is new when its
 * newest suggestion is later than the mark kept for it, and the marks live in a JSON map of
 * paragraph id to time in the preferences. The map must be loaded before isNew() can answer true,
 * and what it holds at that moment decides how older rows are treated.
 */
#include "review_fixture.h"
#include "util/iso_time.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QDateTime>
#include <gtest/gtest.h>

using namespace zelvora;
using test::ReviewFixture;

namespace {

QString hoursAgo(int hours) {
    return isoTime(QDateTime::currentDateTimeUtc().addSecs(-3600LL * hours));
}

SuggestionParaRow paraRow(qint64 pid, const QString& at, const QString& author = QStringLiteral("u1")) {
    SuggestionParaRow r;
    r.pid = pid;
    r.at = at;
    r.lastAuthor = author;
    return r;
}

using SugSeenTest = ReviewFixture;

} // namespace

TEST_F(SugSeenTest, FirstUseSeedsWhatIsOlderThanThreeDaysAsSeen) {
    // 240 hours is ten days, past the three-day line, while 48 hours is two days and stays new.
    const QList<SuggestionParaRow> rows{paraRow(1, hoursAgo(240)), paraRow(2, hoursAgo(48)),
                                        paraRow(3, hoursAgo(1))};
    EXPECT_FALSE(SugSeen::isNew(rows[2])); // nothing loaded yet
    SugSeen::load(*db, rows);
    EXPECT_FALSE(SugSeen::isNew(rows[0]));
    EXPECT_TRUE(SugSeen::isNew(rows[1]));
    EXPECT_TRUE(SugSeen::isNew(rows[2]));

    const QJsonObject stored =
        QJsonDocument::fromJson(Preferences::instance().getString(QStringLiteral("sug_seen_v2"))->toUtf8())
            .object();
    EXPECT_EQ(stored.keys(), QStringList{QStringLiteral("1")});
    EXPECT_EQ(stored.value(QStringLiteral("1")).toString(), rows[0].at);
}

TEST_F(SugSeenTest, OpeningMarksSeenUntilALaterSuggestionAndOwnOnesAreNeverNew) {
    Preferences::instance().setString(QStringLiteral("sug_seen_v2"), QStringLiteral("{}"));
    SuggestionParaRow row = paraRow(7, QStringLiteral("2025-01-01T00:00:00Z"));
    SugSeen::load(*db, {row});
    EXPECT_TRUE(SugSeen::isNew(row));
    SugSeen::markSeen(row);
    EXPECT_FALSE(SugSeen::isNew(row));
    // A mark is a time and not a flag: a suggestion dated one day after it makes the paragraph new
    // again, with the stored mark unchanged.
    row.at = QStringLiteral("2025-01-02T00:00:00Z");
    EXPECT_TRUE(SugSeen::isNew(row));
    EXPECT_TRUE(Preferences::instance()
                    .getString(QStringLiteral("sug_seen_v2"))
                    ->contains(QStringLiteral("2025-01-01")));

    // The user's own newest suggestion, whatever the map says.
    const SuggestionParaRow mine = paraRow(8, QStringLiteral("2025-01-02T00:00:00Z"), QStringLiteral("me1"));
    EXPECT_FALSE(SugSeen::isNew(mine));
}

TEST_F(SugSeenTest, AMalformedMapMakesEveryOtherParagraphNew) {
    Preferences::instance().setString(QStringLiteral("sug_seen_v2"), QStringLiteral("not json"));
    // 1000 hours is over 41 days, so a first use would have seeded this row as seen. Being new
    // shows that a broken map counts as an empty one.
    const SuggestionParaRow old = paraRow(1, hoursAgo(1000));
    SugSeen::load(*db, {old});
    EXPECT_TRUE(SugSeen::isLoaded());
    EXPECT_TRUE(SugSeen::isNew(old));
    // Loaded once per process: a later load keeps the map.
    SugSeen::markSeen(old);
    // Were this empty map read, the row would be new again.
    Preferences::instance().setString(QStringLiteral("sug_seen_v2"), QStringLiteral("{}"));
    SugSeen::load(*db, {old});
    EXPECT_FALSE(SugSeen::isNew(old));
}
