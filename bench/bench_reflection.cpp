// The reflection dashboard: its load over a used workspace beside the same reads done as raw
// SELECTs and JSON parses, a chip tap that repaints the section and the map with 60 topics, and
// the keyword map's painter beside a bare QPainter loop of the same circles and curves.
#include "bench_support.h"

#include "repositories/agenda_doc_repository.h"
#include "repositories/biz_repository.h"
#include "repositories/tavir_calendar_repository.h"
#include "services/records/json_list_store.h"
#include "services/records/pilgrimage_store.h"
#include "services/records/prayer_collections.h"
#include "services/records/reflection/reflection_load.h"
#include "services/records/reflection_tag_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "services/workspace/paragraph_extras_service.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/records/reflection/spiritual_reflection_screen.h"
#include "services/settings/l10n_service.h"
#include "util/json_text.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTemporaryDir>
#include <cmath>

using namespace zelvora;

namespace {

struct ReflectBench {
    QTemporaryDir dir;
    QString dbPath;
};

ReflectBench& reflectBench() {
    static ReflectBench b;
    return b;
}

void prepareReflection() {
    ReflectBench& b = reflectBench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    QRandomGenerator rng(7);
    Database& db = database().sql();
    QList<qint64> paras;
    db.transaction([&] {
        for (int k = 0; k < 4; ++k) {
            const qint64 book = db.insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES (?, ?, ?, 0)"),
                                          {QStringLiteral("B%1").arg(k), QStringLiteral("Book_%1").arg(k), QStringLiteral("책_%1").arg(k)});
            for (int i = 0; i < 2000; ++i)
                paras << db.insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                  "VALUES (?, ?, ?, ?, ?)"),
                                   {book, QString::number(i + 1), bench::sampleEnglishParagraph().arg(i),
                                    bench::hangulSyllables(rng, 60), i});
        }
    });
    auto& extras = ParagraphExtrasService::instance();
    db.transaction([&] {
        for (int i = 0; i < 5000; ++i)
            extras.toggleBookmark(paras[i], i % 3 ? QString() : QStringLiteral("표시 %1").arg(i));
        for (int i = 2000; i < 5000; ++i)
            extras.setHighlights(paras[i], {WqmHighlight::make(QStringLiteral("quote"), i % 2 ? QStringLiteral("y") : QStringLiteral("g"))});
    });
    auto& cal = tavirCalendarRepository();
    cal.ensureTables();
    db.transaction([&] {
        for (int i = 0; i < 2000; ++i) {
            const QDateTime day(QDate(2024, 1, 1).addDays(i / 2), QTime(0, 0));
            const bool reading = i % 2 == 0;
            CommunityEvent e = CommunityEvent::make(
                day, reading ? QStringLiteral("오늘의 말씀 · 책_0 %1").arg(i) : QStringLiteral("모임 %1").arg(i),
                reading ? QStringLiteral("[DR1]B0|%1|%2\n%3").arg(paras[i]).arg(i + 1).arg(bench::hangulSyllables(rng, 40))
                        : QString());
            e.id = QStringLiteral("ev-%1").arg(i);
            cal.upsertEvent(e);
        }
        auto& docs = agendaDocRepository();
        docs.ensureTables();
        const QString kinds[] = {QStringLiteral("writing"), QStringLiteral("prayer"), QStringLiteral("meditation")};
        for (int i = 0; i < 1000; ++i) {
            AgendaDoc d = AgendaDoc::make(kinds[i % 3], QStringLiteral("글 %1").arg(i), QStringLiteral("ag-%1").arg(i));
            d.deltaKo = JsonText::dump(nlohmann::ordered_json::array(
                {nlohmann::ordered_json{{"insert", JsonText::str(bench::hangulSyllables(rng, 120) + QStringLiteral("\n"))}}}));
            docs.upsert(d);
        }
        BizRepository::ensureTables(db);
        for (int i = 0; i < 5000; ++i)
            db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, source) VALUES (?, ?, ?, 'fund', ?, ?)"),
                    {QStringLiteral("f%1").arg(i), QDate(2024, 1, 1).addDays(i % 1000).toString(Qt::ISODate),
                     i % 4 ? QStringLiteral("expense") : QStringLiteral("income"), 1000 + i,
                     i % 10 ? QStringLiteral("manual") : QStringLiteral("forecast")});
    });
    auto& gems = gemLibrary();
    gems.items().clear();
    for (int i = 0; i < 5000; ++i)
        gems.items().push_back(nlohmann::ordered_json{
            {"id", QStringLiteral("g%1").arg(i).toStdString()},
            {"text", JsonText::str(bench::hangulSyllables(rng, 50))},
            {"source", QStringLiteral("책_0 §%1").arg(i).toStdString()},
            {"at", QDateTime(QDate(2024, 1, 1).addDays(i % 900), QTime(9, 0)).toString(Qt::ISODateWithMs).toStdString()}});
    gems.save();
    // The topics are made before anything is timed: the repetitions run shuffled, and each sees
    // the same records whichever ran before it.
    auto& tags = reflectTags();
    while (tags.tags().size() < 60)
        tags.add(QStringLiteral("주제 %1").arg(tags.tags().size()));
    // The home page starts the collections when the program starts, before this screen opens.
    QCoro::waitFor(initPrayerCollections());
    auto& pil = PilgrimageStore::instance();
    QCoro::waitFor(pil.load());
    for (int i = 0; i < 500; ++i) {
        JEntry e;
        e.id = QStringLiteral("j%1").arg(i);
        e.kind = QStringLiteral("note");
        e.time = QDateTime(QDate(2024, 1, 1).addDays(i), QTime(8, 0)).toMSecsSinceEpoch();
        pil.entries << e;
    }
}

