// Research card panels: a batch of 90 cards against the AI stand-in answering after 200 ms beside
// its bound (a third of the waits, three at a time, plus the card look-ups timed apart), a
// keystroke in the revision box's edit field with its re-marking beside the word comparison alone,
// and a passage reference into a 5,000-paragraph book beside the raw read of the book's bodies
// with the same normalising loop. The talk history of a 1,200-paragraph book beside its three
// grouped statements in the sqlite3 program, and a 500-message room's first paint beside its rows read
// by a plain SQLite loop and the bubbles that fill the view drawn from bare Markdown documents.
#include "bench_support.h"

#include "platform/credential_store.h"
#include "services/ai/deep_seek_service.h"
#include "services/research/cards/sr_card_batch.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "services/research/hub/research_db_hub.h"
#include "services/research/grid/scripture_research.h"
#include "services/research/cards/sr_card_auto.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/workspace/paragraph_extras_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"

#include <QThread>

#include "services/reading/src_focus.h"
#include "services/reading/src_link_snap.h"
#include "services/analysis/revision_overlay.h"
#include "ui/research/judge_notes_panel.h"
#include "ui/research/sr_rev_box.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/research/talk_history_panel.h"
#include "services/analysis/rev_talk_store.h"
#include "util/text_diff.h"

#include <QElapsedTimer>
#include <QListView>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTextDocument>
#include <QStringListModel>
#include <QTest>
#include <QTextEdit>
#include <nlohmann/json.hpp>

using namespace zelvora;

