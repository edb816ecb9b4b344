/*
 * Tests the draft repository against a scripted server port and a fresh SQLite database, then the
 * row reader, the recipient splitter and the merge of local and server lists on their own. The
 * fixture shares one script object with the port: tests set its flags to make an append fail, wait
 * or return no UID, and read from it which calls arrived. To look at a push halfway, a test sets
 * the hold, starts the save, waits until an append is suspended, and later calls release(). Stored
 * rows are also read through the sqlite3 program, past the repository.
 */
#include "models/app_database.h"
#include "repositories/mail_draft_repository.h"
#include "services/shell/signal_wait.h"
#include "services/workspace/workspace_participants.h"
#include "support/await_task.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "util/state_error.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>
#include <time.h>

namespace zelvora::test {
namespace {

using namespace std::chrono_literals;

// The Drafts box of a server as the repository sees it: every call recorded, each answer scripted.
struct DraftBoxScript {
    // The arguments of one append call. The two replace fields name the earlier server copy that
    // the new one supersedes; both are empty for a draft without a link.
    struct Append {
        MailLocalDraft draft;
        std::optional<QString> replaceMailbox;
        std::optional<qint64> replaceUid;
    };
    struct Removal {
        QString mailbox;
        qint64 uid;
    };
    QList<Append> appends;
    QList<Removal> removals;
    // The first linked push of a test gets 12, the next 13. An append that throws or gives no UID
    // does not use up a number.
    qint64 nextUid = 12;
    bool giveUid = true;
    bool failAppend = false;
    bool failRemove = false;
    // While set, an append waits until `release` fires.
    bool holdAppend = false;
    // Appends suspended in the hold at this moment. Tests poll it to know that a push has really
    // reached the server port before they act.
    int appendsWaiting = 0;
    QTimer release;
};

// The port's methods are const, so everything that changes lives in the shared script and not in
// this object.
class ScriptedDraftBox : public MailDraftServerPort {
  public:
    explicit ScriptedDraftBox(std::shared_ptr<DraftBoxScript> script) : _script(std::move(script)) {}
    QCoro::Task<MailServerDrafts> list(EmailAccount) const override { co_return MailServerDrafts{}; }
    QCoro::Task<MailDraftServerCopy> append(EmailAccount, MailLocalDraft draft,
                                            std::optional<QString> replaceMailbox,
                                            std::optional<qint64> replaceUid) const override {
        // The coroutine keeps its own reference, so the script outlives a suspended call even if
        // the repository drops the port meanwhile.
        const std::shared_ptr<DraftBoxScript> s = _script;
        // Recorded before the hold and before a failure, so the list counts attempts and not
        // successes.
        s->appends.append({draft, replaceMailbox, replaceUid});
        // The flag is read once on entry. Clearing it later does not wake a waiting append; that
        // takes the timer's timeout.
        if (s->holdAppend) {
            ++s->appendsWaiting;
            SignalWait released;
            released.endOn(&s->release, &QTimer::timeout);
            co_await released;
            --s->appendsWaiting;
        }
        // Checked after the wait, so a test could still decide the outcome of an append that is
        // already held.
        if (s->failAppend) throw StateError(QStringLiteral("mailbox not found: Drafts"));
        MailDraftServerCopy copy{QStringLiteral("Drafts"), std::nullopt};
        if (s->giveUid) copy.uid = s->nextUid++;
        co_return copy;
    }
    QCoro::Task<> remove(EmailAccount, QString mailbox, qint64 uid) const override {
        const std::shared_ptr<DraftBoxScript> s = _script;
        // As with appends, a removal that is about to fail is recorded too.
        s->removals.append({mailbox, uid});
        if (s->failRemove) throw StateError(QStringLiteral("connection refused"));
        co_return;
    }

  private:
    std::shared_ptr<DraftBoxScript> _script;
};

class MailDrafts : public ::testing::Test {
  protected:
    void SetUp() override {
        db = openFreshSessionDatabase();
        repo().unload();
        script = std::make_shared<DraftBoxScript>();
        // A repeating timer with interval 0 would go on firing; one start must give one release.
        script->release.setSingleShot(true);
        repo().setServer(std::make_shared<ScriptedDraftBox>(script));
        // The limit belongs to the shared repository, so a short one set by a test must not reach
        // the next test.
        repo().setServerLimitForTests(MailDraftRepository::kServerLimit);
    }
    void TearDown() override {
        // A held append that a test left waiting ends before the script goes.
        script->holdAppend = false;
        if (script->appendsWaiting > 0) {
            script->release.start(0);
            EXPECT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 0; }, 10000));
        }
        // Comes after the wait above, when no append is suspended in the port any more.
        repo().setServer(nullptr);
        repo().setServerLimitForTests(MailDraftRepository::kServerLimit);
        repo().unload();
        setSessionDatabase(nullptr);
    }
    static MailDraftRepository& repo() { return MailDraftRepository::instance(); }
    static EmailAccount account(const QString& type = QStringLiteral("imap")) {
        EmailAccount a;
        a.id = QStringLiteral("mail-1");
        a.incomingType = type;
        return a;
    }
    // A draft without a server link. Saving a second one with the same id therefore shows what the
    // repository itself keeps from the stored row.
    static MailLocalDraft compose(const QString& id, const QString& subject = QStringLiteral("Hello")) {
        MailLocalDraft d;
        d.id = id;
        d.accountId = QStringLiteral("mail-1");
        d.to = QStringLiteral("ann@example.org; bob@example.org");
        d.subject = subject;
        d.body = QStringLiteral("본문 body");
        d.attachments = {QStringLiteral("/tmp/a.pdf")};
        return d;
    }
    // Runs the query in a separate process on the database file, so it sees only what has been
    // committed. It reads the fixture's db, not whatever database the session is bound to.
    QString cli(const QString& select) {
        QProcess p;
        p.start(QStringLiteral("sqlite3"), {db->path(), select});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Lets the held append continue and later ones pass without a wait. The timer fires from the
    // event loop, so nothing moves until the test waits or awaits something.
    void release() {
        script->holdAppend = false;
        script->release.start(0);
    }
    std::shared_ptr<AppDatabase> db;
    std::shared_ptr<DraftBoxScript> script;
};

