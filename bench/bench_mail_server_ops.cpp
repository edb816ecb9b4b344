// The mail engine's server operations on Dovecot (127.0.0.1) beside a floor in the same run:
// 1,000 inbox messages moved to the trash with one UID MOVE beside a bare client's LIST, SELECT
// and UID MOVE on one connection; a draft with a 5 MB attachment appended beside curl's upload of
// the same built message after the same login and LIST (and, for the reading, its build and its
// transfer each alone); the 50 server drafts listed beside curl's FETCH of the same four fields.
#include "bench_support.h"

// The tests' Dovecot fixture, the one copy of it.
#include "mail/mail_servers.cpp"

#include "services/mail/email_service.h"
#include "support/await_task.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>

namespace zelvora {
namespace {

constexpr const char* kOpsPassword = "bench-pw";
constexpr int kOpsInbox = 1000;
constexpr int kOpsDrafts = 50;

struct ServerOpsBench {
    test::MailServer* dovecot = nullptr;
    QTemporaryDir dir;
    QString attachment, built, ca;
};

ServerOpsBench& opsBench() {
    static ServerOpsBench b;
    return b;
}

EmailAccount opsAccount() {
    EmailAccount a;
    a.id = QStringLiteral("mail-bench-ops");
    a.displayName = QStringLiteral("Bench");
    a.emailAddress = QStringLiteral("ann@zelvora.test");
    a.username = QString::fromLatin1(test::MailServer::kUser);
    a.password = QString::fromLatin1(kOpsPassword);
    a.incomingType = QStringLiteral("imap");
    a.incomingHost = QStringLiteral("127.0.0.1");
    a.incomingPort = opsBench().dovecot ? opsBench().dovecot->imapsPort() : 0;
    a.incomingSsl = true;
    return a;
}

MailDraft opsDraft() {
    MailDraft d;
    d.to = {QStringLiteral("kim@zelvora.test")};
    d.subject = QStringLiteral("five megabytes attached");
    d.body = QStringLiteral("the draft of a long letter");
    d.attachments = {opsBench().attachment};
    return d;
}

QString opsUrl(const QString& path = {}) {
    return QStringLiteral("imaps://127.0.0.1:%1/").arg(opsBench().dovecot->imapsPort()) + path;
}

QStringList opsCurlBase() {
    return {QStringLiteral("-sS"), QStringLiteral("--cacert"), opsBench().ca, QStringLiteral("-u"),
            QString::fromLatin1(test::MailServer::kUser) + u':' + QString::fromLatin1(kOpsPassword)};
}

const QStringList& opsListArgs() {
    static const QStringList args = opsCurlBase() + QStringList{opsUrl(), QStringLiteral("-X"), QStringLiteral("LIST \"\" \"*\"")};
    return args;
}

bool opsRunCurl(const QStringList& args) {
    QProcess curl;
    curl.start(QStringLiteral("curl"), args);
    if (!curl.waitForFinished(120000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
        qWarning("curl exit %d: %s", curl.exitCode(), curl.readAllStandardError().constData());
        return false;
    }
    benchmark::DoNotOptimize(curl.readAllStandardOutput());
    return true;
}

bool opsDoveadm(const QStringList& args, QByteArray* out = nullptr) {
    return opsBench().dovecot->doveadm(args, out);
}

int opsMessageCount(const QString& box) {
    QByteArray out;
    if (!opsDoveadm({QStringLiteral("-f"), QStringLiteral("flow"), QStringLiteral("mailbox"), QStringLiteral("status"), QStringLiteral("-u"),
                     QString::fromLatin1(test::MailServer::kUser), QStringLiteral("messages"), box},
                    &out))
        return -1;
    const int at = out.indexOf("messages=");
    return at < 0 ? -1 : out.mid(at + 9).trimmed().toInt();
}

bool opsExpunge(const QString& box, const QStringList& query = {QStringLiteral("all")}) {
    return opsDoveadm(QStringList{QStringLiteral("expunge"), QStringLiteral("-u"), QString::fromLatin1(test::MailServer::kUser),
                                  QStringLiteral("mailbox"), box} +
                      query);
}

// Trash and inbox emptied, 1,000 fresh messages indexed in the inbox; their rows by UID, empty on
// a failure.
QList<MailHeaderItem> opsRefillInbox() {
    if (!opsExpunge(QStringLiteral("Trash")) || !opsExpunge(QStringLiteral("INBOX"))) return {};
    for (int i = 0; i < kOpsInbox; ++i)
        opsBench().dovecot->addMessage(
            QStringLiteral("From: a%1@example.org\r\nSubject: message %1\r\nDate: Mon, 1 Jan 2026 00:00:00 +0000\r\n"
                           "Message-ID: <m%1@example.org>\r\n\r\nbody %1\r\n")
                .arg(i)
                .toUtf8());
    // The search makes Dovecot index the new files here, not inside either figure.
    QByteArray out;
    if (!opsDoveadm({QStringLiteral("search"), QStringLiteral("-u"), QString::fromLatin1(test::MailServer::kUser), QStringLiteral("mailbox"),
                     QStringLiteral("INBOX"), QStringLiteral("all")},
                    &out))
        return {};
    QList<MailHeaderItem> rows;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() != 2) continue;
        MailHeaderItem row;
        row.uid = fields.at(1).toLongLong();
        row.seq = rows.size() + 1;
        rows.append(row);
    }
    return rows.size() == kOpsInbox ? rows : QList<MailHeaderItem>{};
}

// The UID set as one range per run of consecutive UIDs.
QString opsUidSet(const QList<MailHeaderItem>& rows) {
    QList<qint64> uids;
    for (const MailHeaderItem& r : rows) uids.append(*r.uid);
    std::sort(uids.begin(), uids.end());
    QStringList parts;
    for (qsizetype i = 0; i < uids.size();) {
        qsizetype j = i;
        while (j + 1 < uids.size() && uids.at(j + 1) == uids.at(j) + 1) ++j;
        parts << (i == j ? QString::number(uids.at(i)) : QStringLiteral("%1:%2").arg(uids.at(i)).arg(uids.at(j)));
        i = j + 1;
    }
    return parts.join(u',');
}

void prepareServerOps() {
    ServerOpsBench& b = opsBench();
    test::MailServer::Options options;
    options.password = kOpsPassword;
    b.dovecot = new test::MailServer(options);
    if (!b.dovecot->start()) {
        qWarning("dovecot: %s", qPrintable(b.dovecot->error()));
        delete b.dovecot;
        b.dovecot = nullptr;
        return;
    }
    for (const QString& box : {QStringLiteral("Trash"), QStringLiteral("Drafts")})
        if (!b.dovecot->createMailbox(box)) qWarning("no %s mailbox", qPrintable(box));
    for (int i = 0; i < kOpsDrafts; ++i)
        b.dovecot->addMessage(QStringLiteral("To: Kim %1 <kim%1@example.org>\r\nSubject: draft %1\r\nDate: Mon, 1 Jan 2026 00:00:00 +0000\r\n"
                                             "Message-ID: <d%1@example.org>\r\n\r\nunfinished %1\r\n")
                                  .arg(i)
                                  .toUtf8(),
                              QStringLiteral("Drafts"));
    if (opsMessageCount(QStringLiteral("Drafts")) != kOpsDrafts) qWarning("the drafts were not indexed");
    MailConnection::setExtraTrustForTests(b.dovecot->trust());
    b.ca = b.dovecot->folder() + QStringLiteral("/relay_cert.pem");
    b.attachment = b.dir.filePath(QStringLiteral("five.bin"));
    QFile f(b.attachment);
    if (f.open(QIODevice::WriteOnly)) {
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < block.size(); ++i) block[i] = char((i * 131) & 0xFF);
        for (int i = 0; i < 5; ++i) f.write(block);
    }
    f.close();
    b.built = b.dir.filePath(QStringLiteral("draft.eml"));
    QFile out(b.built);
    if (out.open(QIODevice::WriteOnly)) out.write(EmailService::_buildDraftMime(opsAccount(), opsDraft()));
    out.close();
    bench::atFinish([] {
        emailService().dropAllPooled();
        delete opsBench().dovecot;
        opsBench().dovecot = nullptr;
    });
}

