/*
 * Sets up what a glossary dialog test needs: preferences held in memory, fake file dialogs, a UI
 * language with a set of enabled languages, and the dialog itself. A test calls open(), works on
 * the returned pointer and answers overlays through press() or waitShown(), which search all
 * widgets of the application by object name. Closing only hides the dialog and counts in
 * closedCount, so its state can still be read until the test or TearDown() destroys it.
 */
#pragma once

#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/glossary/glossary_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// For texts outside Latin-1, such as Japanese ones, that come from plain char literals.
inline QString dialogU8(const char* s) { return QString::fromUtf8(s); }

inline QString dialogShotPath(const QString& name) {
    // Saving an image does not create missing folders, so the folder is made first.
    QDir().mkpath(screenshotFolder());
    return QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

// A glossary dialog on a temporary home with a chosen UI language and set of enabled languages.
class GlossaryDialogTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Comes before the loading below, so that the settings are read from the new, empty store
        // and not from the one of the previous test.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto& l10n = L10nService::instance();
        l10n.ensureLoaded();
        appSettings().load();
        files = &FakeFileDialogs::install();
        useLanguages(QStringLiteral("en"), {QStringLiteral("en"), QStringLiteral("ko"), QStringLiteral("ja")});
    }

    void TearDown() override {
        dialog.reset();
        // Pending saves are static state of the class. A save left queued by one test would
        // otherwise reach into the next.
        GlossaryDialog::flushPendingSaves();
        // Deferred deletes are not delivered by the plain call outside an event loop, so they are
        // asked for by type. The rounds repeat because a handled event can post further ones.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    static void useLanguages(const QString& ui, const QStringList& enabled) {
        auto& l10n = L10nService::instance();
        l10n.setLocaleByCode(ui);
        // Everything is switched off first, so that a second call in one test leaves no language
        // of the first: "zh" from one row must be gone when the next row enables only en, ko and
        // zh_TW.
        for (const QString& code : l10n.availableLocaleCodes())
            l10n.setEnabled(code, false);
        for (const QString& code : enabled)
            l10n.setEnabled(code, true);
    }

    // A fresh workspace made active; its id.
    static QString openWorkspace(const QString& title = QStringLiteral("main")) {
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        // The random name keeps several workspaces of one test apart. A TempHome must exist, as
        // its pointer is used unchecked.
        const QString dir = QDir(TempHome::current()->path())
                                .filePath(QStringLiteral("ws-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        QDir().mkpath(dir);
        const auto made = ws.createWorkspace(title, dir, false);
        ws.openWorkspace(made.id());
        return made.id();
    }

    GlossaryDialog* open() {
        closedCount = 0;
        // The callback runs inside the dialog's own click handler, so it hides the dialog and must
        // not destroy it. The assignment builds the new dialog before it deletes an old one, so a
        // test that opens twice resets the old one first.
        dialog = std::make_unique<GlossaryDialog>([this] {
            ++closedCount;
            StillShownGuard::markClosed(dialog.get());
            dialog->hide();
        });
        SnackBarHost::install(dialog.get());
        dialog->resize(1200, 860);
        dialog->show();
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; after a
        // timeout the unready dialog is still returned.
        EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isReady(); }, 15000));
        return dialog.get();
    }

    // A visible widget of that object name anywhere in the application.
    template <class T = QWidget> static T* shown(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() != name || !w->isVisible()) continue;
            if (prop && w->property(prop).toString() != value) continue;
            // A widget with the right name but another type does not end the search.
            if (auto* t = qobject_cast<T*>(w)) return t;
        }
        return nullptr;
    }
    // Gives nullptr after two seconds without a match and reports no failure itself, so the caller
    // has to check the result.
    template <class T = QWidget> static T* waitShown(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = shown<T>(name, prop, value)) != nullptr; }, 2000);
        return found;
    }
    // Clicks a button of an open overlay and lets the awaiting flow go on.
    static bool press(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        auto* b = waitShown<QAbstractButton>(name, prop, value);
        if (!b) return false;
        b->click();
        settle();
        return true;
    }
    // Clicks the button only if it shows now: for a question that showed before the dialog went,
    // where waiting for it would only wait out the limit.
    static void pressIfShown(const char* name) {
        settle();
        if (auto* b = shown<QAbstractButton>(QString::fromLatin1(name))) {
            b->click();
            settle();
        }
    }
    static void settle() {
        // The number of rounds is fixed and nothing here waits for time to pass, so work behind a
        // timer that is not due yet needs qWaitFor() instead.
        for (int i = 0; i < 6; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString snack() const {
        SnackBarHost* host = SnackBarHost::of(dialog.get());
        return host && host->current() ? host->current()->message() : QString();
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
    static bool anyOverlayOpen() {
        for (QWidget* w : QApplication::allWidgets()) {
            // An overlay that has finished but is still visible, for instance while it goes away,
            // does not count as open.
            if (auto* o = qobject_cast<ModalOverlay*>(w); o && o->isVisible() && !o->isFinished()) return true;
        }
        return false;
    }

    std::unique_ptr<GlossaryDialog> dialog;
    // Number of times the close callback ran since the last open().
    int closedCount = 0;
    FakeFileDialogs* files = nullptr;
};

} // namespace zelvora::test
