// The mail compose: finding and filling placeholders in a 100 KB body, opening a reply to a 1 MB
// message, one typed character in that reply, drawn; an autosave on the UI thread and its local
// write beside a raw INSERT OR REPLACE of the same row; typing while a server push hangs.
#include "bench_support.h"
#include "repositories/mail_draft_repository.h"
#include "services/mail/mail_template_fill.h"
#include "services/shell/signal_wait.h"
#include "support/await_task.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <memory>

using namespace zelvora;

namespace {

// Filled once before the benchmarks and then only read. The folder also holds the workspace
// database that the raw upsert opens for itself.
struct ComposeBench {
    QTemporaryDir dir;
    QString body100k;
    QString source1m;
    MtplValues values;
};

ComposeBench& composeBench() {
    static ComposeBench b;
    return b;
}

void prepareCompose() {
    ComposeBench& b = composeBench();
    bench::openEmptyWorkspace(b.dir);
    // The fixed seed gives the same texts in every run, so results can be compared.
    QRandomGenerator rng(11);
    // The names mix Latin and Hangul letters, and one has spaces inside its braces, so the search
    // meets each form.
    const QStringList tokens = {QStringLiteral("{recipient_name}"), QStringLiteral("{날짜}"), QStringLiteral("{ my_name }"),
                                QStringLiteral("{foo}"), QStringLiteral("{amount}")};
    // size() counts UTF-16 units, not bytes: the body stops at the first line that reaches 102,400
    // units, and its Hangul would take three bytes each in UTF-8. Each line also ends with a brace
    // that is not closed on it, so the search has to deal with false starts too.
    while (b.body100k.size() < 100 * 1024) {
        b.body100k += bench::hangulSyllables(rng, 60) + QLatin1Char(' ') + tokens.at(rng.bounded(int(tokens.size())));
        b.body100k += QStringLiteral(" {unclosed\n");
    }
    while (b.source1m.size() < 1024 * 1024) b.source1m += bench::hangulSyllables(rng, 70) + QStringLiteral(" quoted text\n");
    // Every known key gets a value, so none of them is left without a replacement when the body is
    // filled.
    for (const QString& k : mtplKeys()) b.values.insert(k, QStringLiteral("값 ") + k);
}

// Handing the result to DoNotOptimize keeps the compiler from dropping the call. The text is built
// before, so the search alone is timed.
void BM_MtplTokensIn100k(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(mtplTokensIn(composeBench().body100k));
    bench::setTimeTarget(st, 5);
}

void BM_MtplFill100k(benchmark::State& st) {
    for (auto _ : st) benchmark::DoNotOptimize(mtplFill(composeBench().body100k, composeBench().values));
    bench::setTimeTarget(st, 5);
}

// One typed character, its edits handled and the body drawn.
void typeOneKey(QPlainTextEdit* body) {
    // sendEvent delivers the key before it returns, so the edit is made inside the timed part. The
    // posted events that follow from it are sent next, and repaint then draws at once instead of
    // waiting for the event loop.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(body, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(body, &release);
    QCoreApplication::sendPostedEvents();
    body->viewport()->repaint();
}

// The source text is placed in the second field of MailBody and the other fields stay empty, so
// the quote has to be made from that text.
MailComposeOptions replyTo1m() {
    MailComposeOptions o;
    o.mode = ComposeMode::reply;
    MailHeaderItem h;
    h.fa = QStringLiteral("kim@example.org");
    h.s = QStringLiteral("Plans");
    h.d = QDateTime::currentDateTimeUtc();
    o.source = h;
    o.sourceBody = MailBody{std::nullopt, composeBench().source1m, std::nullopt, {}};
    return o;
}

// The id "acc" is repeated in benchDraft and in the raw SQL; all three must agree for the rows to
// be alike.
EmailAccount benchAccount() {
    EmailAccount a;
    a.id = QStringLiteral("acc");
    a.displayName = QStringLiteral("Me");
    a.emailAddress = QStringLiteral("me@example.org");
    return a;
}

// From the call to the first painted frame of the form.
void BM_ComposeOpenReply1MB(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    // Built once outside the loop, so making the options is not part of the opening time.
    const MailComposeOptions options = replyTo1m();
    for (auto _ : st) {
        auto* compose = new MailComposeDialog(benchAccount(), options, &window);
        compose->setGeometry(0, 0, 1000, 700);
        compose->show();
        // Delivers what showing the form has posted, such as layout requests, so that the paint
        // after it draws the form laid out.
        QCoreApplication::sendPostedEvents();
        compose->repaint();
        st.PauseTiming();
        delete compose;
        // The form itself is gone already; this destroys what it gave to deleteLater, so that
        // nothing is carried into the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        st.ResumeTiming();
    }
    bench::setTimeTarget(st, 150);
}

void BM_ComposeKeystrokeReply1MB(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    auto* compose = new MailComposeDialog(benchAccount(), replyTo1m(), &window);
    compose->setGeometry(0, 0, 1000, 700);
    compose->show();
    QPlainTextEdit* body = compose->state()._body;
    body->setFocus();
    QTextCursor c = body->textCursor();
    // The cursor goes to the very start, so each typed character is inserted ahead of the whole
    // quoted text, and everything after it has to move.
    c.setPosition(0);
    body->setTextCursor(c);
    // Work left over from opening the form is done here and does not fall on the first keystroke.
    QCoreApplication::processEvents();
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(st, 10)) typeOneKey(body);
    delete compose;
    bench::setTimeTarget(st, 16);
}