TEST_F(MailDrafts, AnEmptyIdGetsANewDraftId) {
    const MailDraftSaveResult saved = awaitTask(repo().save(account(), compose(QString()), false));
    // The generated form is "drf-", 13 decimal digits, a hyphen and 10 lower-case hex digits.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^drf-\\d{13}-[0-9a-f]{10}$")).match(saved.draft.id).hasMatch())
        << saved.draft.id.toStdString();
    EXPECT_FALSE(saved.serverOk);
    EXPECT_EQ(saved.draft.syncState, QStringLiteral("pending"));
    EXPECT_EQ(cli(QStringLiteral(
                  "SELECT id || ' ' || sync_state || ' ' || attachments_json FROM mail_local_drafts")),
              saved.draft.id + QStringLiteral(" pending [\"/tmp/a.pdf\"]"));
    // With the push switched off the server port is not called at all, and the draft stays pending
    // for a later sync.
    EXPECT_TRUE(script->appends.isEmpty());
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 1);
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-2")), 0);
    // The compose state without its account belongs to the account it is saved for.
    MailLocalDraft orphan = compose(QStringLiteral("drf-orphan"));
    orphan.accountId.clear();
    EXPECT_EQ(awaitTask(repo().save(account(), orphan, false)).draft.accountId, QStringLiteral("mail-1"));
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 2);
}

TEST_F(MailDrafts, ASecondSaveKeepsTheServerLinkAndIsPendingUntilItsPushEnds) {
    // The first append of the test, so the copy gets UID 12.
    const MailDraftSaveResult first = awaitTask(repo().save(account(), compose(QStringLiteral("drf-1"))));
    EXPECT_TRUE(first.serverOk);
    EXPECT_EQ(first.draft.serverUid, 12);
    EXPECT_EQ(first.draft.serverMailbox, QStringLiteral("Drafts"));
    EXPECT_TRUE(first.draft.isSynced());

    script->holdAppend = true;
    QCoro::Task<MailDraftSaveResult> second =
        repo().save(account(), compose(QStringLiteral("drf-1"), QStringLiteral("Again")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 1; }, 10000));
    // Read while the append is held: the new text is stored already, but the state is pending and
    // the link still names the old copy. A push that failed now would leave the row knowing which
    // copy to replace next time.
    const MailLocalDraft during = *repo().byId(QStringLiteral("drf-1"));
    EXPECT_EQ(during.syncState, QStringLiteral("pending"));
    EXPECT_EQ(during.serverUid, 12);
    EXPECT_EQ(during.serverMailbox, QStringLiteral("Drafts"));
    EXPECT_EQ(during.subject, QStringLiteral("Again"));
    release();
    const MailDraftSaveResult done = awaitTask(std::move(second));
    EXPECT_TRUE(done.serverOk);
    EXPECT_EQ(done.draft.serverUid, 13);
    EXPECT_TRUE(done.draft.isSynced());
    ASSERT_EQ(script->appends.size(), 2);
    // The old link travels with the new append, so the server side can replace UID 12 by the new
    // copy 13.
    EXPECT_EQ(script->appends[1].replaceMailbox, QStringLiteral("Drafts"));
    EXPECT_EQ(script->appends[1].replaceUid, 12);
    EXPECT_EQ(script->appends[1].draft.subject, QStringLiteral("Again"));
    // "1 13" means one row with the new UID: the second save updated the row and did not add
    // another.
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) || ' ' || server_uid FROM mail_local_drafts")),
              QStringLiteral("1 13"));
}

TEST_F(MailDrafts, APop3DraftStaysLocal) {
    // Both spellings must count as POP3, which has no Drafts mailbox to push to.
    for (const QString& type : {QStringLiteral("pop3"), QStringLiteral("POP3")}) {
        const MailDraftSaveResult saved =
            awaitTask(repo().save(account(type), compose(QStringLiteral("drf-p"))));
        EXPECT_FALSE(saved.serverOk);
        EXPECT_EQ(saved.draft.syncState, QStringLiteral("local"));
        // A "local" draft is not a pending one, so a sync has nothing to push and returns 0.
        EXPECT_EQ(awaitTask(repo().syncPending(account(type))), 0);
    }
    EXPECT_TRUE(script->appends.isEmpty());
    // Upper-case IMAP is IMAP.
    const MailDraftSaveResult imap =
        awaitTask(repo().save(account(QStringLiteral("IMAP")), compose(QStringLiteral("drf-i"))));
    EXPECT_TRUE(imap.serverOk);
    EXPECT_EQ(script->appends.size(), 1);
}

