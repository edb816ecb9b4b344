// The AI chat: term fixing of a long answer with a large glossary, the relevant glossary lines,
// the session search beside the same statement through the bare C API, the streaming bubble's
// update beside one Markdown render of the final text, and a long session's transcript beside the
// raw SELECT of its rows.
#include "bench_support.h"

#include "bench_stand_in.h"

#include "services/chat/ai_chat_service.h"
#include "services/chat/chat_term_fix.h"
#include "services/ai/deep_seek_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "ui/chat/chat_transcript.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>

namespace zelvora {
namespace {

// Function-local statics, here and below, are made on first use and returned by reference.
// prepare() assigns them once before the benchmarks read them; until then they are empty.
QString& glossaryText() {
    static QString text;
    return text;
}

QString& longAnswer() {
    static QString text;
    return text;
}

QString& databasePath() {
    static QString path;
    return path;
}

// A null pointer until prepare() has run. The benchmarks that dereference it rely on that order.
std::shared_ptr<AiChatSession>& bigSession() {
    static std::shared_ptr<AiChatSession> session;
    return session;
}

// 5,000 glossary lines, a 50 KB answer that names some of their terms, and a workspace with a
// session of 2,000 messages written through to its table.
void prepare() {
    // The seed is fixed, so each run builds the same glossary and answer and its times can be
    // compared with an earlier run's.
    QRandomGenerator rng(7);
    QString glossary;
    for (int i = 0; i < 5000; ++i) {
        if (i % 10 == 0) glossary += QStringLiteral("%1 = %2\n").arg(bench::hangulSyllables(rng, 3), bench::hangulSyllables(rng, 3));
        else glossary += QStringLiteral("Term%1 Name = %2\n").arg(i).arg(bench::hangulSyllables(rng, 3));
    }
    glossaryText() = glossary;
    QString answer;
    int n = 0;
    // size() counts UTF-16 units of two bytes, so 25,600 of them make the 50 KB. The last
    // paragraph may run past that.
    while (answer.size() < 50 * 1024 / 2) {
        // The step of 37 spreads the names over the glossary: n = 0, 1, 2 give Term0, Term37,
        // Term74. When n is a multiple of ten so is the number, for example Term370, and the
        // glossary has no such line, so about one name in ten finds no term.
        answer += bench::hangulSyllables(rng, 3) + QStringLiteral("(Term%1 Name)은 ").arg((n * 37) % 5000) +
                  bench::sampleKoreanParagraph().arg(n) + QLatin1Char('\n');
        ++n;
    }
    longAnswer() = answer;

    // Static, because the folder is deleted with this object, and the raw SQLite benchmarks open
    // the database file by its path long after prepare() has returned.
    static QTemporaryDir dir;
    const QString folder = bench::openEmptyWorkspace(dir);
    databasePath() = bench::workspaceDatabasePath(dir);
    Q_UNUSED(folder);
    AiChatService& chat = AiChatService::instance();
    bigSession() = test::awaitTask(chat.createNewSession());
    Database& db = database().sql();
    // One transaction around all the inserts. Without it each of the 2,000 rows would be a commit
    // of its own.
    db.transaction([&] {
        for (int i = 0; i < 2000; ++i) {
            const bool user = i % 2 == 0;
            const QString content = user ? bench::sampleEnglishParagraph().arg(i)
                                         : QStringLiteral("## Answer %1\n\n%2 **covenant** and `code`.\n\n- one\n- two")
                                               .arg(i)
                                               .arg(bench::sampleEnglishParagraph().arg(i));
            db.exec(QStringLiteral("INSERT INTO ai_chat_messages (chat_id, role, content, is_error, created_at) VALUES (?, ?, ?, 0, ?)"),
                    {bigSession()->id, user ? QStringLiteral("user") : QStringLiteral("assistant"), content,
                     QStringLiteral("2026-01-01T00:00:00.000")});
            // The same message goes into the session in memory, in the order of the rows. The
            // transcript is built from this list and its floor reads the table, so both must hold
            // the same 2,000 messages.
            bigSession()->messages.append(std::make_shared<AiChatMessage>(
                AiChatMessage{user ? QStringLiteral("user") : QStringLiteral("assistant"), content, QDateTime::currentDateTime(), false}));
        }
    });
}

// The stand-in answers 50 ms after the request with the head and the first data line together,
// then the rest.
bench::ThreadedStandIn& streamStandIn() {
    // One server for the whole process, started at the first call. The app's settings and curl
    // both take their address from it, so the two benchmarks meet the same 50 ms delay and the
    // same script.
    static bench::ThreadedStandIn s([](const test::LocalAiServer::Request&) {
        test::LocalAiServer::Reply r = test::LocalAiServer::stream({{0, test::LocalAiServer::deltaEvent(QStringLiteral("First words"))},
                                                                   {30, test::LocalAiServer::deltaEvent(QStringLiteral(" and the rest."))}});
        r.delayMs = 50;
        return r;
    });
    return s;
}

void prepareTarget() {
    CredentialStore::setInstance(std::make_unique<test::FakeCredentialStore>());
    Preferences::instance().setBool(AiConsent::kPrefKey, true);
    appSettings().setDeepSeekApiUrl(streamStandIn().url);
    appSettings().setDeepSeekApiKey(QStringLiteral("sk-bench"));
    appSettings().setDeepSeekModel(QStringLiteral("bench-model"));
}

// From sending to the first text painted in the answer's bubble.
void BM_FirstTokenPainted(benchmark::State& state) {
    AiChatService& chat = AiChatService::instance();
    ChatTranscript view;
    view.resize(800, 600);
    view.show();
    for (auto _ : state) {
        // A new session for each pass: its list starts without the earlier answers, so the test
        // for two messages below means this pass's question and its answer.
        const auto session = test::awaitTask(chat.createNewSession());
        QElapsedTimer clock;
        qint64 paintedNs = -1;
        // The slot holds this pass's session, clock and paintedNs by reference, so it must be
        // disconnected before the pass ends.
        const QMetaObject::Connection c = QObject::connect(&chat, &AiChatService::changed, &view, [&] {
            // Notifications are passed over until the answer has some text, and again once the
            // first paint has been timed.
            if (paintedNs >= 0 || session->messages.size() < 2 || session->messages.last()->content.isEmpty()) return;
            view.showSession(session, 13);
            // repaint() draws before it returns, where update() would only post the paint and the
            // clock would stop too early.
            view.viewport()->repaint();
            paintedNs = clock.nsecsElapsed();
        });
        clock.start();
        // Waits for the whole answer, not only its first words, so that nothing of this stream
        // runs into the next pass. The extra wait isn't counted, since the slot has already taken
        // the time.
        test::awaitTask(chat.sendMessage(QStringLiteral("Tell me")), 20000);
        QObject::disconnect(c);
        // The slot takes any text in the last message for an answer, so the error flag is checked
        // as well.
        if (paintedNs < 0 || session->messages.last()->isError) state.SkipWithError("no streamed text");
        state.SetIterationTime(double(paintedNs) / 1e9);
    }
    bench::setFloor(state, "BM_CurlStartTransferOfTheSameStream");
}
BENCHMARK(BM_FirstTokenPainted)->UseManualTime()->Unit(benchmark::kMillisecond);

// curl's wait for the first byte of the same scripted stream.
void BM_CurlStartTransferOfTheSameStream(benchmark::State& state) {
    const QString body = QStringLiteral(R"({"model":"bench-model","temperature":0.7,"stream":true,"messages":[{"role":"user","content":"Tell me"}]})");
    for (auto _ : state) {
        QProcess curl;
        // The body goes to /dev/null, which leaves the figure from -w alone on standard output.
        // curl counts it in seconds from its own start of the transfer, so launching the process
        // is not in it.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                            QStringLiteral("%{time_starttransfer}"), QStringLiteral("-H"),
                                            QStringLiteral("Content-Type: application/json"), QStringLiteral("--data-binary"), body,
                                            streamStandIn().url});
        if (!curl.waitForFinished(20000) || curl.exitCode() != 0) state.SkipWithError("curl failed");
        state.SetIterationTime(QString::fromUtf8(curl.readAllStandardOutput()).toDouble());
    }
}
BENCHMARK(BM_CurlStartTransferOfTheSameStream)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FixChatTerms50KB(benchmark::State& state) {
    // Parsed once outside the loop: only the fixing of the answer is timed.
    const auto glossary = chatGlossaryOf(glossaryText());
    for (auto _ : state) {
        const ChatTermFixResult r = fixChatTerms(longAnswer(), *glossary);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_FixChatTerms50KB)->Unit(benchmark::kMillisecond);

// Eight messages, each with a term added: Term0, Term11, and so on to Term77. Term0 has no line in
// the glossary, as its line holds a Hangul term, so seven of them can be found.
void BM_RelevantGlossaryLastEight(benchmark::State& state) {
    QStringList recent;
    for (int i = 0; i < 8; ++i)
        recent.append(bigSession()->messages[i]->content + QStringLiteral(" Term%1 Name").arg(i * 11));
    const QString joined = recent.join(QLatin1Char('\n'));
    (void)chatGlossaryOf(glossaryText());
    for (auto _ : state) {
        // Getting the glossary from its text is part of each timed pass, but the first call for
        // this text was made before the loop.
        const QString lines = relevantChatGlossary(*chatGlossaryOf(glossaryText()), joined);
        benchmark::DoNotOptimize(lines);
    }
}
BENCHMARK(BM_RelevantGlossaryLastEight)->Unit(benchmark::kMillisecond);

void BM_SessionSearch2000(benchmark::State& state) {
    for (auto _ : state) {
        // The messages that can match all belong to the big session, so the result is one id. The
        // sessions BM_FirstTokenPainted adds hold only its question and the scripted answer, which
        // don't contain the phrase.
        const QSet<QString> ids = test::awaitTask(AiChatService::instance().searchSessionsForQuery(QStringLiteral("years that followed 1999")));
        if (ids.size() != 1) state.SkipWithError("no hit");
    }
    bench::setFloor(state, "BM_RawSqliteOfTheSameSearch");
}
BENCHMARK(BM_SessionSearch2000)->Unit(benchmark::kMillisecond);

// The floor: the same statement through the C API alone, prepared once on a connection of its own
// in this process, so that no process start is measured beside a search of half a millisecond.
void BM_RawSqliteOfTheSameSearch(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // The pattern starts with %, so LIKE can't use an index to narrow the search and has to test
    // the text row by row.
    sqlite3_prepare_v2(db, "SELECT DISTINCT chat_id FROM ai_chat_messages WHERE content LIKE ? "
                           "UNION SELECT id AS chat_id FROM ai_chats WHERE title LIKE ?", -1, &st, nullptr);
    const QByteArray pattern = QByteArrayLiteral("%years that followed 1999%");
    for (auto _ : state) {
        // SQLITE_STATIC makes SQLite keep the pointer without copying the bytes, so pattern is
        // declared outside the loop and outlives every step.
        sqlite3_bind_text(st, 1, pattern.constData(), -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 2, pattern.constData(), -1, SQLITE_STATIC);
        QSet<QString> ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.insert(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        // A statement that has been stepped must be reset before it takes new bindings; without
        // this the next pass's binds would fail.
        sqlite3_reset(st);
        if (ids.size() != 1) state.SkipWithError("no hit");
    }
    // The statement goes first: sqlite3_close refuses to close a connection that still has an open
    // statement.
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqliteOfTheSameSearch)->Unit(benchmark::kMillisecond);

// A 50 KB Markdown answer arriving in 2,000 deltas; every 80 ms notification shows what came.
QString streamedAnswer() {
    QString md;
    for (int i = 0; md.size() < 50 * 1024; ++i)
        md += QStringLiteral("### Part %1\n\nThe **covenant** of the years %1, with `code` and a [link](https://example.com).\n\n- one\n- two\n\n").arg(i);
    return md;
}

void BM_StreamingBubbleUpdate(benchmark::State& state) {
    const QString md = streamedAnswer();
    auto session = std::make_shared<AiChatSession>();
    session->id = QStringLiteral("stream");
    session->messages.append(std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("user"), QStringLiteral("q"), {}, false}));
    auto answer = std::make_shared<AiChatMessage>(AiChatMessage{QStringLiteral("assistant"), QString(), {}, false});
    // The session and this function share the message, so setting answer->content below changes
    // what the next showSession sees.
    session->messages.append(answer);
    ChatTranscript view;
    view.resize(800, 600);
    view.show();
    // The first rendering of both bubbles happens here, outside the timing. After it, each update
    // should render the answer's bubble alone, which the loop checks.
    view.showSession(session, 13, true);
    // Late in the answer, where each notification costs the most: one more eightieth of the text.
    const qsizetype step = md.size() / 80;
    qsizetype at = md.size() - step * 4;
    // A gesture: a second of the stream, some twelve notifications 80 ms apart.
    for (auto _ : bench::frames(state, 12)) {
        // Cycles through five lengths near the end. For a text of 51,200 the step is 640: 49,280,
        // 49,920, 50,560, 51,200, then back to 48,640, so the cost stays that of a late update
        // however many passes run.
        at = at + step > md.size() ? md.size() - step * 4 : at + step;
        answer->content = md.left(at);
        view.showSession(session, 13, true);
        view.document()->documentLayout()->documentSize(); // the layout the paint needs
        if (view.lastRenderCount() != 1) state.SkipWithError("more than the streaming bubble was rendered");
    }
    bench::setFloor(state, "BM_OneMarkdownRenderOfTheFinalText");
}
BENCHMARK(BM_StreamingBubbleUpdate)->Unit(benchmark::kMillisecond);