void BM_ReflectionLoad(benchmark::State& st) {
    for (auto _ : st) {
        ReflectionData d = QCoro::waitFor(ReflectionLoad::gather());
        if (d.gems.size() != 5000 || d.bookmarks.size() != 5000) st.SkipWithError("the load missed records");
        benchmark::DoNotOptimize(d.readings.size());
    }
    bench::setTarget(st, "BM_FloorRawReflectionReads", 1.5);
}

// What the load reads from the database, read with the SQLite C API, and the JSON texts it parses,
// in one loop. What the program keeps loaded (the gem library and the paragraph extras from its
// start, the ledger in its repository) the load takes from memory, so the floor neither reads nor
// parses it at each opening. Paragraphs come with the shown language's text alone, and events with
// the cells of a reading, as the load asks for them.
void BM_FloorRawReflectionReads(benchmark::State& st) {
    if (L10nService::instance().uiLanguage() != QLatin1String("ko"))
        st.SkipWithError("the floor reads what a Korean reader's load reads");
    bench::RawStatements raw(reflectBench().dbPath,
                             "SELECT * FROM books;"
                             "SELECT id, date, title, note FROM community_events WHERE substr(CAST(note AS TEXT), 1, 5) = '[DR1]' ORDER BY date;"
                             "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = 'prayer' ORDER BY updated_at DESC;"
                             "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = 'meditation' ORDER BY updated_at DESC;"
                             "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE kind = 'writing' ORDER BY updated_at DESC;"
                             "SELECT id, book_id, number, body_ko FROM paragraphs WHERE id IN (SELECT id FROM paragraphs ORDER BY id LIMIT 5000);");
    if (!raw.error().empty()) st.SkipWithError(raw.error().c_str());
    // Each highlighted paragraph's list is decoded for the colour counts: the same texts, parsed in
    // the loop. A document's preview is made where its row is shown, not by the load.
    std::vector<std::string> texts;
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(QFile::encodeName(reflectBench().dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        for (const char* sql : {"SELECT v FROM para_extras WHERE k LIKE 'highlight:%' AND v <> ''"}) {
            sqlite3_stmt* q = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &q, nullptr);
            while (q && sqlite3_step(q) == SQLITE_ROW)
                texts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)), size_t(sqlite3_column_bytes(q, 0)));
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
    }
    if (texts.size() != 3000) st.SkipWithError("the floor missed the highlights");
    for (auto _ : st) {
        qsizetype n = raw.run();
        for (const std::string& t : texts)
            n += qsizetype(nlohmann::json::parse(t).size());
        benchmark::DoNotOptimize(n);
    }
}