TEST_F(MailDrafts, APushWithoutUidLeavesTheDraftUnlinked) {
    // The append succeeds but does not tell which UID the copy got.
    script->giveUid = false;
    const MailDraftSaveResult saved = awaitTask(repo().save(account(), compose(QStringLiteral("drf-n"))));
    EXPECT_TRUE(saved.serverOk);
    EXPECT_TRUE(saved.draft.isSynced());
    EXPECT_EQ(saved.draft.serverUid, std::nullopt);
    // quote() turns NULL into the text "NULL". Joined directly, a NULL would make the whole result
    // NULL.
    EXPECT_EQ(cli(QStringLiteral("SELECT quote(server_uid) || ' ' || server_mailbox FROM mail_local_drafts")),
              QStringLiteral("NULL Drafts"));
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-n"))));
    ASSERT_EQ(script->appends.size(), 2);
    // Without a known UID there is no copy to name, so the second push is a plain append.
    EXPECT_EQ(script->appends[1].replaceUid, std::nullopt);
    MailHeaderItem serverCopy;
    // The row knows the mailbox but no UID, so the merge cannot match it with server message 40
    // and both entries remain.
    serverCopy.uid = 40;
    const QList<MailDraftListItem> merged =
        mergeDraftLists(repo().listFor(QStringLiteral("mail-1")), {serverCopy}, QStringLiteral("Drafts"));
    EXPECT_EQ(merged.size(), 2);
}

TEST_F(MailDrafts, ADiscardDuringAPushWaitsAndRemovesTheNewCopy) {
    // Gives the draft a server copy with UID 12, which the held push is about to replace.
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-d"))));
    script->holdAppend = true;
    QCoro::Task<MailDraftSaveResult> saving = repo().save(account(), compose(QStringLiteral("drf-d")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 1; }, 10000));
    // The discard starts at once but has to wait its turn in the draft's queue behind the save.
    QCoro::Task<> discarding = repo().discard(account(), QStringLiteral("drf-d"));
    // Still waiting for the push: the row is there.
    EXPECT_TRUE(repo().byId(QStringLiteral("drf-d")).has_value());
    EXPECT_TRUE(script->removals.isEmpty());
    release();
    const MailDraftSaveResult saved = awaitTask(std::move(saving));
    EXPECT_TRUE(saved.serverOk);
    EXPECT_EQ(saved.draft.serverUid, 13);
    awaitTask(std::move(discarding));
    EXPECT_FALSE(repo().byId(QStringLiteral("drf-d")).has_value());
    ASSERT_EQ(script->removals.size(), 1);
    // 13 is the copy from the push that was running. A discard that used the link from the time of
    // its call would have removed 12 and left 13 on the server.
    EXPECT_EQ(script->removals[0].uid, 13);
    EXPECT_EQ(script->removals[0].mailbox, QStringLiteral("Drafts"));
}

TEST_F(MailDrafts, APushWhoseDraftWentMeanwhileRemovesItsCopy) {
    script->holdAppend = true;
    // A first push, so its copy gets UID 12 once it is released.
    QCoro::Task<MailDraftSaveResult> saving = repo().save(account(), compose(QStringLiteral("drf-g")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 1; }, 10000));
    // Deleted outside the draft's queue.
    database().sql().exec(QStringLiteral("DELETE FROM mail_local_drafts WHERE id = 'drf-g'"));
    release();
    const MailDraftSaveResult saved = awaitTask(std::move(saving));
    // The append itself worked, so the save reports success. With no row left to link to, the new
    // copy is removed again instead of staying on the server without a local draft.
    EXPECT_TRUE(saved.serverOk);
    ASSERT_EQ(script->removals.size(), 1);
    EXPECT_EQ(script->removals[0].uid, 12);
    EXPECT_EQ(cli(QStringLiteral("SELECT COUNT(*) FROM mail_local_drafts")), QStringLiteral("0"));
}

