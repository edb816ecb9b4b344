// Glossary broadcast: the particle-aware replacement over a long Korean text beside a bare
// globalMatch of its pattern; the library scan, the apply and its undo, each beside the same
// statements (and replacements, and backup lines) run through the SQLite C API.
#include "bench_support.h"

#include "services/research/cards/sr_cell_refix.h"
#include "services/research/cards/sr_gloss.h"
#include "services/research/cards/sr_gloss_broadcast.h"
#include "services/research/cards/sr_particle_swap.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/grid/sr_card_read.h"
#include "services/research/grid/sr_overlay.h"
#include "services/settings/app_settings.h"
#include "ui/research/gloss_broadcast_dialog.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QRegularExpressionMatchIterator>
#include <QTimer>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

// The counts depend on each other. The first kProposals paragraphs get an open proposal, and user
// note i goes to paragraph kProposals + i * 20, so the last one lands on index 3,000 + 1,999 * 20
// = 42,980. With these values kUserNotes can grow to 2,350 before the index runs past the 50,000
// paragraphs.
constexpr int kParagraphs = 50000;
constexpr int kUserNotes = 2000;
constexpr int kProposals = 3000;

// Made on the first call and removed with its contents when the program ends. The workspace, the
// raw backup log and the research file all lie in it, so every run starts from an empty directory.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

// Filled once by prepare() and only read afterwards: BM_RawGlobalMatch and BM_Swap must go over
// the same text for their times to be comparable.
QString s_text;
const QString kOld = QStringLiteral("성전");
const QString kNew = QStringLiteral("예배소");
const QStringList kOlds{QStringLiteral("성전"), QStringLiteral("성막")};

// 50 KB of Korean text holding the old rendering 200 times, 30 of them as a word of its own.
QString longText() {
    // The fixed seed gives the same text on every run. BM_Swap's check for exactly 30 replacements
    // relies on that as much as the times do.
    QRandomGenerator rng(7);
    QString out;
    int placed = 0;
    while (out.toUtf8().size() < 50 * 1024 || placed < 200) {
        out += bench::hangulSyllables(rng, 40) + u' ';
        // Rounds 0, 6, 12 up to 174 put the word on its own, which makes 30. The other 170 of the
        // first 200 rounds put it behind another syllable, where the swap has to leave it alone.
        // Later rounds add filler only, until the size is reached.
        if (placed < 200) out += placed % 6 == 0 && placed < 180 ? QStringLiteral("성전은 ") : QStringLiteral("대성전은 ");
        ++placed;
    }
    return out;
}

// The order matters: the workspace is opened before database() is used, the bridge is installed
// before uids and proposals are written, and the extras table is ensured before the user notes go
// in. The data of the apply, the card step and the re-fix is left out on purpose and made at first
// use, so that the plain scan is timed without it.
void prepare() {
    s_text = longText();
    bench::openEmptyWorkspace(dir());
    AppDatabase& db = database();
    KqzBridge::install(db);
    ParagraphExtrasService::instance().ensureTableAndReload(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('b', 'Bench', '책', 0)"));
    QList<qint64> ids;
    // One transaction for all the rows; otherwise each of the 50,000 inserts, and each proposal
    // with its uid, would be a commit of its own and the preparation would take far longer.
    db.sql().transaction([&] {
        for (int i = 0; i < kParagraphs; ++i) {
            // Every 25th body holds both old renderings, 2,000 in all. Of these, 120 are among the
            // first 3,000 paragraphs, which have open proposals, so 1,880 are left for the scan's
            // paragraph step.
            const QString body = i % 25 == 0 ? QStringLiteral("성전은 %1 성막으로 간다.").arg(i) : bench::sampleKoreanParagraph().arg(i);
            const qint64 id = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                             "order_index) VALUES (?, ?, '', ?, ?)"),
                                              {book, QString::number(i), body, i});
            ids << id;
            if (i < kProposals) {
                // Proposals refer to a paragraph by uid, not by row id. The uid has to exist in
                // kqz_ids, because the scan's query joins through that table to get back to the
                // paragraph. The scan also takes only open proposals whose note contains the
                // analysis mark, so a changed note text must still carry it.
                const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(id));
                db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, "
                                             "author_name, created_at, status, decided_by, decided_name, decided_at, note) "
                                             "VALUES (?, ?, '', ?, ?, 'a', 'A', '2026', 'open', '', '', '', ?)"),
                              {QStringLiteral("s%1").arg(i), uid, i % 3 == 0 ? QStringLiteral("성전과 성막") : body, body,
                               QStringLiteral("분석\n⟦R⟧[]")});
            }
        }
    });
    // Notes start behind the last paragraph with a proposal, since the scan skips the note of a
    // paragraph that has one open. Odd i hold an old rendering and even i hold none, so 1,000 of
    // the 2,000 notes reach the swap and the others test only the cheap rejection.
    for (int i = 0; i < kUserNotes; ++i)
        ParagraphExtrasService::instance().setUserNote(ids.at(kProposals + i * 20),
                                                       i % 2 ? QStringLiteral("성막에서 %1").arg(i) : QStringLiteral("집 %1").arg(i));
}

void BM_RawGlobalMatch(benchmark::State& state) {
    // The pattern is built outside the loop, so the floor is matching alone. Walking the iterator
    // to its end is what makes the matches happen, because globalMatch finds them as they are
    // asked for.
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
    // A guarded phrase that contains the old rendering is passed so that the swap runs with a
    // guard set that is not empty, as it does in the scan.
    const QSet<QString> guarded{QStringLiteral("성전 터")};
    QString out;
    for (auto _ : state) {
        out = _swap(s_text, kOld, kNew, guarded);
        benchmark::DoNotOptimize(out.constData());
    }
    // Counting the replacements is no work of the swap's, which is pure: the last text is read once.
    if (out.count(kNew) != 30) state.SkipWithError("the swap did not make its 30 replacements");
    // The floor is found by its name, so this string must equal the one BM_RawGlobalMatch passes
    // to setFloor. The same holds for the other pairs below.
    bench::setTarget(state, "BM_RawGlobalMatch", 3);
}

