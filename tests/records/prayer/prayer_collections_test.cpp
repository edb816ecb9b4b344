/*
 * Tests the gem, bookmark and intention collections of the prayer feature, along with the document
 * titles and the check whether a book is present. Each test starts from a fresh workspace database
 * and emptied in-memory lists, seeds the synced store, the tray or the paragraph tables, and runs
 * one operation. It then compares the list in memory with the text that was saved, since the two
 * can differ until a save or a load. Asynchronous operations go through awaitTask, so the checks
 * run only after the work has ended.
 */
#include "prayer_fixture.h"

#include "repositories/scripture_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "services/records/prayer_collections.h"
#include "services/writing/ref_tray_service.h"
#include "support/fake_openers.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "util/iso_time.h"

#include <QTimeZone>
#include <QUuid>
#include <QDateTime>
#include <QDir>
#include "repositories/agenda_doc_repository.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The keys under which the lists are seeded and read back. They are spelled out here, so a renamed
// key in the service makes these tests fail instead of silently orphaning stored data.
const QString kGems = QStringLiteral("gem_library_v1");
const QString kBookmarks = QStringLiteral("bookmark_library_v1");
const QString kIntents = QStringLiteral("prayer_intents_v1");
const QString kTray = QStringLiteral("ref_tray_cards_v1");

// Builds a tray card whose full source is derived from the short one, for example "HP_3" gives
// "HP_3 (full)". The time matters as much as the text, because a gem takes its id from it; cards
// meant to be distinct need different times.
RefCard card(const char* text, const char* source, QDateTime at, const char* textEn = "") {
    RefCard c;
    c.text = QString::fromUtf8(text);
    c.source = QString::fromUtf8(source);
    c.fullSource = c.source + QStringLiteral(" (full)");
    c.textEn = QString::fromUtf8(textEn);
    c.at = at;
    return c;
}

// A workspace of its own bound as the session database, with the paragraph extras and the synced
// list store on it; the named stores start empty.
class PrayerTest : public ListStoreFixture {
  protected:
    // The stores and services are reached through process-wide accessors, so whatever an earlier
    // test left in them has to be reset here. The database must be open and bound before the
    // extras and the synced list are loaded from it.
    void SetUp() override {
        ListStoreFixture::SetUp();
        // A random folder name gives each test its own database file, so rows from one test cannot
        // show up in the next.
        const QString folder = QDir(TempHome::current()->path())
                                   .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        db = AppDatabase::openForPath(folder + QStringLiteral("/db/tavir_scripture.sqlite"));
        setSessionDatabase(db);
        ParagraphExtrasService::instance().ensureTableAndReload(*db);
        shared().ensureTableAndReload(*db);
        // Titles depend on the interface language, and one test switches it to English; setting
        // Korean every time keeps the tests independent of their order.
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        for (JsonListStore* s : {&gemLibrary(), &bookmarkLibrary(), &prayerIntents(), &myPrayers(), &meditationNotes()})
            s->items().clear();
        base = QDateTime(QDate(2025, 4, 2), QTime(9, 30, 15, 250));
    }
    // Unbinds the workspace before the base fixture is torn down, so the session no longer points
    // to this test's database.
    void TearDown() override {
        setSessionDatabase(nullptr);
        ListStoreFixture::TearDown();
    }

    // Returns the result of the insert, which the tests use as the book's row id when they add
    // paragraphs. Passing an empty Korean title sets up the fallback to the English one.
    qint64 addBook(const QString& code, const QString& titleKo = QStringLiteral("숨은 진주"),
                   const QString& titleEn = QStringLiteral("Hidden Pearls")) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, titleEn, titleKo});
    }
    // The number is a QVariant so that a test can pass an empty one and get a paragraph without a
    // number; text such as " 3 " is stored with its spaces.
    qint64 addParagraph(qint64 bookId, const QVariant& number, const QString& en, const QString& ko) {
        return db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                               "order_index) VALUES (?, ?, ?, ?, 0)"),
                                {bookId, number, en, ko});
    }
    static ParagraphExtrasService& extras() { return ParagraphExtrasService::instance(); }
    // Reads the synced store again on each call, so a comparison with it shows what was really
    // saved and not what is only in memory.
    Json stored(const QString& key) { return parse(shared().get(key).value_or(QString())); }

    std::shared_ptr<AppDatabase> db;
    // A fixed time with a millisecond part. Tests derive further times from it with addSecs or
    // addDays, which makes the expected ids predictable.
    QDateTime base;
};

} // namespace

