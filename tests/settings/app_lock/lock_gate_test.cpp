#include "services/settings/app_lock_state.h"
#include "services/shell/desk_tab_hooks.h"
#include "services/shell/shell_hooks.h"
#include "support/await_task.h"

#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

class LockGate : public ::testing::Test {
  protected:
    void SetUp() override {
        shellHooks() = ShellHooks{};
        deskTabHooks() = DeskTabHooks{};
        AppLockState::instance().setLocked(false);
    }
    void TearDown() override { AppLockState::instance().setLocked(false); }
};

TEST_F(LockGate, OpeningHooksDoNothingWhileLocked) {
    QStringList calls;
    shellHooks().shellOpenParaHook = [&](const QString& code, qint64 id, const QString&) -> QCoro::Task<> {
        calls << QStringLiteral("para:%1:%2").arg(code).arg(id);
        co_return;
    };
    shellHooks().shellOpenBookHook = [&](qint64 id) -> QCoro::Task<> {
        calls << QStringLiteral("book:%1").arg(id);
        co_return;
    };
    shellHooks().chronologyFocusHook = [&](std::optional<QString>, std::optional<QString>) -> QCoro::Task<> {
        calls << QStringLiteral("chrono");
        co_return;
    };
    AgendaShellHooks agenda;
    agenda.search = [&](const QString& q) { calls << QStringLiteral("search:") + q; };
    agenda.gemPanel = [&] { calls << QStringLiteral("gem"); };
    shellHooks().agendaShellHooks = agenda;
    deskTabHooks().deskWebTabHook = [&](const QString& a, const QString&) { calls << QStringLiteral("web:") + a; };
    deskTabHooks().deskJourneyTabHook = [&](const DeskJourney& j, int) { calls << QStringLiteral("journey:") + j.id; };
    deskTabHooks().deskLinkHook = [&](const QString& a, const QString&) { calls << QStringLiteral("link:") + a; };
    shellHooks().docsDirHook = [] { return std::optional<QString>(QStringLiteral("/docs")); };

    const auto callAll = [&] {
        awaitTask(shellHooks().shellOpenParaHook(QStringLiteral("b1"), 7, QString()));
        awaitTask(shellHooks().shellOpenBookHook(3));
        awaitTask(shellHooks().chronologyFocusHook(QStringLiteral("ev"), std::nullopt));
        shellHooks().agendaShellHooks->search(QStringLiteral("q"));
        shellHooks().agendaShellHooks->gemPanel();
        deskTabHooks().deskWebTabHook(QStringLiteral("a.org"), QString());
        deskTabHooks().deskJourneyTabHook(DeskJourney{QStringLiteral("j1"), {}, {}}, 0);
        deskTabHooks().deskLinkHook(QStringLiteral("b.org"), QString());
    };

    AppLockState::instance().setLocked(true);
    callAll();
    EXPECT_TRUE(calls.isEmpty()) << calls.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(bool(shellHooks().shellOpenParaHook)) << "installed hooks stay installed";
    EXPECT_EQ(shellHooks().docsDirHook(), QStringLiteral("/docs")) << "the folder query opens nothing";

    AppLockState::instance().setLocked(false);
    callAll();
    EXPECT_EQ(calls, (QStringList{"para:b1:7", "book:3", "chrono", "search:q", "gem", "web:a.org", "journey:j1",
                                  "link:b.org"}));
}

TEST_F(LockGate, HooksClearAndCopyLikeFunctions) {
    int n = 0;
    shellHooks().shellOpenBookHook = [&](qint64) -> QCoro::Task<> {
        ++n;
        co_return;
    };
    const auto copy = shellHooks().shellOpenBookHook;
    shellHooks().shellOpenBookHook = nullptr;
    EXPECT_FALSE(bool(shellHooks().shellOpenBookHook));
    awaitTask(copy(1));
    EXPECT_EQ(n, 1);
}

} // namespace
} // namespace zelvora::test