TEST_F(MailDrafts, AFailedOrSlowPushLeavesThePendingDraftWhole) {
    // fail makes the append throw and hang holds it past the limit; error is the text expected
    // after the log prefix.
    struct Case {
        const char* name;
        bool fail;
        bool hang;
        const char* error;
    };
    const Case cases[] = {
        {"refused", true, false, "mailbox not found: Drafts"},
        {"time limit", false, true, "server draft push timed out after 0.1 s"},
    };
    for (const Case& c : cases) {
        // Both flags are set anew in each round, so the refusal of the first case does not carry
        // over into the second.
        script->failAppend = c.fail;
        script->holdAppend = c.hang;
        // Only the hanging case gets the short limit; 100 ms is the "0.1 s" in its expected
        // message.
        repo().setServerLimitForTests(c.hang ? 100ms : MailDraftRepository::kServerLimit);
        // The id is built from the case name: "time limit" becomes "drf-time-limit", which the
        // check after the loop looks up.
        const QString id = QStringLiteral("drf-") + QString::fromLatin1(c.name).replace(u' ', u'-');
        testing::internal::CaptureStdout();
        const MailDraftSaveResult saved = awaitTask(repo().save(account(), compose(id)), 20000);
        // Ends the capture before the checks.
        const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
        EXPECT_FALSE(saved.serverOk) << c.name;
        EXPECT_EQ(saved.draft.syncState, QStringLiteral("pending")) << c.name;
        // The caller gets the full draft back on failure, not just an error.
        EXPECT_EQ(saved.draft.body, compose(id).body) << c.name;
        EXPECT_TRUE(
            out.contains(QStringLiteral("MDRF01 server draft save failed: ") + QString::fromLatin1(c.error)))
            << c.name << out.toStdString();
        EXPECT_EQ(
            cli(QStringLiteral("SELECT sync_state || ' ' || subject FROM mail_local_drafts WHERE id = '%1'")
                    .arg(id)),
            QStringLiteral("pending Hello"))
            << c.name;
        if (c.hang) {
            release();
            // The held append now finishes, long after its save gave up, and returns a UID.
            // Waiting for the count to reach 0 makes sure that this late answer has come before
            // the row is checked.
            EXPECT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 0; }, 10000)) << c.name;
        }
    }
    // The late answer of the timed-out append changed nothing.
    EXPECT_EQ(repo().byId(QStringLiteral("drf-time-limit"))->serverUid, std::nullopt);
}

TEST_F(MailDrafts, WithoutAServerPortAPushFailsAndTheDraftWaits) {
    // No port at all is treated like a failed push: the row is stored and remains pending.
    repo().setServer(nullptr);
    const MailDraftSaveResult saved = awaitTask(repo().save(account(), compose(QStringLiteral("drf-x"))));
    EXPECT_FALSE(saved.serverOk);
    EXPECT_EQ(saved.draft.syncState, QStringLiteral("pending"));
}

TEST_F(MailDrafts, SyncPendingPushesOnlyPendingDraftsNewestFirst) {
    // Three drafts of one account: the oldest and the newest are pending, the one between them is
    // pushed right away.
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-a"), QStringLiteral("old")), false));
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-b"), QStringLiteral("synced"))));
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-c"), QStringLiteral("new")), false));
    // Another account's pending draft is not this account's business.
    MailLocalDraft other = compose(QStringLiteral("drf-o"));
    // An account id already set in the draft is kept, although the save is made with mail-1.
    other.accountId = QStringLiteral("mail-2");
    awaitTask(repo().save(account(), other, false));
    // Drops the record of drf-b's push, so that the list holds just what the sync sends.
    script->appends.clear();
    EXPECT_EQ(awaitTask(repo().syncPending(account())), 2);
    ASSERT_EQ(script->appends.size(), 2);
    // The last saved draft goes first: drf-c, then drf-a.
    EXPECT_EQ(script->appends[0].draft.id, QStringLiteral("drf-c"));
    EXPECT_EQ(script->appends[1].draft.id, QStringLiteral("drf-a"));
    EXPECT_EQ(
        cli(QStringLiteral("SELECT group_concat(sync_state) FROM (SELECT sync_state FROM mail_local_drafts "
                           "WHERE account_id = 'mail-1' ORDER BY id)")),
        QStringLiteral("synced,synced,synced"));
    // Saving again without a push puts the synced drf-a back to pending. The failed attempt then
    // counts as 0 and leaves it pending.
    script->failAppend = true;
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-a")), false));
    EXPECT_EQ(awaitTask(repo().syncPending(account())), 0);
    EXPECT_EQ(repo().byId(QStringLiteral("drf-a"))->syncState, QStringLiteral("pending"));
}

TEST_F(MailDrafts, SyncPendingReadsEachDraftAgainBeforeItsPush) {
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-a")), false));
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-b")), false));
    script->holdAppend = true;
    QCoro::Task<int> syncing = repo().syncPending(account());
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 1; }, 10000));
    // While the newest is pushed, the other one goes; its turn then finds nothing to push.
    const QString first = script->appends[0].draft.id;
    const QString second =
        first == QStringLiteral("drf-a") ? QStringLiteral("drf-b") : QStringLiteral("drf-a");
    // Drafts have separate queues, so this discard finishes while the other draft's push is held.
    awaitTask(repo().discard(account(), second));
    release();
    // The sync had both ids at its start but counts one push. Had it used the draft as read at the
    // beginning, the discarded one would have been sent to the server.
    EXPECT_EQ(awaitTask(std::move(syncing)), 1);
    EXPECT_EQ(script->appends.size(), 1);
    EXPECT_TRUE(repo().byId(first)->isSynced());
}

