/*
 * Drives the shared mail service's IMAP connection pool against one real mail server and several
 * scripted ones, then checks the IMAP text parser on plain bytes with no network. A pool test
 * hands the service an action, which runs with the pooled connection of an account id; the test
 * then looks up that id's entry and the commands its client has sent. The service, the trust
 * settings and the answer caps outlive a single test, so the fixture resets them around each one.
 * Connections run on threads of their own, while the test waits by turning its event loop.
 */
#include "mail/mail_servers.h"
#include "mail/scripted_mail_server.h"

#include "repositories/email_account_repository.h"
#include "services/mail/email_service.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/session_workspace.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// The tests share one server for the whole suite, as starting it per test would be slow to repeat.
// A mailbox or message one test adds is therefore still there for the tests after it, and no test
// may count on an exact number of either.
class MailPool : public ::testing::Test {
  protected:
    // A start that goes wrong only leaves its reason in `failure`; SetUp asserts on it before each
    // test. The Archive mailbox is created only once the server has started, and several tests
    // select it by name.
    static void SetUpTestSuite() {
        server = new MailServer();
        if (!server->start()) failure = server->error();
        else if (!server->createMailbox(QStringLiteral("Archive"))) failure = QStringLiteral("no Archive mailbox");
    }
    static void TearDownTestSuite() {
        // The pool goes first, so that connections are dropped while the server they talk to still
        // exists.
        emailService().dropAllPooled();
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        // With no server the assert ends SetUp here, and gtest then skips the test body, so each
        // test reports the reason for the failed start rather than a connection error of its own.
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // The connection's errors are said in the UI language, as the program sets it at start.
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        // The test server's certificate is made known before a test connects; without it the
        // logins over TLS would fail, as the certificate test shows by taking this trust away
        // again.
        MailConnection::setExtraTrustForTests(server->trust());
        MailConnection::setLoopbackCountsAsRemoteForTests(false);
        // The service is one object for the process, so an entry or a time limit from an earlier
        // test would change whether a login is fresh and how many commands its client has sent.
        emailService().dropAllPooled();
        emailService().setTimeLimitsForTests({});
    }
    // gtest runs this after a failed assert in the test body too, so tests may change limits, caps
    // and trust without putting them back. The answer caps are reset only here, not in SetUp.
    void TearDown() override {
        emailService().dropAllPooled();
        emailService().setTimeLimitsForTests({});
        ImapClient::setAnswerCapsForTests({});
        MailConnection::setLoopbackCountsAsRemoteForTests(false);
        MailConnection::setExtraTrustForTests({});
    }
    // The id is the key the pool is looked up by: two calls with the default id share one
    // connection, and a test that needs a separate one passes its own id. `tls` picks the port
    // along with the flag, because the server listens for TLS from the first byte on one port and
    // for plain text, with STARTTLS, on the other.
    static EmailAccount account(const QString& id = QStringLiteral("mail-pool"), bool tls = true) {
        EmailAccount a;
        a.id = id;
        a.username = QString::fromLatin1(MailServer::kUser);
        a.password = QString::fromUtf8(MailServer::kPassword);
        a.incomingHost = QStringLiteral("127.0.0.1");
        a.incomingPort = tls ? server->imapsPort() : server->imapPort();
        a.incomingSsl = tls;
        return a;
    }
    static QCoro::Task<qint64> selectInbox(PooledImap& p) {
        const ImapSelected box = co_await emailService()._selectPath(p, QStringLiteral("inbox"), true);
        co_return box.exists;
    }
    // Runs `action` through the pool and gives the error text, or "" on success.
    static QString errorOf(const EmailAccount& a, EmailService::ImapAction action, int ms = 30000) {
        // Only a MailError becomes text. Another exception passes through and fails the test, so
        // it can't be mistaken for an expected mail error.
        try {
            awaitTask(emailService()._withImap(a, std::move(action)), ms);
            return {};
        } catch (const MailError& e) {
            return e.text();
        }
    }
    // Calls the login step itself rather than `_withImap`, so the error is that of one attempt
    // with no retry by the pool in between. With `ownThread` the client gets a thread of its own,
    // as a pooled one has.
    static QString connectError(const EmailAccount& a, int ms = 30000, bool ownThread = false) {
        try {
            auto client = awaitTask(emailService()._imapLogin(a, ownThread), ms);
            client->disconnectNow();
            return {};
        } catch (const MailError& e) {
            return e.text();
        }
    }
    // Returns a shared pointer, null when the id has no entry. A test that holds it can still read
    // the client's state and sent commands after the pool has let the connection go.
    std::shared_ptr<ImapClient> pooledClient(const QString& id = QStringLiteral("mail-pool")) {
        const auto p = emailService().pooledForTests(id);
        return p ? p->client : nullptr;
    }
    static int countOf(const QStringList& list, const QString& item) { return int(list.count(item)); }

    // Set in SetUpTestSuite and deleted in TearDownTestSuite; inline, so that the class needs no
    // definition outside it. An empty `failure` means the server is up.
    static inline MailServer* server = nullptr;
    static inline QString failure;
};

TEST_F(MailPool, TwoRequestsTogetherRunInTurnOnOneConnection) {
    server->addMessage("Subject: one\r\n\r\nbody\r\n");
    QStringList events;
    // Builds an action per name. The name is captured by copy because this function has returned
    // before the action is run, while `events` is a reference that stays valid until both tasks
    // have been awaited below.
    const auto action = [&events](QString name) {
        return EmailService::ImapAction([&events, name](PooledImap& p) -> QCoro::Task<> {
            events << name + QStringLiteral(" start");
            // These two awaits give the other request its chance to cut in between "start" and
            // "end". Without a suspension here the order of events would prove nothing.
            co_await emailService()._selectPath(p, QStringLiteral("INBOX"), true);
            co_await p.client->command("NOOP", milliseconds(15000));
            events << name + QStringLiteral(" end");
        });
    };
    // Both tasks are made before either is awaited. A QCoro task starts running when it is called,
    // so the second request arrives while the first is still under way.
    auto first = emailService()._withImap(account(), action(QStringLiteral("a")));
    auto second = emailService()._withImap(account(), action(QStringLiteral("b")));
    awaitTask(std::move(first), 30000);
    awaitTask(std::move(second), 30000);
    // Requests that shared the connection without waiting would give "a start", "b start" first.
    EXPECT_EQ(events, (QStringList{QStringLiteral("a start"), QStringLiteral("a end"), QStringLiteral("b start"), QStringLiteral("b end")}));
    const auto client = pooledClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(countOf(client->sentCommands(), QStringLiteral("LOGIN")), 1) << "the second found it connected";
    EXPECT_EQ(countOf(client->sentCommands(), QStringLiteral("SELECT")), 2) << "header lists select with force";
}

