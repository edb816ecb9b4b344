#pragma once

#include "library/library_ui/browser_items.h"
#include "platform/preferences.h"
#include "repositories/library_tree_repository.h"
#include "repositories/scripture_repository.h"
#include "services/settings/app_settings.h"
#include "services/workspace/database_workspace_service.h"
#include "services/settings/l10n_service.h"
#include "support/fake_openers.h"
#include "services/reading/src_focus.h"
#include "support/animations_settled.h"
#include "support/await_task.h"
#include "support/desk_frame.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/desk/vq_desk_openers.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/library/book_browser.h"
#include "ui/home/home_card_switch.h"
#include "ui/home/life_face.h"
#include "ui/home/mobile_home_page.h"
#include "ui/common/plain_screen_page.h"
#include "ui/reader/mobile_reader.h"
#include "ui/reader/reader_place.h"
#include "ui/home/scripture_face.h"
#include "shell/ui_common/await_helpers.h"

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <QCoreApplication>
#include <QDir>
#include <QWidget>
#include <optional>

namespace zelvora::test {

// A fresh workspace with a few books, and the home page inside a navigator on a window of its own.
class HomeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The first-run seeds count as installed, so a test's home page stays in its workspace.
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().setBool(QString::fromLatin1(seeded), true);
        appSettings().load();
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
        forgetShellOffers();
        srcFocus().set(std::nullopt);
        readerRestorePending() = false;
        _base = QDir(TempHome::current()->path())
                    .filePath(QStringLiteral("home-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        workspace = makeWorkspace(QStringLiteral("main"));
        ws.openWorkspace(workspace.id());
    }

    void TearDown() override {
        root.reset();
        drainEvents();
        // The home page's desk side offered the desk's tabs for the process: later tests of the
        // program open journeys and pages on their own navigator, as in a process of their own.
        vqDeskTabOpener().withdrawAll();
        DeskTabOpener::clearCurrent(&vqDeskTabOpener());
    }

    DatabaseWorkspace makeWorkspace(const QString& name) {
        const QString dir = QDir(_base).filePath(name);
        EXPECT_TRUE(QDir().mkpath(dir));
        return DatabaseWorkspaceService::instance().createWorkspace(name, dir, false);
    }

    QString base() const { return _base; }

    static qint64 addBook(const QString& code, const QString& en, const QString& ko,
                          const std::optional<QString>& attachment = std::nullopt) {
        auto& repo = ScriptureRepository::instance();
        const qint64 id = repo.addBook(code, QStringLiteral("solvard"), en, ko);
        if (attachment) repo.setBookPdfPath(id, attachment);
        return id;
    }

    static qint64 addChapter(qint64 book, const QString& en, const QString& ko, qint64 order) {
        return ScriptureRepository::instance().addChapter(book, QStringLiteral("c%1").arg(order), order, en, ko);
    }

    static qint64 addPara(qint64 book, std::optional<qint64> chapter, const std::optional<QString>& number,
                          const QString& en, qint64 order) {
        return ScriptureRepository::instance().addParagraph(en, QStringLiteral("한국어 ") + en, book, chapter, number,
                                                            order);
    }

    void showHome(QSize size = QSize(900, 700)) {
        home = new MobileHomePage;
        nav = new DeskNavigator(home);
        vqDeskNavKey().attach(nav);
        root = showWindowed(nav, size, true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
        QCoreApplication::processEvents();
    }

    // Lets the card switch finish its turn.
    void settle() {
        QCoreApplication::processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !home->cardSwitch()->animating(); }, 15000));
        drainEvents();
    }

    // The open book laid out where it lands, and nothing under `window` still moving.
    void waitReaderSettled(QWidget* window) {
        ASSERT_NE(face()->reader(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return face()->reader()->isLoaded() && !face()->reader()->jumpPending(); }, 15000));
        settle();
        ASSERT_TRUE(waitAnimationsSettled(window));
        drainEvents();
    }

    ScriptureFace* face() const { return home->scriptureFace(); }

    // Opens the book through the shell's opener, as the library and links do.
    void openBook(qint64 id) {
        home->offerOpenBooks();
        awaitTask(ShellOpener::openBook(id));
        settle();
        ASSERT_NE(face(), nullptr);
        ASSERT_TRUE(home->state().openBook);
    }

    // The plain page on top of the navigator, whether or not it sits in the life wrapper.
    PlainScreenPage* topPlain() const {
        QWidget* top = nav->top();
        if (auto* plain = qobject_cast<PlainScreenPage*>(top)) return plain;
        return top ? top->findChild<PlainScreenPage*>() : nullptr;
    }

    void goScripture() {
        ASSERT_NE(home->lifeFace(), nullptr);
        QTest::mouseClick(home->lifeFace()->scriptureButton(), Qt::LeftButton);
        settle();
        ASSERT_NE(face(), nullptr);
    }

    // Clicks a button of the face's bar; its action runs on the next turn of the event loop.
    void clickBar(const char* key) {
        auto* b = face()->findChild<QAbstractButton*>(QString::fromLatin1(key));
        ASSERT_NE(b, nullptr) << key;
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
    }

    void clickTitle() {
        auto* title = face()->findChild<QWidget*>(QStringLiteral("wqm-title"));
        ASSERT_NE(title, nullptr);
        QTest::mouseClick(title, Qt::LeftButton);
        drainEvents();
    }

    // Opens the row-th book of the workspace the way a user does: in the folder where it lies
    // (the inbox for a book that has no place yet), by a click on its row.
    void openFromBrowser(int row) {
        BookBrowser* browser = face()->browser();
        ASSERT_NE(browser, nullptr);
        const QList<Book> all = ScriptureRepository::instance().getAllBooks();
        ASSERT_LT(row, all.size());
        const qint64 id = all.at(row).id;
        auto& tree = LibraryTreeRepository::instance();
        QString folder;
        for (const LibraryBookLink& l : tree.bookLinks())
            if (l.bookId == id) {
                folder = l.nodeId;
                break;
            }
        if (folder.isEmpty()) {
            tree.ensureImportedBookInInbox(id);
            folder = LibraryTreeRepository::inboxId;
        }
        browser->goFolder(folder);
        drainEvents();
        browser_items::click(browser, browser_items::bookName(id));
    }

    QStringList overflowValues() const {
        QStringList out;
        for (const auto& e : face()->overflowEntries())
            out << e.value;
        return out;
    }

    QString snackText() const {
        SnackBarHost* host = SnackBarHost::of(home);
        return host && host->current() ? host->current()->message() : QString();
    }

    // The timer that hides the reader's bars: the page's own timer of that delay.
    QTimer* chromeTimer() const {
        QTimer* found = nullptr;
        for (QTimer* t : home->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
            if (t->isSingleShot() && t->interval() == MobileHomePage::chromeHideMs()) {
                EXPECT_EQ(found, nullptr) << "one hide timer";
                found = t;
            }
        EXPECT_NE(found, nullptr);
        return found;
    }

    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }

    DatabaseWorkspace workspace;
    std::unique_ptr<QWidget> root;
    MobileHomePage* home = nullptr;
    DeskNavigator* nav = nullptr;

  private:
    QString _base;
};

} // namespace zelvora::test
