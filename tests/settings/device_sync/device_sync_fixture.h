/*
 * Runs the device sync page in a real window against process-wide singletons that are reset around
 * a test. Settings, stored credentials, the sync service and the session database are shared
 * state, so SetUp replaces or clears them and TearDown drops the window and the key before it lets
 * go of the database. A test normally calls openPage, acts through type, paste and click, which
 * drain events so that the next check sees the outcome, and then looks widgets up by object name.
 */
#pragma once

#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/desk_navigator.h"
#include "ui/settings/device_sync_page.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A fresh workspace as the session database, the profile ID "ann.lee" stored and no group key,
// and a window with a snack-bar host whose navigator holds a home page.
class DeviceSyncFixture : public ::testing::Test {
  protected:
    // The preferences are swapped before load() reads them, and English is set because many tests
    // compare literal English texts. The ID is stored and the key removed before init(), which
    // would otherwise start from what an earlier test left.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        LibraryTreeRepository::instance().ensureInitialized();
        appSettings().setUserId(QStringLiteral("ann.lee"));
        CredentialStore::instance().remove(keyName());
        // Unbinds whatever the last test left: no key, so no node.
        awaitTask(syncService().init());
    }
    // The window goes first, so no page is left to react while the service is unbound. The
    // database is released last, once the service is no longer busy or 10 seconds have passed; a
    // timeout here does not fail the test.
    void TearDown() override {
        window.reset();
        drainEvents();
        CredentialStore::instance().remove(keyName());
        awaitTask(syncService().init());
        (void)QTest::qWaitFor([] { return !syncService().kqzBusy(); }, 10000);
        setSessionDatabase(nullptr);
    }

    static QString keyName() { return QStringLiteral("sync_key_") + SyncCrypto::groupTag(QStringLiteral("ann.lee")); }
    static void storeKey() {
        CredentialStore::instance().write(keyName(), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    void showNav(QSize size = QSize(760, 1400)) {
        home = new QWidget;
        home->setObjectName(QStringLiteral("testHome"));
        nav = new DeskNavigator(home);
        window = showWindowed(nav, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // The screen pushed on the navigator, shown.
    DeviceSyncPage* openPage() {
        // A subclass that has already built its own window and navigator keeps them.
        if (!window) showNav();
        auto* p = new DeviceSyncPage;
        auto pushed = nav->push(p);
        Q_UNUSED(pushed);
        drainEvents();
        page = p;
        return p;
    }

    template <typename T = QWidget> T* find(const QString& name) const {
        return page && page->body() ? page->body()->findChild<T*>(name) : nullptr;
    }
    // Searches the whole page and not just its body, so it also reaches a field that is out of the
    // layout, such as the second password in join mode, for which find() gives null.
    QLineEdit* field(const char* name) const { return page->findChild<QLineEdit*>(QString::fromLatin1(name)); }
    void type(QLineEdit* f, const QString& text) {
        f->setFocus();
        f->selectAll();
        QTest::keyClick(f, Qt::Key_Backspace);
        QTest::keyClicks(f, text);
        drainEvents();
    }
    // As a paste: one edit with the whole text.
    void paste(QLineEdit* f, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        f->setFocus();
        f->selectAll();
        f->paste();
        drainEvents();
    }
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        drainEvents();
    }
    // The dialog open now, found by its content's name.
    QWidget* dialog(const QString& name) const {
        if (!window) return nullptr;
        // A finished overlay can still be a child of the window until its deletion is processed,
        // so it is skipped here and in openDialogs.
        for (auto* o : window->findChildren<ModalOverlay*>())
            if (!o->isFinished() && o->content() && o->content()->objectName() == name) return o->content();
        return nullptr;
    }
    int openDialogs() const {
        int n = 0;
        if (window)
            for (auto* o : window->findChildren<ModalOverlay*>())
                n += o->isFinished() ? 0 : 1;
        return n;
    }
    QString snackText() const {
        SnackBarHost* host = window ? SnackBarHost::of(window.get()) : nullptr;
        return host && host->current() ? host->current()->message() : QString();
    }
    void shot(QWidget* w, const char* name) const {
        w->grab().save(screenshotFolder() + u'/' + QString::fromLatin1(name) + QStringLiteral(".png"));
    }

    std::shared_ptr<AppDatabase> db;
    std::unique_ptr<QWidget> window;
    QWidget* home = nullptr;
    DeskNavigator* nav = nullptr;
    // Becomes null by itself when the page is deleted, which find() relies on.
    QPointer<DeviceSyncPage> page;
};

} // namespace zelvora::test