TEST_F(MailDrafts, DiscardDeletesBothSidesAndAServerFailureOnlyPrints) {
    // drf-1 gets UID 12 and drf-2 gets 13.
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-1"))));
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-2"))));
    // A pending draft's older copy goes too.
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-2")), false));
    awaitTask(repo().discard(account(), QStringLiteral("drf-2")));
    ASSERT_EQ(script->removals.size(), 1);
    // The local-only save left the link to 13 in place, so the discard still knows which copy to
    // remove.
    EXPECT_EQ(script->removals[0].uid, 13);
    script->failRemove = true;
    testing::internal::CaptureStdout();
    awaitTask(repo().discard(account(), QStringLiteral("drf-1")));
    const QString out = QString::fromStdString(testing::internal::GetCapturedStdout());
    // The failure is printed and does not reach the caller; the local row is gone all the same.
    EXPECT_TRUE(out.contains(QStringLiteral("MDRF01 server draft delete failed: connection refused")))
        << out.toStdString();
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 0);
    // A draft that is not there: nothing to remove anywhere.
    awaitTask(repo().discard(account(), QStringLiteral("drf-none")));
    // The two are UID 13 and the failed try for drf-1. The unknown id added none.
    EXPECT_EQ(script->removals.size(), 2);
}

TEST_F(MailDrafts, AdoptingTwiceGivesTheSameRowAndNeverOverwritesIt) {
    const MailLocalDraft first = repo().adoptServerDraft(
        account(), QStringLiteral("server body"), {QStringLiteral("c@x.org")}, QStringLiteral("Drafts"),
        QStringLiteral("Subj"), {QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}, 77);
    // The recipient list is stored as one text joined with ", ", the form that toList() can split
    // again.
    EXPECT_EQ(first.to, QStringLiteral("a@x.org, b@x.org"));
    EXPECT_EQ(first.cc, QStringLiteral("c@x.org"));
    EXPECT_TRUE(first.isSynced());
    EXPECT_EQ(first.serverUid, 77);
    EXPECT_EQ(first.mode, QStringLiteral("create"));
    EXPECT_TRUE(first.updatedAt.has_value());
    // Same account, mailbox and UID, but other content. The existing row wins, so edits made on
    // the device are not replaced by what the server holds.
    const MailLocalDraft again =
        repo().adoptServerDraft(account(), QStringLiteral("changed on server"), {}, QStringLiteral("Drafts"),
                                QStringLiteral("Other"), {}, 77);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.body, QStringLiteral("server body"));
    // The same UID in another mailbox is another draft.
    const MailLocalDraft elsewhere =
        repo().adoptServerDraft(account(), QString(), {}, QStringLiteral("INBOX.Drafts"), QString(), {}, 77);
    // A UID is unique only within its mailbox, so the mailbox is part of the match.
    EXPECT_NE(elsewhere.id, first.id);
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 2);
}

TEST_F(MailDrafts, ListForOrdersByTheTimeOfTheLastSave) {
    // The rows are inserted with plain SQL before any save, so the table has to be made first.
    repo().ensureTable();
    // A draft taken over from the server carries SQLite's own time form; saves carry ISO text.
    database().sql().exec(
        QStringLiteral("INSERT INTO mail_local_drafts (id, account_id, sync_state, updated_at) VALUES "
                       "('drf-late', 'mail-1', 'synced', '2026-12-20 23:00:00'), ('drf-early', 'mail-1', "
                       "'synced', '2026-12-20T01:00:00.000000Z'), "
                       "('drf-b', 'mail-1', 'synced', '2026-12-19T05:00:00.000000Z'), ('drf-c', 'mail-1', "
                       "'synced', '2026-12-19T05:00:00.000000Z'), "
                       "('drf-undated', 'mail-1', 'synced', NULL)"));
    QStringList ids;
    for (const MailLocalDraft& d : repo().listFor(QStringLiteral("mail-1")))
        ids << d.id;
    // Sorted as text, "2026-12-20 23:00" would come after "2026-12-20T01:00" in a newest-first
    // list, since a space is smaller than 'T'. Sorted by time it comes first. Equal times fall
    // back to the id, descending, so drf-c precedes drf-b, and the row without a date is last.
    EXPECT_EQ(ids,
              (QStringList{QStringLiteral("drf-late"), QStringLiteral("drf-early"), QStringLiteral("drf-c"),
                           QStringLiteral("drf-b"), QStringLiteral("drf-undated")}));
}

TEST_F(MailDrafts, ChangesNotifyAfterEveryLocalWriteAndEverySuccessfulPush) {
    QSignalSpy spy(&repo(), &MailDraftRepository::changed);
    // The counter belongs to the shared repository and may already be above 0, so the test
    // compares with its starting value.
    const qint64 before = repo().changeCount();
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-1"))));
    EXPECT_EQ(spy.count(), 2); // the save, the push
    script->failAppend = true;
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-1"))));
    // A failed push changes nothing in the row, so it gives no signal of its own.
    EXPECT_EQ(spy.count(), 3); // the save only
    awaitTask(repo().discard(account(), QStringLiteral("drf-1")));
    // A discard notifies once, and so does the adoption below, which makes five in all.
    EXPECT_EQ(spy.count(), 4);
    repo().adoptServerDraft(account(), QString(), {}, QStringLiteral("Drafts"), QString(), {}, 5);
    EXPECT_EQ(spy.count(), 5);
    EXPECT_EQ(repo().changeCount(), before + 5);
}

