// Pictures of the folder operations for a look by eye, in English and Korean: the account menu,
// the folder name prompt and the account information. They land in build/test-shots/mail-folder-ops/.
#include "mail/folder_tree/folder_ops_fixture.h"

#include "support/temp_home.h"

#include <QDir>

namespace zelvora::test {
namespace {

// Runs its test once for each locale code given as parameter, on an account whose mailbox list
// holds the role mailboxes, a nested path and a Korean name, so that long and non-Latin text shows
// up in the pictures.
class FolderOpsShots : public MailPageFixture, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        // The locale lives in a shared service, so it is set before any widget is built, and
        // TearDown puts it back to English for the tests that run afterwards.
        L10nService::instance().setLocaleByCode(QString::fromLatin1(GetParam()));
        dir = screenshotFolder() + QStringLiteral("/mail-folder-ops");
        QDir().mkpath(dir);
        host = std::make_unique<FakeOpsHost>(source);
        ops = std::make_unique<MailFolderOps>(*host);
        account = addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        EmailAccountRepository::instance().reload();
        // The servers are set on the local copy after the reload, and that copy is what the test
        // hands to the operations.
        account.incomingHost = QStringLiteral("imap.example.org");
        account.outgoingHost = QStringLiteral("smtp.example.org");
        QList<MailboxInfo> boxes = ms2tRoleBoxes();
        boxes << ms2tBox(QStringLiteral("Projects/2024")) << ms2tBox(QStringLiteral("교회/소식"));
        host->state._boxesByAccount.insert(account.id, MailAccountBoxes{boxes, 5});
    }
    void TearDown() override {
        // A failed ASSERT can leave a dialog open, so it is rejected while the operations and the
        // host still exist. The operations go before the host they were built on.
        for (QDialog* d : host->window.findChildren<QDialog*>()) d->reject();
        ops.reset();
        host.reset();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        MailPageFixture::TearDown();
    }
    void save(QWidget* w, const QString& name) {
        // Pending layout and paint events run first, or the grab could show a half-built widget.
        QCoreApplication::processEvents();
        // The locale is part of the name, as in account-menu-ko.png, so the two runs do not
        // overwrite each other.
        const QString path = dir + u'/' + name + u'-' + QString::fromLatin1(GetParam()) + QStringLiteral(".png");
        EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
    }
    std::unique_ptr<FakeOpsHost> host;
    std::unique_ptr<MailFolderOps> ops;
    EmailAccount account;
    QString dir;
};

TEST_P(FolderOpsShots, AccountMenuPromptAndInformation) {
    std::unique_ptr<QWidget> menu(MailMessageActions::_menuContent(ops->_accountMenuEntries(account), false, [](const QString&) {}));
    menu->setStyleSheet(QStringLiteral("background: white;"));
    menu->adjustSize();
    menu->show();
    save(menu.get(), QStringLiteral("account-menu"));

    // The task stays pending while its dialog is open, which leaves time for the picture.
    // Rejecting the dialog then lets the task end.
    auto prompt = ops->_promptFolderName(L10nService::instance().tr(QStringLiteral("mailRenameFolderTitle")), QStringLiteral("Projects"));
    auto* d = ms2tOpenDialog<FolderNameDialog>(&host->window);
    ASSERT_NE(d, nullptr);
    save(d, QStringLiteral("folder-name"));
    d->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.isReady(); }, 10000));

    auto info = ops->_showAccountInfo(account);
    auto* dialog = ms2tOpenDialog<QDialog>(&host->window, QStringLiteral("mctx-info-dialog"));
    ASSERT_NE(dialog, nullptr);
    save(dialog, QStringLiteral("account-info"));
    dialog->reject();
    ASSERT_TRUE(QTest::qWaitFor([&] { return info.isReady(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Languages, FolderOpsShots, ::testing::Values("en", "ko"));

} // namespace
} // namespace zelvora::test