namespace {

// Index i runs from 0 to 4999 while the stored paragraph number is i + 1. lastPassage() relies on
// this count to name the text of the last body, so it follows when the size changes.
constexpr int kBookParagraphs = 5000;
constexpr int kProposalChars = 2000;

// Created at the first call and kept until the program ends. It holds the workspace database and,
// in its "hub" folder, the hand-made research file, so both go when the directory is removed.
QTemporaryDir& dir() {
    static QTemporaryDir d;
    return d;
}

// Filled during prepare() and only read by the benchmarks. The raw floors open s_dbPath with their
// own SQLite connection, so they read the same rows as the program's code does.
qint64 s_bookId = 0;
QString s_dbPath;
QString s_reference;
QString s_proposal;

// A reference text and a proposal of about 2,000 characters that differs from it in every
// seventh word.
void makeTexts() {
    // A fixed seed gives the same two texts in each run, so timings of the word comparison and the
    // keystroke can be set beside earlier ones.
    QRandomGenerator rng(7);
    QStringList ref, prop;
    int chars = 0;
    // The count takes each proposal word plus one space, so the joined text is one character
    // shorter than the count. If the count stands at 1998 and a four-character word follows, it
    // becomes 2003, the joined text has 2002 characters, and left() below cuts it to 2000.
    for (int i = 0; chars < kProposalChars; ++i) {
        const QString w = bench::hangulSyllables(rng, 1 + int(rng.bounded(4)));
        ref << w;
        // Words 3, 10, 17 and so on are replaced by three fresh syllables. The original has one to
        // four, so the two texts can differ in length as well as in wording. Only the proposal is
        // cut to size; the reference keeps its full length.
        prop << (i % 7 == 3 ? bench::hangulSyllables(rng, 3) : w);
        chars += int(prop.last().size()) + 1;
    }
    s_reference = ref.join(QLatin1Char(' '));
    s_proposal = prop.join(QLatin1Char(' ')).left(kProposalChars);
}

constexpr int kBatchCards = 90;
constexpr int kAnswerMs = 200;
QStringList s_cardUids;
// Written by BM_CardLookups and read by BM_Batch90Cards, so the look-ups have to run first. When a
// filter leaves them out this stays 0 and the batch's bound holds the waits alone.
double s_lookupsMs = 0;

// The stand-in answers on a thread of its own, each request after 200 ms.
struct StandIn {
    QThread thread;
    QObject context;
    test::LocalAiServer* server = nullptr;
    QString url;
    StandIn() {
        context.moveToThread(&thread);
        thread.start();
        // The blocking connection holds the constructor until the lambda has finished, so server
        // and url are set before the caller can read them. The caller must be on another thread: a
        // blocking call to one's own thread would deadlock.
        QMetaObject::invokeMethod(&context, [this] {
            server = new test::LocalAiServer();
            server->fallback = [](const test::LocalAiServer::Request&) {
                // The reply is the same for each request that comes here, so cards differ in
                // neither the size nor the parsing of their answer. It carries the word of the
                // user's changed text, 약속, in place of the card's 언약.
                test::LocalAiServer::Reply r = test::LocalAiServer::chat(QStringLiteral(
                    R"({"keywords_ko":["약속","모세"],"keywords_detail":[{"en":"covenant","ko":"약속"}],)"
                    R"("meaning_ko":"새 뜻","people":[{"en":"Moses","ko":"모세"}],"note":"고침"})"));
                r.delayMs = kAnswerMs;
                return r;
            };
            url = server->url();
        }, Qt::BlockingQueuedConnection);
    }
    ~StandIn() {
        // A QObject with live sockets has to be deleted on its own thread, while that thread's
        // event loop still runs. Only after this blocking call may the loop be told to quit, and
        // wait() is needed because destroying a QThread that is still running aborts the program.
        QMetaObject::invokeMethod(&context, [this] { delete server; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

StandIn& standIn() {
    // Started at the first call, which makeBatchBook() makes when it sets the service address, and
    // stopped when the program's static objects are destroyed.
    static StandIn s;
    return s;
}

// 90 fitting cards whose final text the user changed, so each one goes to the engine.
void makeBatchBook() {
    AppDatabase& db = database();
    KqzBridge::install(db);
    ParagraphExtrasService::instance().ensureTableAndReload(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('gen', 'Genesis', '', 1)"));
    const QString docs = dir().filePath(QStringLiteral("hub"));
    QDir().mkpath(docs);
    ResearchDbHub::instance().init(docs);
    // The research file is written with the plain SQLite API and then brought in through
    // importFile(), so the cards reach the program by its import and not by direct writes to its
    // tables.
    const QString path = docs + QStringLiteral("/batch.qrvr");
    sqlite3* rdb = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &rdb);
    // The script ends in BEGIN, which leaves a transaction open over the card rows inserted in the
    // loop below. The COMMIT after the loop closes it, so the 90 rows cost one commit and not 90.
    sqlite3_exec(rdb,
                 "CREATE TABLE db_info (k TEXT PRIMARY KEY, v TEXT);"
                 "INSERT INTO db_info VALUES ('kind','scripture'),('uuid','bench-batch'),('version','2');"
                 "CREATE TABLE sr_book (book_uid TEXT, code TEXT, title_en TEXT, title_ko TEXT);"
                 "INSERT INTO sr_book VALUES ('bkGen','gen','Genesis','창세기');"
                 "CREATE TABLE sr_cell (para_uid TEXT, book_uid TEXT, ch TEXT, num TEXT, pos INTEGER, keywords_en TEXT,"
                 " keywords_ko TEXT, meaning_en TEXT, meaning_ko TEXT, people_json TEXT, events_json TEXT,"
                 " keywords_detail_json TEXT, themes_en TEXT, themes_ko TEXT, crossrefs_json TEXT);BEGIN",
                 nullptr, nullptr, nullptr);
    for (int i = 0; i < kBatchCards; ++i) {
        const QString uid = QStringLiteral("f%1").arg(i);
        const qint64 id = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                                         "VALUES (?, ?, ?, ?, ?)"),
                                          {book, QString::number(i + 1), QStringLiteral("Moses made a covenant with God (%1).").arg(i),
                                           QStringLiteral("모세가 하나님과 언약을 맺었다."), i});
        // The paragraph is given the same uid that its card row carries as para_uid, f0 to f89.
        // This shared uid is what ties a paragraph of the workspace to its card in the imported
        // file.
        KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(id), uid);
        // The stored body says 언약 and this text says 약속, while the card's keywords still list 언약.
        // That difference is what leaves the card something to refresh.
        ParagraphExtrasService::instance().setUserNote(id, QStringLiteral("모세가 하나님과 약속을 맺었다."));
        // Values go in by position, so their order has to match the fifteen columns of sr_cell
        // above. The second placeholder is used twice, quoted for num and bare for pos: for i = 0
        // the row begins 'f0','bkGen','1','1',1.
        const QByteArray row = QStringLiteral("INSERT INTO sr_cell VALUES ('%1','bkGen','1','%2',%2,'[\"covenant\",\"Moses\"]',"
                                              "'[\"언약\",\"모세\"]',NULL,NULL,'[{\"en\":\"Moses\",\"ko\":\"모세\"}]',"
                                              "NULL,NULL,NULL,NULL,NULL)")
                                   .arg(uid)
                                   .arg(i + 1)
                                   .toUtf8();
        sqlite3_exec(rdb, row.constData(), nullptr, nullptr, nullptr);
        s_cardUids << uid;
    }
    sqlite3_exec(rdb, "COMMIT", nullptr, nullptr, nullptr);
    // The connection is closed after the commit and before the import, so the importer finds a
    // complete file that no other connection holds open.
    sqlite3_close(rdb);
    test::awaitTask(ResearchDbHub::instance().importFile(path), 60000);
    // Loaded after the import so that the new book's cards can be found by uid. BM_Batch90Cards
    // dereferences each look-up without a test and depends on this.
    ScriptureResearch::instance().loadUserBooks();
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(standIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
    srCardSetAuto(true);
    srSetCardEngine(QStringLiteral("primary"));
}

constexpr int kJudged = 2000;
QList<JudgeCell> s_judgeCells;
QStringList s_lineTexts;

// One deviating item on 2,000 of the 5,000 paragraphs, as the overlay holds them.
void makeJudgedItems() {
    AppDatabase& db = database();
    const QList<QVariantMap> paras = db.sql().query(
        QStringLiteral("SELECT id, number FROM paragraphs WHERE book_id = ? ORDER BY order_index, id"), {s_bookId});
    db.sql().transaction([&] {
        for (int i = 0; i < paras.size(); ++i) {
            const qint64 pid = paras[i].value(QStringLiteral("id")).toLongLong();
            // The cell is recorded before the test below, so s_judgeCells covers all 5,000
            // paragraphs, those without an item too. The panel therefore has to find the 2,000
            // lines among cells that have none.
            s_judgeCells.append({pid, paras[i].value(QStringLiteral("number")).toString(), QStringLiteral("c%1").arg(pid)});
            // Two of each five paragraphs get an item: indexes 0, 1, 5, 6, 10, 11 and so on, which
            // makes 2,000 of 5,000.
            if (i % 5 > 1) continue;
            const QString uid = KqzBridge::ensureUid(db, QStringLiteral("para"), QString::number(pid));
            // A summary line comes first, then the marker line and a JSON array with one item.
            // Both placeholders are the same one, so a single arg() fills the old and the new
            // wording: for i = 5 they read "빛 5" and "광명 5".
            const QString note = QStringLiteral("요약\n\u27E6R\u27E7[{\"type\":3,\"old\":\"빛 %1\",\"new\":\"광명 %1\","
                                                "\"reason\":\"용어를 맞춤\",\"deviates\":true}]").arg(i);
            db.sql().exec(QStringLiteral("INSERT INTO kqz_suggestions (sid, uid, book_uid, text, base, author, author_name, "
                                         "created_at, status, note) VALUES (?, ?, '', '글', '옛 글', 'a', 'A', ?, 'open', ?)"),
                          {QStringLiteral("j%1").arg(i), uid, QStringLiteral("2025-01-01"), note});
        }
    });
    // The overlay is reloaded after the transaction has committed, because the lines are taken
    // from what it holds in memory. Without the reload judgeLinesOf() would not see the rows just
    // inserted, and the floor's list of texts would be made from too few lines.
    test::awaitTask(revisionOverlay().reload(), 120000);
    for (const JudgeLine& l : judgeLinesOf(s_judgeCells))
        s_lineTexts << JudgePanel::recordText(l);
}

// Runs events until `ready` holds.
void settle(const std::function<bool()>& ready) {
    // There is no time limit here, so the condition must be one that the processed events will
    // bring about, such as a panel's load ending.
    while (!ready())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
}

constexpr int kTalkParagraphs = 1200;
// Rooms sit on the even paragraph indexes, so this has to stay half of kTalkParagraphs. The
// messages of a room are kTalkRows / kTalkRooms, here 30000 / 600 = 50.
constexpr int kTalkRooms = 600;
constexpr int kTalkRows = 30000;
constexpr int kLongRoom = 500;
QList<JudgeCell> s_talkCells;
QList<JudgeCell> s_longCells;
QList<RevTalkRow> s_longRoom;

QString talkAnswer(int i) {
    return QStringLiteral("**Point %1.** The word *light* here stands for the first day's gift, and the translation keeps "
                          "it.\n\n- the Korean keeps the order of the clauses\n- the glossary term stays as it is\n\n"
                          "A closing sentence that wraps over more than one line in a bubble of the transcript.").arg(i);
}

RevTalkRow talkRow(const QString& sid, int idx, qint64 pid, int i) {
    RevTalkRow r;
    r.sid = sid;
    r.idx = idx;
    r.pid = pid;
    r.cell = QStringLiteral("\u00A7%1").arg(pid);
    r.type = 3;
    r.itemOld = QStringLiteral("빛 %1").arg(i);
    r.itemNew = QStringLiteral("광명 %1").arg(i);
    // The note test comes first and takes indexes 24, 49, 74 and so on; of the rest, odd indexes
    // are answers and even ones questions. A room of 50 has 24 questions, 24 answers and 2 notes,
    // and a room of 500 has 240, 240 and 20.
    r.role = i % 25 == 24 ? QStringLiteral("note") : i % 2 ? QStringLiteral("assistant") : QStringLiteral("user");
    r.content = r.role == u"assistant" ? talkAnswer(i)
                : r.role == u"note"    ? QStringLiteral("\u2713 반영함")
                                       : QStringLiteral("왜 여기서는 광명이 더 나은가요? 질문 %1").arg(i);
    // Minutes wrap after 60 messages: index 60 gets the time of index 0 again. Rows of a long room
    // therefore share times, and the reading statement's order needs the id after the time to be
    // definite.
    r.at = QStringLiteral("2025-03-07T09:%1:00.000000").arg(i % 60, 2, 10, QChar(u'0'));
    r.engine = r.role == u"assistant" ? QStringLiteral("DeepSeek \u00B7 bench") : QString();
    r.usd = r.role == u"assistant" ? 0.0012 : 0;
    return r;
}

// A 1,200-paragraph book with 600 rooms of 50 messages (a whole-cell room every tenth), and two
// rooms of 500 messages on cells of their own.
void makeTalks() {
    AppDatabase& db = database();
    RevTalkStore::ensure(db);
    const qint64 book = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('talks', 'T', '', 2)"));
    db.sql().transaction([&] {
        for (int p = 0; p < kTalkParagraphs; ++p) {
            const qint64 pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                              "order_index) VALUES (?, ?, 'Light.', '빛.', ?)"),
                                               {book, QString::number(p + 1), p});
            s_talkCells.append({pid, QString::number(p + 1), QStringLiteral("t%1").arg(pid)});
            if (p % 2) continue;
            const int room = p / 2;
            // Rooms 9, 19, 29 and so on are whole-cell rooms, 60 of the 600; room 9 belongs to
            // paragraph index 18. They take the sid made by cellSid() and the index -1, where a
            // room about one item has index 0.
            const bool whole = room % 10 == 9;
            const QString sid = whole ? RevTalkStore::cellSid(pid) : QStringLiteral("s%1").arg(pid);
            for (int i = 0; i < kTalkRows / kTalkRooms; ++i)
                RevTalkStore::insert(db, talkRow(sid, whole ? -1 : 0, pid, i));
        }
        // These paragraphs go into the same book but not into s_talkCells, so the history
        // benchmark's count of rooms is not changed by them.
        for (int r = 0; r < 2; ++r) {
            const qint64 pid = db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, "
                                                              "order_index) VALUES (?, ?, 'Long.', '긴.', ?)"),
                                               {book, QStringLiteral("L%1").arg(r + 1), kTalkParagraphs + r});
            s_longCells.append({pid, QStringLiteral("L%1").arg(r + 1), QStringLiteral("l%1").arg(pid)});
            for (int i = 0; i < kLongRoom; ++i) {
                RevTalkRow row = talkRow(QStringLiteral("long%1").arg(r), 0, pid, i);
                RevTalkStore::insert(db, row);
                // Only the first long room is kept in memory. It is the one whose sid, long0, the
                // floor reads from the database, so the bubbles it draws come from the same room.
                if (r == 0) s_longRoom << row;
            }
        }
    });
}

