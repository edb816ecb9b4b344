// The analysis talk and the record cell beside their floors: reading a talk room of 500 messages
// beside a plain SQLite loop over the same statement, opening that room as the desktop panel
// (rows read and the newest bubbles built, as first shown; no floor, 300 ms is the aim), the same
// until every older bubble is built in the steps after it, and building a record
// cell of 30 suggestions with 20 items each up to its first paint (no floor, 30 ms is the aim).
#include "bench_support.h"

#include "services/analysis/rev_talk_store.h"
#include "services/analysis/revision_overlay.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "support/await_task.h"
#include "ui/reader/revision/rev_talk_panel.h"
#include "ui/reader/revision/revision_record_cell.h"
#include "util/json_text.h"

#include <nlohmann/json.hpp>

namespace zelvora {
namespace {

using Json = nlohmann::ordered_json;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

qint64& paragraphId() {
    static qint64 id = 0;
    return id;
}

void prepare() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::openEmptyWorkspace(scratch());
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    KqzBridge::install(*db);
    RevTalkStore::ensure(*db);
    const qint64 book = db->sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('B', 'Book', '책', 0)"));
    paragraphId() = db->sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, order_index, number, body_en, body_ko) "
                                                    "VALUES (?, 0, '1', 'The light shines.', '빛이 비친다.')"),
                                     {book});
    const QString uid = KqzBridge::ensureUid(*db, QStringLiteral("para"), QString::number(paragraphId()));
    db->sql().transaction([&] {
        for (int i = 0; i < 500; ++i) {
            RevTalkRow r;
            r.sid = RevTalkStore::cellSid(paragraphId());
            r.idx = -1;
            r.pid = paragraphId();
            r.role = i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
            r.content = i % 2 ? QStringLiteral("## 답 %1\n\n**원문**의 낱말은 *cause* 입니다.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
                                               "- 하나\n- 둘\n")
                                    .arg(i)
                              : QStringLiteral("질문 %1 — 왜 이렇게 옮겼나요?").arg(i);
            r.at = QStringLiteral("2025-01-01T10:%1:00.000000").arg(i, 4, 10, QChar(u'0'));
            RevTalkStore::insert(*db, r);
        }
        for (int s = 0; s < 30; ++s) {
            Json items = Json::array();
            for (int k = 0; k < 20; ++k)
                items.push_back({{"type", k % 7 + 1}, {"old", "옛 말 " + std::to_string(k)}, {"new", "새 말"},
                                 {"reason", "까닭"}, {"en", "cause"}, {"rule", "R1"}, {"deviates", k % 5 == 0}});
            db->sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, text, base, author, created_at, status, note) "
                                          "VALUES (?, ?, '제안', '바탕', 'qrv-intelligence', ?, ?, ?)"),
                           {QStringLiteral("s%1").arg(s), uid, QStringLiteral("2025-01-%1T00:00:00Z").arg(s % 28 + 1, 2, 10, QChar(u'0')),
                            s ? QStringLiteral("accepted") : QStringLiteral("open"),
                            QStringLiteral("요약\n\u27E6R\u27E7") + JsonText::dump(items)});
        }
    });
    test::awaitTask(revisionOverlay().reload(), 60000);
}

void BM_TalkRoomRead500(benchmark::State& state) {
    prepare();
    std::shared_ptr<AppDatabase> db = sessionDatabase();
    for (auto _ : state)
        benchmark::DoNotOptimize(RevTalkStore::room(*db, RevTalkStore::cellSid(paragraphId()), -1, paragraphId()));
}
BENCHMARK(BM_TalkRoomRead500)->Unit(benchmark::kMillisecond);

void BM_RawSqliteTalkRoomLoop(benchmark::State& state) {
    prepare();
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(sessionDatabase()->sql().path()).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT * FROM rev_talk WHERE (sid = ? AND idx = ?) OR (? = -1 AND ? > 0 AND idx = -1 AND pid = ?) "
                       "ORDER BY at, id",
                       -1, &st, nullptr);
    const QByteArray sid = RevTalkStore::cellSid(paragraphId()).toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, sid.constData(), int(sid.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 2, -1);
        sqlite3_bind_int(st, 3, -1);
        sqlite3_bind_int64(st, 4, paragraphId());
        sqlite3_bind_int64(st, 5, paragraphId());
        qint64 bytes = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // The same values the store turns into rows: every text column and the numbers.
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                bytes += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                           sqlite3_column_bytes(st, c))
                             .size();
        }
        sqlite3_reset(st);
        benchmark::DoNotOptimize(bytes);
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
}
BENCHMARK(BM_RawSqliteTalkRoomLoop)->Unit(benchmark::kMillisecond);

void BM_TalkRoomOpen500(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        RevTalkPanel panel(paragraphId(), RevTalkOptions{});
        panel.resize(520, 900);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.bubbles().size());
    }
}
BENCHMARK(BM_TalkRoomOpen500)->Unit(benchmark::kMillisecond);

void BM_TalkRoomOpen500AllBubbles(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        RevTalkPanel panel(paragraphId(), RevTalkOptions{});
        panel.resize(520, 900);
        while (panel.bubbles().size() < 500) QCoreApplication::processEvents();
        benchmark::DoNotOptimize(panel.bubbles().size());
    }
}
BENCHMARK(BM_TalkRoomOpen500AllBubbles)->Unit(benchmark::kMillisecond);

void BM_RecordCell30x20(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        // Built, laid out and painted once, as the user first sees it.
        RevisionRecordCell cell(paragraphId());
        cell.resize(700, 800);
        cell.show();
        benchmark::DoNotOptimize(cell.grab());
    }
}
BENCHMARK(BM_RecordCell30x20)->Unit(benchmark::kMillisecond);

void BM_RecordCell30x20AllRows(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        // The same until the rows below the view, made in the turns after the first paint, are all there.
        RevisionRecordCell cell(paragraphId());
        cell.resize(700, 800);
        cell.show();
        benchmark::DoNotOptimize(cell.grab());
        while (!cell.complete()) QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_RecordCell30x20AllRows)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
