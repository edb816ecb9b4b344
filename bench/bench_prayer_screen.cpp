// The prayer screen over 1,000 documents, 5,000 gems, 5,000 bookmarks and 500 intentions: opening
// it to its first filled tab beside the raw SELECT of the two document kinds plus the read of the
// bookmarks' stored list text, which an opening reads again to find it unchanged (a list is parsed
// once a run while its text stays as it was); a search keystroke on the gem tab, with untagged gems and with gems of two or three
// topics each; a month step of the calendar (42 cells through intentsOn). The loading steps' fixed
// 300 ms pause is left out of the opening.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "ui/prayer/prayer_meditation_screen.h"
#include "util/json_text.h"

#include <QCoro/QCoroTask>
#include <cstring>
#include <QLineEdit>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

struct PrayerScreenBench {
    QTemporaryDir dir;
    QString dbPath;
};

PrayerScreenBench& prayerBench() {
    static PrayerScreenBench b;
    return b;
}

void preparePrayerScreen() {
    PrayerScreenBench& b = prayerBench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    agendaDocRepository().ensureTables();
    Database& sql = database().sql();
    sql.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 1000; ++i)
        sql.exec(QStringLiteral("INSERT INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?,?,?,?,?,?)"),
                 {QStringLiteral("ag-%1").arg(1700000000000000LL + i), i % 2 ? QStringLiteral("prayer") : QStringLiteral("meditation"),
                  QStringLiteral("Prayer %1").arg(i),
                  QStringLiteral("[{\"insert\":\"O God, my God! Illumine my heart, number %1\\n\"}]").arg(i), QString(),
                  QStringLiteral("2025-01-01T00:00:%1.000").arg(i % 60, 2, 10, QLatin1Char('0'))});
    sql.exec(QStringLiteral("COMMIT"));
    std::vector<nlohmann::ordered_json> gems, marks, intents;
    for (int i = 0; i < 5000; ++i) {
        const std::string n = std::to_string(i);
        gems.push_back({{"id", "g" + n}, {"text", "gem passage " + n}, {"textEn", "gem text " + n}, {"source", "Book " + n},
                        {"fullSource", "Book " + n}, {"at", "2024-01-01T00:00:00." + n}, {"origin", "tray"}});
        marks.push_back({{"id", "HP|" + n}, {"code", "HP"}, {"book", "숨은 진주"}, {"bookEn", "Hidden Pearls"}, {"num", n},
                         {"pid", i}, {"text", "paragraph " + n}, {"textEn", "paragraph en " + n}, {"label", ""}, {"at", "2024-01-01"}});
    }
    const char* rules[] = {"none", "daily", "weekly", "monthly"};
    for (int i = 0; i < 500; ++i)
        intents.push_back({{"id", "i" + std::to_string(i)}, {"who", "Someone " + std::to_string(i)}, {"note", ""},
                           {"date", ymd(QDate(2025, 1 + i % 12, 1 + i % 28)).toStdString()}, {"repeat", rules[i % 4]},
                           {"done", nlohmann::ordered_json::object()}});
    gemLibrary().items() = std::move(gems);
    gemLibrary().save();
    bookmarkLibrary().items() = std::move(marks);
    bookmarkLibrary().save();
    prayerIntents().items() = std::move(intents);
    prayerIntents().save();
    QCoro::waitFor(initPrayerCollections());
    PrayerMeditationScreen::setInitPauseForTests(std::chrono::milliseconds(0));
    // What opening the workspace queued (the user dictionaries' seed, whose writes have every list
    // store check its list again) runs before a screen can be opened in the program; left queued,
    // it ran inside the first timed open, at one repetition most of the figure.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void settle(PrayerMeditationScreen& screen) {
    bool done = false;
    auto c = QObject::connect(&screen, &PrayerMeditationScreen::rebuilt, [&] { done = true; });
    while (!done)
        QCoreApplication::processEvents();
    QObject::disconnect(c);
}

std::unique_ptr<PrayerMeditationScreen> openScreen(int tab) {
    auto screen = std::make_unique<PrayerMeditationScreen>(tab);
    screen->resize(1200, 1200);
    screen->show();
    settle(*screen);
    screen->repaint();
    return screen;
}