TEST_F(MailPool, AConnectionTheServerClosedWhileIdleIsReplacedWithoutARetry) {
    int runs = 0;
    // Counts each run of the action, so a retry by the pool shows as a second run even when the
    // final result is a success.
    const EmailService::ImapAction counted = [&runs](PooledImap& p) -> QCoro::Task<> {
        ++runs;
        co_await emailService()._selectPath(p, std::nullopt, true);
    };
    ASSERT_EQ(errorOf(account(), counted), QString());
    const auto before = pooledClient();
    ASSERT_NE(before, nullptr);
    ASSERT_TRUE(server->kick());
    // The client has to notice the closed socket before the next request. Otherwise the action
    // could start on the dead connection and be retried, which is a different path from the one
    // tested here.
    QTRY_VERIFY_WITH_TIMEOUT(!before->isConnected(), 20000);
    runs = 0;
    ASSERT_EQ(errorOf(account(), counted), QString());
    // One run means the closed connection was replaced before the action began; a failed first try
    // followed by a retry would make it 2.
    EXPECT_EQ(runs, 1);
    // `before` still holds the old client, so a new one can't be given the same address and the
    // pointers can be compared.
    EXPECT_NE(pooledClient(), before) << "a fresh login";
}

TEST_F(MailPool, APooledConnectionReadsItsAnswerWhileTheCallersThreadIsBusy) {
    // Opens the connection beforehand, so the timed part below needs no login, only an answer on a
    // connection that is already pooled.
    ASSERT_EQ(errorOf(account(), [](PooledImap& p) -> QCoro::Task<> { co_await emailService()._selectPath(p, {}); }), QString());
    // Atomic because the steps write these on the client's thread while the test's thread reads
    // them in its waiting loop.
    std::atomic<bool> answered{false};
    std::atomic<QThread*> ranOn{nullptr};
    const EmailService::ImapAction action = [&answered, &ranOn](PooledImap& p) -> QCoro::Task<> {
        const std::shared_ptr<ImapClient> client = p.client;
        // Kept as a local of this coroutine: a lambda coroutine reads its captures from the lambda
        // object, which must last until its last await is over.
        const std::function<QCoro::Task<bool>()> steps = [&answered, &ranOn, client]() -> QCoro::Task<bool> {
            ranOn = QThread::currentThread();
            const ImapReply reply = co_await client->command("NOOP", milliseconds(15000));
            answered = true;
            co_return reply.ok();
        };
        const bool ok = co_await client->onItsThread(steps);
        EXPECT_TRUE(ok);
    };
    // The task starts here and runs until it first has to wait. What follows on the client's
    // thread has to go on without this one.
    auto task = emailService()._withImap(account(), action);
    // This thread turns no event loop until the answer is in, as while it lays out or paints.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answered && std::chrono::steady_clock::now() < limit) QThread::yieldCurrentThread();
    EXPECT_TRUE(answered) << "the answer waited for the caller's thread";
    // Now the event loop turns again, which the outer task needs in order to finish on this
    // thread.
    awaitTask(std::move(task), 30000);
    EXPECT_NE(ranOn.load(), nullptr);
    EXPECT_NE(ranOn.load(), QThread::currentThread());
}

TEST_F(MailPool, AConnectionDroppedMidFetchEndsTheFetchAndItsThread) {
    ScriptedImapServer stalling;
    // Everything but the FETCH is answered: the fetch waits on the connection's thread.
    stalling.answer = [](const QByteArray& line, bool&) -> QByteArray {
        // The verb is the first word behind the tag and one space: a line "a5 FETCH 1:3 (UID)"
        // gives the tag "a5" and the verb "FETCH". An empty answer sends nothing, which leaves the
        // fetch waiting.
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        const QByteArray verb = line.mid(tag.size() + 1).split(' ').value(0).toUpper();
        if (verb == "FETCH") return {};
        // The box has to report messages, here 3, so that there is something to fetch and the
        // FETCH command is sent.
        if (verb == "SELECT") return "* 3 EXISTS\r\n* OK [UIDVALIDITY 7] ok\r\n" + tag + " OK [READ-WRITE] done\r\n";
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(stalling.listen());
    EmailAccount a = account(QStringLiteral("mail-dropped"), false);
    a.incomingPort = stalling.port();
    a.password = QStringLiteral("plain"); // sent quoted, in the LOGIN line
    // The fetch's own limit is a minute: only the drop ends it sooner.
    auto fetch = emailService().fetchInbox(a);
    // Dropping the connection earlier would end the login or the SELECT instead of the fetch.
    QTRY_VERIFY_WITH_TIMEOUT(stalling.received.contains(" FETCH "), 20000);
    // Neither of these two keeps its object alive: the QPointer turns null when the thread is
    // deleted, and the weak pointer expires with the client. A shared pointer here would hold up
    // the very cleanup the test waits for.
    QPointer<QThread> thread;
    std::weak_ptr<ImapClient> client;
    {
        // This shared pointer lives only to the end of the block, so the test holds no part of the
        // entry when it is dropped.
        const auto pooled = emailService().pooledForTests(a.id);
        ASSERT_NE(pooled, nullptr);
        client = pooled->client;
        thread = pooled->client->thread();
    }
    ASSERT_NE(thread.data(), QThread::currentThread()) << "a pooled connection has a thread of its own";
    emailService()._dropPooled(a.id);
    QString error;
    try {
        // The wait of 20 seconds is shorter than the fetch's own limit of a minute, so a fetch the
        // drop didn't end would not pass by simply running out of time.
        awaitTask(std::move(fetch), 20000);
    } catch (const MailError& e) {
        error = e.text();
    }
    EXPECT_FALSE(error.isEmpty()) << "the fetch ended with an error";
    EXPECT_EQ(emailService().pooledForTests(a.id), nullptr);
    // The client is deleted on its thread, which then ends and is deleted in turn.
    QTRY_VERIFY_WITH_TIMEOUT(client.expired() && thread.isNull(), 20000);
}

TEST_F(MailPool, OnlyAReusedConnectionIsRetriedAndOnlyOnce) {
    ASSERT_EQ(errorOf(account(), [](PooledImap& p) -> QCoro::Task<> { co_await emailService()._selectPath(p, {}); }), QString());
    const auto opened = pooledClient();
    struct Case {
        const char* name;
        bool reused;
        int failures;
        int runs;
        bool ok;
    };
    // A reused connection gets one second try: with one failure, run 1 throws and run 2 succeeds;
    // with two failures, run 2 throws as well and the error comes out with no third run. A fresh
    // login gets no second try, so its single failure is final after 1 run.
    for (const Case c : {Case{"reused, fails once", true, 1, 2, true}, Case{"reused, fails twice", true, 2, 2, false},
                         Case{"fresh, fails once", false, 1, 1, false}}) {
        if (c.reused) {
            // An action that does nothing leaves a connected entry in the pool, whatever the case
            // before did to it, so the next request finds one to reuse.
            ASSERT_EQ(errorOf(account(), [](PooledImap&) -> QCoro::Task<> { co_return; }), QString()) << c.name;
        } else {
            emailService()._dropPooled(QStringLiteral("mail-pool"));
        }
        int runs = 0;
        const QString error = errorOf(account(), [&runs, c](PooledImap&) -> QCoro::Task<> {
            // The first `failures` runs throw and the later ones pass. The error carries the
            // number of its run, which tells the tries apart in a failure message.
            if (++runs <= c.failures) throw MailError(QStringLiteral("boom %1").arg(runs));
            co_return;
        });
        EXPECT_EQ(runs, c.runs) << c.name;
        EXPECT_EQ(error.isEmpty(), c.ok) << c.name << ": " << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("boom"))) << c.name;
            EXPECT_EQ(emailService().pooledForTests(QStringLiteral("mail-pool")), nullptr) << "a failure leaves no connection";
        }
    }
    EXPECT_FALSE(opened->isConnected());
}