TEST_F(MailDrafts, OperationsOnOneDraftRunInCallOrderAndOthersPass) {
    // Links drf-q to UID 12, so that the held push replaces it with 13.
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-q"))));
    script->holdAppend = true;
    QCoro::Task<MailDraftSaveResult> one =
        repo().save(account(), compose(QStringLiteral("drf-q"), QStringLiteral("one")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return script->appendsWaiting == 1; }, 10000));
    // Even a save that needs no server has to wait here, because its draft's queue is occupied by
    // the push.
    QCoro::Task<MailDraftSaveResult> two =
        repo().save(account(), compose(QStringLiteral("drf-q"), QStringLiteral("two")), false);
    // Another draft goes on while drf-q waits.
    const MailDraftSaveResult other =
        awaitTask(repo().save(account(), compose(QStringLiteral("drf-r")), false));
    EXPECT_EQ(other.draft.id, QStringLiteral("drf-r"));
    // Had the second save run at once, the row would already say "two".
    EXPECT_EQ(repo().byId(QStringLiteral("drf-q"))->subject, QStringLiteral("one"))
        << "the second save waits for the first";
    release();
    EXPECT_TRUE(awaitTask(std::move(one)).serverOk);
    const MailDraftSaveResult second = awaitTask(std::move(two));
    EXPECT_EQ(second.draft.subject, QStringLiteral("two"));
    EXPECT_EQ(second.draft.syncState, QStringLiteral("pending"));
    // The local-only save takes the link from the row as it is when its turn comes, after the
    // first push has written 13, and not as it was at the call.
    EXPECT_EQ(second.draft.serverUid, 13) << "the first push's link survives the second save";
}

TEST_F(MailDrafts, ALocalDatabaseErrorReachesTheCaller) {
    repo().ensureTable();
    // Makes inserts into the table fail inside SQLite, so the local write itself breaks.
    database().sql().exec(QStringLiteral("CREATE TRIGGER full_disk BEFORE INSERT ON mail_local_drafts BEGIN "
                                         "SELECT RAISE(ABORT, 'disk full'); END"));
    // Unlike a server failure, a failed local write is thrown to the caller. The row is written
    // before the push, so the server port has seen nothing.
    EXPECT_THROW(awaitTask(repo().save(account(), compose(QStringLiteral("drf-e")))), SqlError);
    EXPECT_TRUE(script->appends.isEmpty());
    EXPECT_THROW(
        repo().adoptServerDraft(account(), QString(), {}, QStringLiteral("Drafts"), QString(), {}, 1),
        SqlError);
    // The queue of the id is free again.
    database().sql().exec(QStringLiteral("DROP TRIGGER full_disk"));
    // A failed operation must give its place in the queue free; otherwise this save with the same
    // id would wait forever.
    EXPECT_TRUE(awaitTask(repo().save(account(), compose(QStringLiteral("drf-e")))).serverOk);
}

TEST_F(MailDrafts, AHugeBodyAndOddRecipientsComeBackAsSaved) {
    MailLocalDraft d = compose(QStringLiteral("drf-h"));
    // Over five million characters of three UTF-8 bytes each, about 15 MiB of text in one column.
    d.body = QString(5 * 1024 * 1024, QChar(u'가'));
    d.to = QStringLiteral(" , ;; ,");
    d.cc = QStringLiteral("x@y.org;");
    // One path holds a comma and a space. Attachments are stored as a JSON list, so neither splits
    // the path.
    d.attachments = {QStringLiteral("/missing/file.bin"), QStringLiteral("/쉼표, 있는/파일.pdf")};
    awaitTask(repo().save(account(), d));
    const MailLocalDraft back = *repo().byId(QStringLiteral("drf-h"));
    EXPECT_EQ(back.body, d.body);
    EXPECT_EQ(back.attachments, d.attachments);
    // Text made of separators and blanks gives no recipients, not a list of empty ones.
    EXPECT_TRUE(back.toList().isEmpty());
    EXPECT_EQ(back.ccList(), QStringList{QStringLiteral("x@y.org")});
    ASSERT_EQ(script->appends.size(), 1);
    EXPECT_EQ(script->appends[0].draft.attachments, d.attachments);
}

TEST_F(MailDrafts, TheTableFollowsTheWorkspaceSwitch) {
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-old")), false));
    // Held on to so that the first database can still be queried after the session has moved to
    // another.
    const std::shared_ptr<AppDatabase> old = db;
    // The fixture's db has to follow the switch, since cli() and the settling call below use it.
    db = openFreshSessionDatabase();
    WorkspaceParticipants::instance().settleAll(*db);
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 0);
    awaitTask(repo().save(account(), compose(QStringLiteral("drf-new")), false));
    EXPECT_EQ(cli(QStringLiteral("SELECT group_concat(id) FROM mail_local_drafts")),
              QStringLiteral("drf-new"));
    // The old database keeps its own draft: nothing was moved or deleted by the switch.
    EXPECT_EQ(old->sql().scalar(QStringLiteral("SELECT group_concat(id) FROM mail_local_drafts")).toString(),
              QStringLiteral("drf-old"));
    // A bare rebind without the switch's participants: the table is made there too.
    setSessionDatabase(openFreshSessionDatabase());
    EXPECT_EQ(repo().countFor(QStringLiteral("mail-1")), 0);
    // Brings session and fixture back to the same database before the teardown.
    setSessionDatabase(db);
}

