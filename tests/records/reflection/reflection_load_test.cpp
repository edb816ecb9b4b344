/*
 * Checks that the dashboard's load shows readings, gems, bookmarks, highlights, documents, prayer
 * marks and contributions as the stores' own readers give them, odd and damaged rows included.
 * Tests fill a fresh workspace, often with raw SQL or JSON text that the usual writers would not
 * produce, run ReflectionLoad::gather to its end and compare the result. The language in force
 * during the load decides between Korean and English texts, so it is set first. The last tests
 * drive the screen itself: writes to the shared store ask for a reload, loads must not overlap,
 * and a gated source lets a test hold a load midway.
 */
#include "records/reflection/reflection_fixture.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "repositories/biz_repository.h"
#include "repositories/scripture_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/reading/gem_open.h"
#include "services/records/reflection/reflection_load.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/workspace_participants.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/device_zone.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "util/iso_time.h"
#include "util/json_text.h"

#include <QCoro/QCoroSignal>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <tuple>

namespace zelvora::test {
namespace {

// Adds row writers and a blocking gather() to the reflection fixture. Books and paragraphs go in
// by plain SQL, and the ids returned link a paragraph to its book and a bookmark to its paragraph.
class ReflectionLoadTest : public ReflectionFixture {
  protected:
    // The statement names the English title before the Korean one, so the bindings reverse the
    // order of the parameters. addParagraph takes its texts the other way round, English first.
    qint64 addBook(const QString& code, const QString& ko, const QString& en) {
        return db->sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
            {code, en, ko});
    }
    // The number is a QVariant, so that a null one can make a paragraph without a number.
    qint64 addParagraph(qint64 book, const QVariant& number, const QString& en, const QString& ko) {
        return db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                               "order_index) VALUES (?, ?, ?, ?, 0)"),
                                {book, number, en, ko});
    }
    // CommunityEvent::make is given no id, so a known one is set before the event is stored; the
    // tests find the reading again by it.
    void addReading(const QString& id, const QDate& day, const QString& title, const QString& note) {
        auto& cal = tavirCalendarRepository();
        cal.ensureTables();
        CommunityEvent e = CommunityEvent::make(QDateTime(day, QTime(0, 0)), title, note);
        e.id = id;
        cal.upsertEvent(e);
    }
    // Runs the load's coroutine to its end, so the tests can use its result like that of a plain
    // call.
    static ReflectionData gather() { return awaitTask(ReflectionLoad::gather()); }
};

TEST_F(ReflectionLoadTest, AFreshInstallationGathersNothingAndCountsInUsd) {
    const ReflectionData d = gather();
    EXPECT_TRUE(d.prayDone.isEmpty());
    EXPECT_TRUE(d.readings.isEmpty());
    EXPECT_TRUE(d.gems.isEmpty());
    EXPECT_TRUE(d.bookmarks.isEmpty());
    EXPECT_TRUE(d.writings.isEmpty());
    EXPECT_TRUE(d.prayerItems.isEmpty());
    EXPECT_EQ(d.hlCount, 0);
    EXPECT_TRUE(d.finRows.isEmpty());
    // The fixture's language is Korean, and the currency is USD all the same: it does not follow
    // the language.
    EXPECT_EQ(d.currency, QStringLiteral("USD"));
    EXPECT_TRUE(d.visits.isEmpty());
    EXPECT_EQ(d.journalCount, 0);
}

// One row of the period table: a time given as an offset in days from a fixed now, and whether it
// counts in the period.
struct PeriodCase {
    const char* what;
    ReflectionPeriod period;
    int daysFromNow;
    bool in;
};

