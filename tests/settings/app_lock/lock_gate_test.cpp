/*
 * Checks that the static ShellOpener and DeskTabOpener calls reach the installed hooks when the
 * app is unlocked and are dropped when AppLockState is locked. Fake openers register themselves as
 * the current ones, and their hooks write into a list or counter that shows which calls came
 * through. The second test leaves the lock open and covers the other reasons for a skipped call: a
 * reach that is not offered, was withdrawn, or whose opener is destroyed.
 */
#include "services/settings/app_lock_state.h"
#include "support/await_task.h"
#include "support/fake_openers.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class LockGate : public ::testing::Test {
  protected:
    // The lock state belongs to the whole process, so it is opened both before and after a test; a
    // failed assertion then cannot leave later tests locked.
    void SetUp() override { AppLockState::instance().setLocked(false); }
    void TearDown() override { AppLockState::instance().setLocked(false); }
};

TEST_F(LockGate, OpeningHooksDoNothingWhileLocked) {
    QStringList calls;
    FakeShellOpener shell({ShellReach::para, ShellReach::book, ShellReach::chronology, ShellReach::agenda});
    shell.onPara = [&](const QString& code, qint64 id, const QString&) -> QCoro::Task<> {
        calls << QStringLiteral("para:%1:%2").arg(code).arg(id);
        co_return;
    };
    shell.onBook = [&](qint64 id) -> QCoro::Task<> {
        calls << QStringLiteral("book:%1").arg(id);
        co_return;
    };
    shell.onChronology = [&](std::optional<QString>, std::optional<QString>) -> QCoro::Task<> {
        calls << QStringLiteral("chrono");
        co_return;
    };
    shell.onAgendaSearch = [&](const QString& q) { calls << QStringLiteral("search:") + q; };
    shell.onAgendaGemPanel = [&] { calls << QStringLiteral("gem"); };
    FakeDeskTabOpener desk;
    desk.onWebTab = [&](const QString& a, const QString&) { calls << QStringLiteral("web:") + a; };
    desk.onJourneyTab = [&](const DeskJourney& j, int) { calls << QStringLiteral("journey:") + j.id; };
    desk.onLink = [&](const QString& a, const QString&) { calls << QStringLiteral("link:") + a; };
    // This hook is a query and records nothing, so it can answer under the lock without disturbing
    // the check for an empty list.
    shell.onDocumentsFolder = [] { return std::optional<QString>(QStringLiteral("/docs")); };

    // The same set of calls runs locked and unlocked, so the lock is the one difference between
    // the two results.
    const auto callAll = [&] {
        awaitTask(ShellOpener::openPara(QStringLiteral("b1"), 7, QString()));
        awaitTask(ShellOpener::openBook(3));
        awaitTask(ShellOpener::focusChronology(QStringLiteral("ev"), std::nullopt));
        ShellOpener::agendaSearch(QStringLiteral("q"));
        ShellOpener::agendaGemPanel();
        DeskTabOpener::openWebTab(QStringLiteral("a.org"), QString());
        DeskTabOpener::openJourneyTab(DeskJourney{QStringLiteral("j1"), {}, {}}, 0);
        DeskTabOpener::openLink(QStringLiteral("b.org"), QString());
    };

    AppLockState::instance().setLocked(true);
    callAll();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(ShellOpener::offers(ShellReach::para)) << "installed hooks stay installed";
    EXPECT_EQ(ShellOpener::documentsFolder(), QStringLiteral("/docs")) << "the folder query opens nothing";

    // The hooks are not installed again here. The full list, in call order, shows that the locked
    // round neither removed them nor queued its calls for later; queued calls would appear twice.
    AppLockState::instance().setLocked(false);
    callAll();
    EXPECT_EQ(calls, (QStringList{"para:b1:7", "book:3", "chrono", "search:q", "gem", "web:a.org", "journey:j1",
                                  "link:b.org"}));
}

TEST_F(LockGate, AReachNotOfferedOrAnOpenerGoneSkipsTheCall) {
    int n = 0;
    // The optional lets the test destroy the opener halfway through. It starts with bookPara
    // alone, which must not count as an offer of book.
    std::optional<FakeShellOpener> shell(std::in_place, std::initializer_list<ShellReach>{ShellReach::bookPara});
    shell->onBook = [&](qint64) -> QCoro::Task<> {
        ++n;
        co_return;
    };
    EXPECT_FALSE(ShellOpener::offers(ShellReach::book));
    awaitTask(ShellOpener::openBook(1));
    EXPECT_EQ(n, 0) << "not offered";
    shell->offer(ShellReach::book);
    awaitTask(ShellOpener::openBook(1));
    EXPECT_EQ(n, 1);
    shell->withdrawAll();
    awaitTask(ShellOpener::openBook(1));
    EXPECT_EQ(n, 1) << "withdrawn";
    shell->offer(ShellReach::book);
    // Book is offered again just before the opener goes, so the missing offer afterwards comes
    // from the destruction and not from the earlier withdrawal.
    shell.reset();
    EXPECT_EQ(ShellOpener::current(), nullptr);
    EXPECT_FALSE(ShellOpener::offers(ShellReach::book));
    // With no opener left, the call still has to give a task that finishes, or the wait here would
    // not end well.
    awaitTask(ShellOpener::openBook(1));
    EXPECT_EQ(ShellOpener::documentsFolder(), std::nullopt);
}

} // namespace
} // namespace zelvora::test