// The order matters. The fake credential store is in place before makeBatchBook() saves a key, and
// the workspace is open before database() is used. The passage book is inserted before
// makeJudgedItems() looks up its paragraphs by s_bookId.
void prepare() {
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    bench::openEmptyWorkspace(dir());
    s_dbPath = bench::workspaceDatabasePath(dir());
    AppDatabase& db = database();
    s_bookId = db.sql().insert(
        QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index) VALUES ('passages', 'P', '', 0)"));
    db.sql().transaction([&] {
        for (int i = 0; i < kBookParagraphs; ++i)
            db.sql().insert(QStringLiteral("INSERT INTO paragraphs (book_id, number, body_en, body_ko, order_index) "
                                           "VALUES (?, ?, ?, ?, ?)"),
                            {s_bookId, QString::number(i + 1), bench::sampleEnglishParagraph().arg(i),
                             bench::sampleKoreanParagraph().arg(i), i});
    });
    makeTexts();
    makeBatchBook();
    makeJudgedItems();
    makeTalks();
}

void BM_CardLookups(benchmark::State& state) {
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const QString& uid : std::as_const(s_cardUids))
            benchmark::DoNotOptimize(ScriptureResearch::instance().cellByUid(uid));
        total += t.nsecsElapsed() / 1e6;
    }
    // The mean time of one pass over all 90 cards, in milliseconds, which is the share of a single
    // batch.
    s_lookupsMs = total / double(state.iterations());
    state.SetLabel("the batch's card look-ups");
}