// --- gems from the reference tray ---

TEST_F(PrayerTest, ATrayCardBecomesAGemWithTheCardsFields) {
    const RefCard c = card("빛은 하나다", "HP_3", base, "The light is one");
    ASSERT_TRUE(_addGemLocal(c));
    const QString id = isoTime(base);
    // An ASSERT ends the test here if the gem is missing, so the index below is never applied to
    // an empty list.
    ASSERT_EQ(gemLibrary().items().size(), 1u);
    const Json& g = gemLibrary().items()[0];
    EXPECT_EQ(g, (Json{{"id", id.toStdString()},
                       {"text", "빛은 하나다"},
                       {"textEn", "The light is one"},
                       {"source", "HP_3"},
                       {"fullSource", "HP_3 (full)"},
                       {"at", id.toStdString()},
                       {"origin", "tray"}}));
    // Appended only: nothing was stored yet.
    EXPECT_FALSE(shared().get(kGems).has_value());
}

// A card is refused if its text is blank, if a gem has both its text and its source, or if a gem
// has its id. The cards carry different times, so only the fourth collides by id: it has a new
// text, but its time is that of the second gem.
TEST_F(PrayerTest, WhichCardsAreAlreadyInTheGemLibrary) {
    gemLibrary().items().push_back(
        Json{{"id", "2020-01-01T00:00:00.000000"}, {"text", "빛은 하나다"}, {"source", "HP_3"}});
    gemLibrary().items().push_back(Json{{"id", isoTime(base.addDays(-1)).toStdString()}, {"text", "다른"}});
    // Damaged gems are compared as text and never stop the check.
    gemLibrary().items().push_back(Json{{"id", 17}, {"text", 42}, {"source", nullptr}});
    struct Case {
        RefCard card;
        bool added;
        const char* why;
    };
    const Case cases[] = {
        {card("빛은 하나다", "HP_3", base), false, "same text and source"},
        {card("빛은 하나다", "HP_4", base.addSecs(1)), true, "same text, other source"},
        {card("   \n", "HP_5", base.addSecs(2)), false, "blank text"},
        {card("새 구절", "X", base.addDays(-1)), false, "same id as a gem"},
        {card("42", "", base.addSecs(3)), false, "a damaged gem reads as text 42 with an empty source"},
        {card("42", "S", base.addSecs(4)), true, "same text as the damaged gem, other source"},
    };
    // The cases share one library and run in order, so a card added by one is present for those
    // after it. Three gems to begin with and two accepted cards make the final five.
    for (const Case& c : cases)
        EXPECT_EQ(_addGemLocal(c.card), c.added) << c.why;
    EXPECT_EQ(gemLibrary().items().size(), 5u);
}

// The list in memory is empty at the start while the synced store holds g1. A count of one after
// the first card fits a loaded library that refused the card; the comparison at the end, with g1
// still in first place, confirms it.
TEST_F(PrayerTest, GemFromCardLoadsTheStoredLibraryFirstAndSavesWhatItAdds) {
    shared().put(kGems, QStringLiteral(R"([{"id":"g1","text":"old","source":"S"}])"));
    _gemFromCard(card("old", "S", base));
    EXPECT_EQ(gemLibrary().items().size(), 1u);
    _gemFromCard(card("new", "S", base));
    // One arg call fills both places marked %1, because QString replaces every occurrence of the
    // lowest marker. The id and the time of the new gem are therefore the same text.
    const Json want = parse(QStringLiteral(R"J([{"id":"g1","text":"old","source":"S"},)J"
                                           R"J({"id":"%1","text":"new","textEn":"","source":"S",)J"
                                           R"J("fullSource":"S (full)","at":"%1","origin":"tray"}])J")
                                .arg(isoTime(base)));
    EXPECT_EQ(stored(kGems), want);
    // A save has to reach the local preferences as well as the synced store, with the same content
    // in both.
    EXPECT_EQ(parse(*prefsText(kGems)), want);
}