// POP3 offers no mailboxes to store a draft in, so with this account the work stays with the local
// write.
EmailAccount popAccount() {
    EmailAccount a = benchAccount();
    a.incomingType = QStringLiteral("pop3");
    return a;
}

// The id decides which row is replaced, so the repository benchmark and the raw one pass different
// ids and leave each other's row alone. The body is the first 4,000 characters of the large text.
MailLocalDraft benchDraft(const QString& id) {
    MailLocalDraft d;
    d.id = id;
    d.accountId = QStringLiteral("acc");
    d.to = QStringLiteral("kim@example.org");
    d.subject = QStringLiteral("Plans");
    d.body = composeBench().body100k.left(4000);
    d.syncState = QStringLiteral("local");
    return d;
}

// From the timer's firing to the stored draft and the hint, on the UI thread.
void BM_ComposeAutosave(benchmark::State& st) {
    QWidget window;
    window.resize(1280, 800);
    window.show();
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    auto* compose = new MailComposeDialog(popAccount(), o, &window);
    compose->show();
    int n = 0;
    for (auto _ : st) {
        st.PauseTiming();
        // The growing number makes the text differ in each round, so there is a change to save
        // every time.
        compose->state()._body->setPlainText(composeBench().body100k.left(4000) + QString::number(++n));
        const auto before = compose->state()._lastAutoSave;
        // The loop below waits until the time of the last save changes. The clock runs n seconds
        // ahead, with n growing by one each round, so two saves cannot get the same time and leave
        // the loop waiting for ever.
        MailComposeDialog::setClockForTests([n] { return QDateTime::currentDateTime().addSecs(n); });
        st.ResumeTiming();
        // Called directly, so the timer's delay is not measured.
        compose->_autoSave();
        while (compose->state()._lastAutoSave == before) QCoreApplication::processEvents();
    }
    // The clock is shared by all compose dialogs, so it is set back before the next benchmark
    // opens one.
    MailComposeDialog::setClockForTests({});
    delete compose;
    bench::setTimeTarget(st, 2);
}

// The table is made before the loop, so its creation is not timed. The same draft is saved each
// round and replaces its own row, so the table does not grow.
void BM_DraftLocalWrite(benchmark::State& st) {
    mailDraftRepository().ensureTable();
    const MailLocalDraft draft = benchDraft(QStringLiteral("drf-bench-repo"));
    for (auto _ : st) test::awaitTask(mailDraftRepository().save(popAccount(), draft, false), 10000);
    bench::setTarget(st, "BM_FloorRawDraftUpsert", 2);
}

