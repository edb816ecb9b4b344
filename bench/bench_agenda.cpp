// Agenda documents and the bilingual editor: listing 5,000 documents of 20 KB bodies, and reading
// them with every body, each beside the same rows read with the SQLite C API, opening and
// autosaving a 200,000-character document beside the bare document work, a keystroke with the
// decision check, a flip frame at 1280 by 800, and loading 2,000 minutes entries beside parsing
// their text.
#include "bench_support.h"
#include "repositories/agenda_doc_repository.h"
#include "services/agenda/agenda_text.h"
#include "services/agenda/minutes_store.h"
#include "ui/agenda/agenda_editor_screen.h"
#include "ui/agenda/agenda_list_screen.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextEdit>
#include <memory>

using namespace zelvora;
using Json = RichTextDelta::Json;

namespace {

struct AgendaBench {
    QTemporaryDir dir;
    QString dbPath;
    QString longBody;
    QString longPlain;
    QString minutesMeta;
};

AgendaBench& bench() {
    static AgendaBench b;
    return b;
}

// A body of about `chars` characters: Hangul paragraphs with bold and green runs.
QString bodyOf(QRandomGenerator& rng, int chars) {
    Json ops = Json::array();
    int total = 0;
    for (int i = 0; total < chars; ++i) {
        const QString a = bench::hangulSyllables(rng, 70);
        const QString b = bench::hangulSyllables(rng, 10);
        ops.push_back({{"insert", JsonText::str(a)}});
        ops.push_back({{"insert", JsonText::str(b)}, {"attributes", {{"bold", true}, {"color", "#1B7A3E"}}}});
        ops.push_back({{"insert", "\n"}});
        total += int(a.size() + b.size() + 1);
    }
    return JsonText::dump(ops);
}

void prepareAgenda() {
    AgendaBench& b = bench();
    bench::openEmptyWorkspace(b.dir);
    b.dbPath = bench::workspaceDatabasePath(b.dir);
    QRandomGenerator rng(5);
    // 20 KB of UTF-8: about 6,600 Hangul syllables.
    const QString body = bodyOf(rng, 6400);
    database().sql().transaction([&] {
        for (int i = 0; i < 5000; ++i) {
            AgendaDoc doc = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_%1").arg(i),
                                            QStringLiteral("ag-%1").arg(i));
            doc.deltaKo = body;
            AgendaDocRepository::instance().upsert(doc);
        }
    });
    b.longBody = bodyOf(rng, 200000);
    b.longPlain = agendaPlain(b.longBody);
    Json meta = Json::object();
    for (int i = 0; i < 2000; ++i)
        meta[QStringLiteral("ag-%1").arg(i).toStdString()] = {
            {"titleEn", "Meeting"}, {"author", "Kim"}, {"at", "2025-03-21T09:05:00.000"},
            {"no", "T.E.-182_LSA_07-2025-03-21"}, {"inst", "b1"}, {"done", i % 2 == 0},
            {"att", {{"b1", {{"on", true}, {"m", {true, false, true, true}}}}}}};
    b.minutesMeta = JsonText::dump(meta);
    Preferences::instance().setString(MinutesStore::kMetaKey, b.minutesMeta);
}

// The ids of the rows a list of memos 700 by 900 pixels builds first, in its order.
QStringList firstShownIds() {
    AgendaListScreen list(QStringLiteral("memo"));
    list.resize(700, 900);
    QStringList ids;
    for (int i = 0; i < list.builtRows(); ++i) ids << list.docs()[i].id;
    return ids;
}

// Listing a kind as a list does: the 5,000 rows without their bodies, newest first, then the
// documents of the rows it shows first, bodies and all.
void BM_AgendaByKind5000(benchmark::State& st) {
    AgendaDocRepository& repo = AgendaDocRepository::instance();
    const qsizetype shown = firstShownIds().size();
    for (auto _ : st) {
        const QList<AgendaDocHead> heads = repo.headsByKind(QStringLiteral("memo"));
        QStringList ids;
        for (qsizetype i = 0; i < std::min(shown, heads.size()); ++i) ids << heads[i].id;
        benchmark::DoNotOptimize(repo.byIds(ids).size());
        benchmark::DoNotOptimize(heads.size());
    }
    bench::setTarget(st, "BM_FloorRawAgendaRows5000", 1.5);
}