TEST(ReflectionPeriodFilter, CountsWithinThePeriodAndUpTo400DaysAhead) {
    // The 30 days begin at midnight of 17 May. At noon, 29 days back is 17 May and inside, 30 days
    // back is 16 May and outside. 165 days back is exactly 1 January, and 170 days back is 27
    // December of the year before.
    const QDateTime now(QDate(2026, 6, 15), QTime(12, 0));
    const PeriodCase cases[] = {
        {"today, 30 days", ReflectionPeriod::d30, 0, true},
        {"29 days back, 30 days", ReflectionPeriod::d30, -29, true},
        {"30 days back, 30 days", ReflectionPeriod::d30, -30, false},
        {"1 January, this year", ReflectionPeriod::year, -165, true},
        {"last December, this year", ReflectionPeriod::year, -170, false},
        {"300 days ahead, 30 days", ReflectionPeriod::d30, 300, true},
        {"300 days ahead, all", ReflectionPeriod::all, 300, true},
        {"500 days ahead, all", ReflectionPeriod::all, 500, false},
        {"500 days ahead, this year", ReflectionPeriod::year, 500, false},
    };
    for (const PeriodCase& c : cases) {
        EXPECT_EQ(ReflectionLoad::in(now.addDays(c.daysFromNow), c.period, now), c.in) << c.what;
        // filter() makes a predicate with the period and the time bound in. It has to agree with
        // in() on each row, or a list and a count made by the two would differ.
        EXPECT_EQ(ReflectionLoad::filter(c.period, now)(now.addDays(c.daysFromNow)), c.in) << c.what;
        // A day counts by its midnight.
        const QDate day = now.date().addDays(c.daysFromNow);
        EXPECT_EQ(ReflectionLoad::dayFilter(c.period, now)(day), ReflectionLoad::in(day.startOfDay(), c.period, now)) << c.what;
    }
    // An item without a time counts in no period, not even in the one that covers everything.
    EXPECT_FALSE(ReflectionLoad::filter(ReflectionPeriod::all, now)(std::nullopt));
    EXPECT_FALSE(ReflectionLoad::in(std::nullopt, ReflectionPeriod::all, now));
    EXPECT_EQ(ReflectionLoad::from(ReflectionPeriod::all, now), QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    // Even the widest period has a lower edge, the first midnight of 1900; one hour before it is
    // outside.
    EXPECT_FALSE(ReflectionLoad::in(QDateTime(QDate(1899, 12, 31), QTime(23, 0)), ReflectionPeriod::all, now));
    EXPECT_EQ(ReflectionLoad::from(ReflectionPeriod::d30, now), QDateTime(QDate(2026, 5, 17), QTime(0, 0)));
}

TEST(ReflectionText, CleanAndHangulAndPageWidths) {
    // The escapes spell out characters that look alike in an editor. U+2028 is not among the ASCII
    // white space, so it stays in front of the space that replaces the underscore, and the control
    // characters U+001C and U+001F stay even at the ends.
    const std::pair<const char16_t*, const char16_t*> cleaned[] = {
        {u"  Hidden__Pearls \n\t x ", u"Hidden Pearls x"},
        {u"Hidden Pearls 3", u"Hidden Pearls 3"},
        {u"책 제목", u"책 제목"},
        {u"a  b", u"a b"},
        {u"a\tb", u"a b"},
        {u" a", u"a"},
        {u"a ", u"a"},
        {u"a_b", u"a b"},
        {u"a\u00A0", u"a"},
        {u"", u""},
        // Runs of ASCII white space and underscores become one space; other spaces stay inside
        // and go only at the ends.
        {u"_a_", u"a"},
        {u"a \t\v\f\r\n b", u"a b"},
        {u"x\u00A0\u00A0y", u"x\u00A0\u00A0y"},
        {u" \u3000a_ b\u3000", u"a b"},
        {u"a\u2028_b", u"a\u2028 b"},
        {u"\u001Ca\u001F", u"\u001Ca\u001F"},
    };
    for (const auto& [in, out] : cleaned)
        EXPECT_EQ(ReflectionLoad::clean(QString::fromUtf16(in)), QString::fromUtf16(out)) << QString::fromUtf16(in).toStdString();
    EXPECT_TRUE(ReflectionLoad::hasKo(QStringLiteral("a 가")));
    // Only composed syllables count as Korean here; a lone consonant letter does not.
    EXPECT_FALSE(ReflectionLoad::hasKo(QStringLiteral("ㄱ jamo only")));
    // Up to a width of 859 one card takes the row less 32: 827. From 860 on two cards share it
    // with a gap of 14 between them: (860 - 32 - 14) / 2 = 407. A card therefore gets narrower at
    // the very point where the screen gets wider.
    EXPECT_EQ(SpiritualReflectionScreen::cardWidth(859), 859 - 32);
    EXPECT_EQ(SpiritualReflectionScreen::cardWidth(860), (860 - 32 - 14) / 2);
}

TEST_F(ReflectionLoadTest, PrayerMarksJoinBothStoresAndDropEmptyLines) {
    // The device's own preferences hold one mark. The synced store repeats it and adds another, an
    // empty line and a line that names no day.
    Preferences::instance().setStringList(ReflectionLoad::kPrayDoneKey, {QStringLiteral("2026-1-2|morning")});
    // Written by another device only.
    shared().put(ReflectionLoad::kPrayDoneKey, QStringLiteral("2026-1-3|evening\n\n2026-1-2|morning\nnot a mark"));
    const ReflectionData d = gather();
    // The repeated mark appears once. The load does not judge what a line says, so "not a mark" is
    // kept; telling real days from others is left to ReflectionFigures::prayDate.
    EXPECT_EQ(d.prayDone, (QSet<QString>{QStringLiteral("2026-1-2|morning"), QStringLiteral("2026-1-3|evening"),
                                         QStringLiteral("not a mark")}));
    // The load only reads: the device's list still has its one mark and is not filled up from the
    // synced store.
    EXPECT_TRUE(Preferences::instance().getStringList(ReflectionLoad::kPrayDoneKey)->size() == 1);
}

TEST_F(ReflectionLoadTest, ReadingsInEnglishTakeTheBookTitleAndEnglishText) {
    // The titles are stored with underscores, and the expected readings show them as spaces.
    const qint64 book = addBook(QStringLiteral("HP"), QStringLiteral("숨은_진주"), QStringLiteral("Hidden_Pearls"));
    const qint64 para = addParagraph(book, QStringLiteral("3"), QStringLiteral("  O Son of Spirit  "), QStringLiteral("오 영의 아들아"));
    // The note holds the marker, then book code, paragraph id and paragraph number between bars,
    // and the text from the next line on. Of the four events two become readings: "broken" has the
    // marker but no code, and "plain" has no marker.
    addReading(QStringLiteral("ev-1"), QDate(2026, 1, 5), QStringLiteral("오늘의 말씀 · 숨은 진주 3"),
               QStringLiteral("[DR1]HP|%1|3\n오 영의 아들아").arg(para));
    addReading(QStringLiteral("ev-2"), QDate(2026, 1, 6), QStringLiteral("오늘의 말씀 · 없는 책"),
               QStringLiteral("[DR1]GONE|0|\n없는 책의 글"));
    addReading(QStringLiteral("ev-3"), QDate(2026, 1, 7), QStringLiteral("broken"), QStringLiteral("[DR1]\nno code"));
    addReading(QStringLiteral("ev-4"), QDate(2026, 1, 8), QStringLiteral("plain"), QStringLiteral("just a note"));

    setLang("ko");
    ReflectionData d = gather();
    ASSERT_EQ(d.readings.size(), 2);
    EXPECT_EQ(d.readings[0].key, QStringLiteral("dr:GONE|0")); // newest first, the id when no number
    EXPECT_EQ(d.readings[1].key, QStringLiteral("dr:HP|3"));
    EXPECT_EQ(d.readings[1].title, QStringLiteral("숨은 진주 3"));
    EXPECT_EQ(d.readings[1].text, QStringLiteral("오 영의 아들아"));

    setLang("en");
    d = gather();
    ASSERT_EQ(d.readings.size(), 2);
    // In English the title is made from the book's row and the number, and the text is the
    // paragraph's English body without its outer spaces. Neither the calendar's title nor its text
    // is used when the book is found.
    EXPECT_EQ(d.readings[1].title, QStringLiteral("Hidden Pearls 3"));
    EXPECT_EQ(d.readings[1].text, QStringLiteral("O Son of Spirit"));
    EXPECT_EQ(d.readings[1].eventId, QStringLiteral("ev-1"));
    // The book is missing: the calendar title stays and the Korean text is blanked.
    EXPECT_EQ(d.readings[0].title, QStringLiteral("없는 책"));
    EXPECT_EQ(d.readings[0].text, QString());
}

TEST_F(ReflectionLoadTest, BookmarksAndHighlights) {
    // The two books differ in code, but their Korean titles are alike once the underscore is a
    // space, and their English titles are the same. That lets the count by book show that it goes
    // by the displayed title.
    const qint64 a = addBook(QStringLiteral("A"), QStringLiteral("같은 책"), QStringLiteral("Same"));
    const qint64 b = addBook(QStringLiteral("B"), QStringLiteral("같은_책"), QStringLiteral("Same"));
    // The number is stored with spaces around it; the bookmark's key has it trimmed, as "bm:A|7".
    const qint64 p1 = addParagraph(a, QStringLiteral(" 7 "), QStringLiteral("English seven"), QStringLiteral("한국어 일곱"));
    // Without a number the key falls back on the paragraph's id. The blank English body is what
    // leaves the second bookmark's text empty in English.
    const qint64 p2 = addParagraph(b, QVariant(), QStringLiteral(""), QStringLiteral("번호 없는 글"));
    auto& x = ParagraphExtrasService::instance();
    x.toggleBookmark(p1, QStringLiteral("내 표시"));
    x.toggleBookmark(p2, QString());
    // A bookmark whose paragraph is missing has nothing to show and yields no item, which is why
    // two are expected and not three.
    x.toggleBookmark(999999, QStringLiteral("gone")); // a paragraph that does not exist
    x.setHighlights(p1, {WqmHighlight::make(QStringLiteral("seven"), QStringLiteral("y")),
                         WqmHighlight::make(QStringLiteral("English"), QStringLiteral("g"))});
    // Unlike the bookmark above, a highlight on a missing paragraph is counted: two on the first
    // paragraph and this one make 3.
    x.setHighlights(888888, {WqmHighlight::make(QStringLiteral("lost"), QStringLiteral("p"))});

    struct LangCase {
        const char* lang;
        QString firstText;
        QString secondTitle;
        QString secondText;
    };
    const LangCase cases[] = {
        // A Korean UI: the label always wins; a numberless paragraph has no "§".
        {"ko", QStringLiteral("내 표시"), QStringLiteral("같은 책"), QStringLiteral("번호 없는 글")},
        // English: the English text beats a Korean label, unless that text is blank.
        {"en", QStringLiteral("English seven"), QStringLiteral("Same"), QString()},
    };
    for (const LangCase& c : cases) {
        setLang(c.lang);
        const ReflectionData d = gather();
        ASSERT_EQ(d.bookmarks.size(), 2) << c.lang;
        EXPECT_EQ(d.bookmarks[0].key, QStringLiteral("bm:A|7")) << c.lang;
        EXPECT_EQ(d.bookmarks[0].text, c.firstText) << c.lang;
        EXPECT_EQ(d.bookmarks[1].key, QStringLiteral("bm:B|%1").arg(p2)) << c.lang;
        EXPECT_EQ(d.bookmarks[1].title, c.secondTitle) << c.lang;
        EXPECT_EQ(d.bookmarks[1].text, c.secondText) << c.lang;
        EXPECT_FALSE(d.bookmarks[0].at.has_value());
        // Highlights of a missing paragraph still count; its book does not.
        EXPECT_EQ(d.hlCount, 3) << c.lang;
        EXPECT_EQ(d.hlByColor, (QMap<QString, int>{{"y", 1}, {"g", 1}, {"p", 1}})) << c.lang;
        // Two books of one display title share one entry.
        EXPECT_EQ(d.marksByBook, (QMap<QString, int>{{c.secondTitle, 2}})) << c.lang;
    }
}

// Rows can come from another copy with the id written otherwise ("07"): a reader of the paragraph
// looks up the id's own text, and so does the dashboard.
TEST_F(ReflectionLoadTest, ExtrasUnderAnotherSpellingOfTheIdCountAsTheIdsOwnRows) {
    const qint64 book = addBook(QStringLiteral("A"), QStringLiteral("책"), QStringLiteral("Book"));
    const qint64 p = addParagraph(book, QStringLiteral("1"), QStringLiteral("English"), QStringLiteral("본문"));
    auto& x = ParagraphExtrasService::instance();
    x.toggleBookmark(p, QString());
    x.setHighlights(p, {WqmHighlight::make(QStringLiteral("본"), QStringLiteral("y"))});
    // "07" and "7" are different keys in the store but convert to the same paragraph id.
    const QString other = QStringLiteral("0") + QString::number(p);
    // importRows takes whole keys. That is how a row with another spelling gets in, since the
    // other calls here take the id as a number.
    x.importRows({{QStringLiteral("highlight:") + other,
                   WqmHighlight::encodeList({WqmHighlight::make(QStringLiteral("문"), QStringLiteral("g"))})},
                  {QStringLiteral("userNote:") + other, QStringLiteral("옛 메모")}});

    ReflectionData d = gather();
    // Both rows name the paragraph, and each reads the id's own row.
    EXPECT_EQ(d.hlCount, 2);
    // Two rows were found, and each is answered by the one yellow highlight under the id's own
    // key: 1 + 1 = 2. The green one under the other spelling is not counted at all.
    EXPECT_EQ(d.hlByColor, (QMap<QString, int>{{"y", 2}}));
    ASSERT_EQ(d.bookmarks.size(), 1);
    // The bookmark has no label, and the old note lies under the other spelling, so the
    // paragraph's Korean body is shown.
    EXPECT_EQ(d.bookmarks[0].text, QStringLiteral("본문"));

    // A note under the id's own key comes before the body, and it is shown without its outer
    // spaces.
    x.setUserNote(p, QStringLiteral("  내 메모 "));
    d = gather();
    ASSERT_EQ(d.bookmarks.size(), 1);
    EXPECT_EQ(d.bookmarks[0].text, QStringLiteral("내 메모"));
}

TEST_F(ReflectionLoadTest, GemsWithOddRecordsAreKeptAndSortedNewestFirst) {
    Json good1 = {{"id", "g1"}, {"text", "하나"}, {"textEn", "one"}, {"source", "Hidden_Pearls §3"},
                  {"at", "2026-01-02T10:00:00.000"}};
    // The source is a number here, and the title shows it as the text "5". The record has no
    // English text either.
    Json good2 = {{"id", "g2"}, {"text", "둘"}, {"source", 5}, {"at", "2026-02-02T10:00:00.000"}};
    Json noAt = {{"id", "g3"}, {"text", "셋"}};
    // Together with the record before it and the one after it, this covers the ways a time can
    // fail: no member, a text that is no time, and a number. Such gems are kept behind the dated
    // ones.
    Json badAt = {{"id", "g4"}, {"text", "넷"}, {"at", "yesterday"}};
    Json longTitle = {{"id", "g5"}, {"text", "x"}, {"source", std::string(10000, 'a')}, {"at", 17}};
    for (Json* g : {&good1, &good2, &noAt, &badAt, &longTitle})
        gemLibrary().items().push_back(*g);
    gemLibrary().save();
    // The stored text is taken before the load and compared at the end, because showing odd
    // records must not write them back in a tidied form.
    const QString before = shared().get(QStringLiteral("gem_library_v1")).value_or(QString());

    setLang("en");
    const ReflectionData d = gather();
    ASSERT_EQ(d.gems.size(), 5);
    EXPECT_EQ(d.gems[0].key, QStringLiteral("gem:g2"));
    EXPECT_EQ(d.gems[0].title, QStringLiteral("5"));
    EXPECT_EQ(d.gems[1].key, QStringLiteral("gem:g1"));
    EXPECT_EQ(d.gems[1].title, QStringLiteral("Hidden Pearls §3"));
    EXPECT_EQ(d.gems[1].text, QStringLiteral("one"));
    for (int i = 2; i < 5; ++i)
        EXPECT_FALSE(d.gems[i].at.has_value()) << i;
    // The load does not shorten a long title; all 10000 characters arrive.
    EXPECT_EQ(d.gems[4].title.toString().size(), 10000);
    EXPECT_EQ(shared().get(QStringLiteral("gem_library_v1")).value_or(QString()), before);
}

TEST_F(ReflectionLoadTest, GemsAreOrderedByTheirInstantsNewestFirst) {
    // Nine hours ahead of UTC: a time given in UTC reads earlier on the clock than a local one
    // it follows.
    const DeviceZone zone("Asia/Seoul");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> gems; // id, at
        QStringList order;
    };
    // In the second row 05:00 UTC is 14:00 in Seoul and so later than the local 10:00, while 23:00
    // UTC on 1 January is 08:00 on the 2nd and so earlier. Sorting by the texts would put the
    // local time first. A time that cannot be read goes to the end. The first row has neighbours
    // one millisecond apart.
    const Case cases[] = {
        {"local times to the millisecond",
         {{"a", "2026-01-02T10:00:00.000"}, {"b", "2026-01-02T10:00:00.001"}, {"c", "2025-12-31T23:59:59.999"},
          {"d", "2026-01-02T09:59:59.999"}},
         {"gem:b", "gem:a", "gem:d", "gem:c"}},
        {"local and UTC times",
         {{"local", "2026-01-02T10:00:00.000"}, {"utc", "2026-01-02T05:00:00.000Z"}, {"none", "later"},
          {"utcOld", "2026-01-01T23:00:00.000Z"}},
         {"gem:utc", "gem:local", "gem:utcOld", "gem:none"}},
    };
    for (const Case& c : cases) {
        gemLibrary().items().clear();
        for (const auto& [id, at] : c.gems)
            gemLibrary().items().push_back(Json{{"id", id}, {"text", "t"}, {"at", at}});
        gemLibrary().save();
        const ReflectionData d = gather();
        QStringList keys;
        for (const ReflectionItem& item : d.gems)
            keys << item.key;
        EXPECT_EQ(keys, c.order) << c.what;
    }
}

