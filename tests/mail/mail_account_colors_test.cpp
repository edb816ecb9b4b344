/*
 * Checks how mail accounts get palette indexes and how that map is kept in two places, a
 * preference and a database row. The fixture installs fresh stores and resets the shared colour
 * service around each test. Tests then seed the stores and load, or assign ids directly, and
 * compare the map, the stored JSON and the number of row writes. Saves that follow an assignment
 * finish later, so those tests wait for the row before judging it. The last test paints the dot
 * widget and reads its pixels.
 */
#include "models/app_database.h"
#include "repositories/mail_template_repository.h"
#include "services/mail/mail_account_colors.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/recording_preferences.h"
#include "support/session_workspace.h"
#include "ui/mail/mail_account_dot.h"

#include <QImage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class MailColors : public ::testing::Test {
  protected:
    void SetUp() override {
        auto recording = std::make_unique<RecordingPreferences>();
        // The raw pointer is taken before the move hands over ownership. It is usable only while
        // this instance stays installed, so not after TearDown.
        prefs = recording.get();
        Preferences::setInstance(std::move(recording));
        db = openFreshSessionDatabase();
        // The table has to exist before the triggers below, since SQLite refuses a trigger on a
        // missing table.
        MailTemplateRepository::ensureTable(database().sql());
        // Every write of the shared row leaves a line, so a skipped write shows.
        database().sql().exec(QStringLiteral("CREATE TABLE colour_writes (value TEXT)"));
        database().sql().exec(QStringLiteral(
            "CREATE TRIGGER colour_insert AFTER INSERT ON mail_template_meta WHEN new.key = 'acct_colors' "
            "BEGIN INSERT INTO colour_writes VALUES (new.value); END"));
        // SQLite fires an update trigger even when the new value equals the old one, so rewriting
        // an identical map would also be counted.
        database().sql().exec(QStringLiteral(
            "CREATE TRIGGER colour_update AFTER UPDATE ON mail_template_meta WHEN new.key = 'acct_colors' "
            "BEGIN INSERT INTO colour_writes VALUES (new.value); END"));
        colors().resetForTests();
    }
    void TearDown() override {
        colors().resetForTests();
        setSessionDatabase(nullptr);
        Preferences::setInstance(nullptr);
    }
    static MailAccountColors& colors() { return mailAccountColors(); }
    // Reads the map without calling `of`, which would hand an unknown id an index and hide that it
    // was missing. Gives -1 for an absent id.
    static int indexOf(const QString& id) {
        for (const auto& [key, index] : colors().assignment())
            if (key == id) return index;
        return -1;
    }
    // Counts the test's own seeding of the row too: after `loadWith` with a shared value the count
    // already stands at 1.
    int rowWrites() {
        return database().sql().queryOne(QStringLiteral("SELECT count(*) AS n FROM colour_writes"))->value(QStringLiteral("n")).toInt();
    }
    std::optional<QString> row() { return MailTemplateRepository::instance().value(QStringLiteral("acct_colors")); }
    // Seeds before loading, because a finished load does not read the stores again until a reset.
    // A nullopt leaves that store as it is rather than clearing it, so loops must remove old
    // values themselves.
    void loadWith(const std::optional<QString>& pref, const std::optional<QString>& shared) {
        if (pref) prefs->setString(QStringLiteral("mail_acct_colors_v1"), *pref);
        if (shared) MailTemplateRepository::instance().setValue(QStringLiteral("acct_colors"), *shared);
        awaitTask(colors().load());
    }
    RecordingPreferences* prefs = nullptr;
    std::shared_ptr<AppDatabase> db;
};

TEST_F(MailColors, EmptyIdIsTheFirstColourAndAssignsNothing) {
    EXPECT_EQ(colors().of({}).name(), QStringLiteral("#1565c0"));
    EXPECT_TRUE(colors().assignment().isEmpty());
}

TEST_F(MailColors, PaletteHasTheTenColours) {
    // The stores keep indexes, not colours, so reordering this list would recolour accounts that
    // are already saved.
    const QStringList expected = {"#1565c0", "#2e7d32", "#e65100", "#6a1b9a", "#00838f",
                                  "#c62828", "#6d4c41", "#283593", "#ad1457", "#827717"};
    QStringList names;
    for (const QColor& c : MailAccountColors::palette()) names.append(c.name());
    EXPECT_EQ(names, expected);
}