// The scan's statements and replacements through the C API on a connection of its own.
void BM_RawScanLoop(benchmark::State& state) {
    // A second connection to the same workspace file. It sees only what the application's
    // connection has committed, which is why prepare() must have finished its transaction by now.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(dir())).constData(), &db);
    // The guarded values and the ids of paragraphs with notes are gathered once, before the
    // timing, so the floor pays only for queries and replacements.
    const QSet<QString> guarded = SrGloss::allValues();
    // The bytes are copied into the QString at once, because SQLite's pointer is good only until
    // the statement is stepped, reset or finalized. A NULL column gives a null pointer with length
    // 0 and becomes an empty string.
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
            // Each paragraph with an open proposal is remembered, even when the swap changes
            // nothing in its text. The two steps below skip these paragraphs, so the proposal
            // stands in for the note and the body.
            open.insert(sqlite3_column_int64(st, 4));
            QString t = text(st, 1);
            // The replacements are chained: the result for the first old word is the input for the
            // second. A text that holds both words, as every third proposal does, therefore goes
            // through both swaps and counts as one hit.
            for (const QString& old : kOlds) t = _swap(t, old, kNew, guarded);
            if (t != text(st, 1)) {
                ++hits;
                planned << sqlite3_column_int64(st, 4);
            }
        }
        sqlite3_finalize(st);
        for (const qint64 pid : noted) {
            QString t = ParagraphExtrasService::instance().userNoteOf(pid);
            // The two contains() calls come before the swap, so the regular expression runs only
            // for notes that can change. A note's result is kept from being optimized away but
            // does not join the planned ids.
            if (open.contains(pid) || !(t.contains(kOlds.at(0)) || t.contains(kOlds.at(1)))) continue;
            for (const QString& old : kOlds) t = _swap(t, old, kNew, guarded);
            benchmark::DoNotOptimize(t);
        }
        for (const QString& old : kOlds) {
            // A LIKE that begins with a wildcard cannot use an index, so each old word costs a
            // read of all the paragraphs. A body with both words comes back in both passes:
            // paragraph index 3,000 is swapped twice and its id is planned twice.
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
        // The books are counted in groups of at most 400 ids, which keeps each statement short:
        // 1,000 planned ids make groups of 400, 400 and 200, and no planned id means no query. The
        // ids are integers from the database, so they can be joined into the SQL without quoting.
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
    // Every statement above is finalized before this point. With one still open sqlite3_close
    // would refuse with SQLITE_BUSY and leave the connection open.
    sqlite3_close(db);
    bench::setFloor(state, "BM_RawScanLoop");
}

void BM_Scan(benchmark::State& state) {
    qsizetype planned = 0;
    for (auto _ : state) {
        // The scan is a task, so the time covers everything up to its result, including the event
        // loop turns spent waiting for it. The plan is only counted and never applied, so each
        // round reads the same rows.
        const GlbPlan plan = test::awaitTask(glbScan(QStringLiteral("Temple"), kOlds, kNew, QStringLiteral("g")), 600000);
        planned = plan.edits.size() + plan.makes.size();
    }
    if (planned == 0) state.SkipWithError("the scan planned nothing");
    state.counters["planned"] = double(planned);
    // This figure holds only while no research cards are on the hub. The benchmarks that call
    // ensureResearchCards() must stay registered after this one, since the cards remain once
    // imported.
    bench::setTarget(state, "BM_RawScanLoop", 2, 0, "no research cards");
}


// The apply's data: 1,000 open proposals, 500 paragraphs with an accepted one, 500 with none, and
// 5,000 cards; made on first use so the scan above never sees them.
constexpr int kEdits = 1000;
constexpr int kReopen = 500;
constexpr int kCreate = 500;
constexpr int kCards = 5000;
using Json = nlohmann::ordered_json;

// The ids run in step with the plan: positions 0 to 999 are the edits, 1,000 to 1,499 the
// paragraphs with an accepted proposal and 1,500 to 1,999 those with none. Raw and application
// benchmarks share this one plan, so both write the same content.
struct ApplyData {
    QList<qint64> pids;
    QStringList uids;
    GlbPlan plan;
};

Json benchItem() {
    // nlohmann reads a braced list as an object only if each element is a pair that starts with a
    // string; one element of another shape would turn the whole into an array. The ordered type
    // keeps the keys in this order when the item is dumped into a note.
    return Json{{"type", 3}, {"old", "성전"}, {"new", "예배소"}, {"en", "Temple"}, {"broadcast", true}};
}