// The dashboard counts highlights by colour without reading their quotes: every stored list,
// however odd, counts as the paragraph's reader decodes it.
TEST_F(ReflectionLoadTest, HighlightColoursCountAsTheStoredListsDecode) {
    // A list nested to the stored texts' bound reads; one level more does not.
    const auto nested = [](int depth) {
        return R"([{"q":"x","c":"g"},)" + std::string(size_t(depth - 1), '[') + std::string(size_t(depth - 1), ']') + "]";
    };
    // The results are not written beside the rows. They are worked out below by
    // WqmHighlight::decodeList, so a new odd list can be added without counting by hand.
    const std::string lists[] = {
        R"([{"q":"빛","c":"y","l":"ko"},{"q":"light","c":"g","l":"en"}])",
        // Repeated members (the last one counts), lists and objects within an element.
        R"([{"q":"x","c":"g","q":""},{"q":"","c":"b","q":"y"},{"q":"x","c":"b","c":null},{"c":"p","q":{"c":"b","q":""}},{"q":[],"c":"g"},{"q":"x","c":"y","c":"b"}])",
        R"([{"\u0071":"x","\u0063":"\u0067"},{"q":"\u3000","c":"b"},{"q":"\u00a0x","c":"p"},{"q":"x\n","c":"p\u00e9"},[{"q":"x","c":"g"}],{"l":{"q":"x"}}])",
        R"([{"q":"x","c":"g"}] trailing)",
        R"([{"q":"x","c":"g"},{"q":"x","c":1.0},{"q":"x","c":-0},{"q":"x","c":true},{"q":"x","c":[]}])",
        R"([{"q":"x","c":"g"},{"q":"x","c":"b"})",
        nested(256),
        nested(257),
        "[]",
        R"([{"q":"  ","c":"b"},{"q":"\t\n","c":"p"},{"q":" 　 ","c":"g"},{"q":"a ","c":"b"}])",
        R"([{"c":"y"},{"q":null,"c":"g"},{"q":5,"c":"b"},{"q":"x"},{"q":"x","c":null},{"q":"x","c":7}])",
        R"([{"q":"x","c":"yellow"},{"q":"x","c":"Y"},{"q":"x","c":""},{"q":"x","c":{"a":1}},3,"s",[{"q":"x"}]])",
        R"({"q":"x","c":"y"})",
        R"([{"q":"x","c":"y"})",
        R"(not json)",
        // The form this program writes, with what its texts may hold.
        R"([{"q":"　","c":"b"},{"q":" x ","c":""},{"q":"x","c":"yellow"},{"l":"ko","q":"x"},{},{"q":"x","c":"g","c":"p"},{"c":"b","q":"","q":"빛"}])",
        R"([{"q":"😀","c":"g","l":"ko"},{"q":"x","c":"😀"},{"q":"x","c":"녹"}])",
        R"([{"q":"x","c":"b"},{"q":"x","c":"b"}],)",
        R"([{"q":"x","c":"b"},])",
        R"([{"q":"x","c":"b"}]])",
        "[{\"q\":\"a\tb\",\"c\":\"g\"},{\"q\":\"x\",\"c\":\"b\"}]",
    };
    auto& x = ParagraphExtrasService::instance();
    QList<std::pair<QString, QString>> rows;
    QMap<QString, int> want;
    int wantCount = 0;
    QList<QString> values;
    for (const std::string& list : lists)
        values << QString::fromStdString(list);
    // A colour that no UTF-8 holds as it stands.
    values << QStringLiteral(R"([{"q":"x","c":"g"},{"q":"x","c":")") + QChar(0xD800) + QStringLiteral(R"("}])");
    // List i is stored under paragraph id i + 1. The test makes no paragraphs for these ids, and
    // needs none, since highlights count without one.
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& value = values[i];
        rows.append({QStringLiteral("highlight:%1").arg(i + 1), value});
        for (const WqmHighlight& h : WqmHighlight::decodeList(value)) {
            // The colour is counted as it is decoded, whatever text it holds; nothing here limits
            // it to the usual letters.
            ++want[h.c];
            ++wantCount;
        }
    }
    x.importRows(rows);
    const ReflectionData d = gather();
    EXPECT_EQ(d.hlCount, wantCount);
    EXPECT_EQ(d.hlByColor, want);
    // Two empty results would agree as well, so this makes sure that the decoder found highlights
    // to compare.
    EXPECT_GT(wantCount, 5);
}