void BM_Batch90Cards(benchmark::State& state) {
    QList<SrCell> cards;
    for (const QString& uid : std::as_const(s_cardUids))
        cards << *ScriptureResearch::instance().cellByUid(uid);
    int done = 0;
    for (auto _ : state) {
        // Clearing the overlay and preparing the batch stay outside the timing. Results saved by
        // an earlier run are deleted first, so the cards start from their imported state.
        state.PauseTiming();
        database().sql().exec(QStringLiteral("DELETE FROM sr_overlay"));
        SrCardBatch batch(cards, QStringLiteral("Genesis"), {}, QStringLiteral("bench"));
        batch.prepare();
        state.ResumeTiming();
        test::awaitTask(batch.run(), 120000);
        // Reported beside the time because a card that fails at once is quicker than one that
        // waits for its answer. A short time means something only when this count is near 90.
        done = batch.succeeded();
    }
    state.counters["succeeded"] = done;
    // With three workers the waits are 90 x 200 ms / 3 = 6000 ms, and the 15 percent allowance
    // makes 6900 ms. The measured look-ups are added without an allowance.
    const double bound = 1.15 * (kBatchCards * kAnswerMs / 1000.0 / SrCardBatch::kWorkers) * 1000.0 + s_lookupsMs;
    bench::setTimeTarget(state, bound, "1.15 x 90 x 0.2 s / 3 + the look-ups");
}

