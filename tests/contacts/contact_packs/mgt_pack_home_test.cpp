/*
 * Drives pack export and import from the real home page inside a desk navigator, with fake file
 * dialogs in place of the system's. One test saves a pack, switches to the empty second workspace
 * and imports it through the picker; the other deletes the screen while the read is held back. The
 * page must be shown before an import starts, and the event loop must turn for the import to go
 * on.
 */
#include "contact_packs_fixture.h"

#include "services/settings/app_settings.h"
#include "support/desk_frame.h"
#include "support/fake_file_dialogs.h"
#include "support/held_pool.h"
#include "support/qstring_print.h"
#include "ui/backup/mgt_pack_import.h"
#include "ui/contacts/contact_import_picker.h"
#include "ui/desk/desk_navigator.h"
#include "ui/home/mobile_home_page.h"

#include <QPushButton>
#include <QTest>

namespace zelvora::test {
namespace {

// Over the home page, as the contacts screen will do it: export, save, pick, import.
class PackHome : public PackFixture {
  protected:
    // The flags are set before the settings are loaded. Fixing the locale gives the page's message
    // and the expected text the same language.
    void SetUp() override {
        PackFixture::SetUp();
        for (const char* seeded : {"wqm_seed_installed_v3", "wqm_settings_seed_v3", "pubseed_en_v1"})
            Preferences::instance().setBool(QString::fromLatin1(seeded), true);
        appSettings().load();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    // The window goes first, then the deletions its widgets have postponed, and only then is the
    // registry emptied, so no widget outlives it.
    void TearDown() override {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PluginRegistry::instance().clear();
    }
    // root owns the whole tree; home and nav are plain pointers into it and are valid until
    // TearDown resets it.
    void showHome() {
        home = new MobileHomePage;
        nav = new DeskNavigator(home);
        root = showWindowed(nav, QSize(900, 760), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    QString message() const {
        TimedSnackBar* bar = SnackBarHost::of(home) ? SnackBarHost::of(home)->current() : nullptr;
        return bar ? bar->message() : QString();
    }
    MobileHomePage* home = nullptr;
    DeskNavigator* nav = nullptr;
    std::unique_ptr<QWidget> root;
};

TEST_F(PackHome, ExportSavePickAndImportFromTheHomePage) {
    FakeFileDialogs& dialogs = FakeFileDialogs::install();
    store().insertContactsBulk({person(QStringLiteral("Ari"), QStringLiteral("010-1111-0000")),
                                person(QStringLiteral("Bora"), {}, QStringLiteral("bora@example.org"))});
    const QString pack = exportPack(store().contacts(), QStringLiteral("Tavir_Contacts_2026-03-05_2"));
    dialogs.saveAnswer = path(QStringLiteral("Backup of contacts"));
    const std::optional<QString> saved = awaitTask(saveOrShareMgtPack(pack), 30000);
    // The answer had no extension, so the save adds one and returns the path it really used.
    ASSERT_EQ(saved, path(QStringLiteral("Backup of contacts.qrvcpkg")));

    DatabaseWorkspaceService::instance().openWorkspace(second.id());
    store().reload();
    showHome();
    dialogs.openAnswer = {*saved};
    bool finished = false;
    // The lambda keeps a name because its coroutine reaches the captures through the lambda
    // object, which must outlive every suspension.
    auto body = [&]() -> QCoro::Task<> {
        co_await pickAndImportMgtPack(home);
        finished = true;
    };
    auto task = body();
    ContactImportPicker* picker = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (picker = root->findChild<ContactImportPicker*>()) != nullptr; }, 30000));
    EXPECT_EQ(picker->model()->count(), 2);
    picker->findChild<QPushButton*>(QStringLiteral("cti-import"))->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 30000));
    EXPECT_EQ(message(), L10nService::instance().t(QStringLiteral("mgp_contactsDone"), {{"n", 2}, {"u", 0}, {"skip", 0}}));
    EXPECT_EQ(store().contacts().size(), 2);
}

TEST_F(PackHome, AScreenGoneWhileReadingStopsAndLeavesNothing) {
    const QString pack = exportPack({person(QStringLiteral("Ari"), QStringLiteral("010-1111-0000"))});
    showHome();
    auto* page = new QWidget(home);
    page->show();
    // The home page writes its own seeds into the documents folder meanwhile: only the read's
    // folders are compared.
    auto readFolders = [] { return QDir(privateTempFolder()).entryList({QStringLiteral("mgtread*")}, QDir::Dirs); };
    const QStringList foldersBefore = readFolders();
    std::optional<bool> result;
    {
        // Held before the import starts, so the read cannot finish until release(). That makes
        // sure the page is deleted in the middle of it.
        HeldPool held;
        auto body = [&]() -> QCoro::Task<> { result = co_await importMgtPackWithUi(page, pack); };
        auto task = body();
        delete page;
        held.release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 30000));
    }
    // The import still has to end and answer false, though its screen is gone.
    EXPECT_FALSE(*result);
    EXPECT_TRUE(store().contacts().isEmpty());
    EXPECT_EQ(readFolders(), foldersBefore) << "the read's folder went with the screen";
    EXPECT_EQ(root->findChild<ContactImportPicker*>(), nullptr);
}

} // namespace
} // namespace zelvora::test