// A gem's local time is kept as its wall clock away from the clock's changes; on and around them
// it is what the time zone makes of it. Either way it is the time its text names.
TEST_F(ReflectionLoadTest, GemTimesAroundAClockChangeAreTheTimesTheirTextsName) {
    const DeviceZone zone("Europe/Berlin");
    // 2026-03-29 02:00 is skipped, 2026-10-25 02:00-03:00 comes twice.
    const char* const times[] = {"2026-03-27T02:30:00.000", "2026-03-28T23:30:00.000", "2026-03-29T01:59:59.999",
                                 "2026-03-29T02:30:00.000", "2026-03-29T03:00:00.000", "2026-03-30T02:30:00.000",
                                 "2026-10-25T02:30:00.000", "2026-10-26T00:00:00.000", "2026-06-01T12:00:00.000",
                                 "2026-03-29T01:30:00.000Z", "2026-03-29T10:00:00+02:00", "2026-03-29T02:30:00"};
    gemLibrary().items().clear();
    // The id carries the index into the table, since the load sorts the gems and their order no
    // longer matches it.
    for (size_t i = 0; i < std::size(times); ++i)
        gemLibrary().items().push_back(Json{{"id", "g" + std::to_string(i)}, {"text", "t"}, {"at", times[i]}});
    gemLibrary().save();
    const ReflectionData d = gather();
    ASSERT_EQ(d.gems.size(), qsizetype(std::size(times)));
    // The period filter is asked about each time too, so that a time kept as a wall clock and one
    // kept as an instant are judged alike.
    const auto in = ReflectionLoad::filter(ReflectionPeriod::year, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
    for (const ReflectionItem& item : d.gems) {
        // The key is "gem:g" followed by the index; cutting its first five characters leaves the
        // number.
        const char* text = times[item.key.mid(5).toInt()];
        const QDateTime want = parseIsoTime(QString::fromLatin1(text));
        // Whether the skipped 02:30 gives a time at all is left to parseIsoTime; the load has to
        // come to the same answer.
        ASSERT_EQ(item.at.has_value(), want.isValid()) << text;
        EXPECT_EQ(in(item.at), in(want)) << text;
        if (!want.isValid()) continue;
        EXPECT_EQ(item.at.date(), want.date()) << text;
        EXPECT_EQ(item.at.time(), want.time()) << text;
        // Texts with a "Z" or an offset must not turn into local times, or their wall clock would
        // be read in the wrong zone.
        EXPECT_EQ(item.at.isLocal(), want.timeSpec() == Qt::LocalTime) << text;
        // The repeated hour names two instants; which one a local time means is the C library's
        // guess, whoever asks.
        const qint64 ms = item.at.dateTime()->toMSecsSinceEpoch();
        // The two readings of the repeated hour lie 3600000 ms apart, so for this one text either
        // instant is accepted.
        if (QLatin1String(text) == QLatin1String("2026-10-25T02:30:00.000"))
            EXPECT_TRUE(ms == want.toMSecsSinceEpoch() || std::abs(ms - want.toMSecsSinceEpoch()) == 3600000) << text;
        else
            EXPECT_EQ(ms, want.toMSecsSinceEpoch()) << text;
        EXPECT_EQ(SpiritualReflectionScreen::_date(item.at), want.toString(QStringLiteral("yyyy.MM.dd"))) << text;
    }
}

// A bookmark's text is kept as stored and read when shown: it reads as every other reader of the
// paragraph gets it, bytes SQLite would not hand back as stored included.
TEST_F(ReflectionLoadTest, BookmarkTextsReadAsTheParagraphsOtherReadersGetThem) {
    const qint64 book = addBook(QStringLiteral("A"), QStringLiteral("책"), QStringLiteral("Book"));
    struct Case {
        const char* what;
        // The expression becomes part of the statement itself and is not bound, because a cast
        // from a blob can put bytes into a text cell that a bound QString cannot carry.
        const char* sqlBody; // the Korean body as an SQL expression
    };
    const Case cases[] = {
        {"Korean", "'말씀의 빛 속에서'"},
        {"English", "'In the light'"},
        {"empty", "''"},
        {"not UTF-8", "CAST(X'ED9598FF80C0' AS TEXT)"},
        {"a lone continuation byte", "CAST(X'41BF42' AS TEXT)"},
        {"a non-character", "CAST(X'EFBFBF' AS TEXT)"},
        {"a surrogate", "CAST(X'EDA080' AS TEXT)"},
        {"a byte-order mark first", "CAST(X'EFBBBFEBA790EC9480' AS TEXT)"},
        {"a byte-order mark alone", "CAST(X'EFBBBF' AS TEXT)"},
    };
    QList<qint64> ids;
    auto& x = ParagraphExtrasService::instance();
    for (const Case& c : cases) {
        // The paragraph is first made with an empty Korean body, which the update below replaces.
        // Its number is its place in the table counted from 1, which gives titles from "책 §1" on.
        const qint64 p = addParagraph(book, QString::number(ids.size() + 1), QStringLiteral("en"), QString());
        db->sql().exec(QStringLiteral("UPDATE paragraphs SET body_ko = %1 WHERE id = ?").arg(QLatin1String(c.sqlBody)), {p});
        x.toggleBookmark(p, QString());
        ids << p;
    }
    // What the repository hands another reader for the same ids is the expected text, so the test
    // need not say how broken bytes are decoded.
    QHash<qint64, QString> want;
    for (const ScriptureRepository::Gist& g : scriptureRepository().paragraphGists(ids, false))
        want.insert(g.id, g.body);
    setLang("ko");
    const ReflectionData d = gather();
    ASSERT_EQ(d.bookmarks.size(), ids.size());
    for (const ReflectionItem& item : d.bookmarks) {
        // Items are matched by paragraph id and not by position, so the check does not rest on the
        // order of the bookmarks.
        const qsizetype i = ids.indexOf(item.paraId);
        ASSERT_GE(i, 0);
        EXPECT_EQ(item.text.toString(), want.value(item.paraId)) << cases[i].what;
        // isEmpty() is checked apart from toString() because the text is kept in its stored form.
        // Cells that hold bytes but may decode to nothing, such as a lone byte-order mark, are
        // where the two could part.
        EXPECT_EQ(item.text.isEmpty(), want.value(item.paraId).isEmpty()) << cases[i].what;
        EXPECT_EQ(item.title, QStringLiteral("책 §%1").arg(i + 1)) << cases[i].what;
    }
}

// A Korean load keeps the readings' events as stored and makes a reading where it is shown: each
// is what DailyReading::of makes of the calendar's own events, in the same order, whatever the
// cells hold, and the counts' event ids and days are the items'.
TEST_F(ReflectionLoadTest, StoredReadingsAreTheReadingsOfTheCalendarsEvents) {
    struct Case {
        const char* id;
        const char* day;
        const char* title; // SQL expressions
        const char* note;
    };
    // Five of the nine rows make readings. "only-mark", "no-code" and "break" have no book code on
    // the marker's own line, and "bad-day" has no day. The casts put broken bytes into an id,
    // titles, a code and a text. Two rows share a day, so ties in the order are tested as well.
    const Case cases[] = {
        {"'k'", "'2026-01-05T00:00:00.000'", "'오늘의 말씀 · 숨은  진주 3'", "'[DR1]HP|12|3' || char(10) || '  오 영의 아들아  '"},
        {"'same-day'", "'2026-01-05T00:00:00.000'", "'말씀'", "'[DR1]HP|13|'"},
        {"'only-mark'", "'2026-01-06T00:00:00.000'", "'x'", "'[DR1]'"},
        {"'no-code'", "'2026-01-06T00:00:00.000'", "'x'", "'[DR1]|5|6'"},
        {"'break'", "'2026-01-06T00:00:00.000'", "'x'", "'[DR1]' || char(10) || 'B|1|1'"},
        {"CAST(X'6964FF' AS TEXT)", "'2026-01-07T00:00:00.000'", "CAST(X'C3A9FF20C2B7206E' AS TEXT)", "CAST(X'5B4452315D42FF7C377C0A41C328' AS TEXT)"},
        {"'surrogate'", "'2026-01-03T00:00:00.000'", "CAST(X'EDA080' AS TEXT)", "CAST(X'5B4452315DEFBFBF7C317C32' AS TEXT)"},
        {"'empty-text'", "'2026-01-04'", "''", "'[DR1]C|x|' || char(10)"},
        {"'bad-day'", "'someday'", "'x'", "'[DR1]C|1|1'"},
    };
    auto& cal = tavirCalendarRepository();
    cal.ensureTables();
    for (const Case& c : cases)
        db->sql().exec(QStringLiteral("INSERT INTO community_events (id, date, title, note, created_at) VALUES (%1, %2, %3, %4, "
                                      "'2026-01-01T00:00:00.000')")
                           .arg(QLatin1String(c.id), QLatin1String(c.day), QLatin1String(c.title), QLatin1String(c.note)));
    testing::internal::CaptureStdout(); // the unreadable day's log
    // The expected readings are made from the calendar's own events with DailyReading::of, the way
    // a reader outside the dashboard would get them.
    QList<DailyReading> want;
    for (const CommunityEvent& e : cal.markedEvents(DailyReading::kMarker))
        if (auto r = DailyReading::of(e)) want << *r;
    // A stable sort leaves readings of one day in the calendar's order, as with "k" and
    // "same-day". The load has to settle ties the same way, since the lists are compared by
    // position.
    std::stable_sort(want.begin(), want.end(), [](const DailyReading& a, const DailyReading& b) { return a.event.date > b.event.date; });
    setLang("ko");
    const ReflectionData d = gather();
    // Ends the capture before the first ASSERT, which could otherwise leave the test with the
    // output still captured.
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(want.size(), 5);
    ASSERT_EQ(d.readings.size(), want.size());
    for (qsizetype i = 0; i < want.size(); ++i) {
        const DailyReading& r = want[i];
        // The item is made from the stored cells at this point. The list's key(i), eventId(i) and
        // at(i) give single fields without it, so they are checked against the item too.
        const ReflectionItem item = d.readings[i];
        SCOPED_TRACE(r.event.id.toStdString());
        const QString number = r.paraNumber.trimmed();
        // A blank number falls back on the paragraph's id: the note "[DR1]HP|13|" gives the key
        // "dr:HP|13".
        EXPECT_EQ(item.key, QStringLiteral("dr:") + r.bookCode + QLatin1Char('|') + (number.isEmpty() ? QString::number(r.paraId) : number));
        EXPECT_EQ(d.readings.key(i), item.key);
        EXPECT_EQ(item.title, ReflectionLoad::clean(r.title));
        EXPECT_EQ(item.text, r.text);
        EXPECT_EQ(item.eventId, r.event.id);
        EXPECT_EQ(d.readings.eventId(i), r.event.id);
        EXPECT_EQ(item.at.dateTime(), r.event.date);
        EXPECT_EQ(d.readings.at(i).dateTime(), r.event.date);
        ASSERT_TRUE(item.reading);
        EXPECT_EQ(item.reading->bookCode, r.bookCode);
        EXPECT_EQ(item.reading->paraId, r.paraId);
        EXPECT_EQ(item.reading->paraNumber, r.paraNumber);
    }
}

// A Korean load keeps a reading's id, day, title and note alone; a tap opens the reading of the
// calendar's whole event, the one an English load (which reads whole events) holds.
TEST_F(ReflectionLoadTest, ATappedKoreanReadingHasTheWholeEventOfTheCalendar) {
    auto& cal = tavirCalendarRepository();
    cal.ensureTables();
    CommunityEvent full = CommunityEvent::make(QDateTime(QDate(2026, 2, 3), QTime(0, 0)), QStringLiteral("오늘의 말씀 · 진주 4"),
                                               QStringLiteral("[DR1]HP|21|4\n빛의 말씀"));
    full.id = QStringLiteral("ev-full");
    // Place, time, reminder and creation time are filled because a Korean load does not keep them.
    // A reading rebuilt from the kept fields alone would differ here.
    full.location = QStringLiteral("서울 회관");
    full.time = QStringLiteral("7:30");
    full.remind = QStringLiteral("10,60");
    full.createdAt = QDateTime(QDate(2025, 12, 1), QTime(8, 15, 0, 250));
    cal.upsertEvent(full);
    CommunityEvent bare = CommunityEvent::make(QDateTime(QDate(2026, 2, 1), QTime(0, 0)), QStringLiteral("말씀"),
                                               QStringLiteral("[DR1]HP|22|"));
    bare.id = QStringLiteral("ev-bare");
    bare.createdAt = QDateTime(QDate(2025, 12, 2), QTime(9, 0));
    cal.upsertEvent(bare);
    QHash<QString, CommunityEvent> want;
    // The expected events are read back from the calendar instead of using the ones built above,
    // so that both sides of the comparison have been through the same storage.
    for (const CommunityEvent& e : cal.markedEvents(DailyReading::kMarker)) want.insert(e.id, e);
    ASSERT_EQ(want.size(), 2);
    // Makes sure that the calendar gives the extra fields back at all; without them the
    // comparisons below could pass with nothing to tell.
    ASSERT_EQ(want[full.id].location, full.location);
    ASSERT_EQ(want[full.id].remind, full.remind);

    setLang("en");
    const ReflectionData en = gather();
    setLang("ko");
    const ReflectionData ko = gather();
    ASSERT_EQ(ko.readings.size(), 2);
    ASSERT_EQ(en.readings.size(), 2);
    for (qsizetype i = 0; i < ko.readings.size(); ++i) {
        const ReflectionItem item = ko.readings[i];
        ASSERT_TRUE(item.eventId);
        SCOPED_TRACE(item.eventId->toStdString());
        const std::optional<DailyReading> tapped = ReflectionLoad::tappedReading(item);
        ASSERT_TRUE(tapped);
        EXPECT_EQ(tapped->event, want[*item.eventId]);
        EXPECT_EQ(*tapped, *DailyReading::of(want[*item.eventId]));
        // Both loads list the readings in the same order, so one index picks the same event; the
        // next line makes sure of it.
        const ReflectionItem english = en.readings[i];
        ASSERT_EQ(english.eventId, item.eventId);
        EXPECT_EQ(*tapped, *ReflectionLoad::tappedReading(english));
    }
    // A reading whose event went since the load still opens the reading the load made.
    const ReflectionItem first = ko.readings[0];
    // Removes the event after the load, so that a look-up by its id finds nothing and only what
    // the item holds is left.
    cal.removeEvent(*first.eventId);
    const std::optional<DailyReading> gone = ReflectionLoad::tappedReading(first);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->paraId, first.reading->paraId);
    EXPECT_EQ(gone->bookCode, first.reading->bookCode);
}

