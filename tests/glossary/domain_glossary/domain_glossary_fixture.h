/*
 * Runs a Qt test around one domain glossary dialog and gives tests the helpers to drive it as a
 * user would. SetUp() swaps in in-memory preferences, fixes the locale to Korean and empties the
 * glossary store; a test then calls add() and open() and acts through clickPart(), press() or
 * answerName(). These let pending events settle before they report success, so results can be
 * checked straight away. Settings and localization are reached through shared accessors, which is
 * why their state is reset here for each test.
 */
#pragma once

#include "platform/preferences.h"
#include "services/records/life_edition.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "support/fake_file_dialogs.h"
#include "support/qstring_print.h"
#include "support/temp_home.h"
#include "ui/common/text/composing_text_edit.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/glossary/domain_glossary_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline QString u8(const char* s) { return QString::fromUtf8(s); }

inline QString shotPath(const QString& name) {
    QDir().mkpath(screenshotFolder());
    return QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
}

// A domain glossary dialog over a settings store holding only the glossaries the test puts in.
class DomainGlossaryTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Must come before appSettings().load(), so that the settings are loaded with the
        // in-memory store already in place.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        LifeEdition::setOn(false);
        auto& l10n = L10nService::instance();
        l10n.ensureLoaded();
        l10n.setLocaleByCode(QStringLiteral("ko"));
        appSettings().load();
        for (const QString& n : appSettings().domainGlossaryNames())
            appSettings().removeDomainGlossary(n);
        files = &FakeFileDialogs::install();
    }

    void TearDown() override {
        dialog.reset();
        LifeEdition::setOn(false);
        // Destroying the dialog can leave posted events and deleteLater() objects behind, and
        // handling those can post more, so the queue is drained several times. DeferredDelete is
        // sent explicitly because no event loop is running here to deliver it.
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // A glossary targeting `tgt`.
    static void add(const QString& name, const QString& text = QString(), const QString& tgt = QStringLiteral("ko")) {
        appSettings().setDomainGlossary(name, text);
        appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
    }

    // Replaces an earlier dialog and zeroes the close count. The close callback hides the dialog
    // but keeps it alive, so a test can still inspect it; TearDown() or the next open() destroys
    // it. The returned pointer is borrowed.
    DomainGlossaryDialog* open(std::optional<QString> initial = std::nullopt) {
        closedCount = 0;
        dialog = std::make_unique<DomainGlossaryDialog>(initial, [this] {
            ++closedCount;
            StillShownGuard::markClosed(dialog.get());
            dialog->hide();
        });
        SnackBarHost::install(dialog.get());
        dialog->resize(1100, 820);
        dialog->show();
        settle();
        return dialog.get();
    }

    QStringList rowNames() const {
        QStringList out;
        for (const auto& e : dialog->_folderEntries())
            if (!e.header) out << e.name;
        return out;
    }

    // Presses a part of a glossary's line in the list ("row", "tick", a feature key, "src", ...).
    bool clickPart(const QString& name, const QString& part) {
        // An empty rectangle means there is nothing to click, so the caller gets false instead of
        // a stray click.
        const QRect r = dialog->rowPart(name, part);
        if (r.isEmpty()) return false;
        QTest::mouseClick(dialog->listView()->viewport(), Qt::LeftButton, {}, r.center());
        settle();
        return true;
    }
    QStringList chipsOn(const QString& name) const {
        QStringList on;
        const auto row = dialog->shownRow(name);
        if (!row) return on;
        for (size_t i = 0; i < 3; ++i)
            if (row->features[i]) on << QString::fromLatin1(DomainGlossaryList::features()[i].key);
        return on;
    }

    // The first visible match wins. The property is compared as text and an unset one reads as
    // empty, so asking for an empty value also matches widgets without it.
    template <class T = QWidget> static T* shown(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        for (QWidget* w : QApplication::allWidgets()) {
            if (w->objectName() != name || !w->isVisible()) continue;
            if (prop && w->property(prop).toString() != value) continue;
            if (auto* t = qobject_cast<T*>(w)) return t;
        }
        return nullptr;
    }
    // Polls for up to two seconds while events run, since a sheet can appear some time after the
    // click that asked for it. The result is nullptr if it never shows.
    template <class T = QWidget> static T* waitShown(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = shown<T>(name, prop, value)) != nullptr; }, 2000);
        return found;
    }
    static bool press(const QString& name, const char* prop = nullptr, const QString& value = {}) {
        auto* b = waitShown<QAbstractButton>(name, prop, value);
        if (!b) return false;
        b->click();
        settle();
        return true;
    }
    // Types `text` into the open name prompt and confirms it.
    static bool answerName(const QString& text) {
        auto* field = waitShown<QLineEdit>(QStringLiteral("domainNameField"));
        if (!field) return false;
        field->setText(text);
        return press(QStringLiteral("domainNameOk"));
    }
    // Runs several rounds because one event can post another, and flushes deleteLater() objects so
    // that closed widgets stop turning up in allWidgets().
    static void settle() {
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    QString snack() const {
        SnackBarHost* host = SnackBarHost::of(dialog.get());
        return host && host->current() ? host->current()->message() : QString();
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
    static QString t(const char* key, const QVariantMap& p) { return L10nService::instance().t(QString::fromLatin1(key), p); }
    static bool anyOverlayOpen() {
        for (QWidget* w : QApplication::allWidgets()) {
            // A finished overlay can still be visible, so visibility alone doesn't count as open.
            if (auto* o = qobject_cast<ModalOverlay*>(w); o && o->isVisible() && !o->isFinished()) return true;
        }
        return false;
    }
    static QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(TempHome::current()->path()).filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path;
    }

    std::unique_ptr<DomainGlossaryDialog> dialog;
    int closedCount = 0;
    FakeFileDialogs* files = nullptr;
};

} // namespace zelvora::test