void BM_OneMarkdownRenderOfTheFinalText(benchmark::State& state) {
    const QString md = streamedAnswer();
    // As many renders to a gesture as the streaming bubble's notifications above.
    for (auto _ : bench::frames(state, 12)) {
        // A new document for each render, so nothing laid out in the last pass is reused. The
        // fragment comes from ChatTranscript's own function at the same size of 13.
        QTextDocument doc;
        doc.setDocumentMargin(0);
        QTextCursor(&doc).insertFragment(ChatTranscript::markdownFragment(md, 13));
        doc.setTextWidth(700);
        benchmark::DoNotOptimize(doc.documentLayout()->documentSize());
    }
}
BENCHMARK(BM_OneMarkdownRenderOfTheFinalText)->Unit(benchmark::kMillisecond);

void BM_OpenSessionOf2000(benchmark::State& state) {
    for (auto _ : state) {
        // The view is built anew in each pass, so none of its bubbles are left over. It is never
        // shown; asking for the document's size is what forces the layout.
        ChatTranscript view;
        view.resize(800, 600);
        view.showSession(bigSession(), 13);
        view.document()->documentLayout()->documentSize();
        benchmark::DoNotOptimize(view.bubbleCount());
    }
    bench::setFloor(state, "BM_RawSelectOfTheSessionRows");
}
BENCHMARK(BM_OpenSessionOf2000)->Unit(benchmark::kMillisecond);

