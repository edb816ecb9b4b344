/*
 * Checks that notices posted before there is a window are kept and then shown one at a time, in
 * the order they came. UserNotices holds them, the presenter attached to the root widget takes
 * them up, and the end of one bar brings on the next. Events are drained after each step, so that
 * posted work is done before the state is read.
 */
#include "await_helpers.h"
#include "services/settings/l10n_service.h"
#include "services/shell/user_notices.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/shell/user_notice_presenter.h"

#include <QDir>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

using namespace zelvora;
using zelvora::test::drainEvents;

namespace {

// Ends the bar shown now as its own timer would.
void expire(TimedSnackBar* bar) {
    ASSERT_NE(bar, nullptr);
    // Restarting with 0 ms makes a timer fire on the next pass of the event loop. Only direct
    // children are taken, so timers of widgets inside the bar are left alone.
    for (QTimer* t : bar->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly)) t->start(0);
    drainEvents();
}

TEST(UserNoticePresenter, ShowsWhatWaitedAndThenEachNewNoticeInTurn) {
    L10nService::instance().ensureLoaded();
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // The store is a singleton, so notices from earlier tests would otherwise be counted here.
    UserNotices::instance().resetForTest();
    const QString kept = L10nService::instance().t(
        QStringLiteral("svcNoticePrefsReset"),
        {{QStringLiteral("path"), QStringLiteral("/home/u/.local/share/Zelvora/shared_preferences.json.bad")},
         {QStringLiteral("count"), 2}});
    const QString key = L10nService::instance().tr(QStringLiteral("svcNoticeKeySessionOnly"));
    UserNotices::instance().post(QStringLiteral("a"), kept);
    UserNotices::instance().post(QStringLiteral("b"), key);
    // The key "a" is already waiting, so this one is dropped: with one notice shown, queued() is 1
    // below and not 2.
    UserNotices::instance().post(QStringLiteral("a"), QStringLiteral("the same key again"));

    QWidget root;
    root.resize(900, 600);
    SnackBarHost::install(&root);
    root.show();
    UserNoticePresenter* presenter = UserNoticePresenter::attach(&root);
    // A second attach gives back the same presenter, so notices are not shown twice.
    EXPECT_EQ(UserNoticePresenter::attach(&root), presenter);
    drainEvents();

    ASSERT_NE(presenter->current(), nullptr) << "what start-up posted shows once the window is there";
    EXPECT_EQ(presenter->current()->message(), kept);
    EXPECT_EQ(presenter->current()->duration(), TimedSnackBar::kMaxDuration);
    EXPECT_EQ(presenter->queued(), 1);
    QDir().mkpath(test::screenshotFolder());
    EXPECT_TRUE(root.grab().save(test::screenshotFolder() + QStringLiteral("/user_notice_prefs_reset.png")));

    expire(presenter->current());
    ASSERT_NE(presenter->current(), nullptr);
    EXPECT_EQ(presenter->current()->message(), key);

    UserNotices::instance().post(QStringLiteral("c"), QStringLiteral("later"));
    drainEvents();
    EXPECT_EQ(presenter->current()->message(), key) << "a new notice waits for the one shown";
    expire(presenter->current());
    ASSERT_NE(presenter->current(), nullptr);
    EXPECT_EQ(presenter->current()->message(), QStringLiteral("later"));
    expire(presenter->current());
    EXPECT_EQ(presenter->current(), nullptr);
    EXPECT_FALSE(UserNotices::instance().hasPending());
}

} // namespace
