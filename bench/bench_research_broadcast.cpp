// Glossary broadcast: the particle-aware replacement over a long Korean text beside a bare
// globalMatch of its pattern, and the library scan beside the same statements and replacements
// run through the SQLite C API.
#include "bench_support.h"

#include "services/research/cards/sr_gloss.h"
#include "services/research/cards/sr_gloss_broadcast.h"
#include "services/research/cards/sr_particle_swap.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"

#include <QRegularExpressionMatchIterator>

using namespace zelvora;

namespace {

constexpr int kParagraphs = 50000;
constexpr int kUserNotes = 2000;
constexpr int kProposals = 3000;

QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

QString s_text;
const QString kOld = QStringLiteral("성전");
const QString kNew = QStringLiteral("예배소");
const QStringList kOlds{QStringLiteral("성전"), QStringLiteral("성막")};

// 50 KB of Korean text holding the old rendering 200 times, 30 of them as a word of its own.
QString longText() {
    QRandomGenerator rng(7);
    QString out;
    int placed = 0;
    while (out.toUtf8().size() < 50 * 1024 || placed < 200) {
        out += bench::hangulSyllables(rng, 40) + u' ';
        if (placed < 200) out += placed % 6 == 0 && placed < 180 ? QStringLiteral("성전은 ") : QStringLiteral("대성전은 ");
        ++placed;
    }
    return out;
}

void prepare() {
    s_text = longText();
    bench::openEmptyWorkspace(dir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    ParagraphExtrasService::instance().ensureTableAndReload(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('b', 'Bench', '책', 0)"));
    QList<qint64> ids;
    db.sql().transaction([&] {
        for (int i = 0; i < kParagraphs; ++i) {
            const QString body = i % 25 == 0 ? QStringLiteral("성전은 %1 성막으로 간다.").arg(i) : bench::sampleKoreanParagraph().arg(i);
            const qint64 id = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                             "order_index) VALUES (?, ?, '', ?, ?)"),
                                              {book, QString::number(i), body, i});
            ids << id;
            if (i < kProposals) {
                const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(id));
                db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, "
                                             "author_name, created_at, status, decided_by, decided_name, decided_at, note) "
                                             "VALUES (?, ?, '', ?, ?, 'a', 'A', '2026', 'open', '', '', '', ?)"),
                              {QStringLiteral("s%1").arg(i), uid, i % 3 == 0 ? QStringLiteral("성전과 성막") : body, body,
                               QStringLiteral("분석\n⟦R⟧[]")});
            }
        }
    });
    for (int i = 0; i < kUserNotes; ++i)
        ParagraphExtrasService::instance().setUserNote(ids.at(kProposals + i * 20),
                                                       i % 2 ? QStringLiteral("성막에서 %1").arg(i) : QStringLiteral("집 %1").arg(i));
}

void BM_RawGlobalMatch(benchmark::State& state) {
    const QRegularExpression re = srSwapPattern(kOld);
    for (auto _ : state) {
        int n = 0;
        QRegularExpressionMatchIterator it = re.globalMatch(s_text);
        while (it.hasNext()) n += int(it.next().capturedLength(0) > 0);
        benchmark::DoNotOptimize(n);
    }
    bench::setFloor(state, "BM_RawGlobalMatch");
}

void BM_Swap(benchmark::State& state) {
    const QSet<QString> guarded{QStringLiteral("성전 터")};
    int changed = 0;
    for (auto _ : state) {
        const QString out = _swap(s_text, kOld, kNew, guarded);
        changed += out.count(kNew);
    }
    if (changed != 30 * int(state.iterations())) state.SkipWithError("the swap did not make its 30 replacements");
    bench::setTarget(state, "BM_RawGlobalMatch", 3);
}

// The scan's statements and replacements through the C API on a connection of its own.
void BM_RawScanLoop(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(dir())).constData(), &db);
    const QSet<QString> guarded = SrGloss::allValues();
    const auto text = [](sqlite3_stmt* st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    };
    const QList<qint64> noted = ParagraphExtrasService::instance().userNoteParaIds();
    for (auto _ : state) {
        int hits = 0;
        QSet<qint64> open;
        QList<qint64> planned;
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT s.sid, s.text, s.base, s.note, CAST(i.local AS INTEGER) FROM kqz_suggestions s JOIN "
                               "kqz_ids i ON i.kind = 'para' AND i.uid = s.uid WHERE s.status = 'open' AND s.note LIKE "
                               "'%' || ? || '%'", -1, &st, nullptr);
        const QByteArray mark = KqzBridge::kAnalysisMark.toUtf8();
        sqlite3_bind_text(st, 1, mark.constData(), int(mark.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            open.insert(sqlite3_column_int64(st, 4));
            QString t = text(st, 1);
            for (const QString& old : kOlds) t = _swap(t, old, kNew, guarded);
            if (t != text(st, 1)) {
                ++hits;
                planned << sqlite3_column_int64(st, 4);
            }
        }
        sqlite3_finalize(st);
        for (const qint64 pid : noted) {
            QString t = ParagraphExtrasService::instance().userNoteOf(pid);
            if (open.contains(pid) || !(t.contains(kOlds.at(0)) || t.contains(kOlds.at(1)))) continue;
            for (const QString& old : kOlds) t = _swap(t, old, kNew, guarded);
            benchmark::DoNotOptimize(t);
        }
        for (const QString& old : kOlds) {
            sqlite3_prepare_v2(db, "SELECT id, body_ko FROM paragraphs WHERE body_ko LIKE '%' || ? || '%'", -1, &st, nullptr);
            const QByteArray o = old.toUtf8();
            sqlite3_bind_text(st, 1, o.constData(), int(o.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                if (open.contains(sqlite3_column_int64(st, 0))) continue;
                QString t = text(st, 1);
                for (const QString& p : kOlds) t = _swap(t, p, kNew, guarded);
                planned << sqlite3_column_int64(st, 0);
            }
            sqlite3_finalize(st);
        }
        for (qsizetype at = 0; at < planned.size(); at += 400) {
            QStringList chunk;
            for (qsizetype i = at; i < std::min<qsizetype>(planned.size(), at + 400); ++i) chunk << QString::number(planned.at(i));
            const QByteArray sql = (QStringLiteral("SELECT COALESCE(NULLIF(b.title_ko, ''), b.title_en), COUNT(*) FROM "
                                                   "paragraphs p JOIN books b ON b.id = p.book_id WHERE p.id IN (") +
                                    chunk.join(u',') + QStringLiteral(") GROUP BY b.id"))
                                       .toUtf8();
            sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(st, 1));
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(hits);
    }
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawScanLoop");
}

void BM_Scan(benchmark::State& state) {
    qsizetype planned = 0;
    for (auto _ : state) {
        const GlbPlan plan = test::awaitTask(glbScan(QStringLiteral("Temple"), kOlds, kNew, QStringLiteral("g")), 600000);
        planned = plan.edits.size() + plan.makes.size();
    }
    if (planned == 0) state.SkipWithError("the scan planned nothing");
    state.counters["planned"] = double(planned);
    bench::setTarget(state, "BM_RawScanLoop", 2, 0, "no research cards");
}

} // namespace

BENCHMARK(BM_RawGlobalMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawScanLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
