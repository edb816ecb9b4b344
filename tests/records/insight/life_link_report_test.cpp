/*
 * Builds the life link report from a workspace filled with known writings, finds and searches, and
 * compares the areas, citations and search counts with figures worked out by hand. SetUp gives a
 * case empty stores and an empty writings folder; a case then adds its entries before it calls
 * buildLinkReport and waits for the result. The report cases share the data of fill(), so an entry
 * added there shifts the expected numbers in the first case. Other cases check that a build leaves
 * the stores as they were, that a stop yields no report, and how calendar notes are titled.
 */
#include "platform/preferences.h"
#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/life_link_analysis.h"
#include "services/research/grid/sr_send_box.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/calendar_snippet_repository.h"
#include "services/writing/my_writings_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// A workspace holding every kind of the user's writing, things collected that are quoted in it
// with other spacing, marks and case, and a search history with odd entries.
class LifeLinkReport : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        _db = openFreshSessionDatabase();
        // The synced lists of this workspace, as its opening binds them, not an earlier case's.
        ListDbSyncService::instance().ensureTableAndReload(*_db);
        // The writings folder lies on disk and is not part of the database opened above, so files
        // of an earlier case would be counted as documents unless it is emptied here.
        QDir(MyWritingsService::root()).removeRecursively();
        QDir().mkpath(MyWritingsService::root());
        SrSendBox::instance().resetForTests();
        // Saving after the clear empties the stored lists too; a later load() would otherwise
        // bring old entries back.
        for (JsonListStore* s : {&gemLibrary(), &bookmarkLibrary(), &searchHistory(), &studyBooks(), &studyMeets(), &serviceActs()}) {
            s->load();
            s->items().clear();
            s->save();
        }
    }
    void TearDown() override {
        // The session lets go of the database first, so that nothing can fetch it from there once
        // the fixture drops its own reference.
        setSessionDatabase(nullptr);
        _db.reset();
    }
    // The kind is also the name of the report area the document is counted under. Both texts are
    // stored as given, so a case can pass Delta JSON, plain text or broken JSON.
    static void doc(const char* kind, const char* title, const char* ko, const char* en = "") {
        AgendaDoc d = AgendaDoc::make(QString::fromLatin1(kind), QString::fromUtf8(title));
        d.deltaKo = QString::fromUtf8(ko);
        d.deltaEn = QString::fromUtf8(en);
        agendaDocRepository().upsert(d);
    }
    // The path is relative to the writings folder, and its parent folders are made on the way. The
    // ASSERT ends just this helper: the case is marked as failed but its following lines still
    // run.
    static void note(const QString& relative, const QByteArray& bytes) {
        const QString path = QDir(MyWritingsService::root()).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static void put(JsonListStore& store, Json entry) { store.upsert(entry); }

    // The order of the put calls matters: the expected finds and searches list entries in the
    // order they are stored here, apart from the searches being ranked by count.
    void fill() {
        doc("memo", "M1", R"([{"insert":"오늘 묵상: Be Thou, O Lord, my light in the darkness!\n"}])");
        doc("memo", "   ", "plain memo text about grace");
        // Images alone leave no text in either language, so this document is not counted and the
        // agenda area stays at 0. The minutes below, with two empty texts, stay at 0 in the same
        // way.
        doc("agenda", "images", R"([{"insert":{"image":"a.png"}}])", R"({"ops":[{"insert":{"image":"b.png"}}]})");
        doc("minutes", "empty", "", "");
        doc("prayer", "P", "", R"([{"insert":"Lord, let my heart be a garden of love"}])");
        // Text that does not parse as JSON is taken as it stands, which makes this one meditation
        // document.
        doc("meditation", "not json", "not JSON at all {");
        doc("writing", "W", R"([{"insert":"“be thou — o lord” my LIGHT in the darkness; let my heart be a garden of love"}])");
        note(QStringLiteral("a.qdelta"), R"([{"insert":"은혜가  강물처럼 흐르리라, 영원히\n"}])");
        // A file under Research/Quotations is counted in the quotes area, not in writing.
        note(QStringLiteral("Research/Quotations/q1.txt"), "“Be thou, O Lord” — my light in the darkness");
        // This is valid JSON without a text insert, so its plain text is empty and the file is no
        // document. The next file also begins with a bracket but does not parse, so it counts as
        // plain text.
        note(QStringLiteral("nums.txt"), "[1, 2, 3]");
        note(QStringLiteral("bracket.txt"), "[not json] grace notes");
        // Whole words "light" stand in these bytes, so reading the file in spite of its bad UTF-8
        // would raise both the writing count and the hits of the search for "light".
        note(QStringLiteral("bad.txt"), QByteArray("\xff\xfe\xfd not utf-8 light light light", 30));
        {
            // The text at the head would match the search for "light"; resize() then extends the
            // file to 65 MiB. The expected 3 writing documents (W, a and bracket) show that it is
            // left out.
            QFile huge(QDir(MyWritingsService::root()).filePath(QStringLiteral("huge.txt")));
            ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
            huge.write("light in the darkness of the huge file");
            ASSERT_TRUE(huge.resize(65LL * 1024 * 1024));
        }
        put(studyBooks(), Json{{"id", "s1"}, {"book", "빛의 책"}, {"note", "grace abounds here"}, {"at", "2026-03-05T10:00:00"}, {"pages", 12}});
        // A blank name does not drop the entry: all three reflections count, this one and the act
        // with an unreadable time included.
        put(studyMeets(), Json{{"id", "m1"}, {"name", "  "}, {"date", "2026-02-01"}});
        put(serviceActs(), Json{{"id", "v1"}, {"at", "garbage"}, {"date", "2026-01-01"}, {"what", "served"}});
        put(gemLibrary(), Json{{"id", "g1"}, {"text", "Be Thou, O Lord, my light in the darkness!"}, {"source", "기도서"}});
        // A find with blank text is dropped, so g2 is missing from the expected list. The number
        // and the null in g4 do not drop that one; it appears under "(No source)".
        put(gemLibrary(), Json{{"id", "g2"}, {"text", "  "}, {"source", "x"}});
        put(gemLibrary(), Json{{"id", "g3"}, {"text", "짧은 말씀"}});
        put(gemLibrary(), Json{{"id", "g4"}, {"text", 42}, {"source", nullptr}});
        put(bookmarkLibrary(), Json{{"id", "b1"}, {"text", "let my heart be a garden of love"}, {"book", "Prayers"}, {"num", "3"}, {"label", "garden"}});
        put(bookmarkLibrary(), Json{{"id", "b2"}, {"text", "unquoted words nobody wrote anywhere here"}});
        SrSendBox::instance().load();
        SrSendBox::instance().add(SrSentItem::make(QStringLiteral("s1"), QStringLiteral("HW"), QString(), QStringLiteral("12"), QString(),
                                                   QStringLiteral("은혜가 강물처럼 흐르리라 영원히"), {}, {}, {}));
        // The query splits into "grace", "은혜" and "a", and the last is too short to be a term. A
        // document holding either of the others is a hit: the untitled memo, a.qdelta, bracket.txt
        // and the study note make 4.
        put(searchHistory(), Json{{"id", "a"}, {"q", " grace, 은혜 / a "}, {"mode", "word"}, {"count", 3}, {"at", "2026-03-02T09:00:00"}});
        put(searchHistory(), Json{{"id", "b"}, {"q", "모임"}, {"count", 2.7}, {"at", "2026-03-20T00:00:00Z"}});
        put(searchHistory(), Json{{"id", "c"}, {"q", "x"}, {"mode", "phrase"}, {"count", -3}});
        // A blank query is left out altogether; its 100 appears neither in the total nor under a
        // mode.
        put(searchHistory(), Json{{"id", "d"}, {"q", "   "}, {"count", 100}});
        put(searchHistory(), Json{{"id", "e"}, {"q", "light"}, {"mode", "phrase"}, {"count", 1e300}, {"at", "bad"}});
        // A count given as a string stops the reading here, so neither this entry nor the one
        // after it reaches the report, while the entries before it stay.
        put(searchHistory(), Json{{"id", "f"}, {"q", "love"}, {"count", "7"}});
        put(searchHistory(), Json{{"id", "g"}, {"q", "never"}});
    }

    std::shared_ptr<AppDatabase> _db;
};