// Built on the first call and then kept. It adds 2,000 paragraphs with the old rendering to the
// workspace, which any scan started later would also find, so the apply and undo benchmarks are
// registered after the scans.
ApplyData& applyData() {
    static ApplyData d = [] {
        ApplyData a;
        AppDatabase& db = database();
        // The card statements of RawApply name sr_overlay, and preparing them fails while that
        // table is missing, so it is ensured before any of them can run.
        SrOverlay::ensure(db);
        const qint64 book = db.sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('ap', 'Apply', '적용', 0)"));
        KqzBridge::ensureUid(db, QStringLiteral("book"), QString::number(book));
        db.sql().transaction([&] {
            for (int i = 0; i < kEdits + kReopen + kCreate; ++i) {
                const qint64 pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                                  "order_index) VALUES (?, ?, '', ?, ?)"),
                                                   {book, QString::number(i), QStringLiteral("성전은 %1").arg(i), i});
                const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
                a.pids << pid;
                a.uids << uid;
                // The last 500 paragraphs get no proposal at all, which sends them down the create
                // path. Of the others, i below 1,000 is open, and 1,000 to 1,499 is accepted with
                // a decision date, which the raw lookup sorts by.
                if (i >= kEdits + kReopen) continue;
                const bool open = i < kEdits;
                db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, "
                                             "author_name, created_at, status, decided_by, decided_name, decided_at, note) "
                                             "VALUES (?, ?, '', ?, ?, 'a', 'A', '2026', ?, '', '', ?, ?)"),
                              {QStringLiteral("ap%1").arg(i), uid, QStringLiteral("성전은 %1").arg(i), QStringLiteral("성전은 %1").arg(i),
                               open ? QStringLiteral("open") : QStringLiteral("accepted"),
                               open ? QString() : QStringLiteral("2026-01-01"), QStringLiteral("분석\n⟦R⟧[]")});
            }
        });
        GlbPlan& p = a.plan;
        p.en = QStringLiteral("Temple");
        p.db = sessionDatabase();
        // Each edit has to repeat its row exactly, because the undo writes text and note back from
        // the plan and not from the database. Edit 5 has the row ap5: cur holds the new rendering
        // in front of the 5, and text and base hold the old one.
        for (int i = 0; i < kEdits; ++i) {
            GlbEdit e;
            e.sid = QStringLiteral("ap%1").arg(i);
            e.text = e.base = QStringLiteral("성전은 %1").arg(i);
            e.note = QStringLiteral("분석\n⟦R⟧[]");
            e.pid = a.pids.at(i);
            e.head = QStringLiteral("분석");
            e.cur = QStringLiteral("예배소는 %1").arg(i);
            e.added.push_back(benchItem());
            p.edits << e;
        }
        // The plan does not say which of these will be reopened and which created. The apply finds
        // out by looking for an accepted proposal, and the rows made above split them into 500 and
        // 500. Json::array is spelled out because a single object in bare braces could be taken as
        // a copy of that object instead of a list around it.
        for (int i = kEdits; i < kEdits + kReopen + kCreate; ++i)
            p.makes << GlbMake{a.pids.at(i), QStringLiteral("성전은 %1").arg(i), QStringLiteral("예배소는 %1").arg(i),
                               Json::array({benchItem()})};
        // The uids card0 to card4999 are distinct, so each card writes a row of its own. They
        // belong to no paragraph of the workspace.
        for (int i = 0; i < kCards; ++i) {
            GlbCard c;
            c.paraUid = QStringLiteral("card%1").arg(i);
            c.dbVersion = QStringLiteral("1");
            c.fields = Json{{"keywords_ko", Json::array({"예배소"})}, {"meaning_ko", "예배소는 크다"}, {"gloss_broadcast", "Temple"}};
            p.cards << c;
        }
        return a;
    }();
    return d;
}

// Drops the kept copies the apply's edits leave, outside the timing: each round then starts from
// the same rows instead of the copies of every round before.
void applyReset() {
    // RawApply names a copy after its proposal, so the copies of ap12 begin with ap12v and match
    // the prefix. Only kept rows go; the proposals themselves have been put back by the undo that
    // runs before this.
    database().sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE status = 'kept' AND substr(sid, 1, 2) = 'ap'"));
}

