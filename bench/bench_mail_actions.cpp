// The message actions: a message's menu opened and painted (the wide pop-up and the narrow
// sheet) against one 16 ms frame; 30 selected messages deleted, the list's change painted
// against one frame, and the server work on Dovecot beside curl sending the same UID MOVE on one
// connection.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"

#include "mail/message_actions/message_actions_fixture.h"

#include "repositories/email_account_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_transport.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/mail/mail_list_view.h"
#include "ui/mail/mail_page_source.h"

#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>

using namespace zelvora;

namespace {

// This is also the number of messages mabRefill puts into the inbox, and it is written out again
// in the expected text "30 moved to Trash" and in the benchmark names, so a new value must be
// carried there too.
constexpr int kMabSelected = 30;
// The list benchmark picks every fifth row, so the last one is (30 - 1) * 5 = 145 and this must
// stay above that.
constexpr int kMabListed = 200;

// The folder is made at the first call and removed when the program ends, so the workspace in it
// outlives the benchmarks.
QTemporaryDir& mabFolder() {
    static QTemporaryDir dir;
    return dir;
}

// Returns the pointer by reference so that prepareActions can store the server and the finish step
// can clear it. Null means that no server runs; the two server benchmarks test for it and skip.
test::MailServer*& mabServer() {
    static test::MailServer* server = nullptr;
    return server;
}

// Built afresh on every call, because the port depends on the moment: 0 until prepareActions has
// stored the started server, its IMAPS port afterwards.
EmailAccount mabAccount() {
    EmailAccount a;
    a.id = QStringLiteral("bench-act");
    a.displayName = QStringLiteral("Bench");
    a.emailAddress = QStringLiteral("bench@example.org");
    a.username = QString::fromLatin1(test::MailServer::kUser);
    a.password = QString::fromUtf8(test::MailServer::kPassword);
    a.incomingType = QStringLiteral("imap");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = mabServer() ? mabServer()->imapsPort() : 0;
    a.incomingSsl = true;
    return a;
}

// The screen as the actions see it, with a real message list that shows every state change.
class MabHost : public test::ActionsHost {
  public:
    MailListView* list;
    // The list is a child of the host widget, which deletes it.
    MabHost() : list(new MailListView(this)) {
        resize(1200, 800);
        list->setGeometry(0, 0, 400, 800);
        state._account = mabAccount();
        state._view = QStringLiteral("INBOX");
        MailAccountBoxes boxes;
        // The first pair is spelled out because the element type is deduced from it; the braces
        // that follow are converted to that type.
        for (const auto& [path, role] : {std::pair{QStringLiteral("INBOX"), MailboxRole::inbox}, {QStringLiteral("Junk"), MailboxRole::junk},
                                         {QStringLiteral("Archive"), MailboxRole::archive}, {QStringLiteral("Trash"), MailboxRole::trash}}) {
            MailboxInfo info;
            info.path = path;
            info.name = path;
            info.role = role;
            boxes.boxes << info;
        }
        // The key must be the id that mabAccount gives, the same one that the rows carry in acc.
        state._boxesByAccount.insert(mabAccount().id, boxes);
        show();
    }
    // The actions report a change of state here. The base class handles it first, then the model
    // gets the messages as they now stand, so a repaint right afterwards draws the changed list.
    void pageChanged() override {
        ActionsHost::pageChanged();
        list->mailModel()->setRows(state._messages);
    }
    // Every row is copied into a new shared header, and the selection and the current message are
    // dropped before the change is announced, so neither still refers to a message of the previous
    // round.
    void fill(const QList<MailHeaderItem>& rows) {
        state._messages.clear();
        for (const MailHeaderItem& h : rows) state._messages << std::make_shared<const MailHeaderItem>(h);
        state._selected.clear();
        state._current.reset();
        pageChanged();
        // repaint draws at once instead of queuing, so the first painting of fresh rows is over
        // before the caller starts its clock.
        list->viewport()->repaint();
    }
};

// The remainders keep the values in range however large n is: the first argument of ms1Day stays
// within 1 to 27 and the second within 8 to 17. Row 28, for example, gets 2 and 16, and it is not
// one of the rows with i % 3 == 0.
QList<MailHeaderItem> mabRows(int n) {
    QList<MailHeaderItem> rows;
    for (int i = 0; i < n; ++i) {
        MailHeaderItem h = test::ms1Header(i + 1, QStringLiteral("Reading plan %1 — 말씀 묵상").arg(i), QStringLiteral("Ann Lee"),
                                           test::ms1Day(1 + i % 27, 8 + i % 10), i % 3 == 0);
        h.acc = mabAccount().id;
        h.box = QStringLiteral("INBOX");
        h.fl = i % 7 == 0 ? i % 7 : -1;
        rows << h;
    }
    return rows;
}

// Each handler is a coroutine that ends at once, so calling one moves nothing and leaves no task
// pending.
void mabWithMoves(MailMessageActions& actions) {
    actions.dropToImapMailbox = [](MailHeaderRef, EmailAccount, QString) -> QCoro::Task<> { co_return; };
    actions.moveMessageToFolder = [](MailHeaderRef) -> QCoro::Task<> { co_return; };
    actions.copyMessageToFolder = [](MailHeaderRef, EmailAccount) -> QCoro::Task<> { co_return; };
}

// Runs the event loop in slices of at most 5 ms and tests done before each, so a task that is
// ready already costs no turn. With nothing to process it polls rather than sleeps. A timeout is
// not reported: a caller that must know checks the outcome itself, as BM_DeleteThirtyOnServer
// does.
void mabUntil(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The menu of one message, opened and painted; closed outside the timing.
void mabOpenMenu(benchmark::State& state, bool narrow) {
    test::ActionsSource source;
    MabHost host;
    host.fill(mabRows(60));
    host.state._narrow = narrow;
    // No mouse press is sent, so the position of the last one is set by hand, in screen
    // coordinates and inside the 400 pixel wide list.
    host.state._lastPointerDown = host.mapToGlobal(QPoint(200, 200));
    // Declared after the host and the source it is given, so it is destroyed before them.
    MailMessageActions actions(host, source, &host);
    mabWithMoves(actions);
    const MailHeaderRef h = host.state._messages[3];
    for (auto _ : state) {
        // A QCoro task starts running inside the call and returns at its first suspension. The
        // menu is therefore looked for straight away, with no turn of the event loop in the timed
        // part.
        auto task = actions._messageMenu(h);
        QWidget* shown = nullptr;
        if (!narrow) {
            shown = QApplication::activePopupWidget();
            if (shown) shown->repaint();
        } else {
            shown = host.window()->findChild<QWidget*>(QStringLiteral("mctx-sheet"));
            // The sheet is found inside the host's window, so the whole window is painted, the
            // page under the sheet included.
            if (shown) host.window()->repaint();
        }
        state.PauseTiming();
        if (!shown) return state.SkipWithError("no menu shown");
        // Both ways close the menu without a choice, the sheet by finishing with an empty
        // QVariant, so that the waiting task can end.
        if (narrow) {
            ModalOverlay::finishFrom(shown, QVariant());
        } else {
            shown->close();
        }
        mabUntil([&] { return task.isReady(); });
        // No event loop is running around this code, so widgets given to deleteLater would stay
        // alive. Deleting them here keeps old menus from piling up and keeps findChild from
        // returning the sheet of an earlier round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 16);
}
void BM_OpenMessageMenuPopUp(benchmark::State& state) { mabOpenMenu(state, false); }
BENCHMARK(BM_OpenMessageMenuPopUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenMessageMenuSheet(benchmark::State& state) { mabOpenMenu(state, true); }
BENCHMARK(BM_OpenMessageMenuSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

// 30 of 200 rows selected and deleted: the list without them painted, the server's answer held.
void BM_DeleteThirtyListFrame(benchmark::State& state) {
    test::ActionsSource source;
    source.hold = {QStringLiteral("delete:")};
    MabHost host;
    MailMessageActions actions(host, source, &host);
    for (auto _ : state) {
        state.PauseTiming();
        host.fill(mabRows(kMabListed));
        // Rows 0, 5, 10 and so on up to 145 are selected, spread over the list instead of in one
        // block. The selection shares the header objects of the message list.
        for (int i = 0; i < kMabSelected; ++i) host.state._selected << host.state._messages[i * 5];
        state.ResumeTiming();
        // The rows have to leave the model within this call, since no event is processed before
        // the repaint; the row count below proves it.
        auto task = actions._deleteNow();
        host.list->viewport()->repaint();
        state.PauseTiming();
        if (host.list->mailModel()->rowCount() != kMabListed - kMabSelected) return state.SkipWithError("the list did not change");
        // The held answer is released only after 200 - 30 = 170 rows were counted, so the count
        // shows the list as it stood before the server replied. The task then ends before the next
        // round refills the list.
        source.openAll();
        mabUntil([&] { return task.isReady(); });
        state.ResumeTiming();
    }
    bench::setTimeTarget(state, 16);
}
BENCHMARK(BM_DeleteThirtyListFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Needs a running server, because mabServer() is dereferenced untested; the benchmarks that get
// here have checked it. Leave out null when only success matters.
bool mabDoveadm(const QStringList& args, QByteArray* out = nullptr) { return mabServer()->doveadm(args, out); }

// Inbox and Trash emptied and 30 fresh messages indexed in the inbox; their rows, empty on failure.
QList<MailHeaderItem> mabRefill() {
    const QString user = QString::fromLatin1(test::MailServer::kUser);
    // The Trash is emptied too, because each round expects exactly 30 messages there; otherwise
    // the second round would count 60.
    for (const char* box : {"INBOX", "Trash"})
        if (!mabDoveadm({QStringLiteral("expunge"), QStringLiteral("-u"), user, QStringLiteral("mailbox"), QString::fromLatin1(box),
                         QStringLiteral("all")}))
            return {};
    for (int i = 0; i < kMabSelected; ++i)
        mabServer()->addMessage(QStringLiteral("From: f%1@example.org\r\nSubject: to delete %1\r\nMessage-ID: <del%1@example.org>\r\n\r\nx\r\n")
                                    .arg(i)
                                    .toUtf8());
    QByteArray out;
    // The messages get new UIDs each time, as IMAP does not reuse those of expunged ones, so they
    // are read back from the server in every round.
    if (!mabDoveadm({QStringLiteral("search"), QStringLiteral("-u"), user, QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                     QStringLiteral("all")},
                    &out))
        return {};
    QList<MailHeaderItem> rows;
    // A result line holds the mailbox's GUID and the UID, so the second word becomes uid. The
    // empty piece after the last line break does not have two words and is passed over.
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() != 2) continue;
        MailHeaderItem h;
        h.uid = parts[1].toLongLong();
        h.acc = mabAccount().id;
        h.box = QStringLiteral("INBOX");
        rows << h;
    }
    // A partial refill counts as a failure too, so callers need to test only for an empty list.
    return rows.size() == kMabSelected ? rows : QList<MailHeaderItem>{};
}

// Returns -1 when the command fails or its output has no count, which can never equal the expected
// 30. In "Trash messages=30" the word starts at 6, and 9 characters further on the number begins.
int mabTrashCount() {
    QByteArray out;
    if (!mabDoveadm({QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"),
                     QString::fromLatin1(test::MailServer::kUser), QStringLiteral("messages"), QStringLiteral("Trash")},
                    &out))
        return -1;
    const int at = out.indexOf("messages=");
    return at < 0 ? -1 : out.mid(at + 9).trimmed().toInt();
}

// The 30 selected messages deleted through the actions and the engine, until the server is done.
void BM_DeleteThirtyOnServer(benchmark::State& state) {
    if (!mabServer()) return state.SkipWithError("no dovecot");
    MabHost host;
    // The real engine stands here in place of the test source, so the delete goes to the server.
    MailMessageActions actions(host, MailPageSource::engine(), &host);
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MailHeaderItem> rows = mabRefill();
        if (rows.isEmpty()) return state.SkipWithError("the inbox was not refilled");
        host.fill(rows);
        host.state._selected = host.state._messages;
        // The check below compares the whole list of snacks, so one left from the previous round
        // would make it fail.
        host.snacks.clear();
        state.ResumeTiming();
        auto task = actions._deleteNow();
        mabUntil([&] { return task.isReady(); });
        state.PauseTiming();
        // This also catches a wait that timed out, since the message is then not there. The text
        // is English because prepareActions sets that locale.
        if (host.snacks != QStringList{QStringLiteral("30 moved to Trash")}) return state.SkipWithError(qPrintable(host.snacks.join(u';')));
        // The snack is the app's own report; the count comes from the server itself.
        if (mabTrashCount() != kMabSelected) return state.SkipWithError("not 30 messages in the Trash");
        state.ResumeTiming();
    }
    // The string must match the name of the curl benchmark below.
    bench::setTarget(state, "BM_CurlUidMoveThirty", 1.3);
}
// The server works in another process, whose time does not show in this one's CPU time, so the
// wall clock is used.
BENCHMARK(BM_DeleteThirtyOnServer)->Unit(benchmark::kMillisecond)->UseRealTime();

// curl logs in, selects the inbox and sends the one UID MOVE on its one connection.
void BM_CurlUidMoveThirty(benchmark::State& state) {
    if (!mabServer()) return state.SkipWithError("no dovecot");
    const QString ca = mabServer()->folder() + QStringLiteral("/relay_cert.pem");
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MailHeaderItem> rows = mabRefill();
        if (rows.isEmpty()) return state.SkipWithError("the inbox was not refilled");
        QStringList uids;
        for (const MailHeaderItem& h : rows) uids << QString::number(*h.uid);
        // The URL makes curl select INBOX first, and -X then sends the given command, for example
        // "UID MOVE 4,5,6 Trash". -sS hides the progress meter but keeps error messages, which are
        // reported on failure.
        const QStringList args = {QStringLiteral("-sS"), QStringLiteral("--cacert"), ca, QStringLiteral("-u"),
                                  QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromUtf8(test::MailServer::kPassword),
                                  QStringLiteral("imaps://127.0.0.1:%1/INBOX").arg(mabServer()->imapsPort()), QStringLiteral("-X"),
                                  QStringLiteral("UID MOVE %1 Trash").arg(uids.join(u','))};
        // The clock runs from before the process is started, so starting curl, the TLS handshake
        // and the login all count.
        state.ResumeTiming();
        QProcess curl;
        curl.start(QStringLiteral("curl"), args);
        // waitForFinished is false on a timeout or when curl cannot be started. A crash is told
        // apart by the exit status, as the exit code means nothing then.
        const bool ok = curl.waitForFinished(60000) && curl.exitStatus() == QProcess::NormalExit && curl.exitCode() == 0;
        state.PauseTiming();
        if (!ok) return state.SkipWithError(curl.readAllStandardError().constData());
        if (mabTrashCount() != kMabSelected) return state.SkipWithError("curl moved not 30 messages");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CurlUidMoveThirty)->Unit(benchmark::kMillisecond)->UseRealTime();

// The workspace is opened before the repositories are used. If Dovecot does not start, the
// function returns with the server pointer still null, and the menu and list benchmarks can run
// without it.
void prepareActions() {
    bench::openEmptyWorkspace(mabFolder());
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EmailAccountRepository::instance().upsert(mabAccount());
    auto* server = new test::MailServer();
    if (!server->start() || !server->createMailbox(QStringLiteral("Trash"))) {
        qWarning().noquote() << "no Dovecot:" << server->error();
        delete server;
        return;
    }
    // Must come before the next upsert, because mabAccount reads the port through this pointer.
    mabServer() = server;
    // The account's port is known now.
    EmailAccountRepository::instance().upsert(mabAccount());
    EmailAccountRepository::instance().reload();
    MailConnection::setExtraTrustForTests(server->trust());
    // The pooled connections are dropped while their server still exists, and the pointer is
    // cleared after the delete so that nobody finds a dead server.
    bench::atFinish([] {
        emailService().dropAllPooled();
        delete mabServer();
        mabServer() = nullptr;
    });
}

} // namespace

int main(int argc, char** argv) { return bench::runBenchmarks(argc, argv, prepareActions); }