TEST_F(MailPool, InboxInAnyCaseAndASelectedPathAgainCostsNoCommand) {
    ASSERT_EQ(errorOf(account(), [](PooledImap& p) -> QCoro::Task<> {
                  const ImapSelected a = co_await emailService()._selectPath(p, QStringLiteral("inbox"));
                  const ImapSelected b = co_await emailService()._selectPath(p, QStringLiteral("InBoX"));
                  const ImapSelected c = co_await emailService()._selectPath(p, std::nullopt);
                  // Throws instead of using an EXPECT, so that a wrong path ends the action and
                  // appears with all three paths in the text `errorOf` returns.
                  if (a.path != u"INBOX" || b.path != u"INBOX" || c.path != u"INBOX")
                      throw MailError(QStringLiteral("not the inbox: ") + a.path + u' ' + b.path + u' ' + c.path);
                  co_await emailService()._selectPath(p, QStringLiteral("Archive"));
                  co_await emailService()._selectPath(p, QStringLiteral("Archive"));
                  co_await emailService()._selectPath(p, QStringLiteral("Archive"), true);
              }),
              QString());
    const auto client = pooledClient();
    ASSERT_NE(client, nullptr);
    // The 3 are the first "inbox", the first "Archive" and the forced "Archive". "InBoX", the call
    // without a path and the second "Archive" name the box already selected and send nothing.
    EXPECT_EQ(countOf(client->sentCommands(), QStringLiteral("SELECT")), 3);
    EXPECT_EQ(countOf(client->sentCommands(), QStringLiteral("LIST")), 1) << "the list is kept with the connection";
}

TEST_F(MailPool, AMailboxNewerThanTheKeptListIsFoundOnTheRetry) {
    // Selecting by name fetches the mailbox list and keeps it with the connection. "Fresh" is
    // created only afterwards, so the kept list does not have it.
    ASSERT_EQ(errorOf(account(), [](PooledImap& p) -> QCoro::Task<> { co_await emailService()._selectPath(p, QStringLiteral("Archive")); }),
              QString());
    ASSERT_TRUE(server->createMailbox(QStringLiteral("Fresh")));
    QStringList errors;
    const QString error = errorOf(account(), [&errors](PooledImap& p) -> QCoro::Task<> {
        try {
            co_await emailService()._selectPath(p, QStringLiteral("Fresh"));
        } catch (const MailError& e) {
            errors << e.text();
            // Passed on so that the pool sees the failure and tries again; a swallowed error would
            // count as success.
            throw;
        }
    });
    EXPECT_EQ(error, QString());
    // Exactly one error and no final one: the first run looked in the old list, and the retry had
    // a new list with "Fresh" in it. "Nowhere" below is in neither, so its error reaches the
    // caller.
    EXPECT_EQ(errors, QStringList{QStringLiteral("mailbox not found: Fresh")});
    const QString missing = errorOf(account(), [](PooledImap& p) -> QCoro::Task<> { co_await emailService()._selectPath(p, QStringLiteral("Nowhere")); });
    EXPECT_EQ(missing, QStringLiteral("mailbox not found: Nowhere"));
}