// Documents are kept as stored and made where they are shown or opened: each item's text is the
// preview of the document the repository reads, its time that document's, and a writing found by
// its id is that document, whatever its cells hold.
TEST_F(ReflectionLoadTest, StoredDocumentsShowAndOpenAsTheRepositoryReadsThem) {
    auto& repo = agendaDocRepository();
    repo.ensureTables();
    const struct {
        const char* id;
        const char* kind;
        const char* title; // SQL expressions
        const char* ko;
        const char* at;
    } rows[] = {
        {"'w-ko'", "'writing'", "'글'", "'[{\"insert\":\"첫  줄\\n 둘째\"}]'", "'2026-02-01T10:00:00.000'"},
        {"'w-empty'", "'writing'", "''", "''", "'2026-02-02T10:00:00.000'"},
        {"CAST(X'77FF' AS TEXT)", "'writing'", "CAST(X'C328' AS TEXT)", "CAST(X'5B7B22696E73657274223A2261FF62227D5D' AS TEXT)", "'2026-02-03T10:00:00.000'"},
        {"'w-plain'", "'writing'", "'p'", "'  plain   text '", "'2026-02-03T10:00:00Z'"},
        {"'w-tie'", "'writing'", "'t'", "'[]'", "'2026-02-03T10:00:00.000'"},
        {"'p-1'", "'prayer'", "'기도'", "'[{\"insert\":\"주님\"}]'", "'2026-02-04T10:00:00.000123'"},
        {"'m-1'", "'meditation'", "'명상'", "CAST(X'EFBFBF' AS TEXT)", "'2026-02-05T10:00:00.000'"},
    };
    // The cells are written as SQL expressions, because two of the rows need bytes in id, title or
    // body that are not valid UTF-8 and one needs a body that is a non-character.
    for (const auto& r : rows)
        db->sql().exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (%1, %2, %3, %4, "
                                      "'', %5)")
                           .arg(QLatin1String(r.id), QLatin1String(r.kind), QLatin1String(r.title), QLatin1String(r.ko),
                                QLatin1String(r.at)));
    const ReflectionData d = gather();
    // Prayers come first and meditations after them, each in the repository's order, and not by
    // time across the two: the meditation of 5 February follows the prayer of the 4th.
    QList<AgendaDoc> prayers = repo.byKind(QStringLiteral("prayer"));
    prayers += repo.byKind(QStringLiteral("meditation"));
    const QList<AgendaDoc> writings = repo.byKind(QStringLiteral("writing"));
    // Writings share the key prefix "w". The empty prefix of the second section means that it
    // follows from each document's kind, "pr" or "med".
    for (const auto& [section, docs, prefix] :
         {std::tuple(&d.writings, writings, "w"), std::tuple(&d.prayerItems, prayers, "")}) {
        ASSERT_EQ(section->size(), docs.size());
        for (qsizetype i = 0; i < docs.size(); ++i) {
            const ReflectionItem item = (*section)[i];
            SCOPED_TRACE(docs[i].id.toStdString());
            const QString kind = *prefix ? QString::fromLatin1(prefix) : docs[i].kind == u"prayer" ? QStringLiteral("pr") : QStringLiteral("med");
            EXPECT_EQ(item.key, kind + QLatin1Char(':') + docs[i].id);
            EXPECT_EQ(section->key(i), item.key);
            EXPECT_EQ(item.title, docs[i].title);
            EXPECT_EQ(item.text, agendaPreview(docs[i]));
            EXPECT_EQ(item.at.dateTime(), docs[i].updatedAt);
            // Times are compared with those the repository reads, including one with a "Z" and one
            // with digits beyond the milliseconds.
            EXPECT_EQ(section->at(i).dateTime(), docs[i].updatedAt);
            ASSERT_TRUE(item.doc);
            EXPECT_EQ(item.doc->deltaKo, docs[i].deltaKo);
            EXPECT_EQ(item.doc->updatedAt, docs[i].updatedAt);
        }
    }
    for (const AgendaDoc& w : writings) {
        const std::optional<AgendaDoc> found = d.writingDocs.doc(w.id);
        ASSERT_TRUE(found) << w.id.toStdString();
        EXPECT_EQ(found->title, w.title);
        EXPECT_EQ(found->deltaKo, w.deltaKo);
        EXPECT_EQ(found->kind, w.kind);
    }
    EXPECT_FALSE(d.writingDocs.contains(QStringLiteral("p-1")));
    // "w" begins the ids of several writings and must not find one of them; an id is matched as a
    // whole.
    EXPECT_FALSE(d.writingDocs.contains(QStringLiteral("w")));
    EXPECT_FALSE(d.writingDocs.contains(QString()));
}