void BM_RawSelectOfTheSessionRows(benchmark::State& state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(databasePath()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    // Ordered by id because prepare() gives all the rows the same created_at, which could not tell
    // their order.
    sqlite3_prepare_v2(db, "SELECT role, content, is_error, created_at FROM ai_chat_messages WHERE chat_id = ? ORDER BY id", -1, &st, nullptr);
    const QByteArray id = bigSession()->id.toUtf8();
    for (auto _ : state) {
        sqlite3_bind_text(st, 1, id.constData(), -1, SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(st, 1));
            ++rows;
        }
        sqlite3_reset(st);
        if (rows != 2000) state.SkipWithError("rows missing");
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}
BENCHMARK(BM_RawSelectOfTheSessionRows)->Unit(benchmark::kMillisecond);

void BM_ScrollStepOfTheLongSession(benchmark::State& state) {
    ChatTranscript view;
    view.resize(800, 600);
    view.show();
    view.showSession(bigSession(), 13);
    QScrollBar* bar = view.verticalScrollBar();
    bar->setValue(bar->maximum());
    // A gesture: a second of wheel steps at 60 frames a second.
    for (auto _ : bench::frames(state, 60)) {
        // The bar clamps its value, so a step from 50 stops at 0, and the next pass starts again
        // from the bottom. Without the jump, later passes would draw a view that no longer moves.
        if (bar->value() == bar->minimum()) bar->setValue(bar->maximum());
        bar->setValue(bar->value() - 120);
        // grab() renders the viewport into a pixmap at once, so the drawing falls inside the
        // measured pass.
        benchmark::DoNotOptimize(view.viewport()->grab());
    }
}
BENCHMARK(BM_ScrollStepOfTheLongSession)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    // The workspace is opened by prepare() before prepareTarget() changes the settings.
    return zelvora::bench::runBenchmarks(argc, argv, [] {
        zelvora::prepare();
        zelvora::prepareTarget();
    });
}
