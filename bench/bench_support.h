#pragma once

// What every benchmark program shares: its start, the made-up texts it measures on, and the
// plain SQLite reading that the database object is measured against.

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/backup/device_backup_zip.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "services/glossary/translit_ruby_dict.h"
#include "services/import/text_import_service.h"
#include "frame_recorder.h"
#include "local_time_zone.h"
#include "paint_recorder.h"
#include "support/temp_home.h"
#include "ui/theme/cached_text_style.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace zelvora::bench {

// `count` Hangul syllables drawn from the whole syllable block.
inline QString hangulSyllables(QRandomGenerator& rng, int count) {
    QString s;
    for (int i = 0; i < count; ++i)
        s += QChar(char16_t(0xAC00 + rng.bounded(11172)));
    return s;
}

// A lexicon database of `entries` live rows in one glossary "G", Korean values of `valueChars`.
inline QString makeLexiconFile(const QString& path, int entries, int valueChars = 12) {
    static const char* schema =
        "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
        "CREATE TABLE lx_entry (id TEXT PRIMARY KEY, glossary TEXT, term TEXT, value TEXT, deleted INTEGER, updated_at TEXT,"
        " author TEXT, note TEXT, source TEXT, ver TEXT);"
        "CREATE INDEX lx_entry_term ON lx_entry (glossary, term);"
        "CREATE TABLE lx_history (hid INTEGER PRIMARY KEY AUTOINCREMENT, entry_id TEXT, glossary TEXT, term TEXT, op TEXT,"
        " old_value TEXT, new_value TEXT, at TEXT, author TEXT, reason TEXT, db_ver TEXT);"
        "CREATE TABLE lx_meta (k TEXT PRIMARY KEY, v TEXT);"
        "INSERT INTO db_info VALUES ('kind','lexicon'),('uuid','bench'),('version','202401010000');";
    QFile::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO lx_entry (id, glossary, term, value, deleted, updated_at) VALUES (?, 'G', ?, ?, 0, ?)", -1,
                       &ins, nullptr);
    QRandomGenerator rng(7);
    for (int i = 0; i < entries; ++i) {
        const QByteArray id = QByteArray("L") + QByteArray::number(i).rightJustified(12, '0');
        const QByteArray term = QByteArray("term ") + QByteArray::number(i);
        const QByteArray value = hangulSyllables(rng, valueChars).toUtf8();
        sqlite3_bind_text(ins, 1, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 2, term.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 3, value.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ins, 4, "2024-01-01T00:00:00", -1, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return path;
}

// A revision usage log of `lines` answers over four models, as the analysis writes it.
inline void writeRevisionUsageLog(const QString& path, int lines) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    QByteArray all = "time,model,cell,input_tokens,cache_creation_input_tokens,cache_read_input_tokens,output_tokens,"
                     "stop_reason,usd\n";
    for (int i = 0; i < lines; ++i)
        all += QStringLiteral("2025-03-%1T10:00:00.123456,model-%2,\"talk %3\",1200,0,4800,%4,end_turn,0.0123\n")
                   .arg(i % 28 + 1, 2, 10, QChar(u'0'))
                   .arg(i % 4)
                   .arg(i % 500)
                   .arg(i % 900)
                   .toUtf8();
    f.write(all);
}

// Korean as the UI language, with the transliteration dictionary built from `glossary`.
inline void installKoreanDictionary(const QString& glossary) {
    TranslitRubyDict::setLanguageSource([] { return QStringLiteral("ko"); });
    TranslitRubyDict::rebuild(glossary, QStringLiteral("ko"), 1);
}

// Where a library benchmark keeps its workspace database inside its temporary folder.
inline QString workspaceDatabasePath(const QTemporaryDir& dir) {
    return dir.path() + QStringLiteral("/ws/db/tavir_scripture.sqlite");
}