TEST_F(MailColors, NewAccountsTakeTheLowestFreeIndexesInOrder) {
    QSignalSpy spy(&colors(), &MailAccountColors::changed);
    colors().assign({"A", "B", "C"});
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(indexOf("A"), 0);
    EXPECT_EQ(indexOf("B"), 1);
    EXPECT_EQ(indexOf("C"), 2);
    // B is dropped and frees index 1, while A keeps 0 and C keeps 2. D then takes 1, the lowest
    // free index, not 3.
    colors().assign({"A", "C", "D"});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(indexOf("B"), -1);
    EXPECT_EQ(indexOf("D"), 1);
    EXPECT_EQ(colors().of("D"), MailAccountColors::palette().at(1));
    // Both stored forms follow, in the assignment's order.
    QTRY_COMPARE_WITH_TIMEOUT(row().value_or(QString()), QStringLiteral("{\"A\":0,\"C\":2,\"D\":1}"), 10000);
    // Read without a wait, so this relies on the preference being written by the time the row
    // shows the new map.
    EXPECT_EQ(prefs->getString(QStringLiteral("mail_acct_colors_v1")).value_or(QString()), QStringLiteral("{\"A\":0,\"C\":2,\"D\":1}"));
}

TEST_F(MailColors, AnEleventhAccountSharesTheFirstColour) {
    QStringList ids;
    for (int i = 0; i < 10; ++i) ids.append(QStringLiteral("acct-%1").arg(i));
    colors().assign(ids);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(indexOf(ids[i]), i);
    // With indexes 0 to 9 all taken, the new id falls back to 0. This call is what puts it in the
    // map, so it must come before the `indexOf` check.
    EXPECT_EQ(colors().of(QStringLiteral("eleventh")), MailAccountColors::palette().at(0));
    EXPECT_EQ(indexOf(QStringLiteral("eleventh")), 0);
    // `of` saves a colour it handed out, later.
    QTRY_VERIFY_WITH_TIMEOUT(row().value_or(QString()).contains(QStringLiteral("\"eleventh\":0")), 10000);
}