// One move timed per iteration; the inbox refilled and the trash checked outside the timing.
template <typename Move> void opsMoveIterations(benchmark::State& state, Move move) {
    for (auto _ : state) {
        state.PauseTiming();
        const QList<MailHeaderItem> rows = opsRefillInbox();
        state.ResumeTiming();
        if (rows.isEmpty()) return state.SkipWithError("the inbox was not refilled");
        if (!move(rows)) return state.SkipWithError("the move failed");
        state.PauseTiming();
        const int moved = opsMessageCount(QStringLiteral("Trash"));
        state.ResumeTiming();
        if (moved != kOpsInbox) return state.SkipWithError("not 1,000 messages in the trash");
    }
}

// curl cannot be the floor here: it takes the thousand untagged EXPUNGE lines of the move for
// response headers and stops at its 300 KB limit. The floor is a bare IMAP client over QSslSocket,
// blocking, one connection: LOGIN, LIST, SELECT, UID MOVE, LOGOUT.
class OpsRawImap {
  public:
    bool open() {
        QSslConfiguration tls = _socket.sslConfiguration();
        tls.setCaCertificates(opsBench().dovecot->trust());
        _socket.setSslConfiguration(tls);
        _socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(opsBench().dovecot->imapsPort()));
        return _socket.waitForEncrypted(30000) && line().startsWith("* OK");
    }
    // The tagged reply's status is OK.
    bool command(const QByteArray& text) {
        const QByteArray tag = 'R' + QByteArray::number(++_tag) + ' ';
        _socket.write(tag + text + "\r\n");
        for (;;) {
            const QByteArray l = line();
            if (l.isEmpty()) return false;
            if (l.startsWith(tag)) return l.mid(tag.size()).startsWith("OK");
        }
    }

  private:
    QByteArray line() {
        while (!_socket.canReadLine())
            if (!_socket.waitForReadyRead(30000)) return {};
        return _socket.readLine();
    }
    QSslSocket _socket;
    int _tag = 0;
};