// --- the once-per-process start ---

TEST_F(PrayerTest, InitLoadsTheFiveCollectionsBringsInTrayGemsAndRunsOnce) {
    shared().put(kGems, QStringLiteral(R"([{"id":"g1","text":"빛은 하나다","source":"HP_3"}])"));
    shared().put(kBookmarks, QStringLiteral(R"([{"id":"HP|1","label":"a"}])"));
    shared().put(QStringLiteral("my_prayers_v1"), QStringLiteral(R"([{"id":"p1","text":"기도"}])"));
    shared().put(QStringLiteral("meditation_notes_v1"), QStringLiteral(R"([{"id":"m1"}])"));
    shared().put(kIntents, QStringLiteral(R"([{"id":"i1","who":"어머니"}])"));
    // Of these three cards only the second becomes a gem: the first matches g1 by text and source,
    // and the third matches the second once that has been added. The new gem's id is thus the time
    // 60 seconds after base, not 120.
    Json tray = Json::array();
    tray.push_back(card("빛은 하나다", "HP_3", base).toJson());  // already a gem
    tray.push_back(card("새 빛", "HP_9", base.addSecs(60)).toJson());
    tray.push_back(card("새 빛", "HP_9", base.addSecs(120)).toJson());  // same text and source
    shared().put(kTray, JsonText::dump(tray));

    awaitTask(initPrayerCollections());

    EXPECT_EQ(asArray(bookmarkLibrary().items()), parse(R"([{"id":"HP|1","label":"a"}])"));
    // The legacy notes were loaded and moved into documents.
    EXPECT_TRUE(myPrayers().items().empty());
    EXPECT_TRUE(meditationNotes().items().empty());
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("prayer")).size(), 1);
    EXPECT_EQ(agendaDocRepository().byKind(QStringLiteral("meditation")).size(), 1);
    EXPECT_EQ(asArray(prayerIntents().items()), parse(R"([{"id":"i1","who":"어머니"}])"));
    ASSERT_EQ(gemLibrary().items().size(), 2u);
    EXPECT_EQ(gemLibrary().items()[1]["text"], "새 빛");
    EXPECT_EQ(gemLibrary().items()[1]["id"], isoTime(base.addSecs(60)).toStdString());
    // The gem taken from the tray must also be saved, not merely appended in memory.
    EXPECT_EQ(stored(kGems), asArray(gemLibrary().items()));

    // A later call does nothing: a load would drop what is only in memory.
    prayerIntents().items().push_back(Json{{"id", "memory-only"}});
    gemLibrary().items().push_back(Json{{"id", "memory-only"}});
    awaitTask(initPrayerCollections());
    // One intention was loaded and one pushed by hand, which makes two; for the gems it is two and
    // one. A second load would have replaced both lists with the stored ones and lost the pushed
    // entries.
    EXPECT_EQ(prayerIntents().items().size(), 2u);
    EXPECT_EQ(gemLibrary().items().size(), 3u);
}

// Init installs a listener on the tray, and from then on adding a card is enough to create and
// save a gem. The second card has another time and no English text, yet it is refused as a gem
// because text and source match.
TEST_F(PrayerTest, AfterInitEveryCardAddedToTheTrayBecomesAGemOnce) {
    awaitTask(initPrayerCollections());
    ASSERT_NE(RefTrayService::instance().cardListener(), nullptr);
    // The tray is measured relative to its size at this point, so cards already in it do not
    // matter. It grows by two although only one gem results: duplicates are refused by the gem
    // library, not by the tray.
    const auto traySize = RefTrayService::instance().cards().size();
    RefTrayService::instance().add(card("모으는 구절", "GL_12", base, "A gathered line"));
    ASSERT_EQ(gemLibrary().items().size(), 1u);
    EXPECT_EQ(stored(kGems)[0]["text"], "모으는 구절");
    EXPECT_EQ(stored(kGems)[0]["textEn"], "A gathered line");
    RefTrayService::instance().add(card("모으는 구절", "GL_12", base.addSecs(5)));
    EXPECT_EQ(gemLibrary().items().size(), 1u);
    EXPECT_EQ(RefTrayService::instance().cards().size(), traySize + 2);
}

