#include "workspace_fixture.h"

#include "models/app_database.h"
#include "repositories/email_account_repository.h"
#include "services/sync/adapters/work_log_db_service.h"
#include "services/workspace/workspace_participants.h"

#include <QScopeGuard>
#include <gtest/gtest.h>
#include <stdexcept>

namespace zelvora::test {
namespace {

using When = WorkspaceParticipant::When;

// A registry of its own whose participants write their names into `ran`.
struct Recorded {
    WorkspaceParticipants registry;
    QStringList ran;

    void add(const char* name, int order, bool endsSwitch = false, When when = When::Bind, bool throws = false) {
        const QString n = QString::fromLatin1(name);
        registry.add({n, order,
                      [this, n, throws](AppDatabase&) {
                          ran.append(n);
                          if (throws) throw std::runtime_error("bind failed");
                      },
                      endsSwitch, when});
    }
};

TEST(WorkspaceParticipantsRegistry, BindsInOrderAndEqualOrdersAsAdded) {
    const auto db = AppDatabase::inMemory();
    Recorded r;
    r.add("c", 30);
    r.add("a", 10);
    r.add("b1", 20);
    r.add("b2", 20);
    r.add("seeded", 25, false, When::SeededBind);
    r.add("after", 5, false, When::AfterSwitch);

    r.registry.bindAll(*db, false, false);
    EXPECT_EQ(r.ran, (QStringList{"a", "b1", "b2", "c"}));

    r.ran.clear();
    r.registry.bindAll(*db, true, false);
    EXPECT_EQ(r.ran, (QStringList{"a", "b1", "b2", "seeded", "c"}));

    r.ran.clear();
    r.registry.settleAll(*db);
    EXPECT_EQ(r.ran, QStringList{"after"});

    // A name added again takes its new place instead of running twice.
    r.ran.clear();
    r.add("a", 40);
    EXPECT_TRUE(r.registry.remove(QStringLiteral("b1")));
    EXPECT_FALSE(r.registry.remove(QStringLiteral("b1")));
    r.registry.bindAll(*db, false, false);
    EXPECT_EQ(r.ran, (QStringList{"b2", "c", "a"}));
}

struct FailureCase {
    const char* label;
    bool endsSwitch;
    bool guarded;
    bool escapes;
    QStringList ran;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.label;
}

class WorkspaceParticipantFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WorkspaceParticipantFailure, OnlyAnEndingParticipantOfASwitchStopsTheRest) {
    const FailureCase& c = GetParam();
    const auto db = AppDatabase::inMemory();
    Recorded r;
    r.add("first", 10);
    r.add("throws", 20, c.endsSwitch, When::Bind, true);
    r.add("last", 30);
    if (c.escapes)
        EXPECT_THROW(r.registry.bindAll(*db, false, c.guarded), std::runtime_error);
    else
        EXPECT_NO_THROW(r.registry.bindAll(*db, false, c.guarded));
    EXPECT_EQ(r.ran, c.ran);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkspaceParticipantFailure,
    ::testing::Values(FailureCase{"logged_step", false, false, false, {"first", "throws", "last"}},
                      FailureCase{"ending_step", true, false, true, {"first", "throws"}},
                      FailureCase{"ending_step_in_rebind", true, true, false, {"first", "throws", "last"}}),
    [](const auto& info) { return std::string(info.param.label); });

class WorkspaceParticipantsSwitch : public WorkspaceFixture {
  protected:
    DatabaseWorkspace make(const char* name) {
        return service().createWorkspace(QString::fromLatin1(name), makeDir(QString::fromLatin1(name)),
                                         false);
    }
};

TEST_F(WorkspaceParticipantsSwitch, ServicesAreRegisteredInSwitchOrderWithoutStartUp) {
    QStringList names;
    for (const WorkspaceParticipant& p : WorkspaceParticipants::instance().participants())
        names.append(p.name);
    EXPECT_EQ(names, (QStringList{"work log", "synced lists", "glossary snapshot", "memo strip table",
                                  "translation log", "paragraph tables", "seed import", "tree repair",
                                  "unfinished package imports", "contacts", "mail accounts", "mail stores", "finance store", "suggestion overlay",
                                  "scripture research", "research user stores"}));
}

TEST_F(WorkspaceParticipantsSwitch, MailAccountsOfTheOldWorkspaceAreNotShownAfterASwitch) {
    const DatabaseWorkspace first = make("first");
    const DatabaseWorkspace second = make("second");
    service().openWorkspace(first.id());
    EmailAccountRepository& accounts = EmailAccountRepository::instance();
    EmailAccountRepository::ensureTable(sessionDatabase()->sql());
    sessionDatabase()->sql().exec(QStringLiteral(
        "INSERT INTO email_accounts (id, display_name, email_address, username, password, incoming_type, incoming_host, "
        "incoming_port, outgoing_host, outgoing_port) VALUES ('a1', 'Me', 'me@example.org', 'me', '', 'imap', "
        "'imap.example.org', 993, 'smtp.example.org', 587)"));
    accounts.reload();
    ASSERT_EQ(accounts.accounts().size(), 1);

    service().openWorkspace(second.id());
    EXPECT_FALSE(accounts.loaded());
    accounts.reload();
    EXPECT_TRUE(accounts.accounts().isEmpty());

    service().openWorkspace(first.id());
    accounts.reload();
    EXPECT_EQ(accounts.accounts().size(), 1);
}

TEST_F(WorkspaceParticipantsSwitch, ThrowingParticipantRollsTheSwitchBack) {
    const DatabaseWorkspace good = make("good");
    const DatabaseWorkspace bad = make("bad");
    QStringList boundTo;
    WorkspaceParticipants& all = WorkspaceParticipants::instance();
    const auto cleanup = qScopeGuard([&] {
        all.remove(QStringLiteral("test recorder"));
        all.remove(QStringLiteral("test thrower"));
    });
    // Between the glossary snapshot and the memo strip table.
    all.add({QStringLiteral("test recorder"), 35, [&](AppDatabase& db) { boundTo.append(db.path()); }});
    all.add({QStringLiteral("test thrower"), 36,
             [&](AppDatabase& db) {
                 if (db.path() == bad.databaseFilePath()) throw std::runtime_error("cannot bind");
             },
             true});

    service().openWorkspace(good.id());
    const auto before = sessionDatabase();
    EXPECT_THROW(service().openWorkspace(bad.id()), std::runtime_error);

    EXPECT_EQ(service().activeWorkspaceId(), good.id());
    EXPECT_EQ(sessionDatabase(), before);
    EXPECT_FALSE(before->isClosed());
    EXPECT_FALSE(service().busy());
    // Bound to the new file, then back to the one that stays active.
    EXPECT_EQ(boundTo, (QStringList{good.databaseFilePath(), bad.databaseFilePath(), good.databaseFilePath()}));
    // A service bound before the failing participant writes to the old database again.
    WorkLogDbService::instance().add(QStringLiteral("after the thrown bind"));
    EXPECT_EQ(database()
                  .sql()
                  .scalar(QStringLiteral("SELECT COUNT(*) FROM work_log WHERE detail = 'after the thrown bind'"))
                  .toLongLong(),
              1);
}

} // namespace
} // namespace zelvora::test