TEST_F(ReflectionLoadTest, AGemTapOpensTheRecordAsTheLoadReadItAfterTheLibraryChanged) {
    // A number before the records is no record: the places count objects only. Two records share
    // an id, so a look-up by id alone would open the wrong one.
    shared().put(QStringLiteral("gem_library_v1"),
                 QStringLiteral(R"([7, {"id": "g1", "text": "첫", "source": "A §1", "at": "2026-01-03T10:00:00.000"},)"
                                R"( {"id": "g1", "text": "둘", "source": "A §2", "at": "2026-01-02T10:00:00.000"},)"
                                R"( {"id": "g3", "text": "셋", "source": "B §3", "at": "2026-01-01T10:00:00.000"}])"));
    // Reads the raw text back into the library. Of its four elements the number is dropped, so
    // three records remain.
    gemLibrary().load();
    ASSERT_EQ(gemLibrary().items().size(), 3u);
    const ReflectionData d = gather();
    ASSERT_EQ(d.gems.size(), 3);
    const char* sources[] = {"A §1", "A §2", "B §3"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(JsonText::field(ReflectionLoad::gemOf(d.gems[i]), "source"), QString::fromUtf8(sources[i])) << i;

    // Edited and removed since the load, and saved: the tap still opens what was shown.
    gemLibrary().items()[1]["source"] = "C §9";
    // With the third record erased, the place remembered for it lies behind the end of the live
    // list. gemOf therefore cannot simply index the library as it now is.
    gemLibrary().items().erase(gemLibrary().items().begin() + 2);
    gemLibrary().save();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(JsonText::field(ReflectionLoad::gemOf(d.gems[i]), "source"), QString::fromUtf8(sources[i])) << i;

    // A load after the change sees the library as it stands.
    const ReflectionData again = gather();
    ASSERT_EQ(again.gems.size(), 2);
    EXPECT_EQ(JsonText::field(ReflectionLoad::gemOf(again.gems[1]), "source"), QStringLiteral("C §9"));
    // An item that belongs to no gem gives a null value and does not fail.
    EXPECT_TRUE(ReflectionLoad::gemOf(ReflectionItem{}).is_null());
}

// Every field of a gem, whatever it holds (Korean, empty, white space and a character beyond
// 16 bits, a number, an object, null), shows as the library's own reading of it gives it; and
// the items of a load keep their texts after a later load of a changed, larger library, which
// shows the change.
TEST_F(ReflectionLoadTest, GemFieldsShowAsTheLibraryReadsThemAndALaterLoadSeesTheChange) {
    const Json fields[] = {Json("말씀의 빛"), Json(""), Json("a_\t b\n\U0001F600 "), Json(7), Json(2.5), Json(true),
                           Json::object({{"k", "v"}}), Json::array({1, "둘"}), Json(nullptr), Json(std::string(3000, 'w'))};
    // A copy pairs each of the ten texts with two sources, which makes 20 records; three copies
    // make 60. The suffix goes into the ids, the string texts and one of the sources, so the
    // records of a later fill cannot be taken for those of an earlier one.
    const auto fill = [&](int copies, const std::string& suffix) {
        gemLibrary().items().clear();
        int n = 0;
        for (int c = 0; c < copies; ++c)
            for (const Json& text : fields)
                for (const Json& source : {fields[(n + 3) % std::size(fields)], Json("책_1 §" + suffix)}) {
                    // Days run from 10 to 27, so they have two digits and exist in January; they
                    // repeat, which gives records with equal times. The day is taken before n is
                    // counted up in the id below.
                    const std::string day = std::to_string(10 + n % 18);
                    gemLibrary().items().push_back(Json{{"id", "g" + std::to_string(n++) + suffix},
                                                        {"text", text.is_string() ? Json(text.get<std::string>() + suffix) : text},
                                                        {"textEn", source},
                                                        {"source", source},
                                                        {"at", "2026-01-" + day + "T10:00:00.000"}});
                }
    };
    // The expected texts come from gemField on the record at item.gemAt, the gem's place in the
    // library when it was loaded. The items are sorted by time, so their position in the list does
    // not lead to the record.
    const auto expectShown = [](const ReflectionData& d, const std::vector<Json>& records, bool ko) {
        ASSERT_EQ(d.gems.size(), qsizetype(records.size()));
        for (qsizetype i = 0; i < d.gems.size(); ++i) {
            const ReflectionItem item = d.gems[i];
            ASSERT_GE(item.gemAt, 0);
            ASSERT_LT(size_t(item.gemAt), records.size());
            const Json& record = records[size_t(item.gemAt)];
            const QString en = gemField(record, "textEn");
            SCOPED_TRACE(record.dump());
            EXPECT_EQ(item.key, QStringLiteral("gem:") + gemField(record, "id"));
            EXPECT_EQ(d.gems.key(i), item.key);
            EXPECT_EQ(item.title.toString(), ReflectionLoad::clean(gemField(record, "source")));
            // English shows the English text unless it is empty, and then the main text; Korean
            // shows the main text in any case.
            EXPECT_EQ(item.text.toString(), !ko && !en.isEmpty() ? en : gemField(record, "text"));
            EXPECT_EQ(item.text.isEmpty(), item.text.toString().isEmpty());
        }
    };
    for (const char* lang : {"ko", "en"}) {
        SCOPED_TRACE(lang);
        setLang(lang);
        fill(1, "a");
        gemLibrary().save();
        // A copy, because the next fill replaces the live list while the first load's items still
        // have to be checked against these records.
        const std::vector<Json> first = gemLibrary().items();
        const ReflectionData before = gather();
        expectShown(before, first, std::string(lang) == "ko");

        fill(3, "bb");
        gemLibrary().save();
        const std::vector<Json> second = gemLibrary().items();
        const ReflectionData after = gather();
        expectShown(after, second, std::string(lang) == "ko");
        // The first load is checked a second time after the library was replaced and loaded again.
        // Its texts are read only when asked for, and they must still come from the records it was
        // made of.
        expectShown(before, first, std::string(lang) == "ko");
    }
}

TEST_F(ReflectionLoadTest, GemMembersAreReadByTheirWholeNameInAnyOrder) {
    // The second record surrounds the wanted names with longer and shorter ones. Its "a" holds a
    // readable time in 2020: taken for "at", it would move this gem behind "r1". The others have
    // their members in another order, null, of other types, or missing.
    const std::vector<Json> records{
        Json{{"source", "출처_1 §1"}, {"at", "2026-01-05T10:00:00.000"}, {"textEn", "en first"}, {"text", "본문"}, {"id", "r1"}},
        Json{{"texts", "no"}, {"tex", "no"}, {"text", "맞음"}, {"ids", "no"}, {"id", "r2"}, {"textEnglish", "no"},
             {"sourceX", "no"}, {"sourc", "no"}, {"a", "2020-01-01T10:00:00.000"}, {"at", "2026-01-06T10:00:00.000"}},
        Json{{"id", "r3"}, {"text", nullptr}, {"textEn", ""}, {"source", nullptr}, {"at", nullptr}},
        Json{{"id", 12}, {"text", 3.5}, {"textEn", Json::array({1})}, {"source", true}, {"at", 20260101}},
        Json{{"at", "2026-01-07T10:00:00.000"}, {"id", "r7"}},
    };
    gemLibrary().items() = records;
    gemLibrary().save();
    for (const char* lang : {"ko", "en"}) {
        SCOPED_TRACE(lang);
        setLang(lang);
        const bool ko = std::string(lang) == "ko";
        const ReflectionData d = gather();
        ASSERT_EQ(d.gems.size(), qsizetype(records.size()));
        // Newest first: 7, 6 and 5 January. The two records without a readable time follow behind.
        EXPECT_EQ(d.gems[0].key, QStringLiteral("gem:r7"));
        EXPECT_EQ(d.gems[1].key, QStringLiteral("gem:r2"));
        EXPECT_EQ(d.gems[2].key, QStringLiteral("gem:r1"));
        // Only this record has both texts, so it is the one whose text changes with the language;
        // "r2" has no "textEn" and shows its main text in both.
        EXPECT_EQ(d.gems[2].text, ko ? QStringLiteral("본문") : QStringLiteral("en first"));
        EXPECT_EQ(d.gems[1].text, QStringLiteral("맞음"));
        for (qsizetype i = 0; i < d.gems.size(); ++i) {
            const ReflectionItem item = d.gems[i];
            ASSERT_GE(item.gemAt, 0);
            ASSERT_LT(size_t(item.gemAt), records.size());
            const Json& record = records[size_t(item.gemAt)];
            SCOPED_TRACE(record.dump());
            const QString en = gemField(record, "textEn");
            EXPECT_EQ(item.key, QStringLiteral("gem:") + gemField(record, "id"));
            EXPECT_EQ(item.title.toString(), ReflectionLoad::clean(gemField(record, "source")));
            EXPECT_EQ(item.text.toString(), !ko && !en.isEmpty() ? en : gemField(record, "text"));
            // Exactly the first three have a time. The number 20260101 looks like a day but is not
            // taken for one, since a time has to be a text.
            EXPECT_EQ(item.at.has_value(), i < 3);
        }
    }
}

TEST_F(ReflectionLoadTest, DocumentsAndWritingsByKindNewestFirst) {
    auto& repo = agendaDocRepository();
    repo.ensureTables();
    AgendaDoc w = AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("글"), QStringLiteral("w1"));
    w.deltaKo = QStringLiteral(R"([{"insert":"첫  줄\n둘째"}])");
    repo.upsert(w);
    repo.upsert(AgendaDoc::make(QStringLiteral("prayer"), QStringLiteral("기도"), QStringLiteral("p1")));
    repo.upsert(AgendaDoc::make(QStringLiteral("meditation"), QStringLiteral("명상"), QStringLiteral("m1")));
    AgendaDoc broken = AgendaDoc::make(QStringLiteral("writing"), QStringLiteral("<b>x</b>"), QStringLiteral("w2"));
    // The body stops in the middle of its JSON. The writing still has to be listed, so two are
    // expected below.
    broken.deltaKo = QStringLiteral("[{\"insert\":");
    repo.upsert(broken);
    const ReflectionData d = gather();
    ASSERT_EQ(d.prayerItems.size(), 2);
    EXPECT_EQ(d.prayerItems[0].key, QStringLiteral("pr:p1"));
    EXPECT_EQ(d.prayerItems[1].key, QStringLiteral("med:m1"));
    ASSERT_EQ(d.writings.size(), 2);
    EXPECT_TRUE(d.writingDocs.contains(QStringLiteral("w1")));
    // Looked up by key, so that the check does not rest on the order of two writings made one
    // right after the other.
    const auto it = std::find_if(d.writings.begin(), d.writings.end(),
                                 [](const ReflectionItem& i) { return i.key == QLatin1String("w:w1"); });
    ASSERT_NE(it, d.writings.end());
    // In the preview the double space and the line break of the body each become a single space.
    EXPECT_EQ(it->text, QStringLiteral("첫 줄 둘째"));
}