// The rows read as the listing reads them: the kind's rows without their bodies in the order of
// their times, then the rows a list shows first whole by their ids, every column as text.
void BM_FloorRawAgendaRows5000(benchmark::State& st) {
    QByteArray shown;
    for (const QString& id : firstShownIds()) shown += (shown.isEmpty() ? "'" : ", '") + id.toUtf8() + '\'';
    bench::RawStatements raw(bench().dbPath, "SELECT id, title, updated_at FROM agenda_docs WHERE kind = 'memo' ORDER BY updated_at DESC; "
                                             "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE id IN (" +
                                                 shown + ")");
    if (!raw.error().empty() || shown.isEmpty()) st.SkipWithError(shown.isEmpty() ? "no rows shown" : raw.error().c_str());
    qsizetype rows = 0;
    for (auto _ : st) rows = raw.run();
    if (rows <= 5000) st.SkipWithError("the floor did not read the 5,000 rows and the shown ones");
}

// The documents of a kind with every body, as the readers of all of them (the prayer list's
// search, the analyses, the minutes backup) have them.
void BM_AgendaByKindWithBodies5000(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(AgendaDocRepository::instance().byKind(QStringLiteral("memo")).size());
    bench::setFloor(st, "BM_FloorRawAgendaRowsWithBodies5000");
}

// The rows read as that read reads them: their order found on their times, then each row by its
// rowid, every column as text, in one read transaction.
void BM_FloorRawAgendaRowsWithBodies5000(benchmark::State& st) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(bench().dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* order = nullptr;
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT rowid FROM agenda_docs WHERE kind = 'memo' ORDER BY updated_at DESC", -1, &order, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT id, kind, title, delta_ko, delta_en, updated_at FROM agenda_docs WHERE rowid = ?", -1, &row, nullptr) !=
            SQLITE_OK)
        st.SkipWithError(sqlite3_errmsg(db));
    qsizetype rows = 0;
    for (auto _ : st) {
        rows = 0;
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        std::vector<sqlite3_int64> ids;
        while (sqlite3_step(order) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(order, 0));
        sqlite3_reset(order);
        for (const sqlite3_int64 id : ids) {
            sqlite3_bind_int64(row, 1, id);
            while (sqlite3_step(row) == SQLITE_ROW) {
                for (int c = 0; c < sqlite3_column_count(row); ++c) benchmark::DoNotOptimize(sqlite3_column_text(row, c));
                ++rows;
            }
            sqlite3_reset(row);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    if (rows != 5000) st.SkipWithError("the floor did not read the 5,000 rows");
    sqlite3_finalize(order);
    sqlite3_finalize(row);
    sqlite3_close(db);
}

// The first layout of these thousands of distinct syllables in a process has the font engine
// work out each glyph's advance, about three times the work of a later layout. Whichever of the
// open and its floor ran first paid that for the other, and at a short run time it was the whole
// figure: each does one untimed pass first, so both measure the same work in either order. Neither
// counts the document's destruction.
void BM_AgendaOpen200k(benchmark::State& st) {
    const AgendaDoc doc = [] {
        AgendaDoc d = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("Memo_Long"), QStringLiteral("ag-long"));
        d.deltaKo = bench().longBody;
        return d;
    }();
    const auto open = [&doc] {
        auto* screen = new AgendaEditorScreen(doc);
        screen->mainDoc()->setTextWidth(900);
        benchmark::DoNotOptimize(screen->mainDoc()->documentLayout()->documentSize());
        return screen;
    };
    delete open();
    for (auto _ : st) {
        auto* screen = open();
        st.PauseTiming();
        delete screen;
        st.ResumeTiming();
    }
    bench::setTarget(st, "BM_FloorPlainDocument200k", 3);
}

void BM_FloorPlainDocument200k(benchmark::State& st) {
    const auto layOut = [] {
        auto* doc = new QTextDocument;
        doc->setPlainText(bench().longPlain);
        doc->setTextWidth(900);
        benchmark::DoNotOptimize(doc->documentLayout()->documentSize());
        return doc;
    };
    delete layOut();
    for (auto _ : st) {
        QTextDocument* doc = layOut();
        st.PauseTiming();
        delete doc;
        st.ResumeTiming();
    }
}

