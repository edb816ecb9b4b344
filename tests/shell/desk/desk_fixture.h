#pragma once

#include "platform/preferences.h"
#include "services/shell/desk_tab_opener.h"
#include "services/shell/desk_tabs.h"
#include "services/settings/l10n_service.h"
#include "services/writing/ref_tray_service.h"
#include "support/fake_openers.h"
#include "support/desk_frame.h"
#include "support/recording_preferences.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_shell.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/desk/vq_desk_side.h"
#include "ui/desk/vq_gem_panel.h"
#include "ui/desk/vq_overlay_host.h"
#include "ui/desk/vq_tab_bar.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <QWidget>

namespace zelvora::test {

// The desk frame around a navigator whose home is a label, on a window of its own, with every
// desk global back at its start value.
class DeskFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto store = std::make_unique<RecordingPreferences>();
        prefs = store.get();
        Preferences::setInstance(std::move(store));
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        resetDesk();
    }

    void TearDown() override {
        window.reset();
        drainEvents();
        vqDeskNavKey().attach(nullptr);
        resetDesk();
    }

    static void resetDesk() {
        resetDeskGlobals();
        vqDeskTabOpener().withdrawAll();
        DeskTabOpener::clearCurrent(DeskTabOpener::current());
        vqDeskPages() = VqDeskPages{};
        vqGemPanelActions() = VqGemPanelActions{};
        RefCardInserter::clearCurrent(RefCardInserter::current());
        RefTrayService& tray = RefTrayService::instance();
        while (!tray.cards().isEmpty())
            tray.removeAt(0);
    }

    // Builds the frame; `before` runs after the navigator exists but before the frame is made.
    void showDesk(QSize size = QSize(1100, 640)) {
        home = new QLabel(QStringLiteral("home"));
        nav = new DeskNavigator(home);
        shell = new VqDeskShell(nav);
        vqDeskNavKey().attach(nav);
        window = showWindowed(shell, size, false);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        drainEvents();
    }

    // A key-menu tab known by its title: its open action returns to the first route, as the key
    // menu does.
    static VqTab menuTab(const QString& title, int* opened = nullptr) {
        VqTab t;
        t.id = title;
        t.title = title;
        t.icon = QStringLiteral("event_note");
        t.color = QColor(0x6A, 0x1B, 0x9A);
        t.open = [opened] {
            if (auto* n = vqDeskNavKey().currentNavigator()) n->popToFirst();
            if (opened) ++*opened;
        };
        return t;
    }

    static QStringList titles() {
        QStringList out;
        for (const VqTab& t : vqTabs().value())
            out << t.title;
        return out;
    }

    static RefCard card(const QString& text, const QString& en = {}, const QString& source = {}) {
        RefCard c;
        c.text = text;
        c.textEn = en;
        c.source = source;
        return c;
    }

    RecordingPreferences* prefs = nullptr;
    std::unique_ptr<QWidget> window;
    QLabel* home = nullptr;
    DeskNavigator* nav = nullptr;
    VqDeskShell* shell = nullptr;
};

} // namespace zelvora::test