// Gives "area:title" for each citing document in the report's own order, so that comparing the
// lists also checks that order.
QStringList citedTitles(const FoundItem& f) {
    QStringList out;
    for (const LinkDocPtr& d : f.citingDocs) out << d->area + QLatin1Char(':') + d->title;
    return out;
}

TEST_F(LifeLinkReport, EveryAreaItsCitationsAndTheSearches) {
    fill();
    QStringList stages;
    const std::optional<LinkReport> built = awaitTask(buildLinkReport([&](const QString& s) { stages << s; }), 60000);
    ASSERT_TRUE(built);
    const LinkReport& r = *built;
    EXPECT_EQ(stages, (QStringList{"Memos · minutes · prayers · meditations", "My writing files", "Calendar notes", "Reflections", "Finds",
                                   "Citation check", "Search history"}));

    struct AreaWant {
        const char* area;
        int docs, citedDocs, cites;
    };
    // The cites column counts pairs of document and find. In writing, W quotes g1 and b1 and
    // a.qdelta quotes s1, which makes 3 cites from 2 cited documents.
    const AreaWant areas[] = {{"memo", 2, 1, 1},    {"agenda", 0, 0, 0},  {"minutes", 0, 0, 0},  {"prayer", 1, 1, 1},  {"meditation", 1, 0, 0},
                              {"writing", 3, 2, 3}, {"quotes", 1, 1, 1},  {"calendar", 6, 0, 0}, {"reflect", 3, 0, 0}};
    ASSERT_EQ(r.areas.size(), 9);
    for (qsizetype i = 0; i < r.areas.size(); ++i) {
        const AreaStat& a = r.areas[i];
        EXPECT_EQ(a.area, QString::fromLatin1(areas[i].area));
        EXPECT_EQ(a.docs, areas[i].docs) << areas[i].area;
        EXPECT_EQ(a.citedDocs, areas[i].citedDocs) << areas[i].area;
        EXPECT_EQ(a.cites, areas[i].cites) << areas[i].area;
    }
    // The docs column above adds up to 2 + 1 + 1 + 3 + 1 + 6 + 3 = 17, spread over the 7 areas
    // that are not empty.
    EXPECT_EQ(r.docCount, 17);
    EXPECT_EQ(r.linkedAreas(), 7);
    EXPECT_EQ(r.areasWithCite(), 4);
    EXPECT_EQ(r.citedCount(), 3);
    EXPECT_EQ(r.area(QStringLiteral("reflect")).lastAt, QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    EXPECT_FALSE(r.area(QStringLiteral("calendar")).lastAt);
    EXPECT_TRUE(r.area(QStringLiteral("memo")).lastAt);

    QStringList found;
    for (const FoundItem& f : r.found) found << f.kind + QLatin1Char(':') + f.id + QLatin1Char(':') + f.title;
    EXPECT_EQ(found, (QStringList{"gem:g1:기도서", "gem:g3:(No source)", "gem:g4:(No source)", "bookmark:b1:Prayers § 3 · garden",
                                  "bookmark:b2: § ", "srbox:s1:HW · § 12"}));
    EXPECT_EQ(citedTitles(r.found[0]), (QStringList{"memo:M1", "writing:W", "quotes:q1"}));
    // Without spaces "짧은 말씀" has 4 characters, fewer than the 8 a probe needs, so this find can
    // never be cited.
    EXPECT_TRUE(r.found[1].probes.isEmpty());
    EXPECT_FALSE(r.found[1].cited());
    EXPECT_EQ(citedTitles(r.found[3]), (QStringList{"prayer:P", "writing:W"}));
    EXPECT_EQ(citedTitles(r.found[5]), (QStringList{"writing:a"}));
    // One document stands among the citing documents of two items.
    EXPECT_EQ(r.found[0].citingDocs[1].get(), r.found[3].citingDocs[1].get());

    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QStringList searches;
    for (const SearchStat& s : r.searches) {
        QStringList areasOf;
        for (const auto& [k, v] : s.byArea.entries()) areasOf << k + QLatin1Char('=') + QString::number(v);
        searches << QStringLiteral("%1|%2|%3|%4|%5|%6").arg(s.q, s.mode).arg(s.count).arg(s.docs).arg(areasOf.join(QLatin1Char(','))).arg(s.at.has_value());
    }
    // A count of 2.7 is cut to 2, 1e300 is held at the largest qint64, and -3 is kept. The query
    // "x" is one character long, so it has no term and no hits, yet it stays in the list.
    EXPECT_EQ(searches, (QStringList{QStringLiteral("light|phrase|%1|3|memo=1,writing=1,quotes=1|0").arg(kMax),
                                     QStringLiteral("grace, 은혜 / a|word|3|4|memo=1,writing=2,reflect=1|1"),
                                     QStringLiteral("모임|word|2|2|calendar=2|1"), QStringLiteral("x|phrase|-3|0||0")}))
        << "a count that is no number ends the history";
    // The counts 3 + 2 - 3 + kMax would pass the largest value by 2, so the total is held at kMax.
    // The phrase sum, -3 + kMax, fits and is exact.
    EXPECT_EQ(r.totalSearches, kMax);
    EXPECT_EQ(r.byMode.entries(), (QList<std::pair<QString, qint64>>{{"word", 5}, {"phrase", kMax - 3}}));
    // The two searches without a readable time are missing here but still count in the totals
    // above.
    EXPECT_EQ(r.byMonth.entries(), (QList<std::pair<QString, qint64>>{{"2026-03", 5}}));
}

TEST_F(LifeLinkReport, NothingGatheredAndNothingStoredChanges) {
    const std::optional<LinkReport> built = awaitTask(buildLinkReport({}), 60000);
    ASSERT_TRUE(built);
    // The calendar seeds its six notes into an empty table: those are the only documents.
    EXPECT_EQ(built->docCount, 6);
    EXPECT_EQ(built->linkedAreas(), 1);
    EXPECT_TRUE(built->found.isEmpty());
    EXPECT_TRUE(built->searches.isEmpty());
    EXPECT_EQ(built->totalSearches, 0);

    fill();
    // fill() stores odd values such as 2.7 and 1e300, so a build that wrote its cleaned values
    // back would change this text.
    const std::optional<QString> before = searchHistory().lastText();
    const auto gems = gemLibrary().items();
    ASSERT_TRUE(awaitTask(buildLinkReport({}), 60000));
    // Loading again makes the comparison run against what is stored, not against lists still held
    // in memory.
    searchHistory().load();
    gemLibrary().load();
    EXPECT_EQ(searchHistory().lastText(), before);
    EXPECT_EQ(gemLibrary().items(), gems);
    EXPECT_TRUE(QFileInfo::exists(QDir(MyWritingsService::root()).filePath(QStringLiteral("bad.txt"))));
}

// A stop set while the build runs ends it at the worker's next chunk, with no report.
TEST_F(LifeLinkReport, AStopDuringTheBuildGivesNoReport) {
    fill();
    for (const char* at : {"Finds", "Citation check", "Search history"}) {
        // The flag is shared with the running build and is set from the progress callback, so the
        // stop falls at the start of the named stage. Each round needs a new flag, as a used one
        // would stop the next build at once.
        LinkBuildStop stop = std::make_shared<std::atomic<bool>>(false);
        const QString when = QString::fromLatin1(at);
        const std::optional<LinkReport> built = awaitTask(buildLinkReport([&](const QString& s) {
                                                              if (s == when) stop->store(true);
                                                          },
                                                                          stop),
                                                          60000);
        EXPECT_FALSE(built) << at;
    }
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// A calendar note without a title takes its place's name; one with neither still counts, as its
// note's text is there, and the English title and places are not compared.
TEST_F(LifeLinkReport, CalendarNotesWithoutTitles) {
    // The table has to exist before the direct INSERT, and the rows have to be there before the
    // build, which seeds its own notes into an empty table.
    calendarSnippetRepository().ensureTables();
    Database& sql = _db->sql();
    sql.exec(QStringLiteral("INSERT INTO calendar_snippets (id, title, location, note, sort_order, title_en, location_en, note_en) "
                            "VALUES ('c1', '  ', '회관', 'grace at the hall', 1, 'Grace title', 'Hall', ''), "
                            "('c2', '', '', '', 2, 'only english title', 'only place', '')"));
    put(searchHistory(), Json{{"id", "a"}, {"q", "grace"}});
    put(searchHistory(), Json{{"id", "b"}, {"q", "english"}});
    put(gemLibrary(), Json{{"id", "g"}, {"text", "Grace at the hall"}});
    const std::optional<LinkReport> built = awaitTask(buildLinkReport({}), 60000);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->area(QStringLiteral("calendar")).docs, 1) << "the seeds are not added to a table that has notes";
    ASSERT_EQ(built->searches.size(), 2);
    EXPECT_EQ(built->searches[0].docs, 1);
    // "english" occurs in the English title of c2 alone. That note has no title, place or text
    // otherwise, so it is not a document either.
    EXPECT_EQ(built->searches[1].docs, 0);
    ASSERT_EQ(built->found.size(), 1);
    // "Grace at the hall" comes down to the 14 characters "graceatthehall", which serve as one
    // whole probe and are found in the note of c1.
    EXPECT_EQ(citedTitles(built->found[0]), QStringList{QStringLiteral("calendar:회관")});
}

} // namespace
} // namespace zelvora::test