// The passage of the book's last paragraph: the scan reads every body before it.
nlohmann::ordered_json lastPassage() {
    // The passage has leading spaces, capitals and a number of its own: 4999, the index put into
    // the last body by prepare(). It is meant to be matched after normalising, as the raw floor
    // does with both needle and bodies.
    return {{"code", "passages"},
            {"hl", QStringLiteral("  THE LONG winter of the years that followed %1.").arg(kBookParagraphs - 1).toStdString()}};
}

void BM_RawBodiesAndNormalise(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(s_dbPath).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QString needle = srcNormalize(QString::fromStdString(lastPassage()["hl"].get<std::string>()));
    // The statement is prepared, run and finalised in each iteration, so the floor pays for a
    // complete query. The needle is normalised once before the loop and is not part of the time.
    for (auto _ : state) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, body_en FROM paragraphs WHERE book_id = ? ORDER BY order_index, id", -1, &st,
                           nullptr);
        sqlite3_bind_int64(st, 1, s_bookId);
        QList<std::pair<qint64, QString>> bodies;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char16_t*>(sqlite3_column_text16(st, 1));
            const int bytes = sqlite3_column_bytes16(st, 1);
            // SQLite gives the size in bytes and QString wants UTF-16 units, hence the halving.
            // The QString copies the text, which is needed because SQLite's pointer is valid only
            // until the next step.
            bodies.append({sqlite3_column_int64(st, 0), srcNormalize(QString(reinterpret_cast<const QChar*>(text), bytes / 2))});
        }
        sqlite3_finalize(st);
        qint64 found = 0;
        // The search begins after all bodies have been read and normalised. It stops at the first
        // match, which for this passage lies at the end of the list.
        for (const auto& [id, body] : bodies)
            if (body.contains(needle)) {
                found = id;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
    sqlite3_close(db);
    state.SetLabel("raw SELECT of the bodies + normalise");
}