TEST_F(ReflectionLoadTest, ContributionsSkipIncomePlansAndUnreadableDates) {
    BizRepository::ensureTables(db->sql());
    struct Row {
        const char* id;
        const char* date;
        const char* kind;
        QVariant amount;
        const char* source;
    };
    // Three of the eight rows remain. "f2" is income, "f3" and "f4" have the sources of planned
    // entries, and "f5" and "f7" name no real day, since February has no 30th.
    const Row rows[] = {
        {"f1", "2026-03-01", "expense", 500, "manual"},
        {"f2", "2026-03-02", "income", 900, "manual"},
        {"f3", "2026-03-03", "expense", 100, "forecast"},
        {"f4", "2026-03-04", "expense", 100, "recur_plan"},
        {"f5", "not a date", "expense", 100, "manual"},
        {"f6", "2026-03-06", "donation", QStringLiteral("lots"), "manual"},
        {"f7", "2026-02-30", "expense", 100, "manual"},
        {"f8", "2026-03-07T08:30:00", "expense", 70, "manual"},
    };
    for (const Row& r : rows)
        db->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, source) "
                                      "VALUES (?, ?, ?, 'fund', ?, ?)"),
                       {QString::fromLatin1(r.id), QString::fromLatin1(r.date), QString::fromLatin1(r.kind), r.amount,
                        QString::fromLatin1(r.source)});
    ReflectionData d = gather();
    ASSERT_EQ(d.finRows.size(), 3);
    // Sorted by date so that the checks can go by index; the order in which the load gives the
    // rows is not tested here. All rows that are left have a date, so the dereference holds.
    std::sort(d.finRows.begin(), d.finRows.end(),
              [](const ContributionRow& a, const ContributionRow& b) { return *a.d.dateTime() < *b.d.dateTime(); });
    EXPECT_EQ(d.finRows[0].amount, 500);
    EXPECT_EQ(d.finRows[0].cat, QStringLiteral("fund"));
    // A day alone is its local midnight; a time of day is kept.
    EXPECT_EQ(d.finRows[0].d, QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    EXPECT_EQ(d.finRows[0].d.dateTime()->timeSpec(), Qt::LocalTime);
    // The amount "lots" is no number. The row is kept with 0 and not left out, unlike one with an
    // unreadable date.
    EXPECT_EQ(d.finRows[1].amount, 0);
    EXPECT_EQ(d.finRows[2].d, QDateTime(QDate(2026, 3, 7), QTime(8, 30)));
}

// A ledger day is its local midnight, kept as its wall clock away from the clock's changes and
// made by the time zone near them: in a zone whose clocks skip midnight too.
TEST_F(ReflectionLoadTest, LedgerDaysAroundAClockChangeAreTheirLocalMidnights) {
    BizRepository::ensureTables(db->sql());
    struct Case {
        const char* zone;
        QDate change;
    };
    // Berlin skips 02:00 on 29 March 2026; Havana skips midnight on 8 March 2026.
    const Case cases[] = {{"Europe/Berlin", QDate(2026, 3, 29)}, {"America/Havana", QDate(2026, 3, 8)}};
    for (const Case& c : cases) {
        // The zone is in force while this object lives, so the rows, the load and the expected
        // times of one round all use it.
        const DeviceZone zone(c.zone);
        db->sql().exec(QStringLiteral("DELETE FROM finance_entries"));
        QList<QDate> days;
        // Three days on either side of the change, the day itself, and one 60 days later, well
        // away from it. Both ways of making the midnight are thus covered.
        for (int k = -3; k <= 3; ++k) days << c.change.addDays(k);
        days << c.change.addDays(60);
        for (qsizetype i = 0; i < days.size(); ++i)
            db->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, source) "
                                          "VALUES (?, ?, 'expense', 'fund', ?, 'manual')"),
                           {QStringLiteral("f%1").arg(i), days[i].toString(Qt::ISODate), qint64(i + 1)});
        // The rows went in by plain SQL past the store, and the second round replaces those of the
        // first. The reload makes the store take them as they now are.
        BizRepository::instance().reload();
        const ReflectionData d = gather();
        ASSERT_EQ(d.finRows.size(), days.size()) << c.zone;
        const auto in = ReflectionLoad::filter(ReflectionPeriod::year, QDateTime(QDate(2026, 12, 1), QTime(12, 0)));
        for (const ContributionRow& row : d.finRows) {
            // The amount was stored as the index plus 1, which leads from a row back to its day
            // whatever the order of the rows.
            const QDate day = days[row.amount - 1];
            // Where the clocks skip midnight, what the ISO reader makes of the day's text.
            QDateTime want(day, QTime(0, 0));
            if (!want.isValid()) want = parseIsoTime(day.toString(Qt::ISODate));
            ASSERT_EQ(row.d.isValid(), want.isValid()) << c.zone << " " << qPrintable(day.toString(Qt::ISODate));
            // A day without a midnight must also be judged alike by the period filter, so this is
            // checked before such days are skipped.
            EXPECT_EQ(in(row.d), in(want)) << c.zone << " " << qPrintable(day.toString(Qt::ISODate));
            if (!want.isValid()) continue;
            EXPECT_EQ(row.d.date(), want.date()) << c.zone << " " << qPrintable(day.toString(Qt::ISODate));
            EXPECT_EQ(row.d.time(), want.time()) << c.zone << " " << qPrintable(day.toString(Qt::ISODate));
            EXPECT_EQ(row.d.dateTime()->toMSecsSinceEpoch(), want.toMSecsSinceEpoch()) << c.zone;
        }
    }
}

