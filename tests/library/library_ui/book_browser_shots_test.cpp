// Pictures of the library browser for a look and for comparing two builds: the list and the tiles,
// at the top level, inside a folder and while selecting, with synced folders, books and files, in
// English and Korean. They land in build/test-shots/library-browser/.
#include "library/library_ui/library_ui_fixture.h"
#include "platform/credential_store.h"
#include "services/settings/app_settings.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_service.h"
#include "support/await_task.h"
#include "support/temp_home.h"
#include "ui/library/book_browser.h"
#include "ui/library/library_actions.h"
#include "ui/library/library_selection_prompts.h"

#include <QDir>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

// One library is built here to show every kind of item the pictures need: books with a PDF, EPUB
// or Markdown path and one with none, two plain files, and sub-folder content that must stay out
// of its parent's view. The sync service is configured, so sync controls can appear as well.
class BrowserShots : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        resetBrowser();
        addFolders();
        alpha = book(QStringLiteral("Alpha"), QStringLiteral("알파"), QStringLiteral("sources/book_1.pdf"));
        beta = book(QStringLiteral("Beta"), QStringLiteral("베타"), QStringLiteral("sources/book_2.epub"));
        gamma = book(QStringLiteral("Gamma"), QStringLiteral("감마"), QString());
        delta = book(QStringLiteral("Delta"), QStringLiteral("델타"), QStringLiteral("sources/book_4.md"));
        repo().linkBookToNode(alpha, a);
        repo().linkBookToNode(beta, a);
        repo().linkBookToNode(gamma, a);
        repo().linkBookToNode(delta, a1);
        // Only the first file's ID is kept, because the test later syncs and selects that one; the
        // second stays unsynced beside it for contrast.
        fileA = repo().addFileToNode(a, source(QStringLiteral("notes.txt"), QByteArray(3000, 'x')))->id;
        repo().addFileToNode(a, source(QStringLiteral("scan.pdf"), QByteArray(5000, 'x')));
        appSettings().setUserId(QStringLiteral("Ann.Lee"));
        // The key is stored under the tag of the lower-case ID, although the setting holds
        // "Ann.Lee". ID and key must both be in place before init() runs, as that is when the
        // service picks them up.
        CredentialStore::instance().write(QStringLiteral("sync_key_") + SyncCrypto::groupTag(QStringLiteral("ann.lee")),
                                          QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        awaitTask(syncService().init());
        // Answers yes at once, so a sync action runs through without waiting for a dialog that
        // nobody would click.
        LibrarySelectionPrompts::confirm() = [](QWidget*, QString, QString, QString, bool) -> QCoro::Task<bool> {
            co_return true;
        };
        browser = shownBrowser();
    }
    void TearDown() override {
        // The browser goes first, while the database and the services it shows are still there.
        delete browser;
        drainEvents();
        LibrarySelectionPrompts::reset();
        // Stack and layout are static, so deleting the browser does not reset them, and the last
        // pass of the test ends in tile mode.
        BookBrowser::stack().clear();
        BookBrowser::tiles() = false;
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        appSettings().setUserId(QString());
        CredentialStore::instance().remove(QStringLiteral("sync_key_") + SyncCrypto::groupTag(QStringLiteral("ann.lee")));
        awaitTask(syncService().init());
        EXPECT_FALSE(syncService().configured());
        setSessionDatabase(nullptr);
        LibraryOps::TearDown();
    }

    // An empty path is bound as NULL, which is how Gamma comes to have no document. The code is
    // the lower-case English title, so titles must differ if codes are to.
    qint64 book(const QString& en, const QString& ko, const QString& kept) {
        return sql().insert(QStringLiteral("INSERT INTO books (code, title_en, title_ko, order_index, pdf_path) "
                                           "VALUES (?, ?, ?, 0, ?)"),
                            {en.toLower(), en, ko, kept.isEmpty() ? QVariant() : QVariant(kept)});
    }
    void run(QCoro::Task<> task) {
        awaitTask(std::move(task), 20000);
        drainEvents();
    }
    // Saves the browser as it shows now; the picture is the browser's size and not blank.
    void shot(const QString& name) {
        drainEvents();
        const QImage picture = browser->grab().toImage();
        // grab() returns device pixels: a 700 by 760 browser at ratio 2 gives a picture of 1400 by
        // 1520.
        ASSERT_EQ(picture.size(), browser->size() * picture.devicePixelRatio());
        const QString dir = QDir(screenshotFolder()).filePath(QStringLiteral("library-browser"));
        QDir().mkpath(dir);
        ASSERT_TRUE(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
        const QRgb first = picture.pixel(0, 0);
        bool varied = false;
        // Samples every seventh pixel in both directions and stops at the first one that differs
        // from the top left corner.
        for (int y = 0; y < picture.height() && !varied; y += 7)
            for (int x = 0; x < picture.width() && !varied; x += 7)
                varied = picture.pixel(x, y) != first;
        EXPECT_TRUE(varied) << name.toStdString();
    }

    BookBrowser* browser = nullptr;
    TempHome home;
    QString fileA;
    qint64 delta = 0;
};

TEST_F(BrowserShots, ListAndTilesInBothLanguages) {
    // B synced; Gamma and the notes of A synced on their own.
    browser->goFolder(a);
    // The book and the file are synced while A itself is not. Were A synced, they would travel
    // with it and not count as loose.
    browser->setSelection({gamma}, {}, {});
    run(browser->actions()->syncAnySelected());
    browser->setSelection({}, {}, {fileA});
    run(browser->actions()->syncAnySelected());
    run(browser->actions()->syncFolder(b));
    ASSERT_TRUE(browser->syncFolderIds().contains(b));
    ASSERT_TRUE(browser->looseBooks().contains(gamma));
    ASSERT_TRUE(browser->looseFiles().contains(fileA));
    // The messages of those steps close on a timer: out of the pictures.
    while (TimedSnackBar* bar = SnackBarHost::of(browser)->current()) {
        // deleteLater() takes effect only when events run, so they are drained before the host is
        // asked for its next bar.
        bar->hide();
        bar->deleteLater();
        drainEvents();
    }

    // Two languages, two layouts and four views make 16 pictures, from en-list-root.png to
    // ko-tiles-narrow.png. One browser serves all of them, so each pass must leave it as the next
    // expects it.
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        L10nService::instance().setLocaleByCode(lang);
        for (const bool tiles : {false, true}) {
            const QString stem = lang + (tiles ? QStringLiteral("-tiles-") : QStringLiteral("-list-"));
            browser->setTiles(tiles);
            browser->goFolder(Repo::rootId);
            shot(stem + QStringLiteral("root"));
            browser->goFolder(a);
            // Alpha, Beta and Gamma; Delta lies in the sub-folder and is not counted here.
            ASSERT_EQ(browser->viewBooks().size(), 3);
            ASSERT_EQ(browser->viewFiles().size(), 2);
            shot(stem + QStringLiteral("folder"));
            browser->setSelection({alpha}, {a1}, {fileA});
            ASSERT_EQ(browser->selCount(), 3);
            shot(stem + QStringLiteral("selecting"));
            browser->exitSelection();
            browser->resize(420, 760);
            shot(stem + QStringLiteral("narrow"));
            // Back to the wide size, or the next pass would take its first three pictures narrow.
            browser->resize(700, 760);
        }
    }
}

} // namespace
} // namespace zelvora::test
