// The one-time term migration of a 100 MB research database in which 1% of the text cells change,
// against a raw C-API loop that runs the same 11-pattern selects and writes the same new texts in
// one transaction. ZELVORA_BENCH_MIGRATION_MB picks another size.
#include "bench_support.h"
#include "services/workspace/spirit_fix_db.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <sqlite3.h>
#include <unordered_map>

using namespace zelvora;

namespace {

const char* kLikes[] = {"%영적%", "%영성%", "%성령%", "%영(靈)%", "%OOL%", "%영의%", "%영이%", "%영을%", "%영은%", "%영과%", "%영에%"};

struct Fixture {
    QTemporaryDir dir;
    QString pristine;
    std::unordered_map<qint64, std::string> titleFix, bodyFix;  // rowid -> new text, per column

    Fixture() {
        const qint64 mb = qEnvironmentVariableIntValue("ZELVORA_BENCH_MIGRATION_MB") > 0
                              ? qEnvironmentVariableIntValue("ZELVORA_BENCH_MIGRATION_MB")
                              : 100;
        pristine = dir.filePath(QStringLiteral("pristine.qrvr"));
        sqlite3* db = nullptr;
        sqlite3_open(pristine.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=OFF; CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                     "INSERT INTO db_info VALUES ('kind','research');"
                     "CREATE TABLE rs_event (id INTEGER PRIMARY KEY, title TEXT, body TEXT, year INTEGER);"
                     "BEGIN;",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* ins = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO rs_event (title, body, year) VALUES (?, ?, ?)", -1, &ins, nullptr);
        QRandomGenerator rng(3);
        const qint64 rows = mb * 1024 * 1024 / 1100;
        for (qint64 r = 1; r <= rows; ++r) {
            QString title = bench::hangulSyllables(rng, 8);
            QString body = bench::hangulSyllables(rng, 330);
            // Two text cells a row; one in fifty rows has one cell to change: 1% of the cells.
            if (r % 50 == 0) {
                if (r % 100 == 0)
                    title = QStringLiteral("영적 ") + title;
                else
                    body.insert(100, QStringLiteral(" 성령의 "));
            }
            const QByteArray t = title.toUtf8(), b = body.toUtf8();
            sqlite3_bind_text(ins, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(ins, 2, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int64(ins, 3, 1900 + r % 100);
            sqlite3_step(ins);
            sqlite3_reset(ins);
        }
        sqlite3_finalize(ins);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
        // The floor's new texts, worked out once.
        for (const char* column : {"title", "body"}) {
            sqlite3_stmt* sel = nullptr;
            const QByteArray sql = QByteArray("SELECT rowid, ") + column + " FROM rs_event";
            sqlite3_prepare_v2(db, sql.constData(), -1, &sel, nullptr);
            while (sqlite3_step(sel) == SQLITE_ROW) {
                const QString before = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(sel, 1)));
                const QString after = spiritFixText(before);
                if (after != before)
                    (std::string(column) == "title" ? titleFix : bodyFix)[sqlite3_column_int64(sel, 0)] = after.toStdString();
            }
            sqlite3_finalize(sel);
        }
        sqlite3_close(db);
    }

    // The work file as the pristine one is, byte for byte. After the first copy only the pages a
    // migration changed are written back: a run changes a few per cent of the file, and a whole
    // copy before each run wrote ten times what the run itself does.
    QString freshCopy() const {
        const QString path = dir.filePath(QStringLiteral("work.qrvr"));
        QFile::remove(path + QStringLiteral("-journal"));
        if (!QFileInfo::exists(path)) {
            QFile::copy(pristine, path);
            return path;
        }
        QFile from(pristine);
        QFile to(path);
        if (!from.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !to.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
            qFatal("the work file cannot be reset");
        // Read a megabyte at a time, written back a database page (4 KB) at a time: a run changes
        // about one page in seventeen, spread over the whole file.
        constexpr qint64 kChunk = 1024 * 1024;
        constexpr qint64 kPage = 4096;
        for (qint64 at = 0; at < from.size(); at += kChunk) {
            const QByteArray want = from.read(kChunk);
            const QByteArray have = to.read(want.size());
            for (qint64 page = 0; page < want.size(); page += kPage) {
                const qint64 n = std::min(kPage, want.size() - page);
                if (have.size() >= page + n && std::memcmp(want.constData() + page, have.constData() + page, size_t(n)) == 0)
                    continue;
                to.seek(at + page);
                to.write(want.constData() + page, n);
            }
            to.seek(at + want.size());
        }
        if (!to.resize(from.size()) || !to.flush()) qFatal("the work file cannot be reset");
        return path;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_SpiritFixFile(benchmark::State& state) {
    Fixture& f = fixture();
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.freshCopy();
        state.ResumeTiming();
        changed = spiritFixFile(path);
    }
    state.counters["cells"] = changed;
    state.counters["expected"] = double(f.titleFix.size() + f.bodyFix.size());
    if (changed != int(f.titleFix.size() + f.bodyFix.size())) state.SkipWithError("the migration did not find the pristine cells");
    bench::setFloor(state, "BM_RawSelectAndUpdateLoop");
}

// The floor: the selects and updates alone on a plain connection, the new texts known before.
void BM_RawSelectAndUpdateLoop(benchmark::State& state) {
    Fixture& f = fixture();
    int changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = f.freshCopy();
        state.ResumeTiming();
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        changed = 0;
        for (const char* column : {"title", "body"}) {
            const auto& fixes = std::string(column) == "title" ? f.titleFix : f.bodyFix;
            QByteArray where;
            for (int i = 0; i < 11; ++i)
                where += (i ? " OR " : "") + QByteArray("\"") + column + "\" LIKE ?";
            const QByteArray sql = QByteArray("SELECT rowid, \"") + column + "\" FROM \"rs_event\" WHERE typeof(\"" +
                                   column + "\") = 'text' AND (" + where + ")";
            const QByteArray upd = QByteArray("UPDATE \"rs_event\" SET \"") + column + "\" = ? WHERE rowid = ?";
            sqlite3_stmt* sel = nullptr;
            sqlite3_stmt* up = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), -1, &sel, nullptr);
            sqlite3_prepare_v2(db, upd.constData(), -1, &up, nullptr);
            for (int i = 0; i < 11; ++i)
                sqlite3_bind_text(sel, i + 1, kLikes[i], -1, SQLITE_STATIC);
            std::vector<std::pair<qint64, const std::string*>> todo;
            while (sqlite3_step(sel) == SQLITE_ROW) {
                const auto it = fixes.find(sqlite3_column_int64(sel, 0));
                if (it != fixes.end()) todo.emplace_back(it->first, &it->second);
            }
            for (const auto& [rid, text] : todo) {
                sqlite3_bind_text(up, 1, text->data(), int(text->size()), SQLITE_STATIC);
                sqlite3_bind_int64(up, 2, rid);
                sqlite3_step(up);
                sqlite3_reset(up);
                ++changed;
            }
            sqlite3_finalize(sel);
            sqlite3_finalize(up);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    state.counters["cells"] = changed;
    if (changed != int(f.titleFix.size() + f.bodyFix.size())) state.SkipWithError("the floor did not find the pristine cells");
}

} // namespace

// Each run migrates a fresh copy of the whole file and takes seconds, alike within a few per cent:
// one a repetition, the median of three, is as steady as two a repetition were. Each run also
// dirties pages all over the file, which the system counts as written in whole blocks of its page
// cache, gigabytes over more runs.
BENCHMARK(BM_SpiritFixFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_RawSelectAndUpdateLoop)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv);
}
