#include "shell/home/home_fixture.h"
#include "services/shell/app_lifecycle.h"
#include "services/settings/app_lock_service.h"
#include "services/settings/app_lock_state.h"
#include "ui/desk/vq_desk_side.h"
#include "ui/lock/app_lock_screen.h"
#include "ui/lock/home_app_lock.h"

#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

const QString kPassword = QStringLiteral(" pw 1234 ");

class HomeLock : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        resetDeskGlobals();
        AppLockState::instance().setLocked(false);
        AppLockService::instance().setIterationsForTests(1000);
        AppLifecycle::instance().handleWindowsMinimised(false);
        AppLifecycle::instance().handleQtState(Qt::ApplicationActive);
    }
    void TearDown() override {
        HomeFixture::TearDown();
        AppLockState::instance().setLocked(false);
        resetDeskGlobals();
    }
    static void enableLock() {
        awaitTask(AppLockService::instance().setPassword(kPassword), 20000);
        AppLockService::instance().setRequireUnlock(true);
    }
    AppLockScreen* screen() const { return home->lockScreen(); }
    // Types into the lock screen and presses the button; waits for the check to end.
    void unlockWith(const QString& text) {
        ASSERT_NE(screen(), nullptr);
        screen()->passwordField()->setText(text);
        QTest::mouseClick(screen()->unlockButton(), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !screen() || !screen()->busy(); }, 20000));
        drainEvents();
    }
    static void pause() {
        AppLifecycle::instance().handleQtState(Qt::ApplicationSuspended);
        drainEvents();
    }
    static void resume() {
        AppLifecycle::instance().handleQtState(Qt::ApplicationActive);
        drainEvents();
    }
};

TEST_F(HomeLock, WithoutTheLockTheLifeFaceAndSidePanelShow) {
    showHome();
    drainEvents();
    EXPECT_FALSE(home->state().locked);
    EXPECT_EQ(home->lockScreen(), nullptr);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("life"));
    EXPECT_TRUE(vqDeskSide().hasBuilder());
}

TEST_F(HomeLock, WithTheLockOnTheLockScreenShowsAtStartWithoutSidePanel) {
    enableLock();
    showHome();
    drainEvents();
    EXPECT_TRUE(home->state().requireUnlock);
    EXPECT_TRUE(home->state().locked);
    EXPECT_TRUE(appLocked());
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("locked"));
    EXPECT_FALSE(vqDeskSide().hasBuilder()) << "the first frame's side panel waits for the unlock";
    EXPECT_EQ(screen()->findChild<QLabel*>(QStringLiteral("lockTitle"))->text(), tr("wqmLockedTitle"));
    EXPECT_EQ(screen()->unlockButton()->text(), tr("wqmUnlock"));
    EXPECT_EQ(screen()->passwordField()->echoMode(), QLineEdit::Password);
    settle();
    QDir().mkpath(screenshotFolder());
    unlockWith(QStringLiteral("wrong"));
    EXPECT_TRUE(root->grab().save(screenshotFolder() + QStringLiteral("/app-lock-screen.png")));
}

TEST_F(HomeLock, AWrongPasswordKeepsItsTextAndTheRightOneOpensTheFaceAgain) {
    enableLock();
    showHome();
    drainEvents();
    unlockWith(QStringLiteral("pw 1234"));
    ASSERT_NE(screen(), nullptr) << "the blanks around the password count";
    EXPECT_EQ(screen()->errorText(), QStringLiteral("비밀번호가 맞지 않습니다"));
    EXPECT_EQ(screen()->passwordField()->text(), QStringLiteral("pw 1234"));
    EXPECT_TRUE(home->state().locked);

    unlockWith(kPassword);
    EXPECT_FALSE(home->state().locked);
    EXPECT_FALSE(appLocked());
    settle();
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("life"));
    EXPECT_NE(home->lifeFace(), nullptr);
    EXPECT_TRUE(vqDeskSide().hasBuilder()) << "the key menu is back in the side panel";
}

TEST_F(HomeLock, RepeatedWrongTriesHoldTheButtonForAWhile) {
    enableLock();
    showHome();
    drainEvents();
    for (int i = 0; i < AppLockService::kFreeTries; ++i) unlockWith(QStringLiteral("nope%1").arg(i));
    ASSERT_NE(screen(), nullptr);
    EXPECT_TRUE(screen()->waiting());
    EXPECT_FALSE(screen()->unlockButton()->isEnabled());
    EXPECT_TRUE(screen()->errorText().contains(appLockWaitText(2))) << screen()->errorText().toStdString();
    // Submitting the field does nothing while the wait runs.
    screen()->passwordField()->setText(kPassword);
    QTest::keyClick(screen()->passwordField(), Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(home->state().locked);
    EXPECT_EQ(AppLockService::instance().failedTries(), AppLockService::kFreeTries);
}

TEST_F(HomeLock, APauseClosesPushedPagesAndLocksUntilThePasswordKeepingTheBook) {
    const qint64 book = addBook(QStringLiteral("gen"), QStringLiteral("Genesis"), QStringLiteral("창세기"));
    addPara(book, std::nullopt, QStringLiteral("1"), QStringLiteral("In the beginning"), 0);
    enableLock();
    showHome();
    drainEvents();
    unlockWith(kPassword);
    settle();
    goScripture();
    openFromBrowser(0);
    settle();
    ASSERT_TRUE(home->state().openBook);
    (void)PlainScreenPage::push(home, QStringLiteral("homeScreenCalendar"));
    drainEvents();
    ASSERT_EQ(nav->depth(), 1);

    pause();
    EXPECT_EQ(nav->depth(), 0);
    EXPECT_TRUE(home->state().locked);
    EXPECT_FALSE(vqDeskSide().hasBuilder());
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("locked"));
    resume();
    EXPECT_TRUE(home->state().locked) << "coming back does not open the lock";

    unlockWith(kPassword);
    settle();
    EXPECT_FALSE(home->state().locked);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("scripture"));
    ASSERT_TRUE(home->state().openBook);
    EXPECT_EQ(home->state().openBook->id, book);
    EXPECT_NE(face(), nullptr);
}

TEST_F(HomeLock, WithoutTheLockAPauseChangesNothing) {
    showHome();
    drainEvents();
    (void)PlainScreenPage::push(home, QStringLiteral("homeScreenCalendar"));
    drainEvents();
    pause();
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_FALSE(home->state().locked);
    resume();
    EXPECT_FALSE(home->state().locked);
}

TEST_F(HomeLock, HooksInstalledBeforeTheLockOpenNothingBehindIt) {
    const qint64 book = addBook(QStringLiteral("ex"), QStringLiteral("Exodus"), QStringLiteral("출애굽기"));
    enableLock();
    showHome();
    drainEvents();
    home->offerOpenBooks(true);
    awaitTask(ShellOpener::openBook(book));
    drainEvents();
    EXPECT_FALSE(home->state().openBook);
    EXPECT_EQ(home->cardSwitch()->key(), QStringLiteral("locked"));
}

} // namespace
} // namespace zelvora::test
