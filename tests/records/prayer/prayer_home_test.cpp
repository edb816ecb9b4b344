/*
 * Opens the prayer screen from the home page inside a desk navigator, once at each of two tabs.
 * The screen must show the asked tab, add one level to the navigator and take it away again when
 * left, by Esc the first time and by the back button the second. The page makes the screen itself,
 * so the test finds it by searching the window's widget tree.
 */
#include "records/prayer/prayer_screen_fixture.h"
#include "services/settings/app_settings.h"
#include "support/desk_frame.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/mobile_home_page.h"
#include "ui/prayer/prayer_meditation_screen.h"

#include <QKeyEvent>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// The home page opens the screen at the asked tab, and the screen leaves by Esc and its back button.
class PrayerHome : public ReflectionFixture {
  protected:
    void SetUp() override {
        ReflectionFixture::SetUp();
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().setBool(QString::fromLatin1(seeded), true);
        // Loaded after the flags above are set, so that whatever reads them from here on finds
        // them already true.
        appSettings().load();
        setLang("en");
        home = new MobileHomePage;
        nav = new DeskNavigator(home);
        root = showWindowed(nav, QSize(900, 760), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    void TearDown() override {
        // The window goes first. Deletions put off with deleteLater() wait for an event loop, so
        // they are delivered by hand before the base fixture takes down its part.
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReflectionFixture::TearDown();
    }
    PrayerMeditationScreen* screenShown() const {
        for (PrayerMeditationScreen* s : root->findChildren<PrayerMeditationScreen*>())
            if (s->isVisible()) return s;
        return nullptr;
    }
    MobileHomePage* home = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> root;
};

TEST_F(PrayerHome, OpensAtTheAskedTabAndLeavesByEscAndBack) {
    for (int tab : {0, 1}) {
        const int depth = nav->depth();
        auto task = home->openPrayerMeditation(tab);
        PrayerMeditationScreen* screen = nullptr;
        // The condition keeps the screen it finds, and one that is still loading does not count
        // yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (screen = screenShown()) != nullptr && screen->_loaded; }, 10000));
        EXPECT_EQ(screen->currentTab(), tab);
        EXPECT_EQ(nav->depth(), depth + 1);
        if (tab == 0) {
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(screen, &esc);
        } else {
            QTest::mouseClick(screen->findChild<QToolButton*>(QStringLiteral("prayerBack")), Qt::LeftButton);
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return screenShown() == nullptr; }, 10000));
        EXPECT_EQ(nav->depth(), depth);
    }
}

} // namespace
} // namespace zelvora::test