// The apply's statements through the C API in one transaction, with the same backup lines.
struct RawApply {
    sqlite3* db = nullptr;
    // apply() fills both lists and undo() reads them, so an undo belongs to the last apply on the
    // same object. Each apply clears them first, or an undo would also go through the sids of
    // earlier rounds.
    QStringList created;
    QStringList reopened;
    int round = 0;
    RawApply() {
        sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(dir())).constData(), &db);
        // The application has its own connection to this file. When it holds the write lock, a
        // statement here waits up to five seconds instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db, 5000);
    }
    ~RawApply() { sqlite3_close(db); }
    // The caller owns the statement and must finalize it before the connection closes. A failed
    // prepare gives null, which sqlite3_step answers with an error code and sqlite3_finalize
    // ignores.
    sqlite3_stmt* prep(const char* sql) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        return st;
    }
    static void bind(sqlite3_stmt* st, int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, which is needed because the byte array
        // is gone when this returns. Everything is bound as text, and a null QString goes in as an
        // empty text, not as NULL.
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
    }
    static QString col(sqlite3_stmt* st, int i) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i));
    }
    // Copies a proposal under a new sid with status kept, so it must run before the row is
    // changed. Both statements are reset first, because SQLite does not accept bindings on a
    // statement that has been stepped and not reset. If the sid has no row, nothing is copied.
    void keep(sqlite3_stmt* read, sqlite3_stmt* kept, const QString& sid) {
        sqlite3_reset(read);
        bind(read, 1, sid);
        if (sqlite3_step(read) != SQLITE_ROW) return;
        sqlite3_reset(kept);
        bind(kept, 1, sid + u'v' + QString::number(nowMicros()));
        // Columns count from 0 and parameters from 1. Column 0 is the old sid, which the new one
        // replaces, so column 1, the uid, goes to parameter 2 and column 11, the note, to
        // parameter 12.
        for (int c = 1; c <= 11; ++c) bind(kept, c + 1, col(read, c));
        sqlite3_step(kept);
    }
    // Does the work in the plan's order: edits, then makes, then cards, all in one transaction
    // with each statement prepared once. It leaves behind the rows, the log lines and the two
    // lists that undo() needs.
    void apply(const GlbPlan& plan, QFile& log) {
        ++round;
        created.clear();
        reopened.clear();
        // IMMEDIATE takes the write lock here, so any waiting for the other connection happens
        // before the first row is touched and not halfway through.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* read = prep("SELECT sid, uid, book_uid, text, base, author, author_name, created_at, decided_by, "
                                  "decided_name, decided_at, note FROM kqz_suggestions WHERE sid = ?");
        sqlite3_stmt* kept = prep("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                  "created_at, decided_by, decided_name, decided_at, note, status) VALUES "
                                  "(?,?,?,?,?,?,?,?,?,?,?,?,'kept')");
        sqlite3_stmt* update = prep("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?");
        sqlite3_stmt* latest = prep("SELECT sid, note FROM kqz_suggestions WHERE uid = ? AND status = 'accepted' AND "
                                    "instr(note, ?) > 0 ORDER BY decided_at DESC LIMIT 1");
        sqlite3_stmt* reopen = prep("UPDATE kqz_suggestions SET text = ?, base = ?, status = 'open', decided_by = '', "
                                    "decided_name = '', decided_at = '', note = ? WHERE sid = ?");
        sqlite3_stmt* uid = prep("SELECT uid FROM kqz_ids WHERE kind = 'para' AND local = ?");
        sqlite3_stmt* bookOf = prep("SELECT book_id FROM paragraphs WHERE id = ?");
        sqlite3_stmt* insert = prep("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                    "created_at, status, decided_by, decided_name, decided_at, note) VALUES "
                                    "(?, ?, '', ?, ?, 'a', 'A', ?, 'open', '', '', '', ?)");
        sqlite3_stmt* card = prep("INSERT OR REPLACE INTO sr_overlay (para_uid, db_version, fields_json, base_ko_hash, "
                                  "model, at, run_id, prev_json) VALUES (?,?,?,?,?,?,?,NULL)");
        const QString batch = QStringLiteral("glb") + QString::number(round);
        for (const GlbEdit& e : plan.edits) {
            // The line holds the text and note from before the edit, and it is written and flushed
            // before the row changes. The flush for each line is part of the cost being measured;
            // without it QFile would gather many lines into one write.
            Json line{{"at", isoLocalNow().toStdString()}, {"by", "broadcast"}, {"kind", "edit"}, {"batch", batch.toStdString()},
                      {"sid", e.sid.toStdString()}, {"text", e.text.toStdString()}, {"note", e.note.toStdString()}};
            log.write((JsonText::dump(line) + u'\n').toUtf8());
            log.flush();
            keep(read, kept, e.sid);
            sqlite3_reset(update);
            bind(update, 1, e.cur);
            // The new note is put together from the part before the separator, the separator and
            // the added items as JSON. The old note is not read again, since the plan already
            // carries its head.
            bind(update, 2, e.head + KqzBridge::kItemsSeparator + JsonText::dump(e.added));
            bind(update, 3, e.sid);
            sqlite3_step(update);
        }
        // A make first looks for the newest accepted proposal of its paragraph that carries the
        // analysis mark. If there is one, it is copied, opened again with the new text and its
        // decision fields emptied; if not, a new open proposal is inserted.
        for (const GlbMake& m : plan.makes) {
            sqlite3_reset(uid);
            bind(uid, 1, QString::number(m.pid));
            sqlite3_step(uid);
            const QString u = col(uid, 0);
            sqlite3_reset(latest);
            bind(latest, 1, u);
            bind(latest, 2, KqzBridge::kAnalysisMark);
            if (sqlite3_step(latest) == SQLITE_ROW) {
                const QString sid = col(latest, 0);
                keep(read, kept, sid);
                sqlite3_reset(reopen);
                // The accepted proposal's old values are overwritten here, so the copy made just
                // before is the only place they survive. undo() restores the proposal from that
                // copy.
                bind(reopen, 1, m.cur);
                bind(reopen, 2, m.base);
                bind(reopen, 3, col(latest, 1) + JsonText::dump(m.items));
                bind(reopen, 4, sid);
                sqlite3_step(reopen);
                reopened << sid;
                continue;
            }
            sqlite3_reset(bookOf);
            sqlite3_bind_int64(bookOf, 1, m.pid);
            sqlite3_step(bookOf);
            // The paragraph id at the end keeps two proposals apart when they are made within the
            // same microsecond, since a paragraph appears once in the plan. The time in front
            // keeps the rounds apart.
            const QString sid = QStringLiteral("r") + QString::number(nowMicros()) + QString::number(m.pid);
            sqlite3_reset(insert);
            bind(insert, 1, sid);
            bind(insert, 2, u);
            bind(insert, 3, m.cur);
            bind(insert, 4, m.base);
            bind(insert, 5, isoUtcNow());
            bind(insert, 6, QStringLiteral("새") + KqzBridge::kItemsSeparator + JsonText::dump(m.items));
            sqlite3_step(insert);
            created << sid;
            // A created proposal has no earlier content, so its line names only the sid and,
            // unlike an edit's line, is written after the row.
            Json line{{"at", isoLocalNow().toStdString()}, {"by", "broadcast"}, {"kind", "create"},
                      {"batch", batch.toStdString()}, {"sid", sid.toStdString()}};
            log.write((JsonText::dump(line) + u'\n').toUtf8());
            log.flush();
        }
        for (const GlbCard& c : plan.cards) {
            // The statement replaces a row with the same key, so a card that is already there does
            // not make the insert fail. The earlier fields are written as NULL, which is why
            // undo() can simply delete the row.
            sqlite3_reset(card);
            bind(card, 1, c.paraUid);
            bind(card, 2, c.dbVersion);
            bind(card, 3, JsonText::dump(c.fields));
            bind(card, 4, c.baseKoHash);
            bind(card, 5, QStringLiteral("local/glossary-broadcast"));
            bind(card, 6, isoUtcNow(3));
            bind(card, 7, batch);
            sqlite3_step(card);
        }
        // Some of these can still stand on a row, such as the lookup for the last copy. Finalizing
        // them first lets the commit end the transaction with no reader left open on this
        // connection.
        for (sqlite3_stmt* st : {read, kept, update, latest, reopen, uid, bookOf, insert, card}) sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Takes back the last apply, in one transaction as well. Edits get the plan's old text and
    // note, created proposals are deleted, cards lose their overlay row and reopened proposals
    // return from their kept copies. The status test leaves alone an edited or created row that is
    // no longer open.
    void undo(const GlbPlan& plan) {
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* back = prep("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ? AND status = 'open'");
        sqlite3_stmt* drop = prep("DELETE FROM kqz_suggestions WHERE sid = ? AND status = 'open'");
        sqlite3_stmt* readCard = prep("SELECT prev_json FROM sr_overlay WHERE para_uid = ?");
        sqlite3_stmt* dropCard = prep("DELETE FROM sr_overlay WHERE para_uid = ?");
        // The two bounds turn the prefix search into a range an index on sid can serve: w follows
        // v, so for ap1000 the range from ap1000v up to ap1000w takes in its copies only. The
        // times in the sids have the same number of digits, so the highest sid is the newest copy.
        sqlite3_stmt* copy = prep("SELECT sid, text, base, decided_by, decided_name, decided_at, note FROM kqz_suggestions "
                                  "WHERE sid >= ? AND sid < ? AND substr(sid, 1, length(?)) = ? AND status = 'kept' "
                                  "ORDER BY sid DESC LIMIT 1");
        sqlite3_stmt* accepted = prep("UPDATE kqz_suggestions SET text = ?, base = ?, status = 'accepted', decided_by = ?, "
                                      "decided_name = ?, decided_at = ?, note = ? WHERE sid = ?");
        sqlite3_stmt* dropCopy = prep("DELETE FROM kqz_suggestions WHERE sid = ?");
        for (const GlbEdit& e : plan.edits) {
            sqlite3_reset(back);
            bind(back, 1, e.text);
            bind(back, 2, e.note);
            bind(back, 3, e.sid);
            sqlite3_step(back);
        }
        for (const QString& sid : created) {
            sqlite3_reset(drop);
            bind(drop, 1, sid);
            sqlite3_step(drop);
        }
        for (const GlbCard& c : plan.cards) {
            sqlite3_reset(readCard);
            bind(readCard, 1, c.paraUid);
            sqlite3_step(readCard);
            sqlite3_reset(dropCard);
            bind(dropCard, 1, c.paraUid);
            sqlite3_step(dropCard);
        }
        for (const QString& sid : reopened) {
            sqlite3_reset(copy);
            bind(copy, 1, sid + u'v');
            bind(copy, 2, sid + u'w');
            bind(copy, 3, sid + u'v');
            bind(copy, 4, sid + u'v');
            // Without a copy there is nothing to restore, and the proposal stays open as it is.
            if (sqlite3_step(copy) != SQLITE_ROW) continue;
            sqlite3_reset(accepted);
            // Columns 1 to 6 of the copy are in the order of the first six parameters, and the
            // proposal's own sid is the seventh. Column 0 is the copy's sid, by which the used
            // copy is deleted below. The copies of plain edits are not touched here and are left
            // for applyReset().
            for (int c = 1; c <= 6; ++c) bind(accepted, c, col(copy, c));
            bind(accepted, 7, sid);
            sqlite3_step(accepted);
            sqlite3_reset(dropCopy);
            bind(dropCopy, 1, col(copy, 0));
            sqlite3_step(dropCopy);
        }
        for (sqlite3_stmt* st : {back, drop, readCard, dropCard, copy, accepted, dropCopy}) sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
};