void BM_PassageReferenceFirst(benchmark::State& state) {
    const nlohmann::ordered_json ref = lastPassage();
    // The first resolution makes the snapshot table.
    resolveSrcRef(ref);
    for (auto _ : state) {
        state.PauseTiming();
        // Both the memory cache and the stored snapshots are emptied, or the call would be
        // answered from an earlier resolution. Rows are deleted and the table is kept, so its
        // creation is not timed.
        resetSrcLinkCache();
        database().sql().exec(QStringLiteral("DELETE FROM src_link_snap"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(resolveSrcRef(ref));
    }
    bench::setTarget(state, "BM_RawBodiesAndNormalise", 1.5);
}

void BM_PassageReferenceRepeat(benchmark::State& state) {
    const nlohmann::ordered_json ref = lastPassage();
    // This untimed call fills the cache, so the timed ones are repeats even when this benchmark
    // runs alone.
    resolveSrcRef(ref);
    for (auto _ : state)
        benchmark::DoNotOptimize(resolveSrcRef(ref));
    bench::setTimeTarget(state, 0.05, "from memory");
}

void BM_WordDiffOfTheProposal(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(wordDiff(s_reference, s_proposal));
    state.SetLabel("wordDiff of the same texts");
}

void BM_EditFieldKeystroke(benchmark::State& state) {
    QTextEdit field;
    field.resize(600, 400);
    field.setPlainText(s_proposal);
    RevBlueController marks(&field, s_reference);
    field.show();
    field.moveCursor(QTextCursor::End);
    int typed = 0;
    // A gesture: ten letters typed, each taken back.
    for (auto _ : bench::frames(state, 20)) {
        // A letter, then its removal: the text stays near 2,000 characters.
        QTest::keyClick(&field, ++typed % 2 ? Qt::Key_A : Qt::Key_Backspace);
        benchmark::DoNotOptimize(marks.marks().size());
    }
    bench::setTimeTarget(state, 16, "keystroke with its re-marking");
}

void BM_BareListOfLineTexts(benchmark::State& state) {
    for (auto _ : state) {
        QListView view;
        QStringListModel model(s_lineTexts);
        view.setModel(&model);
        // With uniform sizes the view need not measure each of the lines, which keeps the floor to
        // a cheap list. The window size is the same as the panel's, so both paint an equal area.
        view.setUniformItemSizes(true);
        view.resize(720, 800);
        view.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(view.grab());
    }
    state.SetLabel("a bare QListView of the line texts");
}

void BM_JudgeLinesAlone(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(judgeLinesOf(s_judgeCells));
    state.SetLabel("the lines from the overlay, no widget");
}

void BM_NotesPanelOpen(benchmark::State& state) {
    int lines = 0;
    for (auto _ : state) {
        // Construction, first layout, painting and destruction all fall inside the iteration, as
        // they do for the bare list it is compared with.
        JudgePanel panel(s_judgeCells, {}, QStringLiteral("Bench"));
        panel.resize(720, 800);
        panel.show();
        QApplication::processEvents();
        benchmark::DoNotOptimize(panel.grab());
        lines = int(panel.shown().size());
    }
    state.counters["lines"] = lines;
    bench::setTarget(state, "BM_BareListOfLineTexts", 2);
}

void BM_NotesFilterChange(benchmark::State& state) {
    JudgePanel panel(s_judgeCells, {}, QStringLiteral("Bench"));
    panel.resize(720, 800);
    panel.show();
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        // The filter alternates between "empty" and "all", so consecutive iterations never ask for
        // the filter already set, and each one is a real change.
        panel.setFilter(++n % 2 ? QStringLiteral("empty") : QStringLiteral("all"));
        benchmark::DoNotOptimize(panel.grab());
    }
    bench::setTimeTarget(state, 16, "filter change with its paint");
}

void BM_NotesOverlayNotification(benchmark::State& state) {
    JudgePanel panel(s_judgeCells, {}, QStringLiteral("Bench"));
    panel.resize(720, 800);
    panel.show();
    QApplication::processEvents();
    for (auto _ : state) {
        // The signal is sent by hand while the overlay's content stays the same. The time is
        // therefore the panel's own response and its repaint, without a reload of the overlay.
        emit revisionOverlay().changed();
        benchmark::DoNotOptimize(panel.grab());
    }
    bench::setTimeTarget(state, 16, "overlay notification with its paint");
}

void BM_TalkRoomsInSqliteCli(benchmark::State& state) {
    const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        state.SkipWithError("sqlite3 is not installed");
        return;
    }
    QList<qint64> ids;
    for (const JudgeCell& c : std::as_const(s_talkCells))
        ids << c.pid;
    // The statements come from the same function the program offers for its talk rooms, so the
    // command-line floor cannot drift from them when they are edited.
    const QStringList statements = srTalkRoomStatements(ids, false);
    const QString script = statements.join(QStringLiteral(";\n")) + u';';
    qsizetype rows = 0;
    for (auto _ : state) {
        QProcess p;
        p.start(cli, {QStringLiteral("-readonly"), s_dbPath, script});
        p.waitForFinished(120000);
        // The program prints one line for each row, so counting line breaks gives the number of
        // rooms, to be compared with the panel's counter. Starting the process is part of the
        // measured time.
        rows = p.readAllStandardOutput().count('\n');
    }
    state.counters["rooms"] = double(rows);
    state.counters["statements"] = double(statements.size());
    state.SetLabel("the three grouped statements in the sqlite3 program");
}