// The load reads the finance store's lists as they stand; they must still follow a write, the
// occurrences a new day makes due, and the rows of a file bound again at the same path.
TEST_F(ReflectionLoadTest, ContributionsFollowWritesNewDaysAndAFileBoundAgain) {
    BizRepository& store = BizRepository::instance();
    // Fixes the day up to which the store counts repeated entries as due, so that the expected
    // list does not depend on the clock.
    store.setTodayForTests(QDate(2026, 3, 2));
    // Runs a new load on each call and sorts the days as ISO texts, for which the order of the
    // text is the order of the days.
    const auto dates = [] {
        QStringList out;
        for (const ContributionRow& r : gather().finRows) out << r.d.date().toString(Qt::ISODate);
        out.sort();
        return out;
    };
    EXPECT_TRUE(dates().isEmpty());

    FinanceEntry origin;
    origin.id = QStringLiteral("weekly-gift");
    origin.date = QStringLiteral("2026-03-01");
    origin.kind = QStringLiteral("expense");
    origin.category = QStringLiteral("fund");
    origin.amount = 40;
    origin.source = QStringLiteral("manual");
    origin.repeat = QStringLiteral("weekly");
    store.saveEntry(origin);
    // On 2 March only the entry itself is due; its next occurrence is on the 8th.
    EXPECT_EQ(dates(), QStringList{QStringLiteral("2026-03-01")});

    store.setTodayForTests(QDate(2026, 3, 16));
    // Moving the day to the 16th, without any write, makes the 8th and the 15th due. The 22nd is
    // still ahead and must not show.
    EXPECT_EQ(dates(), (QStringList{QStringLiteral("2026-03-01"), QStringLiteral("2026-03-08"), QStringLiteral("2026-03-15")}));

    // A restore puts other rows under the same file name and binds it again.
    db->sql().exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, source) "
                                  "VALUES ('restored', '2026-02-20', 'expense', 'fund', 7, 'manual')"));
    // The restored row was written by plain SQL past the store. Settling the participants is the
    // step that makes the store read the file again; the occurrences worked out before must still
    // be there afterwards.
    WorkspaceParticipants::instance().settleAll(*db);
    EXPECT_EQ(dates(), (QStringList{QStringLiteral("2026-02-20"), QStringLiteral("2026-03-01"), QStringLiteral("2026-03-08"),
                                    QStringLiteral("2026-03-15")}));
    // The store is shared by the whole process, so the fixed day has to be taken back or later
    // tests would run on 16 March 2026.
    store.setTodayForTests(std::nullopt);
}

// ---- the screen's load ----

class ReflectionScreenLoad : public ReflectionLoadTest {};

TEST_F(ReflectionScreenLoad, QuietReloadKeepsThePageAndLoadsNeverOverlap) {
    auto* screen = new SpiritualReflectionScreen();
    screen->resize(600, 800);
    screen->show();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loading, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loadBusy(), 10000);
    // The run count is taken once the first load has ended, so the difference below counts only
    // runs that the writes caused.
    const int runs = screen->_loadRuns();

    // A write to the synced list store reloads without the progress indicator.
    QSignalSpy loaded(screen, &SpiritualReflectionScreen::loaded);
    shared().put(ReflectionLoad::kPrayDoneKey, QStringLiteral("2026-2-1|morning"));
    // A quiet reload leaves the flag for the progress indicator off, so the page stays in view
    // while the data is fetched again.
    EXPECT_FALSE(screen->_loading);
    // Every write starts a load; the last one shows the last write.
    shared().put(ReflectionLoad::kPrayDoneKey, QStringLiteral("2026-2-1|morning\n2026-2-2|evening"));
    shared().put(QStringLiteral("other"), QStringLiteral("x"));
    shared().put(QStringLiteral("other"), QStringLiteral("y"));
    // Waits for a finished load and for none to be under way. The signal alone could come from an
    // earlier run that had not yet seen the last write.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !screen->_loadBusy(), 10000);
    // How many runs the four writes lead to depends on timing, so one is enough. What counts is
    // that the data shown has the last mark.
    EXPECT_GE(screen->_loadRuns() - runs, 1);
    EXPECT_TRUE(screen->_data.prayDone.contains(QStringLiteral("2026-2-2|evening")));

    // Pull to refresh (F5 on a desk) loads again and shows the list when done.
    const int before = screen->_loadRuns();
    QTest::keyClick(screen, Qt::Key_F5);
    // The flag alone could still be off from before the key press, so the wait also asks for a
    // higher run count.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loading && screen->_loadRuns() > before, 10000);
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("reflectionInsightsTitle")), nullptr);
    delete screen;
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A load source that waits for the test to open its gate; each run is numbered in its marks.
class GatedReflectionSource {
  public:
    // Puts itself in place of the real load for the whole process. The callback holds a pointer to
    // this object, so the object has to outlive the runs that it starts.
    GatedReflectionSource() : gate(QStringLiteral("reflect_gate_test")) {
        ReflectionLoad::setSourceForTests([this]() -> QCoro::Task<ReflectionData> {
            // The number is kept in a local before the wait. By the time the gate opens, the
            // shared counter may already stand at a later run, and the mark would name the wrong
            // one.
            const int run = ++calls;
            // The run stops here until the gate's signal comes. A signal releases only runs that
            // already wait, so each further run needs an open() of its own.
            co_await qCoro(&gate, &JsonListStore::changed);
            ReflectionData data;
            data.prayDone.insert(QString::number(run));
            co_return data;
        });
    }
    // Takes the callback out again, as it would otherwise point to an object that is gone when the
    // next test loads.
    ~GatedReflectionSource() { ReflectionLoad::setSourceForTests({}); }
    void open() { Q_EMIT gate.changed(); }

    JsonListStore gate;
    int calls = 0;
};

TEST_F(ReflectionScreenLoad, TriggersDuringALoadRunOneMoreAndOnlyTheLastIsShown) {
    GatedReflectionSource source;
    auto* screen = new SpiritualReflectionScreen();
    // The constructor itself starts the first load, so the source is called before the screen is
    // shown or an event is handled.
    ASSERT_EQ(source.calls, 1);
    EXPECT_TRUE(screen->_loading);
    // Three writes to the synced list store while the first load waits.
    shared().put(QStringLiteral("k"), QStringLiteral("1"));
    shared().put(QStringLiteral("k"), QStringLiteral("2"));
    shared().put(QStringLiteral("k"), QStringLiteral("3"));
    // A write during a load starts nothing at once; the three together only leave a note that one
    // more run is needed.
    EXPECT_EQ(source.calls, 1);
    source.open();
    // The first result is not shown; one more run starts.
    QTRY_COMPARE_WITH_TIMEOUT(source.calls, 2, 10000);
    EXPECT_TRUE(screen->_loading);
    // The first run's data was gathered before the writes were answered, so it is dropped: the set
    // is still empty and the indicator stays on.
    EXPECT_TRUE(screen->_data.prayDone.isEmpty());
    source.open();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->_loading, 10000);
    EXPECT_EQ(source.calls, 2);
    // The mark is the number of the run that made it, so "2" proves that the second result is
    // shown and that the first was not mixed in.
    EXPECT_EQ(screen->_data.prayDone, QSet<QString>{QStringLiteral("2")});
    delete screen;
}

TEST_F(ReflectionScreenLoad, ALoadEndingAfterTheScreenClosedRunsNoMore) {
    GatedReflectionSource source;
    auto* screen = new SpiritualReflectionScreen();
    shared().put(QStringLiteral("k"), QStringLiteral("1")); // asks for a second run
    // The load is still waiting at its gate when the screen goes. The source is declared before
    // the screen and lives on, so the gate can be opened afterwards.
    delete screen;
    source.open();
    // Lets anything queued by the resumed load run before the count is checked; a second run
    // started from there would otherwise be missed.
    QCoreApplication::processEvents();
    // The screen is gone: the waiting run is not followed by the one asked for.
    EXPECT_EQ(source.calls, 1);
}

} // namespace
} // namespace zelvora::test