// Fresh settings in memory and an empty workspace opened in "ws" under `dir`; returns its folder.
inline QString openEmptyWorkspace(const QTemporaryDir& dir) {
    Preferences::setInstance(std::make_unique<MemoryPreferences>());
    appSettings().load();
    L10nService::instance().ensureLoaded();
    const QString folder = dir.filePath(QStringLiteral("ws"));
    QDir().mkpath(folder);
    auto& ws = DatabaseWorkspaceService::instance();
    ws.initialize();
    ws.openWorkspace(ws.createWorkspace(QStringLiteral("bench"), folder, false).id());
    LibraryTreeRepository::instance().reload();
    // What opening queued (the first seed of the user dictionaries, whose writes make every list
    // store read again) runs here, not inside whichever timed step first turns the event loop.
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    return folder;
}

// One paragraph of the made-up books; %1 takes the paragraph's index.
inline QString sampleEnglishParagraph() {
    return QStringLiteral("And the word went out over the hills, and those who heard it kept it in "
                          "their hearts through the long winter of the years that followed %1.");
}
inline QString sampleKoreanParagraph() {
    return QStringLiteral("그리고 그 말씀이 언덕 너머로 퍼져 나갔고, 그것을 들은 이들은 뒤따른 "
                          "긴 겨울 동안 마음에 간직하였다 %1.");
}

// The statement AppDatabase::getParagraphsByBook runs.
inline const QByteArray& bookParagraphsQuery() {
    static const QByteArray sql = (QStringLiteral("SELECT ") + Paragraphs::def().selectList() +
                                   QStringLiteral(" FROM paragraphs WHERE book_id = ? ORDER BY chapter_id ASC, "
                                                  "order_index ASC"))
                                      .toUtf8();
    return sql;
}

// A book's paragraphs read with the SQLite C API alone over the same statement, on a read-only
// connection of its own: the baseline of AppDatabase::getParagraphsByBook. `Utf16` reads the texts
// as UTF-16 instead of UTF-8.
template <bool Utf16 = false> class RawBookReader {
  public:
    explicit RawBookReader(const QString& path) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READONLY, nullptr);
        if (sqlite3_prepare_v2(_db, bookParagraphsQuery().constData(), -1, &_st, nullptr) != SQLITE_OK)
            _st = nullptr;
    }
    ~RawBookReader() {
        sqlite3_finalize(_st);
        sqlite3_close(_db);
    }
    RawBookReader(const RawBookReader&) = delete;
    RawBookReader& operator=(const RawBookReader&) = delete;

    bool ok() const { return _st != nullptr; }

    QList<Paragraph> read(qint64 bookId) {
        QList<Paragraph> ps;
        sqlite3_bind_int64(_st, 1, bookId);
        while (sqlite3_step(_st) == SQLITE_ROW) {
            Paragraph p;
            p.id = sqlite3_column_int64(_st, 0);
            p.bookId = sqlite3_column_int64(_st, 1);
            p.chapterId = optInt(2);
            p.number = optText(3);
            p.bodyEn = text(4);
            p.bodyKo = text(5);
            p.bodyOriginal = optText(6);
            p.note = optText(7);
            p.orderIndex = sqlite3_column_int64(_st, 8);
            p.updatedAt = sqlite3_column_int64(_st, 9);
            ps.append(std::move(p));
        }
        sqlite3_reset(_st);
        return ps;
    }

  private:
    QString text(int i) const {
        if constexpr (Utf16) {
            const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(_st, i));
            return QString::fromUtf16(p, sqlite3_column_bytes16(_st, i) / 2);
        } else {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_st, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(_st, i));
        }
    }
    std::optional<QString> optText(int i) const {
        return sqlite3_column_type(_st, i) == SQLITE_NULL ? std::nullopt : std::optional<QString>(text(i));
    }
    std::optional<qint64> optInt(int i) const {
        return sqlite3_column_type(_st, i) == SQLITE_NULL ? std::nullopt
                                                          : std::optional<qint64>(sqlite3_column_int64(_st, i));
    }

    sqlite3* _db = nullptr;
    sqlite3_stmt* _st = nullptr;
};