TEST_F(MailColors, StoredIndexesOfAnyKind) {
    struct Case {
        const char* stored;
        const char* id;
        int index; // -1: left out
    };
    // Whole numbers wrap into the ten colours: 13 gives 3, -3 gives 7 and -10 gives 0, where a
    // plain C++ remainder would leave -3 negative. A fraction, a non-number or a value as huge as
    // 1e300 drops only its own entry, so "b" survives beside a bad "a".
    const Case cases[] = {
        {"{\"a\":13}", "a", 3},
        {"{\"a\":-3}", "a", 7},
        {"{\"a\":-10}", "a", 0},
        {"{\"a\":4.0}", "a", 4},
        {"{\"a\":2.5,\"b\":1}", "a", -1},
        {"{\"a\":\"3\",\"b\":1}", "a", -1},
        {"{\"a\":null,\"b\":1}", "a", -1},
        {"{\"a\":[1],\"b\":1}", "a", -1},
        {"{\"a\":true,\"b\":1}", "a", -1},
        {"{\"a\":1e300,\"b\":1}", "a", -1},
        {"{\"a\":2.5,\"b\":1}", "b", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        colors().resetForTests();
        // A row left in place would win over the preference that this case is testing.
        MailTemplateRepository::instance().remove(QStringLiteral("acct_colors"));
        loadWith(QString::fromUtf8(c.stored), std::nullopt);
        EXPECT_EQ(indexOf(QString::fromUtf8(c.id)), c.index);
        // Asked only for ids that were kept, since `of` would assign a colour to a missing one.
        if (c.index >= 0) {
            EXPECT_EQ(colors().of(QString::fromUtf8(c.id)), MailAccountColors::palette().at(c.index));
        }
    }
}

TEST_F(MailColors, TheDatabaseCopyWinsAtLoad) {
    // The row replaces the preference's map as a whole instead of merging with it: A disappears
    // and B is 2, not 6.
    loadWith(QStringLiteral("{\"A\":5,\"B\":6}"), QStringLiteral("{\"B\":2,\"C\":3}"));
    EXPECT_TRUE(colors().loaded());
    EXPECT_EQ(colors().assignment(), (QList<std::pair<QString, int>>{{"B", 2}, {"C", 3}}));
}

TEST_F(MailColors, UnreadableStoredFormsKeepWhatWasRead) {
    struct Case {
        std::optional<QString> pref;
        std::optional<QString> shared;
        QList<std::pair<QString, int>> expected;
    };
    // A row that is broken JSON, or valid JSON but not an object, leaves the preference's map
    // standing. With neither store filled, the load still completes with an empty map.
    const Case cases[] = {
        {QStringLiteral("not json"), QStringLiteral("{\"B\":2}"), {{"B", 2}}},
        {QStringLiteral("{\"A\":5}"), QStringLiteral("[1,2]"), {{"A", 5}}},
        {QStringLiteral("{\"A\":5}"), QStringLiteral("{broken"), {{"A", 5}}},
        {QStringLiteral("{\"A\":5}"), std::nullopt, {{"A", 5}}},
        {std::nullopt, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        colors().resetForTests();
        prefs->remove(QStringLiteral("mail_acct_colors_v1"));
        MailTemplateRepository::instance().remove(QStringLiteral("acct_colors"));
        loadWith(c.pref, c.shared);
        EXPECT_TRUE(colors().loaded());
        EXPECT_EQ(colors().assignment(), c.expected);
    }
}

TEST_F(MailColors, APreferenceOfAnotherTypeIsIgnored) {
    // An integer sits under the key where a JSON string is expected; the load must still finish.
    prefs->setInt(QStringLiteral("mail_acct_colors_v1"), 7);
    awaitTask(colors().load());
    EXPECT_TRUE(colors().loaded());
    EXPECT_TRUE(colors().assignment().isEmpty());
}

TEST_F(MailColors, LoadRunsOncePerProcess) {
    loadWith(QStringLiteral("{\"A\":5}"), std::nullopt);
    MailTemplateRepository::instance().setValue(QStringLiteral("acct_colors"), QStringLiteral("{\"Z\":9}"));
    // The second load returns without reading the row, so Z never appears and A keeps 5.
    awaitTask(colors().load());
    EXPECT_EQ(colors().assignment(), (QList<std::pair<QString, int>>{{"A", 5}}));
}

TEST_F(MailColors, TheSameIdsChangeNothing) {
    colors().assign({"A", "B"});
    // The first save must be finished before the record is cleared, or its late write would be
    // taken for one made by the second assign.
    QTRY_COMPARE_WITH_TIMEOUT(rowWrites(), 1, 10000);
    prefs->writes.clear();
    QSignalSpy spy(&colors(), &MailAccountColors::changed);
    colors().assign({"A", "B"});
    // A save would be queued behind this: let the queue run before looking.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    awaitTask(colors().load());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(prefs->writes.isEmpty());
    EXPECT_EQ(rowWrites(), 1);
}

TEST_F(MailColors, ASaveOfTheStoredMapWritesOnlyThePreference) {
    loadWith(std::nullopt, QStringLiteral("{\"A\":0,\"B\":1}"));
    // This one write is the seeding done by `loadWith`; loading itself adds none.
    ASSERT_EQ(rowWrites(), 1);
    prefs->writes.clear();
    awaitTask(colors()._save());
    EXPECT_EQ(prefs->writes, QStringList{QStringLiteral("mail_acct_colors_v1")});
    EXPECT_EQ(rowWrites(), 1);
    // C takes index 2 and the map now differs from the stored row, so exactly one more row write
    // follows.
    colors().assign({"A", "B", "C"});
    QTRY_COMPARE_WITH_TIMEOUT(rowWrites(), 2, 10000);
    EXPECT_EQ(row().value_or(QString()), QStringLiteral("{\"A\":0,\"B\":1,\"C\":2}"));
}

TEST_F(MailColors, NoDatabaseOrTableStillAnswers) {
    database().sql().exec(QStringLiteral("DROP TABLE mail_template_meta"));
    // `db` still holds the database object; only the session's link to it is cut. Loading,
    // assigning and saving must all complete, with the preference as the one store left.
    setSessionDatabase(nullptr);
    awaitTask(colors().load());
    colors().assign({"A"});
    EXPECT_EQ(colors().of("A"), MailAccountColors::palette().at(0));
    awaitTask(colors()._save());
    EXPECT_EQ(prefs->getString(QStringLiteral("mail_acct_colors_v1")).value_or(QString()), QStringLiteral("{\"A\":0}"));
}

TEST_F(MailColors, TheDotIsACircleInTheAccountsColour) {
    colors().assign({"A", "B"});
    MailAccountDot dot(QStringLiteral("B"), 12);
    EXPECT_EQ(dot.sizeHint(), QSize(12, 12));
    const QImage image = dot.grab().toImage();
    // The centre is worked out from the grabbed image, because on a high-density screen it can
    // have more pixels than the widget's 12 by 12.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 2).rgb(), MailAccountColors::palette().at(1).rgb());
    // Outside the circle, the corner stays clear.
    EXPECT_NE(image.pixelColor(0, 0).rgb(), MailAccountColors::palette().at(1).rgb());
    // The same widget must repaint for its new account: B's index 1 gives way to A's index 0.
    dot.setAccountId(QStringLiteral("A"));
    const QImage again = dot.grab().toImage();
    EXPECT_EQ(again.pixelColor(again.width() / 2, again.height() / 2).rgb(), MailAccountColors::palette().at(0).rgb());
}

} // namespace
} // namespace zelvora::test