void BM_PrayerScreenOpen(benchmark::State& st) {
    for (auto _ : st) {
        auto screen = openScreen(PrayerMeditationScreen::gemsTab);
        st.PauseTiming();
        screen.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_FloorRawDocsAndLists", 1.5);
}

void BM_FloorRawDocsAndLists(benchmark::State& st) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(prayerBench().dbPath).constData(), &db);
    sqlite3_stmt* q = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = ? ORDER BY updated_at DESC",
                       -1, &q, nullptr);
    sqlite3_stmt* list = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM app_lists WHERE k = ?", -1, &list, nullptr);
    if (!q || !list) st.SkipWithError(sqlite3_errmsg(db));
    // No list text is parsed: the collections are parsed once a run, before the first opening, and
    // each opening reads the bookmarks' bytes again to see they are the ones it parsed.
    const std::string marksKey = bookmarkLibrary().key().toStdString();
    const std::string marksText = bookmarkLibrary().lastText().value_or(QString()).toStdString();
    for (auto _ : st) {
        size_t rows = 0;
        for (const char* kind : {"prayer", "meditation"}) {
            sqlite3_bind_text(q, 1, kind, -1, SQLITE_STATIC);
            while (q && sqlite3_step(q) == SQLITE_ROW) {
                for (int c = 0; c < 6; ++c)
                    benchmark::DoNotOptimize(sqlite3_column_text(q, c));
                ++rows;
            }
            sqlite3_reset(q);
        }
        bool same = false;
        if (list) {
            sqlite3_bind_text(list, 1, marksKey.c_str(), int(marksKey.size()), SQLITE_STATIC);
            if (sqlite3_step(list) == SQLITE_ROW) {
                const auto* v = static_cast<const char*>(sqlite3_column_blob(list, 0));
                const size_t n = size_t(sqlite3_column_bytes(list, 0));
                same = n == marksText.size() && std::memcmp(v, marksText.data(), n) == 0;
            }
            sqlite3_reset(list);
        }
        if (!same) st.SkipWithError("the bookmarks' stored text is not the one parsed");
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_finalize(list);
    sqlite3_finalize(q);
    sqlite3_close(db);
}

// A gesture: ten keystrokes, a word's typing, in the gems tab's search.
void typeInGemSearch(benchmark::State& st) {
    auto screen = openScreen(PrayerMeditationScreen::gemsTab);
    bool flip = false;
    for (auto _ : bench::frames(st, 10)) {
        screen->searchField()->setText(flip ? QStringLiteral("gem text 12") : QStringLiteral("gem text 1"));
        flip = !flip;
        settle(*screen);
        screen->repaint();
    }
}

void BM_PrayerSearchKeystroke(benchmark::State& st) {
    typeInGemSearch(st);
    bench::setTimeTarget(st, 16);
}

// The store's text as one write (a save per link would take minutes): eight topics, and every gem
// linked to two or three of them.
QString taggedGemsText() {
    using Json = nlohmann::ordered_json;
    constexpr int kTopics = 8;
    Json tags = Json::array();
    QStringList ids;
    for (int t = 0; t < kTopics; ++t) {
        ids << QStringLiteral("t-prayer-%1").arg(t);
        tags.push_back(ReflectTag(ids.back(), QStringLiteral("기도 주제 %1").arg(t), 0xFF55705F + t * 0x010203).toJson());
    }
    Json links = Json::object();
    for (const Json& gem : gemLibrary().items()) {
        const int i = JsonText::field(gem, "id").mid(1).toInt();
        Json linked = Json::array({ids[i % kTopics].toStdString(), ids[(i + 3) % kTopics].toStdString()});
        if (i % 2) linked.push_back(ids[(i + 5) % kTopics].toStdString());
        links["gem:" + JsonText::field(gem, "id").toStdString()] = std::move(linked);
    }
    return QString::fromStdString(Json{{"tags", tags}, {"links", links}, {"pairs", Json::object()}}.dump());
}

// The same keystrokes over gems that carry topics: each card's chips follow its new gem.
void BM_PrayerSearchKeystrokeTagged(benchmark::State& st) {
    const QString key = QStringLiteral("reflect_tags_v1");
    const std::optional<QString> before = ListDbSyncService::instance().get(key);
    ListDbSyncService::instance().put(key, taggedGemsText());
    reflectTags().load();
    typeInGemSearch(st);
    // The benchmarks after this one see the store as it was.
    ListDbSyncService::instance().put(key, before.value_or(QString()));
    reflectTags().load();
    bench::setTimeTarget(st, 16);
}

void BM_PrayerMonthStep(benchmark::State& st) {
    auto screen = openScreen(PrayerMeditationScreen::calendarTab);
    int step = 1;
    // A gesture: a year stepped through, a month a frame (forth and back in turns).
    for (auto _ : bench::frames(st, 12)) {
        screen->_stepMonth(step);
        step = -step;
        settle(*screen);
        screen->repaint();
    }
    bench::setTimeTarget(st, 16);
}

// The month's 42 cells through intentsOn alone, without the widgets.
void BM_IntentsOn42Days(benchmark::State& st) {
    const QDateTime start(QDate(2025, 3, 1), QTime(0, 0));
    // As many month steps to a gesture as the screen's above.
    for (auto _ : bench::frames(st, 12))
        for (int d = 0; d < 42; ++d)
            benchmark::DoNotOptimize(intentsOn(start.addDays(d)).size());
    bench::setTimeTarget(st, 16);
}

} // namespace

BENCHMARK(BM_IntentsOn42Days)->Unit(benchmark::kMillisecond);
// Three repetitions of five opens, then three of the floor a moment later, met different
// neighbours on a busy machine (each varied by a seventh from one repetition to the next), and
// the first open of the program pays for what every later one finds made: the two read from 1.0x
// to 1.5x of each other. Nine of each, shuffled in with each other (main).
BENCHMARK(BM_PrayerScreenOpen)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(9);
BENCHMARK(BM_FloorRawDocsAndLists)->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_PrayerSearchKeystroke)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrayerSearchKeystrokeTagged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrayerMonthStep)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Each repetition at a moment of its own, not all of one benchmark's together.
    return bench::runBenchmarksInterleaved(argc, argv, preparePrayerScreen);
}