// Statements (one or several, parted by ";") run with the SQLite C API alone on a read-only
// connection of their own, every row stepped and every column read as text: the in-process floor
// of code that runs the same statements, without a process start to blur a wait of a few ms.
class RawStatements {
  public:
    RawStatements(const QString& path, const QByteArray& sql) {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &_db, SQLITE_OPEN_READONLY, nullptr);
        _prepare(sql);
    }
    // The same on a connection that stays open after this object: one whose page cache and state
    // are the code's own, as when the code reads pages it keeps between its reads.
    RawStatements(sqlite3* connection, const QByteArray& sql) : _db(connection), _owned(false) { _prepare(sql); }
    ~RawStatements() {
        for (sqlite3_stmt* st : _statements) sqlite3_finalize(st);
        if (_owned) sqlite3_close(_db);
    }
    RawStatements(const RawStatements&) = delete;
    RawStatements& operator=(const RawStatements&) = delete;

    // Empty when every statement prepared.
    const std::string& error() const { return _error; }

    // The rows of every statement, `passes` times over, in one read transaction.
    qsizetype run(int passes = 1) {
        qsizetype rows = 0;
        sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr);
        for (int pass = 0; pass < passes; ++pass)
            for (sqlite3_stmt* st : _statements) {
                while (sqlite3_step(st) == SQLITE_ROW) {
                    for (int c = 0; c < sqlite3_column_count(st); ++c)
                        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
                    ++rows;
                }
                sqlite3_reset(st);
            }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
        return rows;
    }

  private:
    void _prepare(const QByteArray& sql) {
        const char* at = sql.constData();
        const char* end = at + sql.size();
        while (at < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            if (sqlite3_prepare_v2(_db, at, int(end - at), &st, &tail) != SQLITE_OK) {
                _error = sqlite3_errmsg(_db);
                break;
            }
            if (st) _statements.push_back(st);
            at = tail;
        }
    }

    sqlite3* _db = nullptr;
    bool _owned = true;
    std::vector<sqlite3_stmt*> _statements;
    std::string _error;
};

// Writes a ZIP file's entries under `folder`; their names, in order (the floor of a DOCX writer
// zips these again).
inline QStringList unpackZipParts(const QByteArray& zipBytes, const QString& folder) {
    QDir().mkpath(folder);
    const QString zipPath = QDir(folder).filePath(QStringLiteral(".source.zip"));
    QFile f(zipPath);
    f.open(QIODevice::WriteOnly);
    f.write(zipBytes);
    f.close();
    QStringList names;
    for (const ZipFileEntry& e : readZipFileEntries(zipPath)) {
        const QString target = QDir(folder).filePath(e.name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        out.open(QIODevice::WriteOnly);
        out.write(e.bytes);
        names << e.name;
    }
    QFile::remove(zipPath);
    return names;
}

// What `make bench` (scripts/run-benchmarks.sh) reads from a benchmark's label: the benchmark of the
// same program it is measured against ("floor=<name>", the name as the program prints it, with its
// arguments; "floor=<a>,<b>" takes the faster of two) and its targets: the largest ratio of the medians ("target=<r>x") and the largest median
// in milliseconds ("target=<n>ms"). Free text may come before them. A floor itself sets no target.
inline std::string targetLabel(const std::string& floor, double ratio, double ms, const std::string& note = {}) {
    std::string out = note;
    const auto add = [&out](const std::string& field) { out += (out.empty() ? "" : " ") + field; };
    const auto number = [](double v) {
        std::string s = std::to_string(v);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    };
    if (!floor.empty()) add("floor=" + floor);
    if (ratio > 0) add("target=" + number(ratio) + "x");
    if (ms > 0) add("target=" + number(ms) + "ms");
    return out;
}
// Measured against `floor`, at most `ratio` times its median (and at most `ms` when given).
inline void setTarget(benchmark::State& state, const std::string& floor, double ratio, double ms = 0,
                      const std::string& note = {}) {
    state.SetLabel(targetLabel(floor, ratio, ms, note));
}
// Measured against `floor`, with no target of its own yet.
inline void setFloor(benchmark::State& state, const std::string& floor, const std::string& note = {}) {
    state.SetLabel(targetLabel(floor, 0, 0, note));
}
// The figure timed in turn with its floor in each iteration ("paired=<floor>" in the label): the
// counters the table reads, from the two summed times in nanoseconds.
inline void setPairedCounters(benchmark::State& state, qint64 figureNs, qint64 floorNs) {
    if (floorNs <= 0 || state.iterations() <= 0) return;
    state.counters["paired_floor_ms"] = double(floorNs) / 1e6 / double(state.iterations());
    state.counters["paired_ratio"] = double(figureNs) / double(floorNs);
}
// A wait with no floor to compare with: at most `ms` milliseconds.
inline void setTimeTarget(benchmark::State& state, double ms, const std::string& note = {}) {
    state.SetLabel(targetLabel({}, 0, ms, note));
}

// The longest gap between two turns of the UI thread's event loop while it lives, seen by a
// timer of 1 ms: how long the screen would have held still.
class StallMeter {
  public:
    StallMeter() {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            const qint64 now = _clock.nsecsElapsed();
            _longest = std::max(_longest, now - _last);
            _last = now;
        });
        _clock.start();
        _last = 0;
        _timer.start();
    }
    double longestMs() const { return double(_longest) / 1e6; }

  private:
    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _last = 0;
    qint64 _longest = 0;
};