// A chip tap with 60 topics: the selection changes, the section and the map are built and drawn.
void BM_ReflectionChipTap60(benchmark::State& st) {
    auto& tags = reflectTags();
    SpiritualReflectionScreen screen;
    screen.resize(900, 1400);
    screen.show();
    QCoreApplication::processEvents();
    // The start's queued work (dictionary seeding and the reload its writes ask for) ends
    // before the user's first tap.
    do {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    } while (screen._loading || screen._loadBusy());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QString a = tags.tags().at(0).id;
    const QString b = tags.tags().at(1).id;
    bool first = true;
    for (auto _ : st) {
        screen._toggleTag(first ? a : b);
        first = !first;
        screen.repaint();
        // What the event loop does after a tap: layouts, polish and the old page's deletion.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::setTimeTarget(st, 16);
}

struct MapInput {
    QPointF centre;
    QList<MapPainter::Spoke> spokes;
    QList<MapPainter::Line> lines;
};

MapInput mapInput() {
    MapInput in;
    const ReflectMapLayout l = ReflectMapLayout::of(800, 60);
    in.centre = l.centre;
    for (int i = 0; i < 60; ++i)
        in.spokes << MapPainter::Spoke{l.nodes[i], QColor::fromHsv(i * 6, 160, 160)};
    QRandomGenerator rng(3);
    while (in.lines.size() < 400) {
        const int i = int(rng.bounded(60));
        const int j = int(rng.bounded(60));
        if (i != j) in.lines << MapPainter::Line{l.nodes[i], l.nodes[j], int(rng.bounded(6)), rng.bounded(2) == 0};
    }
    return in;
}

void BM_MapPainter60x400(benchmark::State& st) {
    const MapInput in = mapInput();
    const MapPainter painter(in.centre, in.spokes, in.lines);
    QImage image(800, 440, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        painter.paint(p);
    }
    bench::setTarget(st, "BM_FloorBarePainter60x400", 1.5);
}

// The same lines and curves with fixed control points and pens made once.
void BM_FloorBarePainter60x400(benchmark::State& st) {
    const MapInput in = mapInput();
    QList<QPointF> controls;
    for (const MapPainter::Line& l : in.lines)
        controls << 2 * _lampAt(l.p, l.q, in.centre) - (l.p + l.q) / 2;
    QImage image(800, 440, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : st) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const MapPainter::Spoke& s : in.spokes) {
            p.setPen(QPen(s.colour, 2));
            p.drawLine(in.centre, s.at);
        }
        for (int i = 0; i < in.lines.size(); ++i) {
            QPainterPath path(in.lines[i].p);
            path.quadTo(controls[i], in.lines[i].q);
            p.setPen(QPen(QColor(0x55, 0x70, 0x5F, 115), 2.5));
            p.drawPath(path);
        }
    }
}

} // namespace

// A load of a few ms: a tenth of a second a repetition was a moment of a shared machine's memory
// traffic, on which a load that makes thousands of rows leans more than its floor. Half a second
// a repetition, shuffled, gives each side the same mix of moments.
BENCHMARK(BM_ReflectionLoad)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_FloorRawReflectionReads)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ReflectionChipTap60)->Unit(benchmark::kMillisecond);
// The raster engine hands each batch of a wide antialiased stroke's spans to its thread pool and
// waits for it, so one paint is mostly how soon those threads are scheduled: a repetition of one
// paint (what a tenth of a second gives) is one draw of the machine's load, and figure and floor
// run at different moments. A second of paints each averages it out for both alike.
BENCHMARK(BM_MapPainter60x400)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorBarePainter60x400)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    // The figures and their floors in a shuffled order, each repetition at its own moment: run one
    // after the other, a figure's repetitions and its floor's met different phases of a shared
    // machine's load, and their ratio moved by half. A flag given later still wins.
    std::vector<char*> args(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleaved);
    int count = int(args.size());
    args.push_back(nullptr);
    return bench::runBenchmarks(count, args.data(), prepareReflection);
}
