// A drop of one message onto a server mailbox on Dovecot (127.0.0.1): the screen's move from the
// drop to the server's answer (login, LIST, SELECT, UID COPY, UID STORE \Deleted, LOGOUT on a
// connection of its own) beside curl sending the same LIST, SELECT, COPY and STORE on one
// connection; and the drop's own step, the row taken off a list of 1,000 before the server is asked.
#include "bench_mail_dovecot.h"

#include "support/await_task.h"
#include "ui/mail/mail_move_copy.h"
#include "ui/mail/mail_page_source.h"

#include <QWidget>

namespace zelvora {
namespace {

bench::MailBenchDovecot& moveDovecot() {
    static bench::MailBenchDovecot d;
    return d;
}

// The screen's part the move needs: its state and labels; the rest does nothing.
class MoveBenchHost : public QWidget, public MailMoveCopyHost {
  public:
    MailPageState s;
    MailPageState& pageState() override { return s; }
    void pageChanged() override {}
    std::optional<EmailAccount> accountFor(const MailHeaderItem&) const override { return s._account; }
    std::optional<QString> mailboxFor(const MailHeaderItem&) const override { return std::nullopt; }
    std::optional<QString> effectiveId(const MailHeaderItem& h) const override { return h.mid; }
    void loadBoxes(const EmailAccount&) override {}
    void refreshCurrentList() override {}
    MailPageSource& source() override { return MailPageSource::engine(); }
    QWidget* hostWidget() override { return this; }
    int session() const override { return 1; }
};

// The inbox holds one fresh message and the archive none; its UID, or none on a failure.
std::optional<qint64> moveRefill() {
    auto& d = moveDovecot();
    if (!d.expunge(QStringLiteral("INBOX")) || !d.expunge(QStringLiteral("Archive"))) return std::nullopt;
    d.server().addMessage("From: a@example.org\r\nSubject: to move\r\nMessage-ID: <move@example.org>\r\n\r\nbody\r\n");
    const QList<qint64> uids = d.uids(QStringLiteral("INBOX"));
    if (uids.size() != 1) return std::nullopt;
    return uids.first();
}

// In the archive, and gone from the inbox: by MOVE where the server has it, else copied and
// marked deleted.
bool moveLanded() {
    auto& d = moveDovecot();
    const std::pair<int, int> inbox = d.counts(QStringLiteral("INBOX"));
    return d.counts(QStringLiteral("Archive")).first == 1 && (inbox == std::pair<int, int>{0, 0} || inbox == std::pair<int, int>{1, 1});
}

void BM_DropMoveToServerMailbox(benchmark::State& state) {
    auto& d = moveDovecot();
    if (!d.up()) return state.SkipWithError("no dovecot");
    MoveBenchHost host;
    MailMoveCopy moves(host);
    host.s._account = d.account();
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<qint64> uid = moveRefill();
        if (!uid) return state.SkipWithError("the inbox was not refilled");
        auto row = std::make_shared<MailHeaderItem>();
        row->uid = *uid;
        row->seq = 1;
        host.s._messages = {row};
        state.ResumeTiming();
        try {
            test::awaitTask(moves._dropToImapMailbox(row, d.account(), QStringLiteral("Archive")), 60000);
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
        state.PauseTiming();
        const bool landed = moveLanded();
        state.ResumeTiming();
        if (!landed) return state.SkipWithError("the message did not move");
    }
    bench::setTarget(state, "BM_CurlListSelectCopyStore", 1.3);
}
BENCHMARK(BM_DropMoveToServerMailbox)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlListSelectCopyStore(benchmark::State& state) {
    auto& d = moveDovecot();
    if (!d.up()) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        state.PauseTiming();
        const std::optional<qint64> uid = moveRefill();
        if (!uid) return state.SkipWithError("the inbox was not refilled");
        const QString n = QString::number(*uid);
        // The mailbox in the URL makes curl SELECT it before the first command there.
        const QStringList args = d.curlBase() + QStringList{d.url(), QStringLiteral("-X"), QStringLiteral("LIST \"\" \"*\"")} +
                                 QStringList{QStringLiteral("--next")} + d.curlBase() +
                                 QStringList{d.url(QStringLiteral("INBOX")), QStringLiteral("-X"), QStringLiteral("UID COPY ") + n + QStringLiteral(" Archive")} +
                                 QStringList{QStringLiteral("--next")} + d.curlBase() +
                                 QStringList{d.url(QStringLiteral("INBOX")), QStringLiteral("-X"),
                                             QStringLiteral("UID STORE ") + n + QStringLiteral(" +FLAGS (\\Deleted)")};
        state.ResumeTiming();
        if (!d.curl(args)) return state.SkipWithError("curl failed");
        state.PauseTiming();
        const bool landed = moveLanded();
        state.ResumeTiming();
        if (!landed) return state.SkipWithError("curl did not move the message");
    }
}
BENCHMARK(BM_CurlListSelectCopyStore)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the drop to the row gone from a list of 1,000: what the user sees within a frame. The
// server's move goes on outside the timing.
void BM_DropTakesTheRowOff1000(benchmark::State& state) {
    auto& d = moveDovecot();
    if (!d.up()) return state.SkipWithError("no dovecot");
    MoveBenchHost host;
    MailMoveCopy moves(host);
    host.s._account = d.account();
    QList<MailHeaderRef> rows;
    for (int i = 0; i < 1000; ++i) {
        auto r = std::make_shared<MailHeaderItem>();
        r->uid = 5000 + i;
        rows << r;
    }
    for (auto _ : state) {
        state.PauseTiming();
        host.s._messages = rows;
        const MailHeaderRef row = rows.at(500);
        host.s._selected = {row};
        host.s._current = row;
        state.ResumeTiming();
        // No such UID on the server: the move fails there, after the row left.
        auto move = moves._dropToImapMailbox(row, d.account(), QStringLiteral("Archive"));
        const bool gone = !host.s._messages.contains(row);
        state.PauseTiming();
        try {
            test::awaitTask(std::move(move), 60000);
        } catch (const std::exception&) {
        }
        state.ResumeTiming();
        if (!gone) return state.SkipWithError("the row stayed");
    }
    bench::setTimeTarget(state, 16);
}
// Each step waits untimed for the server's failed move, some 50 ms: chosen by its 1 ms of timed
// work, the library ran over 600 of them, a minute of the program's run.
BENCHMARK(BM_DropTakesTheRowOff1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::moveDovecot().start({QStringLiteral("Archive")}); });
}