// The synced text is cut off in the middle of an object, while the preferences hold a readable
// copy. Init must fall back to that copy, keep fields it does not know such as "extra", and then
// append the tray card; starting from an empty list would lose the user's gem.
TEST_F(PrayerTest, InitWithADamagedSyncedGemLibraryKeepsTheLocalGems) {
    _prefs->setString(kGems, QStringLiteral(R"([{"id":"g1","text":"mine","source":"S","extra":{"k":1}}])"));
    shared().put(kGems, QStringLiteral("[{\"id\":"));
    Json tray = Json::array();
    tray.push_back(card("tray line", "T", base).toJson());
    shared().put(kTray, JsonText::dump(tray));
    awaitTask(initPrayerCollections());
    const Json gems = stored(kGems);
    ASSERT_EQ(gems.size(), 2u);
    EXPECT_EQ(gems[0], parse(R"({"id":"g1","text":"mine","source":"S","extra":{"k":1}})"));
    EXPECT_EQ(gems[1]["text"], "tray line");
}

// --- bookmarks ---

TEST_F(PrayerTest, BookmarksAreCopiedWithTheirParagraphAndBook) {
    const qint64 hp = addBook(QStringLiteral("HP"));
    // This book has no Korean title, so its bookmark entry must show the English title under
    // "book".
    const qint64 en = addBook(QStringLiteral("EN"), QString(), QStringLiteral("English Only"));
    const qint64 p1 = addParagraph(hp, QStringLiteral(" 3 "), QStringLiteral("Light"), QStringLiteral("빛"));
    // Without a number the entry cannot be identified as code and number, so the paragraph's row
    // id takes that place: "EN|" followed by p2, with "num" left empty.
    const qint64 p2 = addParagraph(en, QVariant(), QStringLiteral("No number"), QStringLiteral("번호 없음"));
    const qint64 gone = addParagraph(hp, QStringLiteral("9"), QStringLiteral("x"), QStringLiteral("x"));
    // The user's own note takes precedence over the Korean body as the entry's text, with the
    // surrounding spaces removed.
    extras().setUserNote(p1, QStringLiteral("  내 번역  "));
    extras().toggleBookmark(p1, QStringLiteral("아침"));
    extras().toggleBookmark(p2, QString());
    extras().toggleBookmark(gone, QStringLiteral("gone"));
    // The bookmark outlives its paragraph here. With no text or book left to copy, the sync must
    // pass over it, which is why two entries come out of three bookmarks.
    db->sql().exec(QStringLiteral("DELETE FROM paragraphs WHERE id = ?"), {gone});

    awaitTask(syncBookmarkLibrary());

    const auto& items = bookmarkLibrary().items();
    ASSERT_EQ(items.size(), 2u);
    const Json& a = items[0];
    // The number was stored as " 3 ". It is trimmed before it goes into the id, so the same
    // paragraph gets the same id however its number is padded.
    EXPECT_EQ(a["id"], "HP|3");
    EXPECT_EQ(a["code"], "HP");
    EXPECT_EQ(a["book"], "숨은 진주");
    EXPECT_EQ(a["bookEn"], "Hidden Pearls");
    EXPECT_EQ(a["num"], "3");
    EXPECT_EQ(a["pid"], p1);
    EXPECT_EQ(a["text"], "내 번역");
    EXPECT_EQ(a["textEn"], "Light");
    EXPECT_EQ(a["label"], "아침");
    // The test does not control this time, so it checks only that the value can be read back as a
    // date.
    EXPECT_TRUE(parseIsoTime(QString::fromStdString(a["at"].get<std::string>())).isValid());
    const Json& b = items[1];
    EXPECT_EQ(b["id"], QStringLiteral("EN|%1").arg(p2).toStdString());
    EXPECT_EQ(b["book"], "English Only");
    EXPECT_EQ(b["num"], "");
    EXPECT_EQ(b["text"], "번호 없음");
    EXPECT_EQ(stored(kBookmarks), asArray(items));
}