void BM_TalkHistoryLoad(benchmark::State& state) {
    TalkHistPanel panel(s_talkCells, {}, QStringLiteral("Bench"));
    panel.resize(960, 800);
    panel.show();
    // Showing the panel starts a load of its own. It has to end first, or the first timed load
    // would overlap with it.
    settle([&] { return !panel.loading(); });
    for (auto _ : state)
        test::awaitTask(panel._load(), 120000);
    state.counters["rooms"] = double(panel.rooms().size());
    state.counters["statements"] = panel.statements();
    bench::setTarget(state, "BM_TalkRoomsInSqliteCli", 1.5);
}

constexpr QSize kTalkView(960, 800);

// The room's 500 rows read by a plain SQLite loop over the store's statement, every column turned
// into text, as the panel's read does.
qint64 rawLongRoomRead(sqlite3_stmt* st, const QByteArray& sid, qint64 pid) {
    // SQLITE_STATIC means SQLite keeps the pointer without copying, so the caller's byte array
    // must live as long as the binding is in use.
    sqlite3_bind_text(st, 1, sid.constData(), int(sid.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, 2, 0);
    // The third parameter is compared with -1, so a 0 here switches off the whole-cell half of the
    // WHERE clause. Only rows with this sid and index 0 can match, whatever the two pid values
    // are.
    sqlite3_bind_int(st, 3, 0);
    sqlite3_bind_int64(st, 4, pid);
    sqlite3_bind_int64(st, 5, pid);
    qint64 rows = 0;
    qint64 bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            bytes += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)), sqlite3_column_bytes(st, c))
                         .size();
    }
    // Resetting lets the next iteration run the same prepared statement again and ends the read it
    // held open on the database.
    sqlite3_reset(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

// The room's rows read raw, then the bubbles that fill a transcript of the panel's size, each
// answer a Markdown document of the bubble's width, drawn once.
void BM_BareMarkdownBubbles(benchmark::State& state) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(QFile::encodeName(s_dbPath).constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(raw,
                       "SELECT * FROM rev_talk WHERE (sid = ? AND idx = ?) OR (? = -1 AND ? > 0 AND idx = -1 AND pid = ?) "
                       "ORDER BY at, id",
                       -1, &st, nullptr);
    const QByteArray sid = QByteArrayLiteral("long0");
    const qint64 pid = s_longCells.first().pid;
    int drawn = 0;
    qint64 read = 0;
    for (auto _ : state) {
        read = rawLongRoomRead(st, sid, pid);
        // The image is declared before its painter, so the painter is destroyed first; a QPainter
        // must not outlive the device it paints on.
        QImage view(kTalkView, QImage::Format_ARGB32_Premultiplied);
        view.fill(Qt::white);
        QPainter painter(&view);
        std::vector<std::unique_ptr<QTextDocument>> docs;
        qreal y = 0;
        for (const RevTalkRow& m : std::as_const(s_longRoom)) {
            // Documents are laid out only until the view's 800 pixels are filled, and the last one
            // may run over the edge. The other messages of the room are read from the database but
            // cost no layout here.
            if (y >= kTalkView.height()) break;
            auto doc = std::make_unique<QTextDocument>();
            if (m.role == u"assistant")
                doc->setMarkdown(m.content);
            else
                doc->setPlainText(m.content);
            doc->setTextWidth(520);
            painter.save();
            painter.translate(0, y);
            doc->drawContents(&painter);
            painter.restore();
            y += doc->size().height() + 12;
            docs.push_back(std::move(doc));
        }
        drawn = int(docs.size());
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    // A changed table or sid would leave the raw read with few or no rows and make the floor far
    // too quick, so a count other than 500 marks the result as failed.
    if (read != kLongRoom) state.SkipWithError("the raw read did not find the room");
    state.counters["bubbles"] = drawn;
    state.counters["rows"] = double(read);
    state.SetLabel("the room read raw and bare Markdown documents of the bubbles in view");
}

// Whether the transcript painted on screen since the room's messages came: its viewport or a
// bubble in it, painted and flushed to the window.
class TranscriptPaint : public QObject {
  public:
    TranscriptPaint(TalkHistPanel& panel) : _viewport(panel.messageList()->viewport()) {
        QObject::connect(&panel, &TalkHistPanel::messagesLoaded, this, [this] { _loaded = true; });
        // A filter on the application sees the events of all its widgets, so bubbles created after
        // this point are covered without a filter on each.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~TranscriptPaint() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Call it before selecting a room. The load may finish inside select(), and clearing the flags
    // afterwards would lose that signal and leave painted() false.
    void arm() { _loaded = _painted = false; }
    bool loaded() const { return _loaded; }
    bool painted() const { return _painted; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Paints that arrive before the messages are loaded still show the previous room and are
        // not counted. The filter only watches: it returns false, so each event goes on to its
        // widget.
        if (_loaded && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w == _viewport || _viewport->isAncestorOf(w)) _painted = true;
        }
        return false;
    }

  private:
    // Borrowed from the panel, which must outlive this object. The benchmark declares the panel
    // first, so the watcher is destroyed before it.
    QWidget* _viewport;
    bool _loaded = false;
    bool _painted = false;
};

// Two 500-message rooms in turn: each iteration reads a room not shown before and ends when the
// window has painted it, as the user sees it; the room's paint is the one the window makes, not a
// second one into a pixmap beside it.
void BM_LongRoomFirstPaint(benchmark::State& state) {
    TalkHistPanel panel(s_longCells, {}, QStringLiteral("Bench"));
    TranscriptPaint paint(panel);
    panel.resize(kTalkView);
    panel.show();
    // The first room shown and painted, before the timing.
    settle([&] { return !panel.loading() && panel.messages().size() == kLongRoom && paint.painted(); });
    QElapsedTimer limit;
    int turn = 0;
    for (auto _ : state) {
        paint.arm();
        limit.start();
        // The turn is raised first, so the order is room 1, room 0, room 1 and so on, and no
        // iteration selects the room that the one before it left on screen.
        panel.select(panel.rooms().at(++turn % 2).key());
        // The room may be loaded before select() returns; its paint is then the next events'.
        while (!paint.painted() && limit.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // Reached without a paint only after 120 seconds. The message tells whether the messages
        // never arrived or arrived and were not drawn.
        if (!paint.painted()) {
            state.SkipWithError(paint.loaded() ? "the room was not painted" : "the room was not shown");
            break;
        }
    }
    state.counters["messages"] = double(panel.messages().size());
    bench::setTarget(state, "BM_BareMarkdownBubbles", 2);
}

void BM_LongRoomScrollStep(benchmark::State& state) {
    TalkHistPanel panel(s_longCells, {}, QStringLiteral("Bench"));
    panel.resize(kTalkView);
    panel.show();
    settle([&] { return !panel.loading() && panel.messages().size() == kLongRoom; });
    ParagraphListView* view = panel.messageList();
    QApplication::processEvents();
    // A gesture: a second of wheel steps.
    for (auto _ : bench::frames(state, 60)) {
        // Three wheel lines down, back to the top at the end.
        const int next = view->scrollOffset() + 3 * 20;
        // Each step moves the offset by 60, and a step that would pass the end returns to the top.
        // The scrolling can thus go on for any number of iterations without standing still at the
        // bottom.
        view->setScrollOffset(next > view->maxScrollOffset() ? 0 : next);
        benchmark::DoNotOptimize(view->viewport()->grab());
    }
    bench::setTimeTarget(state, 16, "scroll step with its paint");
}

} // namespace

// Wall-clock time is needed here because the work is done in a child process, whose processor time
// is not counted for the benchmark's own thread.
BENCHMARK(BM_TalkRoomsInSqliteCli)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TalkHistoryLoad)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareMarkdownBubbles)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongRoomFirstPaint)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongRoomScrollStep)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareListOfLineTexts)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JudgeLinesAlone)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesPanelOpen)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesFilterChange)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NotesOverlayNotification)->Iterations(20)->Unit(benchmark::kMillisecond);
// Registered ahead of the batch, which adds the result of this one to its bound.
BENCHMARK(BM_CardLookups)->Iterations(5)->Unit(benchmark::kMillisecond);
// One iteration is enough, since a batch waits about six seconds. Real time is used because those
// waits take almost no processor time and would otherwise vanish from the figure.
BENCHMARK(BM_Batch90Cards)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawBodiesAndNormalise)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassageReferenceFirst)->Iterations(20)->Unit(benchmark::kMillisecond);
// No fixed count here: one call should take less than 0.05 ms, so the library chooses enough
// iterations for a steady figure.
BENCHMARK(BM_PassageReferenceRepeat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordDiffOfTheProposal)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditFieldKeystroke)->Iterations(100)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, &prepare);
}
