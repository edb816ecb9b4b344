/*
 * Puts the home page into the full desk frame, so that tests can click the key menu in the side
 * panel and read the page and tab that follow. showFramed() must run before the helpers that use
 * the navigator. The helpers ask the shell, the navigator and the tab list afresh on each call,
 * because menus and pages get replaced.
 */
#pragma once

#include "home_fixture.h"

#include "support/desk_frame.h"
#include "services/shell/desk_tabs.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/desk/vq_desk_side.h"
#include "ui/desk/vq_overlay_host.h"
#include "ui/desk/vq_tab_bar.h"
#include "ui/home/key_menu.h"
#include "ui/home/life_face.h"
#include "ui/common/plain_screen_page.h"

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {

// The home page inside its navigator inside the desk frame, with every desk global at its start.
class KeyMenuFixture : public HomeFixture {
  protected:
    void SetUp() override {
        HomeFixture::SetUp();
        resetDeskGlobals();
    }

    // The base class destroys the window first; only then is the navigator detached and the shared
    // desk state reset, with no widget left to react.
    void TearDown() override {
        HomeFixture::TearDown();
        vqDeskNavKey().attach(nullptr);
        resetDeskGlobals();
    }

    void showFramed(QSize size = QSize(1100, 720)) {
        home = new MobileHomePage;
        nav = new DeskNavigator(home);
        shell = new VqDeskShell(nav);
        vqDeskNavKey().attach(nav);
        root = showWindowed(shell, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        drainEvents();
    }

    // Null before showFramed() and whenever the side panel holds no key menu.
    KeyMenu* menu() const { return shell ? qobject_cast<KeyMenu*>(shell->sideContent()) : nullptr; }

    void tapRow(const QString& id) {
        ASSERT_NE(menu(), nullptr);
        QAbstractButton* b = menu()->row(id);
        ASSERT_NE(b, nullptr) << id.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
    }

    // Null when the top page is not in the life wrapper, as with full pages.
    LifeNavWrapper* topWrapper() const { return qobject_cast<LifeNavWrapper*>(nav->top()); }

    QStringList tabTitles() const {
        QStringList out;
        for (const VqTab& t : vqTabs().value())
            out << t.title;
        return out;
    }

    // Valid only as long as root holds the window.
    VqDeskShell* shell = nullptr;
};

} // namespace zelvora::test