TEST_F(PrayerTest, RelabellingChangesOnlyTheLabelAndRemovedBookmarksStay) {
    const qint64 hp = addBook(QStringLiteral("HP"));
    const qint64 p1 = addParagraph(hp, QStringLiteral("1"), QStringLiteral("One"), QStringLiteral("하나"));
    const qint64 p2 = addParagraph(hp, QStringLiteral("2"), QStringLiteral("Two"), QStringLiteral("둘"));
    extras().toggleBookmark(p1, QStringLiteral("first"));
    extras().toggleBookmark(p2, QStringLiteral("second"));
    awaitTask(syncBookmarkLibrary());
    // An extra field stands in for data the sync knows nothing about. It is saved as well, so it
    // survives even if the list is loaded again from the store.
    bookmarkLibrary().items()[0]["mine"] = "kept";
    bookmarkLibrary().save();
    const Json before = asArray(bookmarkLibrary().items());

    // Changed texts are not refreshed; only the label follows the bookmark.
    db->sql().exec(QStringLiteral("UPDATE paragraphs SET body_ko = '바뀜' WHERE id = ?"), {p1});
    // Two toggles in a row leave p1 bookmarked under the new label. The sync runs only after both,
    // so it sees the final state alone.
    extras().toggleBookmark(p1, QString());
    extras().toggleBookmark(p1, QStringLiteral("renamed"));
    awaitTask(syncBookmarkLibrary());
    Json want = before;
    want[0]["label"] = "renamed";
    EXPECT_EQ(asArray(bookmarkLibrary().items()), want);
    EXPECT_EQ(stored(kBookmarks), want);

    // The library is a lasting copy: taking a bookmark away does not delete its entry, and the
    // renamed label stays too.
    extras().removeBookmark(p1);
    extras().removeBookmark(p2);
    awaitTask(syncBookmarkLibrary());
    EXPECT_EQ(asArray(bookmarkLibrary().items()), want);
}

// Entries are found by id: of two with one id the first is relabelled, and a bookmark whose id
// is not listed yet is added once, after the entries already there.
TEST_F(PrayerTest, ABookmarkRelabelsTheFirstEntryOfItsIdAndANewOneIsAddedOnce) {
    const qint64 hp = addBook(QStringLiteral("HP"));
    const qint64 p1 = addParagraph(hp, QStringLiteral("1"), QStringLiteral("One"), QStringLiteral("하나"));
    const qint64 p2 = addParagraph(hp, QStringLiteral("2"), QStringLiteral("Two"), QStringLiteral("둘"));
    auto& items = bookmarkLibrary().items();
    // The numeric id must neither match a bookmark nor stop the search, and the entry has to come
    // through unchanged. The field "n" in the next two tells apart the entries that share an id.
    items.push_back(parse(R"({"id":7,"label":"a number is no id"})"));
    items.push_back(parse(R"({"id":"HP|1","label":"old","n":1})"));
    items.push_back(parse(R"({"id":"HP|1","label":"old","n":2})"));
    bookmarkLibrary().save();
    extras().toggleBookmark(p1, QStringLiteral("new"));
    extras().toggleBookmark(p2, QStringLiteral("two"));
    awaitTask(syncBookmarkLibrary());
    const Json got = asArray(bookmarkLibrary().items());
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], parse(R"({"id":7,"label":"a number is no id"})"));
    EXPECT_EQ(got[1], parse(R"({"id":"HP|1","label":"new","n":1})"));
    EXPECT_EQ(got[2], parse(R"({"id":"HP|1","label":"old","n":2})"));
    EXPECT_EQ(got[3]["id"], "HP|2");
    EXPECT_EQ(got[3]["label"], "two");
    EXPECT_EQ(stored(kBookmarks), got);
}