TEST(MailLocalDraftRow, FromRowReadsWhatever_TheRowHolds) {
    // What one row must turn into; dated tells whether a usable time is expected.
    struct Case {
        const char* name;
        QVariantMap row;
        QStringList attachments;
        std::optional<qint64> uid;
        QString mode;
        QString state;
        bool dated;
    };
    // Builds a row with a fixed id and only the columns given. A column left out and a column
    // holding NULL are thus different inputs, and both must lead to the same defaults.
    const auto row = [](std::initializer_list<std::pair<const char*, QVariant>> cols) {
        QVariantMap m{{QStringLiteral("id"), QStringLiteral("drf-1")}};
        for (const auto& [k, v] : cols)
            m.insert(QString::fromLatin1(k), v);
        return m;
    };
    const QString create = QStringLiteral("create"), pending = QStringLiteral("pending");
    // Attachment text that is broken JSON, an object or a single value gives an empty list. In a
    // list, entries that are not strings become text: 3 gives "3" and [1] gives "[1]". An unknown
    // state such as "weird" is kept as it stands, while a UID or time that cannot be read becomes
    // empty.
    const Case cases[] = {
        {"all null",
         row({{"mode", QVariant()},
              {"sync_state", QVariant()},
              {"attachments_json", QVariant()},
              {"server_uid", QVariant()},
              {"updated_at", QVariant()}}),
         {},
         std::nullopt,
         create,
         pending,
         false},
        {"missing columns", row({}), {}, std::nullopt, create, pending, false},
        {"object",
         row({{"attachments_json", QStringLiteral("{\"a\": \"/x\"}")}}),
         {},
         std::nullopt,
         create,
         pending,
         false},
        {"not json",
         row({{"attachments_json", QStringLiteral("[\"/x\"")}}),
         {},
         std::nullopt,
         create,
         pending,
         false},
        {"scalar json",
         row({{"attachments_json", QStringLiteral("\"/x\"")}}),
         {},
         std::nullopt,
         create,
         pending,
         false},
        {"mixed list",
         row({{"attachments_json", QStringLiteral("[\"/a\", 3, 1.5, true, null, [1]]")}}),
         {QStringLiteral("/a"), QStringLiteral("3"), QStringLiteral("1.5"), QStringLiteral("true"),
          QStringLiteral("null"), QStringLiteral("[1]")},
         std::nullopt,
         create,
         pending,
         false},
        {"uid and state",
         row({{"server_uid", qint64(42)},
              {"sync_state", QStringLiteral("weird")},
              {"mode", QStringLiteral("reply")},
              {"updated_at", QStringLiteral("2026-12-20T10:00:00.123456Z")}}),
         {},
         42,
         QStringLiteral("reply"),
         QStringLiteral("weird"),
         true},
        {"uid as text", row({{"server_uid", QStringLiteral("17")}}), {}, 17, create, pending, false},
        {"uid not a number",
         row({{"server_uid", QStringLiteral("x")}, {"updated_at", QStringLiteral("soon")}}),
         {},
         std::nullopt,
         create,
         pending,
         false},
    };
    for (const Case& c : cases) {
        const MailLocalDraft d = MailLocalDraft::fromRow(c.row);
        EXPECT_EQ(d.attachments, c.attachments) << c.name;
        EXPECT_EQ(d.serverUid, c.uid) << c.name;
        EXPECT_EQ(d.mode, c.mode) << c.name;
        EXPECT_EQ(d.syncState, c.state) << c.name;
        EXPECT_EQ(d.updatedAt.has_value(), c.dated) << c.name;
        // Holds for the row with UID 42 too: a link alone does not make a draft synced, the state
        // has to say so.
        EXPECT_FALSE(d.isSynced()) << c.name;
    }
}

