/*
 * Opens the settings sheet the way a user does, through the settings row of the key menu, and
 * offers helpers to find open overlays and click their buttons. The lock state, the network
 * backend and the suggestion switch are shared by the process, so they are put into a known state
 * around each test.
 */
#pragma once

#include "shell/home/key_menu_fixture.h"
#include "services/settings/app_lock_service.h"
#include "services/settings/app_lock_state.h"
#include "services/analysis/sug_lang.h"
#include "support/qstring_print.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/lock/app_password_ask_dialog.h"
#include "ui/lock/app_password_set_dialog.h"
#include "ui/settings/settings_net_mode.h"
#include "ui/settings/settings_switch.h"
#include "ui/settings/unified_settings_sheet.h"

#include <QCoro/QCoroSignal>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace zelvora::test {

// The home page in its desk frame with the settings sheet opened from the key menu.
class SettingsSheetFixture : public KeyMenuFixture {
  protected:
    // Runs the base set-up first and then sets the shared state. The low iteration count keeps
    // password hashing quick in tests.
    void SetUp() override {
        KeyMenuFixture::SetUp();
        AppLockState::instance().setLocked(false);
        AppLockService::instance().setIterationsForTests(1000);
        SettingsNetMode::connectBackend({});
        SugLang::set(false);
    }
    void TearDown() override {
        KeyMenuFixture::TearDown();
        // Drops the test's backend, whose lambdas may refer to local variables of a test body that
        // has already ended.
        SettingsNetMode::connectBackend({});
        AppLockState::instance().setLocked(false);
    }

    // Can be called again in the same test: the window is shown only the first time. A failed
    // assertion leaves just this function, not the calling test.
    void openSheet() {
        if (!shell) showFramed();
        ASSERT_NE(menu(), nullptr);
        QTest::mouseClick(menu()->settingsRow(), Qt::LeftButton);
        drainEvents();
        ASSERT_NE(sheet(), nullptr);
    }

    UnifiedSettingsSheet* sheet() const {
        // A finished sheet can remain a child of the window for a while, so only one whose overlay
        // is still running counts as open. Null therefore means closed.
        for (auto* s : root->findChildren<UnifiedSettingsSheet*>())
            if (ModalOverlay* o = ModalOverlay::of(s); o && !o->isFinished()) return s;
        return nullptr;
    }

    // Applies the same rule as sheet() to a dialog of type T.
    template <typename T> T* openDialog() const {
        for (auto* d : root->findChildren<T*>())
            if (ModalOverlay* o = ModalOverlay::of(d); o && !o->isFinished()) return d;
        return nullptr;
    }

    // Scrolls the button into view first: a click lands on what the window shows there.
    static void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->isEnabled());
        // Walks up to the nearest scroll area and stops there; areas further out are not scrolled.
        for (QWidget* w = b->parentWidget(); w; w = w->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(w)) {
                area->ensureWidgetVisible(b);
                break;
            }
        // Lets the scrolling take effect before the mouse event is sent.
        QCoreApplication::processEvents();
        // A radio button takes a press on its mark and label only.
        const QPoint at = qobject_cast<QRadioButton*>(b) ? QPoint(8, b->height() / 2) : b->rect().center();
        QTest::mouseClick(b, Qt::LeftButton, {}, at);
        drainEvents();
    }

    static Preferences& prefs() { return Preferences::instance(); }
};

} // namespace zelvora::test