// The floor's move on a connection of its own.
bool opsRawMove(const QList<MailHeaderItem>& rows) {
    OpsRawImap imap;
    return imap.open() && imap.command("LOGIN " + QByteArray(test::MailServer::kUser) + " \"" + kOpsPassword + '"') && imap.command("LIST \"\" \"*\"") &&
           imap.command("SELECT INBOX") && imap.command("UID MOVE " + opsUidSet(rows).toLatin1() + " Trash") && imap.command("LOGOUT");
}

bool opsEngineMove(const QList<MailHeaderItem>& rows) {
    try {
        return test::awaitTask(emailService().deleteMessages(opsAccount(), rows, std::nullopt), 120000);
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
        return false;
    }
}

// The engine's move, and in the same iteration, before it or after it by turns, the floor's, each
// on a freshly filled inbox: both wait on Dovecot's syncs to the disk, which a neighbour's writes
// lengthen for seconds at a time, so the ratio is taken over moves made at the same moments.
void BM_DeleteToTrash1000(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    // Untimed but the move: the inbox refilled before it, the trash counted after it. -1 on a failure.
    const auto timedFloor = [&state]() -> qint64 {
        const QList<MailHeaderItem> rows = opsRefillInbox();
        if (rows.isEmpty()) {
            state.SkipWithError("the inbox was not refilled for the floor");
            return -1;
        }
        QElapsedTimer clock;
        clock.start();
        const bool moved = opsRawMove(rows);
        const qint64 ns = clock.nsecsElapsed();
        if (!moved || opsMessageCount(QStringLiteral("Trash")) != kOpsInbox) {
            state.SkipWithError("the floor's move left not 1,000 messages in the trash");
            return -1;
        }
        return ns;
    };
    qint64 moveNs = 0;
    qint64 floorNs = 0;
    bool floorFirst = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (floorFirst) {
            const qint64 ns = timedFloor();
            if (ns < 0) return;
            floorNs += ns;
        }
        const QList<MailHeaderItem> rows = opsRefillInbox();
        state.ResumeTiming();
        if (rows.isEmpty()) return state.SkipWithError("the inbox was not refilled");
        QElapsedTimer clock;
        clock.start();
        const bool moved = opsEngineMove(rows);
        moveNs += clock.nsecsElapsed();
        if (!moved) return state.SkipWithError("the move failed");
        state.PauseTiming();
        const int inTrash = opsMessageCount(QStringLiteral("Trash"));
        if (!floorFirst) {
            const qint64 ns = timedFloor();
            if (ns < 0) return;
            floorNs += ns;
        }
        floorFirst = !floorFirst;
        state.ResumeTiming();
        if (inTrash != kOpsInbox) return state.SkipWithError("not 1,000 messages in the trash");
    }
    bench::setPairedCounters(state, moveNs, floorNs);
    bench::setTarget(state, "BM_RawImapListSelectUidMove1000", 1.3, 0, "paired=BM_RawImapListSelectUidMove1000");
}
BENCHMARK(BM_DeleteToTrash1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawImapListSelectUidMove1000(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    opsMoveIterations(state, opsRawMove);
}
BENCHMARK(BM_RawImapListSelectUidMove1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One append timed per iteration; the 5 MB copies removed outside the timing so the Drafts box
// keeps its 50.
template <typename Append> void opsAppendIterations(benchmark::State& state, Append append) {
    for (auto _ : state) {
        if (!append()) return state.SkipWithError("the append failed");
        state.PauseTiming();
        const bool appended = opsMessageCount(QStringLiteral("Drafts")) == kOpsDrafts + 1;
        const bool removed = opsExpunge(QStringLiteral("Drafts"), {QStringLiteral("larger"), QStringLiteral("1M")});
        state.ResumeTiming();
        if (!appended || !removed) return state.SkipWithError("not one 5 MB draft appended");
    }
}

void BM_AppendDraft5MB(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    opsAppendIterations(state, [] {
        try {
            return test::awaitTask(emailService().appendDraftToServer(opsAccount(), opsDraft()), 120000).mailboxPath == QStringLiteral("Drafts");
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            return false;
        }
    });
    bench::setTarget(state, "BM_CurlListAndUpload5MB", 1.3);
}
BENCHMARK(BM_AppendDraft5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The draft built alone (the file read, the MIME written): the part of the append curl is handed
// ready-made.
void BM_BuildDraft5MB(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    const MailDraft d = opsDraft();
    for (auto _ : state) benchmark::DoNotOptimize(EmailService::_buildDraftMime(opsAccount(), d));
    bench::setFloor(state, "BM_CurlListAndUpload5MB", "informative");
}
BENCHMARK(BM_BuildDraft5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine's login, LIST and APPEND of the message built beforehand: the append without the
// build, beside the same curl floor.
void BM_AppendBuilt5MB(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    QFile f(opsBench().built);
    if (!f.open(QIODevice::ReadOnly)) return state.SkipWithError("no built message");
    const QByteArray message = f.readAll();
    opsAppendIterations(state, [&message] {
        try {
            std::shared_ptr<ImapClient> client = test::awaitTask(emailService()._imapLogin(opsAccount()), 30000);
            test::awaitTask(client->listAll(std::chrono::milliseconds(30000)), 30000);
            const ImapReply reply = test::awaitTask(client->append("Drafts", "\\Draft \\Seen", message, std::chrono::milliseconds(60000)), 120000);
            test::awaitTask(client->logout(std::chrono::milliseconds(15000)), 30000);
            return reply.ok();
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            return false;
        }
    });
    bench::setFloor(state, "BM_CurlListAndUpload5MB", "informative");
}
BENCHMARK(BM_AppendBuilt5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlListAndUpload5MB(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    const QStringList args = opsListArgs() + QStringList{QStringLiteral("--next")} + opsCurlBase() +
                             QStringList{opsUrl(QStringLiteral("Drafts")), QStringLiteral("-T"), opsBench().built};
    opsAppendIterations(state, [&args] { return opsRunCurl(args); });
}
BENCHMARK(BM_CurlListAndUpload5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ListServerDrafts50(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    for (auto _ : state) {
        try {
            const MailServerDraftList list = test::awaitTask(emailService().listServerDrafts(opsAccount()), 60000);
            if (list.items.size() != kOpsDrafts) return state.SkipWithError("not 50 drafts");
        } catch (const std::exception& e) {
            return state.SkipWithError(e.what());
        }
    }
    bench::setTarget(state, "BM_CurlFetchDrafts50", 1.3);
}
BENCHMARK(BM_ListServerDrafts50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlFetchDrafts50(benchmark::State& state) {
    if (!opsBench().dovecot) return state.SkipWithError("no dovecot");
    const QStringList args = opsCurlBase() + QStringList{opsUrl(QStringLiteral("Drafts")), QStringLiteral("-X"),
                                                         QStringLiteral("FETCH 1:50 (UID FLAGS BODY.PEEK[HEADER.FIELDS (TO SUBJECT DATE MESSAGE-ID)])")};
    for (auto _ : state)
        if (!opsRunCurl(args)) return state.SkipWithError("curl failed");
}
BENCHMARK(BM_CurlFetchDrafts50)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace zelvora

int main(int argc, char** argv) {
    return zelvora::bench::runBenchmarks(argc, argv, [] { zelvora::prepareServerOps(); });
}