TEST(MailLocalDraftRow, RecipientsSplitAtCommasAndSemicolons) {
    struct Case {
        const char* text;
        QStringList pieces;
    };
    // Pieces are trimmed and empty ones dropped: ";a;;b," gives "a" and "b", and runs of
    // separators alone give nothing.
    const Case cases[] = {
        {"ann@x.org , ;  bob@y.org ;", {QStringLiteral("ann@x.org"), QStringLiteral("bob@y.org")}},
        {"", {}},
        {" ;,; , ", {}},
        {"one@x.org", {QStringLiteral("one@x.org")}},
        {"\"Kim, Ann\" <a@x.org>", {QStringLiteral("\"Kim"), QStringLiteral("Ann\" <a@x.org>")}},
        {";a;;b,", {QStringLiteral("a"), QStringLiteral("b")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MailLocalDraft::_split(QString::fromUtf8(c.text)), c.pieces) << c.text;
    MailLocalDraft d;
    d.to = QStringLiteral("a@x.org; b@x.org");
    d.cc = QStringLiteral("c@x.org,");
    EXPECT_EQ(d.toList(), (QStringList{QStringLiteral("a@x.org"), QStringLiteral("b@x.org")}));
    EXPECT_EQ(d.ccList(), QStringList{QStringLiteral("c@x.org")});
    // Only the id and the state are given here; the other fields come over from d, as the
    // recipient check shows.
    const MailLocalDraft copy = d.copyWith(QStringLiteral("drf-2"), QStringLiteral("synced"));
    EXPECT_EQ(copy.id, QStringLiteral("drf-2"));
    EXPECT_TRUE(copy.isSynced());
    EXPECT_EQ(copy.to, d.to);
}

// A draft for the merge tests. Its recipient text contains the id, so an entry can be traced back
// to the local draft it came from.
MailLocalDraft mdtDraft(const QString& id, std::optional<qint64> uid, const QString& box,
                        std::optional<QDateTime> at, const QString& state = QStringLiteral("synced")) {
    MailLocalDraft d;
    d.id = id;
    d.serverUid = uid;
    d.serverMailbox = box;
    d.updatedAt = at;
    d.syncState = state;
    d.to = QStringLiteral("to ") + id;
    return d;
}

// A server list entry whose subject contains its UID, or -1 if it has none.
MailHeaderItem mdtServer(std::optional<qint64> uid, std::optional<QDateTime> at) {
    MailHeaderItem h;
    h.uid = uid;
    h.d = at;
    h.fa = QStringLiteral("first@x.org");
    h.s = QStringLiteral("server %1").arg(uid.value_or(-1));
    return h;
}

TEST(MailDraftMerge, ALinkedServerCopyShowsOnlyAsItsLocalDraft) {
    // In Seoul, so that local time is not UTC.
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Asia/Seoul");
    // The C library takes over the changed TZ only when told to read it again.
    tzset();
    // A failing ASSERT leaves the function early, so the zone is restored by a guard and not at
    // the end of the test. Later tests in the process would otherwise run in Seoul time.
    const auto restoreZone = qScopeGuard([&] {
        if (zoneBefore.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", zoneBefore);
        tzset();
    });
    const QDateTime t = QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC);
    // The local draft is from 10:00, its own server copy (12) from 09:59 and the foreign message
    // (13) from 10:01. Message 12 is covered by the draft's link, so two entries remain, with 13
    // in front.
    const QList<MailDraftListItem> merged = mergeDraftLists(
        {mdtDraft(QStringLiteral("drf-1"), 12, QStringLiteral("Drafts"), t)},
        {mdtServer(12, t.addSecs(-60)), mdtServer(13, t.addSecs(60))}, QStringLiteral("Drafts"));
    ASSERT_EQ(merged.size(), 2);
    EXPECT_FALSE(merged[0].local.has_value());
    EXPECT_EQ(merged[0].serverUid, 13);
    EXPECT_EQ(merged[0].serverMailbox, QStringLiteral("Drafts"));
    EXPECT_EQ(merged[0].to, QStringLiteral("first@x.org"));
    EXPECT_EQ(merged[0].subject, QStringLiteral("server 13"));
    EXPECT_FALSE(merged[0].deviceOnly());
    ASSERT_TRUE(merged[1].local.has_value());
    EXPECT_EQ(merged[1].local->id, QStringLiteral("drf-1"));
    EXPECT_EQ(merged[1].to, QStringLiteral("to drf-1"));
    // Shown in the local zone: the wall time a local-time view of the instant shows.
    EXPECT_EQ(merged[1].date->time(), QTime(19, 0));
    EXPECT_EQ(merged[1].date->offsetFromUtc(), t.toLocalTime().offsetFromUtc());
    // QDateTime compares instants, so the entry equals t although it is expressed in another zone.
    EXPECT_EQ(*merged[1].date, t);
    EXPECT_FALSE(merged[1].deviceOnly());
}

TEST(MailDraftMerge, OrderIsNewestFirstWithUndatedLast) {
    const QDateTime t = QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC);
    // The dated entries fall on 21 December (other box), 20 December (UID 12) and 19 December
    // (drf-old). The server item without a UID is dated 25 December and would lead the list if it
    // were kept.
    const QList<MailDraftListItem> merged = mergeDraftLists(
        {mdtDraft(QStringLiteral("drf-old"), std::nullopt, QString(), t.addDays(-1),
                  QStringLiteral("pending")),
         mdtDraft(QStringLiteral("drf-nodate"), std::nullopt, QString(), std::nullopt,
                  QStringLiteral("local")),
         // Linked to the same UID in another mailbox: the server's UID 12 in Drafts is not its copy.
         mdtDraft(QStringLiteral("drf-other-box"), 12, QStringLiteral("INBOX.Drafts"), t.addDays(1))},
        {mdtServer(12, t), mdtServer(std::nullopt, t.addDays(5)), mdtServer(14, std::nullopt)},
        QStringLiteral("Drafts"));
    QStringList order;
    for (const MailDraftListItem& i : merged)
        order << (i.local ? i.local->id : QStringLiteral("uid %1").arg(i.serverUid.value_or(-1)));
    EXPECT_EQ(order.mid(0, 3), (QStringList{QStringLiteral("drf-other-box"), QStringLiteral("uid 12"),
                                            QStringLiteral("drf-old")}));
    EXPECT_EQ(order.size(), 5) << "the server item without a UID is left out";
    // The two undated entries fill the last two places; their order between each other is left
    // open.
    EXPECT_TRUE(order.mid(3).contains(QStringLiteral("drf-nodate")));
    EXPECT_TRUE(order.mid(3).contains(QStringLiteral("uid 14")));
    // The third entry is drf-old, which is local and has no server UID.
    EXPECT_TRUE(merged[2].deviceOnly());
    EXPECT_TRUE(mergeDraftLists({}, {}, QString()).isEmpty());
}

} // namespace
} // namespace zelvora::test