// One log for the raw apply and the raw re-fix, opened at the first call and only appended to. Its
// path comes from dir(), so the directory is made first and outlives the file object, which closes
// before the directory is removed.
QFile& rawLog() {
    static QFile f(dir().filePath(QStringLiteral("raw_backup.jsonl")));
    if (!f.isOpen()) f.open(QIODevice::WriteOnly | QIODevice::Append);
    return f;
}

// The card step: a research file of 20,000 cards on the hub, a quarter of them holding the old
// rendering; put on the hub at first use so the scan above reads no cards.
constexpr int kResearchCards = 20000;

// Writes the whole file on a connection of its own and closes it before anyone imports it. The
// tables are created without a check for existing ones, so the path must not hold a database yet.
void makeResearchFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3* rdb = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &rdb);
    // The batch ends with BEGIN, so the 20,000 inserts below run in one transaction, which the
    // COMMIT after the loop closes.
    sqlite3_exec(rdb,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','glb-sr'),('version','2');"
                 "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
                 "INSERT INTO sr_book VALUES ('bkGlb','glb','Broadcast','일괄');"
                 "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
                 " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
                 " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);"
                 "CREATE INDEX sr_cell_book ON sr_cell(book_uid, ch, pos);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(rdb, "INSERT INTO sr_cell VALUES (?, 'bkGlb', ?, ?, ?, ?, ?, 'The house', ?, ?, '[]', ?, '[]', '[]', '[]')",
                       -1, &st, nullptr);
    for (int i = 0; i < kResearchCards; ++i) {
        const bool hit = i % 4 == 0;
        // Card 12,344 gets chapter 124, number 12,344 and position 44, and as 12,344 divides by 4
        // it holds the old rendering in its keywords, meaning and keyword details. The chapter is
        // text, so the leading zeros make 002 sort before 010.
        const QByteArray values[] = {
            "gc" + QByteArray::number(i),
            QByteArray::number(i / 100 + 1).rightJustified(3, '0'),
            QByteArray::number(i),
            R"(["Temple","light"])",
            hit ? R"(["성전","빛"])" : R"(["집","빛"])",
            hit ? "성전은 빛 가운데 있다" : "집은 빛 가운데 있다",
            R"([{"en":"Aaron","ko":"아론","role_en":"priest","role_ko":"제사장"}])",
            hit ? R"([{"en":"Temple","ko":"성전","note_en":"","note_ko":"성전의 뜰"}])" : R"([{"en":"house","ko":"집"}])",
        };
        int at = 1;
        for (const QByteArray& v : values) {
            // The statement has nine parameters but the array has eight values: the position is
            // the only integer and is bound here on its own. When the fourth value comes up,
            // parameter 4 takes the position and the value itself moves on to parameter 5.
            if (at == 4) sqlite3_bind_int(st, at++, i % 100);
            sqlite3_bind_text(st, at++, v.constData(), int(v.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(rdb, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(rdb);
}

// The static makes the import happen once, whichever benchmark calls first, and later calls cost
// nothing. The file is complete before the hub is started and asked to import it. Nothing takes
// the cards off again.
void ensureResearchCards() {
    static const bool ready = [] {
        const QString docs = dir().filePath(QStringLiteral("hubdocs"));
        QDir().mkpath(docs);
        const QString path = dir().filePath(QStringLiteral("research/broadcast.qrvr"));
        makeResearchFile(path);
        ResearchDbHub::instance().init(docs);
        test::awaitTask(ResearchDbHub::instance().importFile(path), 120000);
        return true;
    }();
    Q_UNUSED(ready);
}

// The cards the card step loads: every book's cells with their overlay.
void BM_CardCells(benchmark::State& state) {
    ensureResearchCards();
    qsizetype n = 0;
    for (auto _ : state) {
        n = 0;
        // The generated file is the only one put on the hub here, so the sum over all books has to
        // be exactly kResearchCards; any other number means the load was not the one to be timed.
        for (const SrBook& book : ScriptureResearch::instance().books()) n += ScriptureResearch::instance().cells(book).first.size();
    }
    if (n != kResearchCards) state.SkipWithError("the cards were not read");
    state.counters["cards"] = double(n);
    bench::setFloor(state, "BM_CardCells", "the card step's loads");
}

// The same cards as the card step reads them now, on its worker's own connections.
void BM_CardRead(benchmark::State& state) {
    ensureResearchCards();
    // The plan is made once, outside the timing, so the loop measures only the reading. The
    // callback may be called several times with a part of the cells, hence the adding up.
    const SrCardReadPlan plan = ScriptureResearch::instance().cardReadPlan();
    qsizetype n = 0;
    for (auto _ : state) {
        n = 0;
        srReadCards(plan, database(), [&n](const SrBook&, QList<SrCell>& cells) { n += cells.size(); });
    }
    if (n != kResearchCards) state.SkipWithError("the cards were not read");
    state.counters["cards"] = double(n);
    bench::setFloor(state, "BM_CardRead", "the card step's loads on its worker");
}

// The whole scan with the card step; less BM_Scan it is the card step.
void BM_ScanWithCards(benchmark::State& state) {
    ensureResearchCards();
    qsizetype cards = 0;
    for (auto _ : state) {
        const GlbPlan plan = test::awaitTask(glbScan(QStringLiteral("Temple"), kOlds, kNew, QStringLiteral("g")), 600000);
        cards = plan.cards.size();
    }
    // Every fourth card holds the old rendering, so 5,000 of the 20,000 must be planned. The check
    // makes sure the card step did its work before its time is used.
    if (cards != kResearchCards / 4) state.SkipWithError("the card step planned another number of cards");
    state.counters["cards"] = double(cards);
    bench::setFloor(state, "BM_ScanWithCards", "card step = this less BM_Scan, beside BM_CardCells");
}

// The longest time the event loop went without a turn while the searching dialog is shown and the
// scan with its card step runs: what each of the dialog's frames may take at most.
void BM_ScanLongestFrame(benchmark::State& state) {
    ensureResearchCards();
    GlossBroadcastDialog dialog(QStringLiteral("g"), glbPairLine(kOlds, kNew));
    dialog.show();
    for (auto _ : state) {
        QElapsedTimer sinceTurn;
        qint64 longest = 0;
        QTimer turn;
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            // The gap is read before the clock restarts; the other way round each gap would come
            // out near zero.
            longest = std::max(longest, sinceTurn.nsecsElapsed());
            sinceTurn.restart();
        });
        sinceTurn.start();
        turn.start();
        const GlbPlan plan = test::awaitTask(glbScan(QStringLiteral("Temple"), kOlds, kNew, QStringLiteral("g")), 600000);
        // The stretch from the last firing to the end of the scan has no firing of its own to
        // record it, so a block at the very end would be missed without this line.
        longest = std::max(longest, sinceTurn.nsecsElapsed());
        turn.stop();
        benchmark::DoNotOptimize(plan.cards.size());
        // The time is given in seconds. It counts only because the benchmark is registered with
        // UseManualTime; otherwise the length of the whole scan would be reported.
        state.SetIterationTime(double(longest) / 1e9);
    }
    bench::setTimeTarget(state, 16, "longest event-loop turn while scanning");
}

// One card's re-fix: 20 terms the glossary now renders otherwise, 3 open proposals holding them all.
constexpr int kRefixPairs = 20;
constexpr int kRefixOpen = 3;

// Besides the paragraph and its card it keeps the proposals' first texts and their note, since
// refixReset() writes those back after every round.
struct RefixData {
    qint64 pid = 0;
    QString uid;
    SrCell card;
    QStringList texts;
    QString note = QStringLiteral("분석\n⟦R⟧[]");
};

// Hangul syllables start at 0xAC00 in blocks of 28 * 21 for the first consonant and 28 for the
// vowel, so for i below 20 each word ends in a different syllable with no final consonant. For i =
// 1 that is 0xAC00 + 588 + 28 = 0xAE68. The new word ends in the same syllable as the old one, so
// both take the same form of a particle.
QString refixOld(int i) { return QStringLiteral("옛말") + QChar(0xAC00 + 28 * 21 * (i % 19) + 28 * i); }
QString refixNew(int i) { return QStringLiteral("새말") + QChar(0xAC00 + 28 * 21 * (i % 19) + 28 * i); }

RefixData& refixData() {
    static RefixData d = [] {
        RefixData r;
        AppDatabase& db = database();
        QString glossary;
        for (int i = 0; i < kRefixPairs; ++i) {
            glossary += QStringLiteral("Word%1 = %2\n").arg(i).arg(refixNew(i));
            r.card.terms.push_back({QStringLiteral("Word%1").arg(i), refixOld(i), {}, {}});
        }
        // The lexicon starts on the first re-fix and would then answer for the glossary.
        test::awaitTask(SrGloss::ensureLex(), 120000);
        // The glossary and its languages are stored under the same name, which has to match for
        // them to belong together. Each line pairs an English word of the card with the new
        // rendering, while the card keeps the old one, so all 20 terms differ.
        appSettings().setDomainGlossary(QStringLiteral("타비르 기본 용어집"), glossary);
        appSettings().setDomainGlossaryLangs(QStringLiteral("타비르 기본 용어집"), QStringLiteral("en"), QStringLiteral("ko"));
        const qint64 book = db.sql().insert(
            QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('rf', 'Refix', '재분석', 0)"));
        QString body;
        // The words are followed in turn by two particles in the form used after a vowel, which
        // fits words without a final consonant. The body therefore holds every old term once, each
        // with a particle attached.
        for (int i = 0; i < kRefixPairs; ++i) body += refixOld(i) + (i % 2 ? QStringLiteral("는 ") : QStringLiteral("로 "));
        r.pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                               "VALUES (?, '1', '', ?, 0)"),
                                {book, body});
        r.uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(r.pid));
        r.card.paraUid = r.uid;
        // The three texts differ by the digit at their end and the creation times rise from
        // 2026-01 to 2026-03, so the floor's query, which orders by that time, returns them in a
        // fixed order.
        for (int k = 0; k < kRefixOpen; ++k) {
            r.texts << body + QString::number(k);
            db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, "
                                         "author_name, created_at, status, decided_by, decided_name, decided_at, note) "
                                         "VALUES (?, ?, '', ?, ?, 'a', 'A', ?, 'open', '', '', '', ?)"),
                          {QStringLiteral("rf%1").arg(k), r.uid, r.texts.last(), body, QStringLiteral("2026-0%1").arg(k + 1),
                           r.note});
        }
        return r;
    }();
    return d;
}