// Runs the event loop until `done`, turning at once whenever it can; the longest gap between two
// turns in ms, from the first turn on. `each` runs at every turn (a press on a picker that came).
inline double longestGap(const std::function<bool()>& done, const std::function<void()>& each = {}) {
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 last = -1;
    qint64 longest = 0;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) longest = std::max(longest, now - last);
        last = now;
        if (each) each();
        if (done()) loop.quit();
    });
    turn.start();
    loop.exec();
    return double(longest) / 1e6;
}

// `pattern` (with one %1) under `folder`, numbered past every earlier call of the process: each
// repetition of a benchmark starts from files of its own.
inline QString freshPath(const QString& folder, const QString& pattern) {
    static int counter = 0;
    return QDir(folder).filePath(pattern.arg(++counter));
}

// What runs after the last benchmark while the application still stands: widgets kept across
// benchmarks (in statics) must go before it, or their destructors run into a gone application.
inline std::vector<std::function<void()>>& finishSteps() {
    static std::vector<std::function<void()>> steps;
    return steps;
}
inline void atFinish(std::function<void()> step) {
    finishSteps().push_back(std::move(step));
}

// Runs the benchmarks offscreen with a private HOME; `prepare` builds their data before anything
// is timed.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The zone as the program's host sets it.
    host::pinLocalTimeZone();
    test::TempHome home;
    // Data kept in statics that are never destroyed would leave its temporary folders behind:
    // inside the private home they go with it.
    const QString temporaries = QDir(QDir::homePath()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(temporaries);
    const std::optional<QByteArray> outerTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temporaries));
    QApplication app(argc, argv);
    // The style the program paints with, floors included.
    QApplication::setStyle(new CachedTextStyle);
    if (prepare) prepare();
    if (const int status = runBenchmarksOfFlags(argc, argv)) return status;
    for (auto it = finishSteps().rbegin(); it != finishSteps().rend(); ++it) (*it)();
    finishSteps().clear();
    if (outerTemp) qputenv("TMPDIR", *outerTemp);
    else qunsetenv("TMPDIR");
    return 0;
}