struct OpenScreen {
    std::unique_ptr<AgendaEditorScreen> screen;
    OpenScreen() {
        AgendaDoc d = AgendaDoc::make(QStringLiteral("minutes"), QStringLiteral("Minutes_Long"), QStringLiteral("ag-long"));
        d.deltaKo = bench().longBody;
        screen = std::make_unique<AgendaEditorScreen>(d);
        screen->resize(1280, 800);
        screen->show();
        QCoreApplication::processEvents();
    }
};

void BM_AgendaAutosave200k(benchmark::State& st) {
    OpenScreen open;
    for (auto _ : st) {
        open.screen->_markDirty();
        benchmark::DoNotOptimize(open.screen->_save());
    }
    bench::setTarget(st, "BM_FloorToDeltaPlusRawInsert200k", 1.3);
}

void BM_FloorToDeltaPlusRawInsert200k(benchmark::State& st) {
    OpenScreen open;
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench().dbPath).constData(), &db);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO agenda_docs (id, kind, title, delta_ko, delta_en, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                       -1, &ins, nullptr);
    for (auto _ : st) {
        const QByteArray text = JsonText::dump(RichTextDelta::toDelta(*open.screen->mainDoc())).toUtf8();
        sqlite3_bind_text(ins, 1, "ag-long", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 2, "minutes", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 3, "Minutes_Long", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 4, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 5, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(ins, 6, "2026-01-01T00:00:00.000", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_close(db);
}

// One typed character in the middle of the minutes document, with its decision check, drawn.
void BM_AgendaKeystroke200k(benchmark::State& st) {
    OpenScreen open;
    QTextEdit* edit = open.screen->mainEdit();
    QTextCursor c(open.screen->mainDoc());
    c.setPosition(open.screen->mainDoc()->characterCount() / 2);
    edit->setTextCursor(c);
    edit->ensureCursorVisible();
    QCoreApplication::processEvents();
    // A gesture: a word of ten letters typed.
    for (auto _ : bench::frames(st, 10)) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(edit, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(edit, &release);
        QCoreApplication::sendPostedEvents();
        edit->viewport()->repaint();
    }
    bench::setTimeTarget(st, 16);
}

void BM_AgendaFlipFrame1280(benchmark::State& st) {
    OpenScreen open;
    const QPixmap picture = open.screen->grab();
    QImage frame(QSize(1280, 800), QImage::Format_ARGB32_Premultiplied);
    double v = 0.05;
    // A gesture: one flip, the 19 frames from 0.05 to 0.95.
    for (auto _ : bench::frames(st, 19)) {
        QPainter p(&frame);
        p.fillRect(frame.rect(), Qt::gray);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(AgendaEditorScreen::flipTransform(v, QSizeF(1280, 800)));
        p.drawPixmap(QPointF(0, 0), picture);
        v = v > 0.95 ? 0.05 : v + 0.05;
    }
    bench::setTimeTarget(st, 16);
}

void BM_MinutesLoad2000(benchmark::State& st) {
    for (auto _ : st) {
        MinutesStore::instance().resetForTests();
        MinutesStore::instance().load();
        benchmark::DoNotOptimize(MinutesStore::instance().meta.size());
    }
    bench::setTarget(st, "BM_FloorJsonReaderMinutes2000", 2);
}

void BM_FloorJsonReaderMinutes2000(benchmark::State& st) {
    const QByteArray bytes = bench().minutesMeta.toUtf8();
    for (auto _ : st) benchmark::DoNotOptimize(JsonReader::read(bytes, JsonReader::Limits{}).value.size());
}

} // namespace

BENCHMARK(BM_AgendaByKind5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorRawAgendaRows5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaByKindWithBodies5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorRawAgendaRowsWithBodies5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaOpen200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorPlainDocument200k)->Unit(benchmark::kMillisecond);
// Each save appends some 150 pages to the database's log, and about every seventh commit (the
// save's or the floor's, whichever crosses the log's limit) copies the log into the file and waits
// for the disk: a tenth of a second held one or two of those, and where they fell moved the ratio
// by a third. Half a second a repetition gives each side its share of them.
BENCHMARK(BM_AgendaAutosave200k)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_FloorToDeltaPlusRawInsert200k)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_AgendaKeystroke200k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AgendaFlipFrame1280)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MinutesLoad2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorJsonReaderMinutes2000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // Shuffled repetitions: the listing's figure and its floor are a few ms of reads each, and run
    // one after the other they met different moments of a shared machine's load.
    return bench::runBenchmarksInterleaved(argc, argv, prepareAgenda);
}
