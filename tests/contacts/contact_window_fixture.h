/*
 * Gives contact tests a real top-level window and a way to read what the interface told the user.
 * A test calls openWindow(), puts its widgets or operations on the returned host, then reads
 * message() for the bar on screen. The window is owned here and goes in TearDown, before the base
 * fixture takes the rest down. Pictures saved by shot() are for a person to look at and are
 * compared with nothing.
 */
#pragma once

#include "contacts/contact_packs/contact_packs_fixture.h"

#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {

// The contacts fixture with a window that has a message area, and pictures for looking at.
class Ct3Fixture : public PackFixture {
  protected:
    void SetUp() override {
        PackFixture::SetUp();
        // Both calls are needed because a test may leave a folder or a plain file at this path,
        // and each call removes only its own kind.
        QDir(backupsFolder()).removeRecursively();
        QFile::remove(backupsFolder());
    }
    void TearDown() override {
        // deleteLater() only queues the deletion, so no widget dies while the loop runs. The
        // DeferredDelete flush below carries it out.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(w) || qobject_cast<QDialog*>(w)) w->deleteLater();
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PackFixture::TearDown();
    }
    QWidget* openWindow(int width = 1000, int height = 760) {
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        host = new QWidget(window.get());
        layout->addWidget(host);
        SnackBarHost::install(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return host;
    }
    // The bar shown now, whichever way it was shown.
    QString message() const {
        // Both the host and its SnackBarHost may be null, and then the search through the window's
        // children decides.
        TimedSnackBar* bar = host && SnackBarHost::of(host) ? SnackBarHost::of(host)->current() : nullptr;
        if (bar && bar->isVisible()) return bar->message();
        if (!window) return {};
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) return b->message();
        return {};
    }
    // Phones become "cell" and e-mails "home". Tests that compare type and value together rely on
    // these two words.
    static Contact mk(const QString& id, const QString& name, QStringList phones = {}, QStringList emails = {}) {
        Contact c;
        c.id = id;
        c.displayName = name;
        for (const QString& p : phones) c.phones << ContactField{QStringLiteral("cell"), p};
        for (const QString& e : emails) c.emails << ContactField{QStringLiteral("home"), e};
        return c;
    }
    static QString backupsFolder() { return StandardFolders::documents() + QStringLiteral("/Tavir_Backups"); }
    static QString shotDir() {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/contacts_ct3");
        QDir().mkpath(dir);
        return dir;
    }
    static bool shot(QWidget* w, const QString& name) {
        // Laid out and painted as the user would see it, not halfway through a rebuild.
        QCoreApplication::sendPostedEvents();
        // A grab right after a change could show stale widgets, so queued events run first.
        QCoreApplication::processEvents();
        return w->grab().save(QDir(shotDir()).filePath(name + QStringLiteral(".png")));
    }
    static void setLanguage(const char* code) { L10nService::instance().setLocaleByCode(QString::fromLatin1(code)); }

    std::unique_ptr<QWidget> window;
    QWidget* host = nullptr;
};

} // namespace zelvora::test