// As runBenchmarks, with the repetitions of every benchmark in a shuffled order, each at its own
// moment, so that a figure and its floor meet the machine alike. A flag given on the command line
// still wins.
inline int runBenchmarksInterleaved(int argc, char** argv, const std::function<void()>& prepare = {}) {
    std::vector<char*> args(argv, argv + argc);
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), interleaved);
    const int count = int(args.size());
    args.push_back(nullptr);
    return runBenchmarks(count, args.data(), prepare);
}

// The floor of storing a book: its book, chapter and paragraph rows through the C API alone, on a
// connection of its own, with prepared inserts in one transaction.
class RawBookInserter {
  public:
    explicit RawBookInserter(const QString& databasePath) {
        sqlite3_open(QFile::encodeName(databasePath).constData(), &_db);
        sqlite3_busy_timeout(_db, 5000);
        // The workspace connection's page cache: with SQLite's smaller one a large book spills
        // pages before its commit, which the store does not.
        sqlite3_exec(_db, ("PRAGMA cache_size = -" + std::to_string(AppDatabase::kCacheKiB)).c_str(), nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(_db, "INSERT INTO chapters (book_id, code, title_en, title_ko, level, order_index) VALUES (?, ?, ?, ?, 0, ?)",
                           -1, &_chapter, nullptr);
        sqlite3_prepare_v2(_db, "INSERT INTO paragraphs (book_id, chapter_id, number, body_en, body_ko, order_index) "
                                "VALUES (?, ?, ?, ?, '', ?)", -1, &_para, nullptr);
        sqlite3_prepare_v2(_db, "INSERT INTO books (code, collection, title_en, title_ko, order_index) "
                                "VALUES ('raw', 'user-tree', ?, ?, 0)", -1, &_book, nullptr);
    }
    ~RawBookInserter() {
        sqlite3_finalize(_book);
        sqlite3_finalize(_chapter);
        sqlite3_finalize(_para);
        sqlite3_close(_db);
    }
    RawBookInserter(const RawBookInserter&) = delete;
    RawBookInserter& operator=(const RawBookInserter&) = delete;

    void insert(const QList<ChapterDraft>& chapters, const QString& titleEn, const QString& titleKo) {
        sqlite3_exec(_db, "BEGIN", nullptr, nullptr, nullptr);
        text(_book, 1, titleEn);
        text(_book, 2, titleKo);
        sqlite3_step(_book);
        sqlite3_reset(_book);
        const sqlite3_int64 book = sqlite3_last_insert_rowid(_db);
        for (int c = 0; c < chapters.size(); ++c) {
            const ChapterDraft& ch = chapters.at(c);
            sqlite3_bind_int64(_chapter, 1, book);
            text(_chapter, 2, ch.code);
            text(_chapter, 3, ch.titleEn);
            text(_chapter, 4, ch.titleKo);
            sqlite3_bind_int(_chapter, 5, c);
            sqlite3_step(_chapter);
            sqlite3_reset(_chapter);
            const sqlite3_int64 chapterId = sqlite3_last_insert_rowid(_db);
            for (int p = 0; p < ch.paragraphs.size(); ++p) {
                sqlite3_bind_int64(_para, 1, book);
                sqlite3_bind_int64(_para, 2, chapterId);
                text(_para, 3, ch.paragraphs.at(p).number);
                text(_para, 4, ch.paragraphs.at(p).bodyEn);
                sqlite3_bind_int(_para, 5, p);
                sqlite3_step(_para);
                sqlite3_reset(_para);
            }
        }
        sqlite3_exec(_db, "COMMIT", nullptr, nullptr, nullptr);
    }
    void dropInserted() { sqlite3_exec(_db, "DELETE FROM books WHERE code = 'raw'", nullptr, nullptr, nullptr); }

  private:
    static void text(sqlite3_stmt* st, int i, const QString& s) {
        sqlite3_bind_text16(st, i, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
    }
    sqlite3* _db = nullptr;
    sqlite3_stmt* _book = nullptr;
    sqlite3_stmt* _chapter = nullptr;
    sqlite3_stmt* _para = nullptr;
};

} // namespace zelvora::bench