// Puts the three proposals back and drops their kept copies, outside the timing.
void refixReset(AppDatabase& db, const RefixData& d) {
    // This runs on the application's connection, so the raw loop must have committed before it is
    // called, or the update would meet the other connection's write lock. Deleting by uid removes
    // the copies whatever their sids look like.
    db.sql().transaction([&] {
        for (int k = 0; k < kRefixOpen; ++k)
            db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?"),
                          {d.texts.at(k), d.note, QStringLiteral("rf%1").arg(k)});
        db.sql().exec(QStringLiteral("DELETE FROM kqz_suggestions WHERE uid = ? AND status = 'kept'"), {d.uid});
    });
}

// The workspace's WAL is copied back into the database every 1,000 pages, and the untimed resets
// write as many pages as the timed steps: each such checkpoint (5 to 15 ms on a busy disk, beside
// steps of about 1 ms) landed by chance in a timed commit of the re-fix or of its floor, one
// window of 50 steps met none and the next two, and the ratio went from 2.0 to 3.1 between runs.
// Both loops run with the automatic checkpoint off and copy the WAL back once after, untimed.
class CheckpointAfter {
  public:
    // The setting belongs to a connection, not to the file, so it is turned off on both the
    // application's and the raw one. The old value has to be read before it is set to 0, since the
    // destructor puts it back.
    explicit CheckpointAfter(sqlite3* raw = nullptr) : _raw(raw) {
        _pages = database().sql().scalar(QStringLiteral("PRAGMA wal_autocheckpoint")).toInt();
        database().sql().scalar(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        if (_raw) sqlite3_wal_autocheckpoint(_raw, 0);
    }
    // Runs when the benchmark function ends, after the timed loop. The settings are restored
    // first, then one checkpoint copies the WAL back; PASSIVE copies what it can without waiting
    // for readers or writers.
    ~CheckpointAfter() {
        if (_raw) sqlite3_wal_autocheckpoint(_raw, _pages);
        database().sql().scalar(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(_pages));
        database().sql().scalar(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    // A copy would restore the settings and run the checkpoint a second time when destroyed,
    // possibly in the middle of a timed loop.
    CheckpointAfter(const CheckpointAfter&) = delete;
    CheckpointAfter& operator=(const CheckpointAfter&) = delete;

  private:
    sqlite3* _raw;
    int _pages = 1000;
};

// What a re-fix writes to each open proposal: the floor writes the same bytes, so that the figure
// and its floor pay the same commit.
const QHash<QString, std::array<QString, 2>>& refixWritten() {
    // Runs the real re-fix once, reads what it left in the three proposals and puts them back, so
    // the floor starts from the same rows as the re-fix. Each row is read by its sid, and one that
    // is missing is left out, which the size check in the floor notices.
    static const QHash<QString, std::array<QString, 2>> written = [] {
        const RefixData& d = refixData();
        test::awaitTask(cellRefixTerms(d.pid, d.card), 600000);
        QHash<QString, std::array<QString, 2>> rows;
        for (int k = 0; k < kRefixOpen; ++k) {
            const QString sid = QStringLiteral("rf%1").arg(k);
            const auto row = database().sql().queryOne(QStringLiteral("SELECT text, note FROM kqz_suggestions WHERE sid = ?"), {sid});
            if (row) rows.insert(sid, {row->value(QStringLiteral("text")).toString(), row->value(QStringLiteral("note")).toString()});
        }
        refixReset(database(), d);
        return rows;
    }();
    return written;
}

// The glossary checks the re-fix makes, apart from it.
void BM_RefixGlossChecks(benchmark::State& state) {
    const RefixData& d = refixData();
    qsizetype pairs = 0;
    for (auto _ : state) pairs = _collectPairs(d.card, nlohmann::ordered_json::array()).size();
    if (pairs != kRefixPairs) state.SkipWithError("the glossary did not answer every term");
    state.counters["pairs"] = double(pairs);
    bench::setFloor(state, "BM_RefixGlossChecks", "SrGloss checks of one card");
}

void BM_RawRefixLoop(benchmark::State& state) {
    const RefixData& d = refixData();
    const auto& written = refixWritten();
    if (written.size() != kRefixOpen) {
        state.SkipWithError("the re-fix wrote no proposal to copy");
        return;
    }
    RawApply raw;
    QFile& log = rawLog();
    // Declared after raw so that it is destroyed first: its destructor still uses the raw
    // connection, which raw closes.
    const CheckpointAfter checkpoint(raw.db);
    for (auto _ : state) {
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* uid = raw.prep("SELECT uid FROM kqz_ids WHERE kind = 'para' AND local = ?");
        sqlite3_stmt* open = raw.prep("SELECT sid, text, note FROM kqz_suggestions WHERE uid = ? AND status = 'open' AND "
                                      "note LIKE '%' || ? || '%' ORDER BY created_at");
        sqlite3_stmt* read = raw.prep("SELECT sid, uid, book_uid, text, base, author, author_name, created_at, decided_by, "
                                      "decided_name, decided_at, note FROM kqz_suggestions WHERE sid = ?");
        sqlite3_stmt* kept = raw.prep("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                      "created_at, decided_by, decided_name, decided_at, note, status) VALUES "
                                      "(?,?,?,?,?,?,?,?,?,?,?,?,'kept')");
        sqlite3_stmt* update = raw.prep("UPDATE kqz_suggestions SET text = ?, note = ? WHERE sid = ?");
        RawApply::bind(uid, 1, QString::number(d.pid));
        sqlite3_step(uid);
        RawApply::bind(open, 1, RawApply::col(uid, 0));
        RawApply::bind(open, 2, KqzBridge::kAnalysisMark);
        // The open proposals are all read before the first write. Updating and inserting in the
        // table while the select is still walking it would leave open which rows it goes on to
        // return.
        QList<std::array<QString, 3>> rows;
        while (sqlite3_step(open) == SQLITE_ROW) rows.push_back({RawApply::col(open, 0), RawApply::col(open, 1), RawApply::col(open, 2)});
        for (const auto& [sid, text, note] : rows) {
            Json line{{"at", isoLocalNow().toStdString()}, {"kind", "edit"}, {"sid", sid.toStdString()},
                      {"text", text.toStdString()}, {"note", note.toStdString()}};
            log.write((JsonText::dump(line) + u'\n').toUtf8());
            log.flush();
            raw.keep(read, kept, sid);
            sqlite3_reset(update);
            // value() returns a new array, and binding it to this reference keeps it alive until
            // the end of the round. A sid that is not in the map would give two empty strings; the
            // size check before the loop and the fixed sids rule that out.
            const std::array<QString, 2>& to = written.value(sid);
            RawApply::bind(update, 1, to[0]);
            RawApply::bind(update, 2, to[1]);
            RawApply::bind(update, 3, sid);
            sqlite3_step(update);
        }
        for (sqlite3_stmt* st : {uid, open, read, kept, update}) sqlite3_finalize(st);
        sqlite3_exec(raw.db, "COMMIT", nullptr, nullptr, nullptr);
        // The commit comes before the pause, so it is part of the measured time, and the lock is
        // free for the reset on the other connection.
        state.PauseTiming();
        refixReset(database(), d);
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawRefixLoop");
}

void BM_CellRefix(benchmark::State& state) {
    const RefixData& d = refixData();
    int count = 0;
    const CheckpointAfter checkpoint;
    for (auto _ : state) {
        // The result's count is the number of proposals rewritten. It must be 3 in the last round
        // too, which also shows that the resets in between gave the re-fix its work back.
        count = test::awaitTask(cellRefixTerms(d.pid, d.card), 600000).count;
        state.PauseTiming();
        refixReset(database(), d);
        state.ResumeTiming();
    }
    if (count != kRefixOpen)
        state.SkipWithError(QStringLiteral("the re-fix rewrote %1 open proposals").arg(count).toStdString().c_str());
    bench::setTarget(state, "BM_RawRefixLoop", 3);
}

void BM_RawApplyLoop(benchmark::State& state) {
    const GlbPlan& plan = applyData().plan;
    // One object for all rounds, since the undo needs the lists of the apply before it. The plan
    // is fetched first, so its tables and rows exist before the timing starts.
    RawApply raw;
    for (auto _ : state) {
        raw.apply(plan, rawLog());
        state.PauseTiming();
        // The undo, then the deletion of the copies it leaves, bring the tables back to their
        // first state outside the timing. Without them the second round would find no accepted
        // proposals to reopen and the table would grow.
        raw.undo(plan);
        applyReset();
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawApplyLoop");
}

void BM_Apply(benchmark::State& state) {
    const GlbPlan& plan = applyData().plan;
    qsizetype written = 0;
    for (auto _ : state) {
        const GlbUndo undo = test::awaitTask(glbApply(plan), 600000);
        // The 1,000 makes are divided between created and reopened, so the four lists together
        // must come to 1,000 + 500 + 500 + 5,000 = 7,000.
        written = undo.edited.size() + undo.created.size() + undo.reopened.size() + undo.cards.size();
        state.PauseTiming();
        test::awaitTask(glbUndo(undo), 600000);
        applyReset();
        state.ResumeTiming();
    }
    if (written != kEdits + kReopen + kCreate + kCards) state.SkipWithError("the apply did not write the whole plan");
    bench::setTarget(state, "BM_RawApplyLoop", 3);
}

void BM_RawUndoLoop(benchmark::State& state) {
    const GlbPlan& plan = applyData().plan;
    RawApply raw;
    for (auto _ : state) {
        // The apply runs again in every round, untimed, because an undo uses up what it takes
        // back: the created rows, the overlay rows and the copies of reopened proposals are gone
        // after it.
        state.PauseTiming();
        raw.apply(plan, rawLog());
        state.ResumeTiming();
        raw.undo(plan);
        state.PauseTiming();
        applyReset();
        state.ResumeTiming();
    }
    bench::setFloor(state, "BM_RawUndoLoop");
}

void BM_Undo(benchmark::State& state) {
    const GlbPlan& plan = applyData().plan;
    for (auto _ : state) {
        state.PauseTiming();
        // The undo takes the record this very apply returned and not the plan, so each round needs
        // a fresh one.
        const GlbUndo undo = test::awaitTask(glbApply(plan), 600000);
        state.ResumeTiming();
        test::awaitTask(glbUndo(undo), 600000);
        state.PauseTiming();
        applyReset();
        state.ResumeTiming();
    }
    bench::setTarget(state, "BM_RawUndoLoop", 3);
}

} // namespace

// Benchmarks run in the order they are registered, and the order here matters: each floor stands
// before the figure compared with it, the plain scan before the first one that imports cards, and
// the re-fix and apply, which add rows and a glossary, after all the scans.
BENCHMARK(BM_RawGlobalMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Swap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawScanLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardCells)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CardRead)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWithCards)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanLongestFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefixGlossChecks)->Unit(benchmark::kMillisecond);
// The re-fix is short, so it and its floor get 50 rounds against the 5 of the long steps. Both
// have the same number, so both write the same amount to the WAL before the one checkpoint at the
// end.
BENCHMARK(BM_RawRefixLoop)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellRefix)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawApplyLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Apply)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawUndoLoop)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Undo)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