void BM_FloorRawDraftUpsert(benchmark::State& st) {
    // The statement can only be prepared once the table exists.
    mailDraftRepository().ensureTable();
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(bench::workspaceDatabasePath(composeBench().dir)).constData(), &db);
    // The app has its own connection to this file. If that holds the lock, SQLite retries for up
    // to 5 seconds instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* upsert = nullptr;
    // Columns that stay the same are written as literals, so each round binds just five values.
    // There is no surrounding transaction, so every step commits by itself and the cost of a
    // commit is in each round.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO mail_local_drafts (id, account_id, mode, to_addrs, cc_addrs, subject, body, "
                       "attachments_json, signature_id, sig_block, quote_anchor, server_mailbox, sync_state, updated_at) "
                       "VALUES (?, 'acc', 'create', ?, '', ?, ?, '[]', '', '', '', '', 'local', ?)",
                       -1, &upsert, nullptr);
    const MailLocalDraft d = benchDraft(QStringLiteral("drf-bench-raw"));
    // SQLITE_STATIC tells SQLite not to copy the text, so these buffers must live through the
    // whole loop; now is made anew in each round and lasts until after the step.
    const QByteArray to = d.to.toUtf8(), subject = d.subject.toUtf8(), body = d.body.toUtf8();
    for (auto _ : st) {
        const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8();
        sqlite3_bind_text(upsert, 1, "drf-bench-raw", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, to.constData(), int(to.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 3, subject.constData(), int(subject.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 4, body.constData(), int(body.size()), SQLITE_STATIC);
        sqlite3_bind_text(upsert, 5, now.constData(), int(now.size()), SQLITE_STATIC);
        sqlite3_step(upsert);
        // Needed before the next round, because SQLite refuses to bind values to a statement that
        // has been stepped and not reset.
        sqlite3_reset(upsert);
    }
    // Finalized before the close, since sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    bench::setFloor(st, "BM_FloorRawDraftUpsert");
}

// A Drafts box that never answers: the push stays in flight while the user types.
class HangingDraftServer final : public MailDraftServerPort {
  public:
    QCoro::Task<MailServerDrafts> list(EmailAccount) const override { co_return MailServerDrafts{}; }
    // The coroutine suspends until a timer set to one hour fires, far longer than the benchmark,
    // so the push neither succeeds nor fails. Timer and wait are locals of the coroutine and live
    // as long as it is suspended.
    QCoro::Task<MailDraftServerCopy> append(EmailAccount, MailLocalDraft, std::optional<QString>, std::optional<qint64>) const override {
        QTimer never;
        never.setSingleShot(true);
        never.start(std::chrono::hours(1));
        SignalWait wait;
        wait.endOn(&never, &QTimer::timeout);
        co_await wait;
        co_return MailDraftServerCopy{};
    }
    QCoro::Task<> remove(EmailAccount, QString, qint64) const override { co_return; }
};

void BM_ComposeKeystrokeDuringPush(benchmark::State& st) {
    // The repository is shared and keeps this server afterwards, so this benchmark is registered
    // last, behind those that measure real saves.
    mailDraftRepository().setServer(std::make_shared<HangingDraftServer>());
    QWidget window;
    window.resize(1280, 800);
    window.show();
    MailComposeOptions o;
    o.floating = true;
    o.onClose = [](bool) {};
    // This account is not the POP3 one, so a push to the server can follow the local save.
    auto* compose = new MailComposeDialog(benchAccount(), o, &window);
    compose->setGeometry(0, 0, 1000, 700);
    compose->show();
    QPlainTextEdit* body = compose->state()._body;
    body->setPlainText(composeBench().body100k);
    body->setFocus();
    // Starts the save by hand, and the event loop turn after it lets the save move on towards the
    // push before the first key is typed.
    compose->_autoSave();
    QCoreApplication::processEvents();
    // A gesture: ten keystrokes, a word's typing.
    for (auto _ : bench::frames(st, 10)) typeOneKey(body);
    // Stopped so that the timer starts no further save once the keys are measured.
    compose->state()._autoSaveTimer->stop();
    bench::setTimeTarget(st, 16);
    // The hanging push outlives the benchmark; the compose goes with the program.
    compose->hide();
}

} // namespace

// The library runs the benchmarks in the order they are registered here, which keeps the one with
// the hanging server at the end.
BENCHMARK(BM_MtplTokensIn100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MtplFill100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeOpenReply1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComposeKeystrokeReply1MB)->Unit(benchmark::kMillisecond);
// Writes that wait for the disk: counted in real time, or the library runs them many times over to
// see a tenth of a second of this process's time, each with its untimed set-up.
BENCHMARK(BM_ComposeAutosave)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DraftLocalWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FloorRawDraftUpsert)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ComposeKeystrokeDuringPush)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv, prepareCompose);
}
