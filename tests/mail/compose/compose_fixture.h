/*
 * Gives compose tests a private session: preferences in memory, a new directory, two workspaces
 * with the first one open, fake file dialogs and one seeded account. A test may reseed accounts or
 * size the window, then calls open(), which starts the real compose and stores its outcome in a
 * shared result. closedWith() waits on that result, and message() reads the snack bar shown in the
 * same window. Accounts are seeded last in SetUp because they go into the database of the
 * workspace opened just before.
 */
#pragma once

#include "db/database.h"
#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/email_account_repository.h"
#include "repositories/mail_template_repository.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "shell/ui_common/await_helpers.h"
#include "support/fake_file_dialogs.h"
#include "support/temp_home.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/mail/compose/mail_compose_dialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {

// A window with a message area, mail accounts in a fresh session database, and the compose
// opened over the window as the screens open it.
class ComposeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        setLanguage("en");
        // The random part of the name gives two tests in one temporary home separate directories,
        // so workspaces named first and second can be created again.
        _base = QDir(TempHome::current()->path()).filePath(QStringLiteral("compose-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ASSERT_TRUE(QDir().mkpath(_base));
        auto& ws = DatabaseWorkspaceService::instance();
        ws.initialize();
        first = makeWorkspace(QStringLiteral("first"));
        second = makeWorkspace(QStringLiteral("second"));
        ws.openWorkspace(first.id());
        dialogs = &FakeFileDialogs::install();
        // An empty presenter drops a replacement that an earlier test may have set, so open()
        // reaches the real dialog.
        MailComposeDialog::setPresenterForTests({});
        seedAccounts(1);
    }
    void TearDown() override {
        // Deleting the window takes the dialogs inside it along, and the drain lets events from
        // that run while the accounts are still loaded.
        window.reset();
        drainEvents();
        EmailAccountRepository::instance().unload();
    }
    DatabaseWorkspace makeWorkspace(const QString& name) {
        const QString dir = QDir(_base).filePath(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_TRUE(QDir().mkpath(dir));
        return DatabaseWorkspaceService::instance().createWorkspace(name, dir, false);
    }
    static void setLanguage(const char* code) { L10nService::instance().setLocaleByCode(QString::fromLatin1(code)); }

    // Accounts "acc1".."accN" with addresses "me1@example.org".."meN@example.org"; IMAP unless
    // their number is in `pop3`.
    void seedAccounts(int n, QList<int> pop3 = {}) {
        // Replaces the whole account table, so a test can call this again after SetUp: 0 leaves no
        // account, and 2 leaves acc1 and acc2.
        Database& sql = database().sql();
        EmailAccountRepository::ensureTable(sql);
        sql.exec(QStringLiteral("DELETE FROM email_accounts"));
        // Keep n at 9 or less, since the day is a fixed 0 followed by the number: 2 gives
        // 2024-01-02, but 10 would give 2024-01-010.
        for (int i = 1; i <= n; ++i)
            sql.exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                    "incoming_type, incoming_host, incoming_port, outgoing_host, outgoing_port, created_at) "
                                    "VALUES (?, ?, ?, 'u', '', ?, '127.0.0.1', 993, '127.0.0.1', 587, ?)"),
                     {QStringLiteral("acc%1").arg(i), QStringLiteral("Me %1").arg(i), QStringLiteral("me%1@example.org").arg(i),
                      pop3.contains(i) ? QStringLiteral("pop3") : QStringLiteral("imap"), QStringLiteral("2024-01-0%1T00:00:00.000").arg(i)});
        // The rows were written straight through SQL, so the repository has to read them again
        // before account() looks them up.
        EmailAccountRepository::instance().reload();
        // The bodies these tests compare start empty unless a case asks for the signatures.
        if (withoutSignatures())
            for (int i = 1; i <= n; ++i)
                for (const bool reply : {false, true})
                    MailTemplateRepository::instance().setDefaultSignature(QStringLiteral("acc%1").arg(i), reply, std::nullopt);
    }
    // Asked inside seedAccounts(), and so already during SetUp; a derived fixture that returns
    // false keeps the default signatures.
    virtual bool withoutSignatures() const { return true; }
    // The lookup is dereferenced unchecked, so account i must have been seeded.
    static EmailAccount account(int i = 1) { return *EmailAccountRepository::instance().byId(QStringLiteral("acc%1").arg(i)); }

    QWidget* openWindow(int width = 1280, int height = 800) {
        // A second call replaces the earlier window and deletes it with what it holds, so pointers
        // to its dialogs end here.
        window = std::make_unique<QWidget>();
        window->resize(width, height);
        SnackBarHost::install(window.get());
        window->show();
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window.get();
    }

    // Opens the compose through show(), as the modal dialog unless `floating`; the result lands
    // in `result` when it closes.
    MailComposeDialog* open(MailComposeOptions options = {}, int account = 1, bool floating = false) {
        if (!window) openWindow();
        // Overwrites whatever the caller put in options.fullScreen; the floating argument alone
        // decides.
        options.fullScreen = !floating;
        // Two optionals nest here: an empty outer one means the compose is still open, an empty
        // inner one that it closed without an answer. A new object for each call keeps an earlier
        // compose from writing into this result.
        result = std::make_shared<std::optional<std::optional<bool>>>();
        // The lambda captures nothing and takes its arguments by value, so they live in the
        // coroutine frame; captures would be gone once open() returns.
        auto run = [](QCoro::Task<std::optional<bool>> t, std::shared_ptr<std::optional<std::optional<bool>>> into) -> QCoro::Task<> {
            *into = co_await std::move(t);
        };
        auto shown = MailComposeDialog::show(window.get(), ComposeFixture::account(account), std::move(options));
        runner.emplace(run(std::move(shown), result));
        QCoreApplication::processEvents();
        return window->findChild<MailComposeDialog*>();
    }
    bool closedWith(std::optional<bool> expected) {
        const bool done = QTest::qWaitFor([&] { return result && result->has_value(); }, 10000);
        // The two stars pass the shared pointer and the outer optional, so an expected nullopt
        // matches a compose that closed without an answer, not one still open.
        return done && **result == expected;
    }
    QString message() const {
        if (!window) return {};
        // Hidden bars can remain as children of the window, so visibility decides which message
        // counts.
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>())
            if (b->isVisible()) return b->message();
        return {};
    }
    static QString tr(const char* key) { return L10nService::instance().tr(QString::fromLatin1(key)); }
    static bool shot(QWidget* w, const QString& name) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QString dir = screenshotFolder() + QStringLiteral("/mc1");
        QDir().mkpath(dir);
        return w->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

    DatabaseWorkspace first, second;
    QString _base;
    FakeFileDialogs* dialogs = nullptr;
    std::unique_ptr<QWidget> window;
    std::shared_ptr<std::optional<std::optional<bool>>> result;
    std::optional<QCoro::Task<>> runner;
};

} // namespace zelvora::test
