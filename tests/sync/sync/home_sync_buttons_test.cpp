/*
 * Checks where the sync buttons appear in the home shell and what they do while sync is not set
 * up. The first test finds them by type in the life header and the library bar, then clicks
 * through to the device-sync page; the second refreshes the library tree and watches for the
 * repository's change signal.
 */
#include "shell/home/home_fixture.h"

#include "repositories/library_tree_repository.h"
#include "services/sync/sync_service.h"
#include "ui/settings/bt_sync_now_button.h"
#include "ui/settings/device_sync_page.h"
#include "ui/settings/sync_now_button.h"

#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using HomeSyncButtons = HomeFixture;

TEST_F(HomeSyncButtons, TheLifeHeaderAndTheLibraryBarCarryTheSyncButtons) {
    showHome();
    settle();
    ASSERT_NE(home->lifeFace(), nullptr);
    auto* life = home->lifeFace()->findChild<SyncNowButton*>();
    ASSERT_NE(life, nullptr);
    EXPECT_EQ(life->button()->iconSize(), QSize(20, 20));
    EXPECT_EQ(life->iconColor(), QColor(0x1D, 0x60, 0x73));
    life->window()->grab().save(screenshotFolder() + QStringLiteral("/life_sync_button.png"));

    goScripture();
    auto* bar = face()->findChild<SyncNowButton*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->button()->iconSize(), QSize(19, 19));
    auto* bt = face()->findChild<BtSyncNowButton*>();
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->iconSize(), QSize(19, 19));
    EXPECT_FALSE(bt->isVisible()) << "sync is not set up";

    // Not set up: the bar's sync button opens the device-sync page.
    QTest::mouseClick(bar->button(), Qt::LeftButton);
    drainEvents();
    // Polls the top of the navigation stack for up to 15 seconds, since the page need not be there
    // when the click returns.
    ASSERT_TRUE(QTest::qWaitFor([this] { return qobject_cast<DeviceSyncPage*>(nav->top()) != nullptr; }, 15000));
}

TEST_F(HomeSyncButtons, TheLibraryRefreshStillReloadsTheTreeWhenSyncIsNotSetUp) {
    showHome();
    settle();
    goScripture();
    BookBrowser* browser = face()->browser();
    ASSERT_NE(browser, nullptr);
    // The spy must exist before refresh() runs, or a signal sent during the reload would go
    // uncounted.
    QSignalSpy reloaded(&LibraryTreeRepository::instance(), &LibraryTreeRepository::changed);
    awaitTask(browser->ops().refresh());
    EXPECT_GE(reloaded.count(), 1);
    EXPECT_NE(snackText(), QStringLiteral("클라우드로 동기화 시작…")) << "no sync was started through the relay";
}

} // namespace
} // namespace zelvora::test