TEST_F(MailPool, AnIdleConnectionIsLoggedOutAndABusyOneHasNoTimer) {
    MailTimeLimits limits;
    // Short enough for the timer to fire while the test waits; the waits of 20 seconds below only
    // bound a failure.
    limits.idle = milliseconds(200);
    emailService().setTimeLimitsForTests(limits);
    bool timerStoppedDuringUse = false;
    const EmailService::ImapAction check = [&timerStoppedDuringUse](PooledImap& p) -> QCoro::Task<> {
        // A missing timer counts as stopped, because an entry that has not been idle yet may have
        // none.
        timerStoppedDuringUse = !p.idleTimer || !p.idleTimer->isActive();
        co_return;
    };
    ASSERT_EQ(errorOf(account(), check), QString());
    const auto client = pooledClient();
    ASSERT_NE(client, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(emailService().pooledForTests(QStringLiteral("mail-pool")) == nullptr, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!client->isConnected(), 20000);
    // The client is read through the pointer taken earlier, since the pool has no entry for it any
    // more.
    EXPECT_EQ(client->sentCommands().last(), QStringLiteral("LOGOUT")) << "a polite drop";

    // Ten minutes, so that the timer can't fire between the requests below and the last check,
    // which needs it still active.
    limits.idle = milliseconds(600000);
    emailService().setTimeLimitsForTests(limits);
    ASSERT_EQ(errorOf(account(), check), QString());
    // The second request is the one that counts: it finds a connection that has been idle, and it
    // overwrites what the first one put into `timerStoppedDuringUse`.
    ASSERT_EQ(errorOf(account(), check), QString());
    EXPECT_TRUE(timerStoppedDuringUse);
    EXPECT_TRUE(emailService().pooledForTests(QStringLiteral("mail-pool"))->idleTimer->isActive());
}

TEST_F(MailPool, StartTlsComesBeforeTheLoginAndIsRequiredOffLoopback) {
    ASSERT_EQ(errorOf(account(QStringLiteral("mail-plain"), false), [](PooledImap&) -> QCoro::Task<> { co_return; }), QString());
    const QStringList sent = pooledClient(QStringLiteral("mail-plain"))->sentCommands();
    ASSERT_TRUE(sent.contains(QStringLiteral("STARTTLS")));
    // Only the order is compared, as other commands may stand before or between the two.
    EXPECT_LT(sent.indexOf(QStringLiteral("STARTTLS")), sent.indexOf(QStringLiteral("LOGIN")));

    ScriptedImapServer plain;
    // Holds the tag of a command that announced a literal. The line that follows carries the rest
    // of that command and no tag, so the answer has to remember it: "a2 LOGIN {4}" gets "+ go on",
    // and the next line gets "a2 OK done". The exchange empties it for the command after.
    QByteArray literalTag;
    plain.answer = [&literalTag](const QByteArray& line, bool&) -> QByteArray {
        if (!literalTag.isEmpty()) return std::exchange(literalTag, {}) + " OK done\r\n";
        if (line.endsWith('}')) {
            literalTag = ScriptedImapServer::tagOf(line);
            return "+ go on\r\n";
        }
        return ScriptedImapServer::tagOf(line) + " OK done\r\n";
    };
    ASSERT_TRUE(plain.listen());
    EmailAccount a = account(QStringLiteral("mail-no-tls"), false);
    a.incomingPort = plain.port();
    EXPECT_EQ(connectError(a), QString()) << "a loopback server may go without TLS";
    EXPECT_TRUE(plain.received.contains("LOGIN"));

    // Empties the record of the first, accepted login, so that the checks below speak only of the
    // second attempt.
    plain.received.clear();
    // The same local server is now held to the rule for remote ones. TearDown switches this back.
    MailConnection::setLoopbackCountsAsRemoteForTests(true);
    const QString refused = connectError(a);
    EXPECT_TRUE(refused.contains(QStringLiteral("STARTTLS"))) << refused.toStdString();
    EXPECT_FALSE(plain.received.contains("LOGIN")) << "no credential without encryption";
    EXPECT_FALSE(plain.received.contains(MailServer::kUser));
}

TEST_F(MailPool, AnUntrustedOrWrongHostCertificateFailsBeforeTheLogin) {
    // Takes away the trust SetUp gave, which makes the server's own certificate an unknown one.
    // The account on the plain port then meets the same check after STARTTLS.
    MailConnection::setExtraTrustForTests({});
    const QString untrusted = connectError(account());
    EXPECT_TRUE(untrusted.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << untrusted.toStdString();
    const QString viaStartTls = connectError(account(QStringLiteral("mail-plain"), false));
    EXPECT_TRUE(viaStartTls.contains(QStringLiteral("certificate"), Qt::CaseInsensitive)) << viaStartTls.toStdString();

    // Trust is given back, so that the host name is the only thing left to object to.
    MailConnection::setExtraTrustForTests(server->trust());
    EmailAccount wrongHost = account();
    wrongHost.incomingHost = QStringLiteral("localhost"); // the certificate names 127.0.0.1 only
    const QString mismatch = connectError(wrongHost);
    EXPECT_TRUE(mismatch.contains(QStringLiteral("certificate"), Qt::CaseInsensitive) ||
                mismatch.contains(QStringLiteral("host"), Qt::CaseInsensitive))
        << mismatch.toStdString();
    EXPECT_FALSE(mismatch.isEmpty());
}

TEST_F(MailPool, ARefusedLoginEntersNothingIntoThePool) {
    EmailAccount a = account();
    a.password = QStringLiteral("wrong");
    const QString error = errorOf(a, [](PooledImap&) -> QCoro::Task<> { co_return; });
    EXPECT_TRUE(error.startsWith(QStringLiteral("LOGIN failed"))) << error.toStdString();
    // The error text may be shown or logged, so it must not repeat the password.
    EXPECT_FALSE(error.contains(QStringLiteral("wrong")));
    EXPECT_EQ(emailService().pooledForTests(a.id), nullptr);
}

TEST_F(MailPool, HostileServersEndInAnErrorWithinTheLimit) {
    MailTimeLimits limits;
    // Half a second for each step keeps the silent and stalled servers quick to test, and is far
    // below the 30 seconds `connectError` waits. The outer wait therefore never decides these
    // cases.
    limits.connect = milliseconds(500);
    limits.login = milliseconds(500);
    emailService().setTimeLimitsForTests(limits);
    struct Case {
        const char* name;
        QByteArray greeting;
        std::function<QByteArray(const QByteArray&, bool&)> answer;
        // A piece of the expected error text, matched anywhere in it. Each kind of misbehaviour
        // has to give its own error, not just some failure.
        const char* error;
    };
    const Case cases[] = {
        {"silent greeting", {}, {}, "timed out"},
        {"garbage greeting", "HTTP/1.1 400 Bad Request\r\n", {}, "unexpected greeting"},
        {"refused", "* BYE go away\r\n", {}, "refused"},
        {"huge literal", "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         [](const QByteArray&, bool&) { return QByteArray("* 1 FETCH (BODY[] {300000000}\r\n"); }, "too large"},
        {"cut answer", "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         [](const QByteArray&, bool& close) {
             // Closes the connection after the answer is written. It announced 20 bytes and sent
             // 9, so the client is left in the middle of a literal.
             close = true;
             return QByteArray("* CAPABILITY IMAP4rev1 {20}\r\nonly this");
         },
         "closed"},
        {"stalled literal", "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         [](const QByteArray&, bool&) { return QByteArray("* 1 FETCH (BODY[] {50}\r\nsome"); }, "timed out"},
        {"endless line", "* OK [CAPABILITY IMAP4rev1] hi\r\n",
         [](const QByteArray&, bool&) { return QByteArray(ImapClient::kMaxLine + 10, 'x'); }, "too long"},
    };
    // On the caller's thread, and on a thread of the client's own as a pooled one runs.
    for (const bool ownThread : {false, true})
        for (const Case& c : cases) {
            // A new server for each case, so no greeting, answer or half-read input of the
            // previous one is left over.
            ScriptedImapServer hostile;
            hostile.greeting = c.greeting;
            hostile.answer = c.answer;
            ASSERT_TRUE(hostile.listen());
            EmailAccount a = account(QStringLiteral("mail-hostile"), false);
            a.incomingPort = hostile.port();
            const QString error = connectError(a, 30000, ownThread);
            EXPECT_TRUE(error.contains(QString::fromLatin1(c.error))) << c.name << " own thread " << ownThread << ": " << error.toStdString();
            EXPECT_EQ(emailService().pooledForTests(a.id), nullptr) << c.name;
        }
    EmailAccount badPort = account();
    badPort.incomingPort = 0;
    // Port 0 is refused with an error that names it.
    EXPECT_EQ(connectError(badPort), QStringLiteral("invalid port: 0"));
}

// What a SELECT's answer says of the box is read from its lines in any case of their words, and a
// word the server leaves out leaves its figure at 0.
TEST_F(MailPool, ASelectReadsTheBoxsFiguresInAnyCase) {
    const struct {
        const char* name;
        QByteArray untagged;
        QByteArray tagged;
        // The values stand in the order path, exists, uidValidity, uidNext, readOnly. The last
        // follows the code in the tagged line: true for READ-ONLY, false for READ-WRITE and also
        // when the server gives neither.
        ImapSelected expected;
    } cases[] = {
        {"as Dovecot words it",
         "* FLAGS (\\Seen)\r\n* 12 EXISTS\r\n* 0 RECENT\r\n* OK [UIDVALIDITY 1700000001] ok\r\n* OK [UIDNEXT 45] ok\r\n",
         "OK [READ-WRITE] done", {QStringLiteral("INBOX"), 12, 1700000001, 45, false}},
        {"in lower case", "* 7 exists\r\n* ok [uidvalidity 9] ok\r\n* ok [uidnext 8] ok\r\n", "OK [read-only] done",
         {QStringLiteral("INBOX"), 7, 9, 8, true}},
        {"with the words missing", "* FLAGS ()\r\n* OK [PERMANENTFLAGS ()] ok\r\n", "OK done", {QStringLiteral("INBOX"), 0, 0, 0, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedImapServer scripted;
        scripted.answer = [&c](const QByteArray& line, bool&) -> QByteArray {
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            if (line.mid(tag.size() + 1).startsWith("SELECT")) return c.untagged + tag + ' ' + c.tagged + "\r\n";
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(scripted.listen());
        const EmailAccount a = scriptedAccount(QStringLiteral("mail-select"), scripted);
        // Shared with the action, which writes the result while the pool runs it, so the value is
        // there to read whenever the action's own copy is gone.
        auto selected = std::make_shared<ImapSelected>();
        const EmailService::ImapAction select = [selected](PooledImap& p) -> QCoro::Task<> {
            *selected = co_await emailService()._selectPath(p, QStringLiteral("INBOX"), true);
        };
        ASSERT_EQ(errorOf(a, select), QString());
        EXPECT_EQ(selected->path, c.expected.path);
        EXPECT_EQ(selected->exists, c.expected.exists);
        EXPECT_EQ(selected->uidValidity, c.expected.uidValidity);
        EXPECT_EQ(selected->uidNext, c.expected.uidNext);
        EXPECT_EQ(selected->readOnly, c.expected.readOnly);
        // The next case uses the same account id with another server. An entry left in the pool
        // under that id would still belong to this server.
        emailService()._dropPooled(a.id);
    }
}

// Builds one complete FETCH answer with the sequence number used as the UID too. The literal's
// size is counted from the headers, so it fits for any subject: 10 letters make 9 + 10 + 27 = 46
// bytes and "{46}". A size that didn't match would shift where the parser finds the closing
// bracket.
QByteArray headerLine(int seq, int subjectSize) {
    const QByteArray headers = "Subject: " + QByteArray(subjectSize, 's') + "\r\nFrom: lee@example.org\r\n\r\n";
    return "* " + QByteArray::number(seq) + " FETCH (UID " + QByteArray::number(seq) + " FLAGS (\\Seen) BODY[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)] {" +
           QByteArray::number(headers.size()) + "}\r\n" + headers + ")\r\n";
}

TEST_F(MailPool, AnAnswerPastItsCapsDropsTheConnectionAndOneUnderThemReads) {
    MailTimeLimits limits;
    limits.fetch = milliseconds(3000); // only a client that keeps reading waits for it
    emailService().setTimeLimitsForTests(limits);
    QByteArray underCap;
    for (int i = 1; i <= 30; ++i) underCap += headerLine(i, 1500);
    QByteArray smallLines;
    while (smallLines.size() < 4 * 1024 * 1024) smallLines += "* 1 FETCH (FLAGS (\\Seen))\r\n";
    QByteArray manyLines;
    // 1000 lines of 13 bytes are only 13,000 bytes, so of the two caps in their case only the
    // count of 500 can refuse them.
    for (int i = 0; i < 1000; ++i) manyLines += "* 30 EXISTS\r\n";
    struct Case {
        const char* name;
        // The byte cap comes first, then the count. Each refused case sets one of them far out of
        // reach, or too high to matter, so that it is clear which one stopped the answer. The
        // accepted case leaves 200 bytes and ten answers of room.
        ImapClient::AnswerCaps caps;
        QByteArray fetchAnswer; // the tagged end follows when `tagged`
        bool tagged;
        qsizetype rows; // -1: the answer is refused
    };
    const Case cases[] = {
        {"small lines past the bytes, never ending", {64 * 1024, 1000000}, smallLines, false, -1},
        {"short lines past the line count", {1024 * 1024 * 1024, 500}, manyLines, true, -1},
        {"a literal past the room left, never sent", {64 * 1024, 1000}, "* 1 FETCH (UID 1 BODY[] {1000000}\r\n", false, -1},
        {"a header list just under the caps", {underCap.size() + 200, 40}, underCap, true, 30},
    };
    for (const Case& c : cases) {
        ImapClient::setAnswerCapsForTests(c.caps);
        ScriptedImapServer hostile;
        hostile.answer = [&c](const QByteArray& line, bool&) -> QByteArray {
            const QByteArray tag = ScriptedImapServer::tagOf(line);
            if (line.contains(" SELECT ")) return "* 30 EXISTS\r\n* OK [UIDVALIDITY 5] ok\r\n" + tag + " OK [READ-WRITE] done\r\n";
            // Without the tagged end the command never completes, so a client that refused nothing
            // would sit until the fetch limit and report a different error.
            if (line.contains(" FETCH ")) return c.fetchAnswer + (c.tagged ? tag + " OK done\r\n" : QByteArray());
            return tag + " OK done\r\n";
        };
        ASSERT_TRUE(hostile.listen());
        EmailAccount a = account(QStringLiteral("mail-capped"), false);
        a.incomingPort = hostile.port();
        a.password = QStringLiteral("plain");
        QString error;
        QList<MailHeaderItem> rows;
        try {
            rows = awaitTask(emailService().fetchInbox(a), 30000);
        } catch (const MailError& e) {
            error = e.text();
        }
        if (c.rows < 0) {
            EXPECT_TRUE(error.contains(l10n().tr(QStringLiteral("mailAnswerTooLarge")))) << c.name << ": " << error.toStdString();
            // The rest of a refused answer may still be on its way, and a later command would read
            // it as its own, so the connection can't go back to the pool.
            EXPECT_EQ(emailService().pooledForTests(a.id), nullptr) << c.name << ": the connection is dropped";
        } else {
            EXPECT_EQ(error, QString()) << c.name;
            EXPECT_EQ(rows.size(), c.rows) << c.name;
        }
        // The next case has the same account id but a new server and new caps, and this case's
        // server is gone at the end of the loop body.
        emailService().dropAllPooled();
    }
}

TEST_F(MailPool, FetchLinesTheServerPushesMakeNoRowsAndOnlyFillInTheirMessage) {
    const QByteArray headers = "Subject: split\r\nFrom: lee@example.org\r\n\r\n";
    // Message 29 and message 30 come whole. Message 28 comes in two lines, first headers without a
    // UID, then the UID and flags. Lines for 3 and 12 carry no headers, as when a server reports a
    // flag change by itself, and must not become rows; the EXISTS at the end must not disturb the
    // list either.
    const QByteArray answer = "* 3 FETCH (FLAGS (\\Seen))\r\n" + headerLine(29, 10) + "* 12 FETCH (UID 12 FLAGS ())\r\n" +
                              "* 28 FETCH (BODY[HEADER.FIELDS (FROM SUBJECT DATE MESSAGE-ID)] {" + QByteArray::number(headers.size()) + "}\r\n" +
                              headers + ")\r\n* 28 FETCH (UID 28 FLAGS (\\Seen))\r\n" + headerLine(30, 10) + "* 7 EXISTS\r\n";
    ScriptedImapServer pushing;
    pushing.answer = [&answer](const QByteArray& line, bool&) -> QByteArray {
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" SELECT ")) return "* 30 EXISTS\r\n* OK [UIDVALIDITY 5] ok\r\n" + tag + " OK [READ-WRITE] done\r\n";
        if (line.contains(" FETCH ")) return answer + tag + " OK done\r\n";
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(pushing.listen());
    EmailAccount a = account(QStringLiteral("mail-pushing"), false);
    a.incomingPort = pushing.port();
    a.password = QStringLiteral("plain");
    const QList<MailHeaderItem> rows = awaitTask(emailService().fetchInbox(a), 30000);
    QList<std::optional<qint64>> uids;
    QStringList subjects;
    for (const MailHeaderItem& r : rows) {
        uids.append(r.uid);
        subjects.append(r.s);
    }
    // The messages arrive as 29, 28, 30 and the rows are that order reversed, not sorted by UID.
    // Message 28 takes its place from its first line, though its UID came only with the second.
    EXPECT_EQ(uids, (QList<std::optional<qint64>>{30, 28, 29})) << subjects.join(u',').toStdString();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].s, QStringLiteral("split"));
    EXPECT_TRUE(rows[1].r) << "the split line's flags reach its row";
}

TEST_F(MailPool, ThePoolFollowsTheAccountAndTheWorkspace) {
    auto db = openFreshSessionDatabase();
    auto& repo = EmailAccountRepository::instance();
    // Reads the accounts from the fresh database just opened, so none from an earlier workspace
    // are in the list.
    repo.reload();
    EmailAccount a = account(QStringLiteral("mail-followed"));
    EmailAccount b = account(QStringLiteral("mail-other"));
    repo.upsert(a);
    repo.upsert(b);
    const EmailService::ImapAction nothing = [](PooledImap&) -> QCoro::Task<> { co_return; };
    // Uses the account as the repository holds it rather than the local copy, so the connection
    // belongs to the stored version that is edited below.
    ASSERT_EQ(errorOf(*repo.byId(a.id), nothing), QString());
    ASSERT_EQ(errorOf(*repo.byId(b.id), nothing), QString());
    // The display name has no part in connecting. Any saved edit drops the connection, not only
    // one to the host or the password.
    a.displayName = QStringLiteral("renamed");
    repo.upsert(a);
    // No event loop turns between the edit and this check, so the drop has to happen within
    // `upsert` itself.
    EXPECT_EQ(emailService().pooledForTests(a.id), nullptr) << "an edit drops its connection";
    EXPECT_NE(emailService().pooledForTests(b.id), nullptr) << "and no other";
    ASSERT_EQ(errorOf(*repo.byId(a.id), nothing), QString());
    repo.remove(a.id);
    EXPECT_EQ(emailService().pooledForTests(a.id), nullptr);
    repo.unload();
    EXPECT_EQ(emailService().pooledForTests(b.id), nullptr) << "a workspace switch drops all";
    // Takes the database out of the session before the local `db` goes out of scope.
    setSessionDatabase(nullptr);
}

TEST_F(MailPool, ASingleUseConnectionSelectsRunsAndLogsOut) {
    std::shared_ptr<ImapClient> seen;
    QString selected;
    int boxes = 0;
    // Only compared with null afterwards. The client belongs to the single-use connection and may
    // be gone once the task has ended, so it is not to be used through this pointer.
    ImapClient* used = nullptr;
    awaitTask(emailService()._withImapBox(account(), QStringLiteral("Archive"),
                                          [&](ImapClient& c, const QList<ImapMailbox>& list, const ImapSelected& box) -> QCoro::Task<> {
                                              used = &c;
                                              selected = box.path;
                                              boxes = int(list.size());
                                              co_return;
                                          }),
              30000);
    EXPECT_EQ(selected, QStringLiteral("Archive"));
    // INBOX and Archive at the least; a mailbox created by another test may add to them.
    EXPECT_GE(boxes, 2);
    EXPECT_NE(used, nullptr);
    EXPECT_EQ(emailService().pooledForTests(QStringLiteral("mail-pool")), nullptr) << "not pooled";
    // Written out here because `errorOf` goes through the pool, and this is about the path that
    // does not.
    try {
        awaitTask(emailService()._withImapBox(account(), QStringLiteral("Missing"),
                                              [](ImapClient&, const QList<ImapMailbox>&, const ImapSelected&) -> QCoro::Task<> { co_return; }),
                  30000);
        ADD_FAILURE() << "a missing mailbox fails";
    } catch (const MailError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("mailbox not found: Missing"));
    }
}

TEST_F(MailPool, ExitLogsOutEveryPooledConnection) {
    const EmailService::ImapAction nothing = [](PooledImap&) -> QCoro::Task<> { co_return; };
    ASSERT_EQ(errorOf(account(QStringLiteral("mail-a")), nothing), QString());
    ASSERT_EQ(errorOf(account(QStringLiteral("mail-b")), nothing), QString());
    // Taken before the exit, since the pool gives out nothing for these ids afterwards.
    const auto a = pooledClient(QStringLiteral("mail-a")), b = pooledClient(QStringLiteral("mail-b"));
    emailService().shutdownForExit();
    // Checked right after the call without turning the event loop: at exit there is no later
    // moment, so the logout must have been sent by the time the call returns.
    for (const auto& client : {a, b}) {
        EXPECT_FALSE(client->isConnected());
        EXPECT_EQ(client->sentCommands().last(), QStringLiteral("LOGOUT"));
    }
    EXPECT_EQ(emailService().pooledForTests(QStringLiteral("mail-a")), nullptr);
    EXPECT_EQ(emailService().pooledForTests(QStringLiteral("mail-b")), nullptr);
}

TEST_F(MailPool, MailboxNamesFromTheServerStayTextOrKeepTheirRawForm) {
    ScriptedImapServer lister;
    // Covers a name in modified UTF-7, one whose encoded part is never closed, a literal of 5
    // bytes that is not valid UTF-8, a box with no delimiter that can't be selected, and a line
    // that is no proper answer. Only the last is left out of the result.
    lister.answer = [](const QByteArray& line, bool&) -> QByteArray {
        const QByteArray tag = ScriptedImapServer::tagOf(line);
        if (line.contains(" LIST "))
            return "* LIST (\\HasNoChildren) \"/\" \"Entw&APw-rfe\"\r\n"
                   "* LIST (\\HasNoChildren) \"/\" \"bad&AB\"\r\n"
                   "* LIST (\\HasNoChildren) \"/\" {5}\r\nr\xC3\xA9\xFFx\r\n"
                   "* LIST (\\Noselect) NIL \"//\"\r\n"
                   "* LIST garbage\r\n" +
                   tag + " OK done\r\n";
        return tag + " OK done\r\n";
    };
    ASSERT_TRUE(lister.listen());
    EmailAccount a = account(QStringLiteral("mail-lister"), false);
    a.incomingPort = lister.port();
    a.password = QStringLiteral("plain");
    QList<ImapMailbox> boxes;
    awaitTask(emailService()._withImap(a, [&boxes](PooledImap& p) -> QCoro::Task<> { boxes = co_await p.client->listAll(milliseconds(15000)); }),
              30000);
    ASSERT_EQ(boxes.size(), 4) << "a line that does not parse lists nothing";
    EXPECT_EQ(boxes[0].path, QStringLiteral("Entw\u00FCrfe"));
    EXPECT_EQ(boxes[1].path, QStringLiteral("bad&AB"));
    // The raw bytes are kept beside the readable path, because a command has to name the mailbox
    // exactly as the server did, even where decoding failed.
    EXPECT_EQ(boxes[1].encodedPath, QByteArray("bad&AB"));
    EXPECT_EQ(boxes[2].encodedPath, QByteArray("r\xC3\xA9\xFFx"));
    EXPECT_FALSE(boxes[2].path.isEmpty());
    // NIL is not a text of three letters but the absence of a delimiter, which is kept as an empty
    // string.
    EXPECT_EQ(boxes[3].delimiter, QString());
    EXPECT_TRUE(boxes[3].attributes.contains(QStringLiteral("\\Noselect")));
}

TEST(MailImapText, MailboxNamesAndTokens) {
    // Modified UTF-7 writes a comma where usual base64 has a slash, since the slash often
    // separates mailbox levels. That is why "&U,BTFw-" is one encoded part and the slashes around
    // it stay.
    EXPECT_EQ(ImapClient::decodeMailboxName("~peter/mail/&U,BTFw-/&ZeVnLIqe-"), std::optional<QString>(QStringLiteral("~peter/mail/\u53F0\u5317/\u65E5\u672C\u8A9E")));
    EXPECT_EQ(ImapClient::decodeMailboxName("Entw&APw-rfe"), std::optional<QString>(QStringLiteral("Entw\u00FCrfe")));
    // "&-" stands for the ampersand itself.
    EXPECT_EQ(ImapClient::decodeMailboxName("a&-b"), std::optional<QString>(QStringLiteral("a&b")));
    // An encoded part without its closing "-" gives no value rather than a guess at the text, and
    // so do raw bytes above ASCII in the next line.
    EXPECT_FALSE(ImapClient::decodeMailboxName("bad&AB").has_value());
    EXPECT_FALSE(ImapClient::decodeMailboxName("raw\xC3\xA9").has_value());

    const QList<ImapToken> t = imapTokens("* LIST (\\HasNoChildren \\Sent) \"/\" {4}\r\nS nt NIL BODY[HEADER.FIELDS (SUBJECT)] \"q\\\"x\"");
    // The eight are the star, LIST, the attribute list, the quoted slash, the literal, NIL, the
    // BODY item and the quoted text. The literal's space doesn't split it, and neither do the
    // space and brackets inside BODY[...].
    ASSERT_EQ(t.size(), 8);
    EXPECT_TRUE(t[2].isList());
    EXPECT_EQ(t[2].items.size(), 2);
    EXPECT_EQ(t[3].text, QByteArray("/"));
    EXPECT_EQ(t[4].text, QByteArray("S nt"));
    // An unquoted NIL has a kind of its own, so it can be told from a string that spells the same
    // letters.
    EXPECT_EQ(t[5].kind, ImapToken::Kind::nil);
    EXPECT_EQ(t[6].text, QByteArray("BODY[HEADER.FIELDS (SUBJECT)]"));
    EXPECT_EQ(t[7].text, QByteArray("q\"x"));
    // A line break outside a literal, as in a cut literal's announcement, is refused, not read
    // as empty atoms without end.
    for (const QByteArray& bad : {QByteArray("(a (b"), QByteArray("\"open"), QByteArray("{9}\r\nab"), QByteArray(")"),
                                 QByteArray(200, '('), QByteArray("* 1 F1}\r\nSubject: hi)"), QByteArray("a\nb"),
                                 QByteArray("(a \r)")})
        EXPECT_THROW(imapTokens(bad), MailError) << bad.left(20).constData();
}

TEST(MailImapText, ThePersonalNamespaceOfANamespaceAnswer) {
    struct Case {
        const char* line;
        // Taken from the first of the three groups only. There is no value when that group is NIL,
        // when its entry has a prefix but no delimiter, or when the line is a different answer. A
        // NIL delimiter does give a value, with an empty string in its place.
        std::optional<ImapNamespace> personal;
    };
    const Case cases[] = {
        {"* NAMESPACE ((\"INBOX.\" \".\")) NIL NIL", ImapNamespace{QStringLiteral("INBOX."), QStringLiteral(".")}},
        {"* NAMESPACE ((\"\" \"/\")) ((\"~\" \"/\")) ((\"#shared/\" \"/\"))", ImapNamespace{QString(), QStringLiteral("/")}},
        {"* NAMESPACE ((\"Entw&APw-rfe/\" NIL)) NIL NIL", ImapNamespace{QStringLiteral("Entw\u00FCrfe/"), QString()}},
        {"* NAMESPACE NIL NIL ((\"#public.\" \".\"))", std::nullopt},
        {"* NAMESPACE ((\"only\")) NIL NIL", std::nullopt},
        {"* CAPABILITY IMAP4rev1 NAMESPACE", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The function takes the parsed lines of a reply, so the single line is wrapped in a list.
        EXPECT_EQ(ImapClient::namespaceOf({imapTokens(c.line)}), c.personal);
    }
}

// A size a hostile server announces is refused before anything is allocated for it: past the cap,
// past what the line still holds, or so large that the end of the literal wraps around.
TEST(MailImapText, HugeLiteralSizesAreRefusedBeforeAllocating) {
    const QByteArray head = "* 1 FETCH (UID 5 BODY[HEADERS (SUBJECT)] {";
    // Behind the line break stand 12 bytes: the 11 of "Subject: hi" and the closing bracket. A
    // count of 13 asks for more than there is, and 12 swallows the bracket, so the list is never
    // closed; only 11 fits.
    const QByteArray tail = "}\r\nSubject: hi)";
    for (const QByteArray& size : {QByteArray("2147483650"), QByteArray("9223372036854775807"), QByteArray("9223372036854775800"),
                                   QByteArray("99999999999999999999"), QByteArray("268435457"), QByteArray("13"), QByteArray("12"), QByteArray("-1"),
                                   QByteArray("1 2"), QByteArray("")}) {
        SCOPED_TRACE(size.constData());
        EXPECT_THROW(imapTokens(head + size + tail), MailError);
    }
    // The same text with the right count does parse, which shows that the sizes above were refused
    // for their value and not for the text around them.
    const QList<ImapToken> fits = imapTokens(head + "11" + tail);
    ASSERT_EQ(fits.size(), 4);
    ASSERT_EQ(fits[3].items.size(), 4);
    EXPECT_EQ(fits[3].items[3].text, QByteArray("Subject: hi"));
    // The search for an answer's end applies the cap too. It sees only the announcing line here,
    // so it has to fail before waiting for the bytes.
    EXPECT_THROW(imapResponseEnd(head + "268435457}\r\n"), MailError);
}

// Only "{digits}" or "{digits+}" right before the CRLF announces a literal, with one to twenty
// digits: anything else ends its line there, and the bytes after it are the next line.
TEST(MailImapText, OnlyABracedCountAtTheLineEndAnnouncesALiteral) {
    // Begins with the 3 bytes a literal of that count takes, followed by the rest of its line and
    // then another answer, which must not be counted in.
    const QByteArray after = "abc)\r\nz1 OK\r\n";
    const struct {
        const char* name;
        QByteArray line;
        bool literal;
    } cases[] = {
        {"a count", "* 1 FETCH (BODY[] {3}", true},
        {"a count with a plus", "* 1 FETCH (BODY[] {3+}", true},
        {"a count alone", "{3}", true},
        {"twenty digits", "* 1 FETCH (BODY[] {00000000000000000003}", true},
        {"twenty-one digits", "* 1 FETCH (BODY[] {000000000000000000003}", false},
        {"no digits", "* 1 FETCH (BODY[] {}", false},
        {"a plus alone", "* 1 FETCH (BODY[] {+}", false},
        {"a letter among the digits", "* 1 FETCH (BODY[] {1a}", false},
        {"no opening brace", "* 1 FETCH (BODY[] 3}", false},
        {"a count before the end", "* OK {3} more", false},
        {"a plus after the brace", "* 1 FETCH (BODY[] {3}+", false},
        {"two pluses", "* 1 FETCH (BODY[] {3++}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray answer = c.line + "\r\n" + after;
        // The 2 is for the CR and LF behind the line.
        const qsizetype lineEnd = c.line.size() + 2;
        // For "{3}" the announcing line ends at 5, the literal at 8 and the line after it at 11,
        // where "z1 OK" begins. When the braces announce nothing, the answer ends at the first
        // line break.
        EXPECT_EQ(imapResponseEnd(answer), c.literal ? answer.indexOf("z1 OK") : lineEnd);
        // A literal still to come is waited for, with the room it needs known at once.
        qsizetype needed = 0;
        // Given the announcing line alone, -1 says the answer is not complete, and `needed` gives
        // the total size up to the literal's end, 5 + 3 = 8 for "{3}". It stays 0 when no literal
        // is awaited.
        EXPECT_EQ(imapResponseEnd(answer.left(lineEnd), &needed), c.literal ? -1 : lineEnd);
        EXPECT_EQ(needed, c.literal ? lineEnd + 3 : 0);
    }
    // The largest count allowed waits for its bytes; one more, or one of twenty nines, fails.
    qsizetype needed = 0;
    const QByteArray head = "* 1 FETCH (BODY[] {";
    const QByteArray largest = head + QByteArray::number(ImapClient::kMaxLiteral) + "}\r\n";
    EXPECT_EQ(imapResponseEnd(largest, &needed), -1);
    // A count equal to the cap is still allowed, so the limit is inclusive and the room needed is
    // the line plus the whole literal.
    EXPECT_EQ(needed, largest.size() + ImapClient::kMaxLiteral);
    EXPECT_THROW(imapResponseEnd(head + QByteArray::number(ImapClient::kMaxLiteral + 1) + "}\r\n"), MailError);
    EXPECT_THROW(imapResponseEnd(head + "99999999999999999999}\r\n"), MailError);
}

// An answer read as it comes, a byte or a few at a time, ends where the whole of it read at once
// ends: a CRLF split between two reads, a literal whose bytes look like an announcement or a line
// end, and the answer behind it. A size past the cap fails as soon as its line is in.
TEST(MailImapText, AnAnswerScannedAsItComesEndsWhereTheWholeEnds) {
    // These 18 bytes hold what looks like an announcement, an end of line and a tagged answer, and
    // they stop on a lone CR. A scanner that looked into the literal instead of stepping over it
    // would end too early.
    const QByteArray literal = "a {5}\r\n)\r\nz1 OK\r\n\r";
    // In the case of two literals the first is a single CR and the second is empty, so one has
    // content that looks like half a line break and the other must be passed without waiting for a
    // byte.
    const struct {
        const char* name;
        QByteArray answer;
        bool throws;
    } cases[] = {
        {"a plain line", "* 3 EXISTS\r\n* 4 EXISTS\r\n", false},
        {"a literal", "* 1 FETCH (UID 9 BODY[] {" + QByteArray::number(literal.size()) + "}\r\n" + literal + " UID 9)\r\nz1 OK\r\n", false},
        {"two literals", "* 1 FETCH (A {1}\r\n\r B {0}\r\n)\r\n", false},
        {"a literal too large", "* 1 FETCH (BODY[] {268435457}\r\nxx)\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throws) {
            EXPECT_THROW(imapResponseEnd(c.answer), MailError);
        }
        const qsizetype whole = c.throws ? -1 : imapResponseEnd(c.answer);
        // One byte at a time splits every CRLF between two reads. Steps of 2 and 7 also make reads
        // that hold the end of one part and the beginning of the next.
        for (const qsizetype step : {qsizetype(1), qsizetype(2), qsizetype(7)}) {
            // One scan object for all the reads of an answer, as it carries its progress from call
            // to call. The buffer only ever grows at its end, so positions found earlier stay
            // right.
            ImapResponseScan scan;
            QByteArray in;
            qsizetype end = -1;
            bool threw = false;
            qsizetype neededSeen = 0;
            for (qsizetype at = 0; at < c.answer.size() && end < 0 && !threw; at += step) {
                in += c.answer.mid(at, step);
                try {
                    // Gives -1 until the answer is complete, and then its end within the whole
                    // buffer, not within the last piece.
                    end = scan.end(in);
                } catch (const MailError&) {
                    threw = true;
                }
                // The largest value is kept because the figure is of interest while the literal is
                // awaited, not after it has been read.
                neededSeen = std::max(neededSeen, scan.needed());
            }
            EXPECT_EQ(threw, c.throws) << step;
            if (c.throws) continue;
            EXPECT_EQ(end, whole) << step;
            // The literal ends where " UID 9)" begins: its announcing line takes 30 bytes and the
            // literal 18, so the scan must have asked for 48.
            if (c.answer.contains("BODY[] {")) { EXPECT_EQ(neededSeen, c.answer.indexOf(" UID 9)")) << "the room for the literal is known before it comes"; }
        }
    }
}

} // namespace
} // namespace zelvora::test