// Codes are compared exactly, so neither another letter case nor a trailing space matches. With no
// workspace bound the answer is false, even though the book's row still exists in the database.
TEST_F(PrayerTest, BookPresentAnswersFromTheWorkspaceAndFalseWithoutOne) {
    addBook(QStringLiteral("HP"));
    EXPECT_TRUE(bookPresent(QStringLiteral("HP")));
    EXPECT_FALSE(bookPresent(QStringLiteral("hp")));
    EXPECT_FALSE(bookPresent(QStringLiteral("HP ")));
    setSessionDatabase(nullptr);
    EXPECT_FALSE(bookPresent(QStringLiteral("HP")));
}

// --- titles ---

TEST_F(PrayerTest, DocumentTitlesFollowTheInterfaceLanguage) {
    // The late hour shows that only the date enters the title. Any kind other than "prayer" gets
    // the meditation title, as "other" does below.
    const QDateTime may5(QDate(2023, 5, 5), QTime(22, 10));
    EXPECT_EQ(prayerDocTitle(QStringLiteral("prayer"), may5), QStringLiteral("기도 · 2023-05-05"));
    EXPECT_EQ(prayerDocTitle(QStringLiteral("meditation"), may5), QStringLiteral("명상 · 2023-05-05"));
    EXPECT_EQ(prayerDocTitle(QStringLiteral("other"), may5), QStringLiteral("명상 · 2023-05-05"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(prayerDocTitle(QStringLiteral("prayer"), may5), QStringLiteral("Prayer · 2023-05-05"));
    EXPECT_EQ(prayerDocTitle(QStringLiteral("meditation"), may5), QStringLiteral("Meditation · 2023-05-05"));
}

// --- prayer intentions ---

TEST_F(PrayerTest, WhichIntentionsAreDueOnADay) {
    auto& items = prayerIntents().items();
    items = {
        Json{{"id", "monthly31"}, {"date", "2024-01-31"}, {"repeat", "monthly"}},
        Json{{"id", "weekly"}, {"date", "2024-03-01"}, {"repeat", "weekly"}},
        Json{{"id", "daily"}, {"date", "2024-03-05T21:30:00"}, {"repeat", "daily"}},
        Json{{"id", "none"}, {"date", "2024-03-09"}, {"repeat", "none"}},
        Json{{"id", "missing"}, {"date", "2024-03-09"}},
        Json{{"id", "odd"}, {"date", "2024-03-09"}, {"repeat", "yearly"}},
        Json{{"id", "bad"}, {"date", "someday"}, {"repeat", "daily"}},
        Json{{"id", "nodate"}, {"repeat", "daily"}},
    };
    struct Case {
        QDate day;
        std::vector<const char*> due;
    };
    const Case cases[] = {
        {QDate(2024, 1, 30), {}},
        {QDate(2024, 1, 31), {"monthly31"}},
        {QDate(2024, 2, 28), {}},
        {QDate(2024, 2, 29), {}},
        {QDate(2024, 3, 1), {"weekly"}},
        {QDate(2024, 3, 5), {"daily"}},
        {QDate(2024, 3, 8), {"weekly", "daily"}},
        {QDate(2024, 3, 9), {"daily", "none", "missing", "odd"}},
        {QDate(2024, 3, 10), {"daily"}},
        {QDate(2024, 3, 15), {"weekly", "daily"}},
        {QDate(2024, 3, 31), {"monthly31", "daily"}},
        {QDate(2024, 4, 30), {"daily"}},
        {QDate(2024, 5, 31), {"monthly31", "weekly", "daily"}},  // 13 weeks on
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        // The question is asked at 18:45, while the daily intention starts at 21:30 on 5 March. It
        // must still be due that day, because only the dates are compared and not the times.
        for (const Json& e : intentsOn(QDateTime(c.day, QTime(18, 45))))
            got.push_back(e["id"].get<std::string>());
        std::vector<std::string> want(c.due.begin(), c.due.end());
        EXPECT_EQ(got, want) << c.day.toString(Qt::ISODate).toStdString();
    }
    // A month's cells read at once give each day what that day alone gives.
    const QDate first(2024, 1, 28);
    const auto byDay = intentsOnDays(first, 130);
    ASSERT_EQ(byDay.size(), 130u);
    for (const Case& c : cases)
        EXPECT_EQ(byDay[size_t(first.daysTo(c.day))], intentsOn(QDateTime(c.day, QTime(0, 0))))
            << c.day.toString(Qt::ISODate).toStdString();
}

// Berlin's clocks go forward on 31 March 2024 and back on 27 October. From 22 March to 5 April is
// 14 calendar days but one hour short of 14 times 24, so counting elapsed hours would give 13 days
// and miss the week.
TEST_F(PrayerTest, WeeklyIntentionsKeepTheirDayAcrossADaylightSavingChange) {
    prayerIntents().items() = {Json{{"id", "w"}, {"date", "2024-03-22"}, {"repeat", "weekly"}}};
    const QTimeZone berlin("Europe/Berlin");
    // The zone comes from the system's time zone data; if it is not available the test stops here,
    // before any date is judged with an invalid zone.
    ASSERT_TRUE(berlin.isValid());
    for (const QDate day : {QDate(2024, 3, 29), QDate(2024, 4, 5), QDate(2024, 10, 25), QDate(2024, 11, 1)})
        EXPECT_EQ(intentsOn(QDateTime(day, QTime(0, 0), berlin)).size(), 1u) << day.toString().toStdString();
    // One minute before midnight the day must still be the local one: 4 April at 23:59 is not yet
    // the Friday on which the intention is due. 15 March is a Friday too, but lies before the
    // start.
    for (const QDate day : {QDate(2024, 3, 30), QDate(2024, 4, 4), QDate(2024, 3, 15)})
        EXPECT_TRUE(intentsOn(QDateTime(day, QTime(23, 59), berlin)).empty()) << day.toString().toStdString();
}

// Marks are kept in "done" under the date, here "2024-03-08". The first toggle adds that key and
// the second removes it instead of writing false, so the entry ends up equal to the original, with
// its earlier mark and custom field intact.
TEST_F(PrayerTest, TogglingADayTwiceLeavesNoMarkAndKeepsTheRest) {
    Json intent{{"id", "i1"}, {"who", "친구"}, {"date", "2024-03-01"}, {"custom", {1, 2}},
                {"done", {{"2024-03-02", true}}}};
    prayerIntents().items() = {intent, Json{{"id", "i2"}}};
    const QDateTime day(QDate(2024, 3, 8), QTime(7, 0));

    awaitTask(toggleIntentDone(intent, day));
    Json want = intent;
    want["done"]["2024-03-08"] = true;
    EXPECT_EQ(prayerIntents().items()[0], want);
    EXPECT_EQ(stored(kIntents)[0], want);

    awaitTask(toggleIntentDone(prayerIntents().items()[0], day));
    EXPECT_EQ(prayerIntents().items()[0], intent);
    // The whole list is compared, which also shows that the other intention is neither changed nor
    // dropped by the save.
    EXPECT_EQ(stored(kIntents), parse(JsonText::dump(Json::array({intent, Json{{"id", "i2"}}}))));
}

// A "done" value that is absent, a string or an array cannot hold marks by date. The toggle
// replaces it with a fresh object that contains just the new mark.
TEST_F(PrayerTest, ToggleStartsFromEmptyWhenDoneIsMissingOrDamaged) {
    const QDateTime day(QDate(2024, 3, 8), QTime(7, 0));
    for (const Json& done : {Json(), Json("2024-03-08"), Json::array({1})}) {
        Json intent{{"id", "i1"}};
        // Null stands for the missing case, so the key is left out altogether instead of being
        // stored as null.
        if (!done.is_null()) intent["done"] = done;
        prayerIntents().items() = {intent};
        awaitTask(toggleIntentDone(intent, day));
        EXPECT_EQ(prayerIntents().items()[0]["done"], parse(R"({"2024-03-08":true})")) << done.dump();
    }
    // A mark that is not true counts as no mark.
    Json odd{{"id", "i1"}, {"done", {{"2024-03-08", "yes"}}}};
    prayerIntents().items() = {odd};
    // Had "yes" counted as a mark, this toggle would have removed the key; instead it is
    // overwritten with true.
    awaitTask(toggleIntentDone(odd, day));
    EXPECT_EQ(prayerIntents().items()[0]["done"], parse(R"({"2024-03-08":true})"));
}
