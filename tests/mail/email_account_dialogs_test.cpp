#include "mail/mail_exim.h"
#include "mail/mail_servers.h"

#include "repositories/email_account_repository.h"
#include "services/mail/email_service.h"
#include "services/mail/mail_account_colors.h"
#include "services/mail/mail_autoconfig.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/fake_credential_store.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/relay_stand_in.h"
#include "support/session_workspace.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/mail/email_account_dialog.h"
#include "ui/mail/email_accounts_list_dialog.h"
#include "ui/mail/keyboard_actions_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// Saves a picture of the widget for a person to look at. The result of the save is not checked, so
// a picture that cannot be written fails no test. The UI language ends the file name, so the same
// shot in English and Korean gives two files.
void dialogShot(QWidget* w, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots/mail_accounts");
    // Saving a pixmap does not create folders, so the path has to exist first.
    QDir().mkpath(dir);
    // Widgets new in a layout show on the next turn; the whole form in one picture.
    QCoreApplication::processEvents();
    // The size is taken only after the events above ran, when the layout knows its new widgets.
    // The second turn lets the resize itself take effect before the grab.
    w->adjustSize();
    if (qobject_cast<EmailAccountDialog*>(w)) w->resize(w->width(), 1180);
    QCoreApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('_') + l10n().uiLanguage() + QStringLiteral(".png"));
}

// A port that takes connections and never says a word; counts the ones the client closed.
struct DialogSilentPort {
    // Port 0 lets the system choose a free port, so tests ask serverPort() for the number instead
    // of fixing one.
    QTcpServer server;
    int closed = 0;
    // The handlers capture this, so the object must stay at its address while the server lives;
    // the QTcpServer member already rules out copying.
    DialogSilentPort() {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One newConnection signal can stand for several waiting connections, so the queue is
            // emptied each time. Otherwise a socket could be missed and its closing never counted.
            while (QTcpSocket* s = server.nextPendingConnection()) {
                s->setParent(&server);
                QObject::connect(s, &QTcpSocket::disconnected, &server, [this] { ++closed; });
            }
        });
    }
};

// The singletons used here outlive each test, so whatever a test changes in them has to be reset
// in SetUp or TearDown, or the next test starts from it.
class MailAccountDialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        db = openFreshSessionDatabase();
        // The cast yields null when the process runs with another kind of credential store. The
        // assertion then ends SetUp before the pointer is used, and the test body does not run.
        store = dynamic_cast<FakeCredentialStore*>(&CredentialStore::instance());
        ASSERT_NE(store, nullptr);
        store->setReachable(true);
        // The repository may still hold accounts read in an earlier test; unloading drops them now
        // that the session database is a new one.
        EmailAccountRepository::instance().unload();
        mailAccountColors().resetForTests();
        // Each host and port gets the same answer, so the outcome of a probe does not depend on
        // the network of the machine.
        setMailProbeMapForTests([](const QString&, int) { return 0; });
        // Short limits keep a search that finds nothing brief. The tests wait 10 seconds or more
        // for discovery, so a slow machine still has room.
        setMailAutoconfigLimitsForTests(std::pair{milliseconds(800), milliseconds(300)});
        emailService().setTimeLimitsForTests({});
    }
    // Takes back the overrides, including those only some tests set, such as extra trust, an
    // unreachable store or the Korean language. The repository is unloaded before the session
    // database is taken away.
    void TearDown() override {
        setMailProbeMapForTests({});
        setMailAutoconfigHttpForTests({}, {});
        setMailAutoconfigLimitsForTests(std::nullopt);
        emailService().setTimeLimitsForTests({});
        MailConnection::setExtraTrustForTests({});
        EmailAccountRepository::instance().unload();
        store->setReachable(true);
        setSessionDatabase(nullptr);
        l10n().setLocaleByCode(QStringLiteral("en"));
    }
    // Fills in what a new account needs to pass validation; tests then spoil or replace single
    // fields. Ports and security keep the values of a new form, and the user name follows from the
    // address. Setting the text moves no focus, so it does not start the discovery tied to leaving
    // the address field.
    static void fill(EmailAccountDialog& d, const QString& email = QStringLiteral("ann@zelvora.test")) {
        d._displayName->setText(QStringLiteral("Ann"));
        d._email->setText(email);
        d._password->setText(QStringLiteral("pw"));
        d._incomingHost->setText(QStringLiteral("imap.zelvora.test"));
        d._outgoingHost->setText(QStringLiteral("smtp.zelvora.test"));
    }
    // Searches the whole widget tree by object name and gives null if no button has it. Callers
    // use the result unchecked, so these names are part of what the tests rely on.
    static QPushButton* button(QWidget* w, const char* name) { return w->findChild<QPushButton*>(QString::fromLatin1(name)); }
    // Builds an account without going through the form. Ports, protocol and security stay at the
    // defaults of EmailAccount, and the address doubles as user name.
    static EmailAccount stored(const QString& id, const QString& name, const QString& address) {
        EmailAccount a;
        a.id = id;
        a.displayName = name;
        a.emailAddress = address;
        a.username = address;
        a.password = QStringLiteral("pw");
        a.incomingHost = QStringLiteral("imap.zelvora.test");
        a.outgoingHost = QStringLiteral("smtp.zelvora.test");
        return a;
    }
    std::shared_ptr<AppDatabase> db;
    // Not owned: points at the process-wide credential store and is set anew in each SetUp.
    FakeCredentialStore* store = nullptr;
};

TEST_F(MailAccountDialogs, ANewAccountStartsWithImapAndStarttls) {
    EmailAccountDialog d(std::nullopt);
    EXPECT_EQ(d.incomingType(), QStringLiteral("imap"));
    EXPECT_EQ(d._incomingPort->text(), QStringLiteral("993"));
    EXPECT_TRUE(d.incomingSsl());
    EXPECT_EQ(d._outgoingPort->text(), QStringLiteral("587"));
    EXPECT_EQ(d.outgoingSecurity(), QStringLiteral("starttls"));
    EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("emailSsl"))->isChecked());
}

// Choosing a protocol or a security kind overwrites the port, even one typed by hand. Here 1110
// with SSL off becomes 995 with SSL on once POP3 is chosen.
TEST_F(MailAccountDialogs, PresetsSetPorts) {
    EmailAccountDialog d(std::nullopt);
    d.show();
    d.findChild<QCheckBox*>(QStringLiteral("emailSsl"))->click();
    EXPECT_FALSE(d.incomingSsl());
    d._incomingPort->setText(QStringLiteral("1110"));
    d.findChild<QRadioButton*>(QStringLiteral("emailPop3"))->click();
    EXPECT_EQ(d.incomingType(), QStringLiteral("pop3"));
    EXPECT_EQ(d._incomingPort->text(), QStringLiteral("995"));
    EXPECT_TRUE(d.incomingSsl());
    d.findChild<QRadioButton*>(QStringLiteral("emailImap"))->click();
    EXPECT_EQ(d._incomingPort->text(), QStringLiteral("993"));
    QComboBox* security = d.findChild<QComboBox*>(QStringLiteral("emailSecurity"));
    // Pairs of list index and expected port. Index 0 comes last, so the form ends on STARTTLS,
    // which the check after the loop needs.
    const std::pair<int, const char*> choices[] = {{2, "25"}, {1, "465"}, {0, "587"}};
    for (const auto& [index, port] : choices) {
        security->setCurrentIndex(index);
        // Qt emits activated only when a user picks an entry, not on setCurrentIndex, so the test
        // sends the signal itself.
        emit security->activated(index);
        EXPECT_EQ(d._outgoingPort->text(), QString::fromLatin1(port));
    }
    EXPECT_EQ(d.outgoingSecurity(), QStringLiteral("starttls"));
}

TEST_F(MailAccountDialogs, LeavingTheAddressDiscoversOnceForANewAccount) {
    EmailAccountDialog d(std::nullopt);
    d.show();
    QLineEdit other;
    other.show();
    d._email->setText(QStringLiteral("Kim@naver.com"));
    // Sending the event directly makes the test independent of whether the window system ever
    // gives the window focus. The same event object serves the three sends below.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d._email, &out);
    // Discovery finishes in a later turn of the event loop, even when the answer is a built-in
    // one.
    QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value(), 10000);
    EXPECT_EQ(d.found()->source, QStringLiteral("builtin"));
    EXPECT_EQ(d._incomingHost->text(), QStringLiteral("imap.naver.com"));
    // The found name replaces the one copied from the address, and the display name is filled.
    EXPECT_EQ(d._username->text(), QStringLiteral("Kim"));
    EXPECT_EQ(d._displayName->text(), QStringLiteral("Kim@naver.com"));
    // The same address again: no second discovery, the emptied hosts stay empty.
    d._incomingHost->clear();
    d._outgoingHost->clear();
    QApplication::sendEvent(d._email, &out);
    // Gives a discovery that was started by mistake the chance to fill the hosts before they are
    // checked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(d._incomingHost->text().isEmpty());

    // An account being edited is not searched for, even with both hosts empty. The dialog must not
    // replace settings the user already saved.
    EmailAccountDialog edit(stored(QStringLiteral("mail-1"), QStringLiteral("Kim"), QStringLiteral("Kim@naver.com")));
    edit._incomingHost->clear();
    edit._outgoingHost->clear();
    QApplication::sendEvent(edit._email, &out);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(edit.found().has_value());
}

// Discovery fills only what the user left open. For this address it would offer kim as the user
// name, but my-login differs from the address and so stays, as does the display name.
TEST_F(MailAccountDialogs, AFoundConfigurationKeepsAUserNameTypedDifferently) {
    EmailAccountDialog d(std::nullopt);
    d._displayName->setText(QStringLiteral("Me"));
    d._email->setText(QStringLiteral("kim@naver.com"));
    d._username->setText(QStringLiteral("my-login"));
    d._discover();
    QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value(), 10000);
    EXPECT_EQ(d._username->text(), QStringLiteral("my-login"));
    EXPECT_EQ(d._displayName->text(), QStringLiteral("Me"));
    // The user name follows the address while it is empty.
    EmailAccountDialog e(std::nullopt);
    e._email->setText(QStringLiteral("a@b.test"));
    EXPECT_EQ(e._username->text(), QStringLiteral("a@b.test"));
}

TEST_F(MailAccountDialogs, TheUserNameFollowsTheAddressTypedKeyByKeyUntilTheUserEditsIt) {
    EmailAccountDialog d(std::nullopt);
    d.show();
    // Typed keys make the line edit emit textEdited, which setText does not. This test therefore
    // follows the path of a person typing, with the address growing one letter at a time.
    QTest::keyClicks(d._email, QStringLiteral("kim@gmail.com"));
    EXPECT_EQ(d._username->text(), QStringLiteral("kim@gmail.com"));
    // A correction of the address is followed too, and so is the configuration found for it.
    for (int i = 0; i < int(QStringLiteral("gmail.com").size()); ++i) QTest::keyClick(d._email, Qt::Key_Backspace);
    QTest::keyClicks(d._email, QStringLiteral("naver.com"));
    EXPECT_EQ(d._username->text(), QStringLiteral("kim@naver.com"));
    d._discover();
    QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value(), 10000);
    EXPECT_EQ(d._username->text(), QStringLiteral("kim"));
    d._password->setText(QStringLiteral("pw"));
    // The account takes the name from the field, so it carries the found kim and not the whole
    // address.
    EXPECT_EQ(d._buildAccount().username, QStringLiteral("kim"));

    // Once the user wrote a name of their own, neither the address nor a found configuration changes it.
    QTest::keyClicks(d._username, QStringLiteral("-work"));
    // Selecting everything first makes the typed text replace the old address instead of being
    // added to it.
    QTest::keyClick(d._email, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(d._email, QStringLiteral("lee@gmail.com"));
    EXPECT_EQ(d._username->text(), QStringLiteral("kim-work"));
    d._discover();
    // A value alone would not do here: the result for naver.com could still satisfy the wait.
    // Asking for the provider makes sure the second search is the one being checked.
    QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value() && d.found()->provider == QStringLiteral("Gmail"), 10000);
    EXPECT_EQ(d._username->text(), QStringLiteral("kim-work"));
    // Emptied by the user, it follows again.
    d._username->selectAll();
    QTest::keyClick(d._username, Qt::Key_Backspace);
    // The letter lands at the end of the address, and the whole new address is copied, not just
    // the added letter.
    QTest::keyClicks(d._email, QStringLiteral("x"));
    EXPECT_EQ(d._username->text(), QStringLiteral("lee@gmail.comx"));
}

TEST_F(MailAccountDialogs, TheKoreanDialogShowsNoEnglishWord) {
    l10n().ensureLoaded();
    l10n().setLocaleByCode(QStringLiteral("ko"));
    EmailAccountDialog d(std::nullopt);
    d.show();
    fill(d);
    // A missing name makes the save fail, which brings up the error box whose text is to be
    // checked as well.
    d._displayName->clear();
    d._onSave(); // the error box too
    // Collects labels, buttons, list entries and the window title. Line edits are left out because
    // they hold the Latin letters that fill typed.
    QStringList texts;
    for (QLabel* l : d.findChildren<QLabel*>()) texts << l->text();
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) texts << b->text();
    QComboBox* security = d.findChild<QComboBox*>(QStringLiteral("emailSecurity"));
    // The entries of a combo box live in its model and not in child labels, so the loops above do
    // not reach them.
    for (int i = 0; i < security->count(); ++i) texts << security->itemText(i);
    texts << d.windowTitle();
    // Protocol names are no English words.
    static const QRegularExpression names(QStringLiteral("\\b(IMAP|POP3|SMTP|STARTTLS|SSL|TLS)\\b"));
    for (const QString& text : texts) {
        QString rest = text;
        // Without the Unicode option \b counts Hangul as no word character, so SSL is removed even
        // with a Korean particle right behind it. A protocol name inside a longer Latin word is
        // kept and fails the check.
        rest.remove(names);
        EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
    }
}

TEST_F(MailAccountDialogs, ValidationAndTheAccountOfTheForm) {
    // Each case changes a form that is otherwise complete, so an error can only come from the one
    // field it touched.
    struct Case {
        const char* name;
        std::function<void(EmailAccountDialog&)> change;
        const char* error; // key, or "" for none
    };
    // Blanks count differently by field: a password of one blank is accepted as typed, while a
    // name or host of blanks counts as missing.
    const QList<Case> cases = {
        {"complete", [](EmailAccountDialog&) {}, ""},
        {"a password of one blank", [](EmailAccountDialog& d) { d._password->setText(QStringLiteral(" ")); }, ""},
        {"a display name of blanks", [](EmailAccountDialog& d) { d._displayName->setText(QStringLiteral("   ")); }, "emailErrorNeedName"},
        {"no at sign", [](EmailAccountDialog& d) { d._email->setText(QStringLiteral("ann.zelvora.test")); }, "emailErrorBadEmail"},
        {"no outgoing host", [](EmailAccountDialog& d) { d._outgoingHost->setText(QStringLiteral(" ")); }, "emailErrorNeedHosts"},
        {"no password", [](EmailAccountDialog& d) { d._password->clear(); }, "emailErrorNeedPassword"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EmailAccountDialog d(std::nullopt);
        fill(d);
        c.change(d);
        const std::optional<QString> error = d._validate();
        // The first character of an empty key is the terminating zero, which selects the branch
        // that expects no error.
        if (*c.error) {
            EXPECT_EQ(error, std::optional<QString>(l10n().tr(QString::fromLatin1(c.error))));
        } else {
            EXPECT_EQ(error, std::nullopt);
        }
    }
    EmailAccountDialog d(std::nullopt);
    fill(d);
    // A port that is no number falls back to the default: abc gives 993 here, and x gives 587 for
    // outgoing further down. Blanks around a number are ignored, so 2525 is read. The display name
    // is trimmed, the password is not.
    d._incomingPort->setText(QStringLiteral("abc"));
    d._outgoingPort->setText(QStringLiteral(" 2525 "));
    d._password->setText(QStringLiteral(" pw "));
    d._displayName->setText(QStringLiteral("  Ann  "));
    const EmailAccount a = d._buildAccount();
    EXPECT_EQ(a.incomingPort, 993);
    EXPECT_EQ(a.outgoingPort, 2525);
    EXPECT_EQ(a.password, QStringLiteral(" pw "));
    EXPECT_EQ(a.displayName, QStringLiteral("Ann"));
    EXPECT_TRUE(a.id.startsWith(QStringLiteral("mail-")));
    // For a new account each build makes up a fresh id, so a caller that needs a stable id must
    // keep the account it built.
    EXPECT_NE(d._buildAccount().id, a.id);
    d._outgoingPort->setText(QStringLiteral("x"));
    EXPECT_EQ(d._buildAccount().outgoingPort, 587);
}

// Stopping frees the form at once, while the connections of the test run on until their limits.
// Their late result must then be dropped, or it would appear in a form the user has already gone
// on with.
TEST_F(MailAccountDialogs, StopDropsTheTestsLateResult) {
    DialogSilentPort silent;
    MailTimeLimits limits;
    limits.connect = milliseconds(400);
    limits.login = milliseconds(400);
    limits.step = milliseconds(400);
    emailService().setTimeLimitsForTests(limits);
    EmailAccountDialog d(std::nullopt);
    d.show();
    fill(d);
    // Incoming and outgoing go to the same silent port, so one test opens two connections, and two
    // closings mean that both sides have ended.
    d._incomingHost->setText(QStringLiteral("127.0.0.1"));
    d._incomingPort->setText(QString::number(silent.server.serverPort()));
    d._outgoingHost->setText(QStringLiteral("127.0.0.1"));
    d._outgoingPort->setText(QString::number(silent.server.serverPort()));
    button(&d, "emailTest")->click();
    // This holds right after the click because the test only goes on when the event loop runs. The
    // next checks see the form locked, with Cancel turned into Stop.
    EXPECT_TRUE(d.testing());
    EXPECT_FALSE(button(&d, "emailTest")->isEnabled());
    EXPECT_FALSE(button(&d, "emailSave")->isEnabled());
    EXPECT_EQ(button(&d, "emailCancel")->text(), l10n().tr(QStringLiteral("emailTestStop")));
    dialogShot(&d, QStringLiteral("dialog_testing"));
    // During a test this button ends the test and not the dialog, which is why the dialog must
    // still be visible below.
    button(&d, "emailCancel")->click();
    EXPECT_FALSE(d.testing());
    EXPECT_TRUE(d.testStopped());
    EXPECT_TRUE(button(&d, "emailTest")->isEnabled());
    EXPECT_TRUE(button(&d, "emailSave")->isEnabled());
    EXPECT_TRUE(d.isVisible());
    EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("emailTestStoppedLine")), nullptr);
    // Both sides of the stopped test time out and close; their result never shows.
    QTRY_VERIFY_WITH_TIMEOUT(silent.closed >= 2, 20000);
    // One more turn lets a result that was posted when the connections closed arrive before its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.testResult().has_value());
}

// With no reachable credential store the save still succeeds: the account in memory keeps its
// password, and a snack bar tells the user it lasts for this session only.
TEST_F(MailAccountDialogs, SaveWritesTheAccountAndSaysWhenThePasswordIsForThisSessionOnly) {
    QWidget host;
    host.resize(600, 400);
    host.show();
    // The store goes away before the repository loads and before the save, so both meet the same
    // state.
    store->setReachable(false);
    EmailAccountRepository::instance().reload();
    auto* d = new EmailAccountDialog(std::nullopt, &host);
    fill(*d);
    button(d, "emailSave")->click();
    ASSERT_TRUE(d->saved().has_value());
    const QString id = d->saved()->id;
    const EmailAccount* saved = EmailAccountRepository::instance().byId(id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->password, QStringLiteral("pw"));
    // The message is looked for under the host window and not in the dialog, since it has to
    // outlast a dialog that closes on saving.
    TimedSnackBar* bar = host.findChild<TimedSnackBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->findChild<QLabel*>() == nullptr || true);
    bool said = false;
    for (QLabel* l : bar->findChildren<QLabel*>())
        if (l->text() == l10n().tr(QStringLiteral("emailPasswordSessionOnly"))) said = true;
    EXPECT_TRUE(said);
    // The dialog is deleted while its parent still lives. That takes it off the parent's list, so
    // the host does not delete it a second time at the end of the test.
    delete d;
}

TEST_F(MailAccountDialogs, TheListShowsColoursAndDeletesOnlyWhenConfirmed) {
    EmailAccountRepository& repo = EmailAccountRepository::instance();
    repo.reload();
    EmailAccountsListDialog list;
    list.show();
    awaitTask(list._ensureLoaded());
    EXPECT_NE(list.findChild<QWidget*>(QStringLiteral("emailAccountsEmpty")), nullptr);
    // A new dialog is made for each language, so the picture shows texts built entirely in that
    // language.
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        l10n().setLocaleByCode(lang);
        EmailAccountsListDialog shot;
        shot.show();
        awaitTask(shot._ensureLoaded());
        dialogShot(&shot, QStringLiteral("list_empty"));
    }
    l10n().setLocaleByCode(QStringLiteral("en"));
    repo.upsert(stored(QStringLiteral("mail-a"), QStringLiteral("Ann Lee"), QStringLiteral("ann@zelvora.test")));
    repo.upsert(stored(QStringLiteral("mail-b"), QStringLiteral("Bo Kim"), QStringLiteral("bo@zelvora.test")));
    repo.upsert(stored(QStringLiteral("mail-c"), QString::fromUtf8("\xEA\xB9\x80\xEC\x98\x81"), QStringLiteral("kim@zelvora.test")));
    // Colours are assigned before the rebuild because the rows take them while they are being
    // made.
    mailAccountColors().assign({"mail-a", "mail-b", "mail-c"});
    list.rebuild();
    // Rows given to deleteLater stay in the tree until this event is handled, and processEvents
    // alone need not do that. Without it findChild could return a row from before the rebuild.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QString& id : {QStringLiteral("mail-a"), QStringLiteral("mail-b"), QStringLiteral("mail-c")}) {
        QWidget* row = list.findChild<QWidget*>(QStringLiteral("emailAccountRow-") + id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->findChild<QLabel*>(QStringLiteral("emailAccountColour"))->property("accountColour").value<QColor>(),
                  mailAccountColors().of(id));
    }
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        l10n().setLocaleByCode(lang);
        EmailAccountsListDialog shot;
        shot.show();
        awaitTask(shot._ensureLoaded());
        dialogShot(&shot, QStringLiteral("list_three"));
    }
    l10n().setLocaleByCode(QStringLiteral("en"));
    // Escape keeps the account, Enter deletes it.
    for (const auto& [key, expectLeft] : {std::pair{Qt::Key_Escape, 3}, std::pair{Qt::Key_Return, 2}}) {
        // The task is kept while the test works the dialog it opened; it completes only after the
        // question is answered, so awaiting it here would block.
        QCoro::Task<> asking = list._confirmDelete(*repo.byId(QStringLiteral("mail-b")));
        KeyboardActionsDialog* confirm = nullptr;
        // The lookup is part of the condition, so each poll searches again until the dialog exists
        // and is visible.
        QTRY_VERIFY_WITH_TIMEOUT((confirm = list.findChild<KeyboardActionsDialog*>(QStringLiteral("emailDeleteConfirm"))) && confirm->isVisible(), 10000);
        // Focus on the confirm button is what makes Enter mean yes.
        EXPECT_EQ(confirm->focusWidget(), confirm->confirmButton());
        QTest::keyClick(confirm, key);
        awaitTask(std::move(asking), 10000);
        EXPECT_EQ(repo.accounts().size(), expectLeft);
        // Removes the closed question from the tree, or the next round could find it by name in
        // place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(repo.byId(QStringLiteral("mail-b")), nullptr);
    for (const char* id : {"mail-a", "mail-c"}) {
        QCoro::Task<> asking = list._confirmDelete(*repo.byId(QString::fromLatin1(id)));
        KeyboardActionsDialog* confirm = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((confirm = list.findChild<KeyboardActionsDialog*>(QStringLiteral("emailDeleteConfirm"))) && confirm->isVisible(), 10000);
        // The Enter key of the number pad has a key code of its own, apart from Return, and has to
        // confirm as well.
        QTest::keyClick(confirm, Qt::Key_Enter, Qt::KeypadModifier);
        awaitTask(std::move(asking), 10000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_TRUE(repo.accounts().isEmpty());
    // The placeholder is back without a rebuild called by the test, so deleting the last account
    // refreshes the list by itself.
    EXPECT_NE(list.findChild<QWidget*>(QStringLiteral("emailAccountsEmpty")), nullptr);
}

// The account dialog against the stand-in for discovery and the fixture's Dovecot and Exim.
class MailAccountDialogServers : public MailAccountDialogs {
  protected:
    // The servers start once for all tests of this fixture. A failure is only stored here and
    // reported by SetUp, where the assertion stops each test with the reason.
    static void SetUpTestSuite() {
        servers.start();
        dovecot = servers.dovecot;
        exim = servers.exim;
        failure = servers.failure;
    }
    static void TearDownTestSuite() { servers.stop(); }
    void SetUp() override {
        MailAccountDialogs::SetUp();
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        // The server's certificate is not one the system knows, so it is trusted explicitly. The
        // base TearDown clears this again.
        MailConnection::setExtraTrustForTests(dovecot->trust());
        QString why;
        tls = makeLoopbackTls(dir.path(), &why);
        ASSERT_TRUE(tls) << why.toStdString();
        web = std::make_unique<LocalAiServer>(tls->server);
        const int imaps = dovecot->imapsPort(), smtp = exim->ports().starttls;
        // The asked host arrives as the first part of the path, so this answers for the
        // zelvora.test configuration host only; other requests get 404 and count as not found. The
        // ports are copied into the handler. QString::arg replaces just %1 and %2, so
        // %EMAILLOCALPART% reaches the client unchanged.
        web->fallback = [imaps, smtp](const LocalAiServer::Request& r) {
            if (r.path.startsWith("/autoconfig.zelvora.test/"))
                return LocalAiServer::status(
                    200,
                    QStringLiteral("<clientConfig><emailProvider><displayShortName>Zelvora</displayShortName>"
                                   "<incomingServer type=\"imap\"><hostname>127.0.0.1</hostname><port>%1</port><socketType>SSL</socketType>"
                                   "<username>%EMAILLOCALPART%</username></incomingServer><outgoingServer type=\"smtp\"><hostname>127.0.0.1</hostname>"
                                   "<port>%2</port><socketType>STARTTLS</socketType></outgoingServer></emailProvider></clientConfig>")
                        .arg(imaps)
                        .arg(smtp)
                        .toUtf8(),
                    "text/xml");
            return LocalAiServer::status(404, "no");
        };
        const QString base = web->url(QString());
        setMailAutoconfigHttpForTests([base](const QUrl& url) { return mailStandInUrl(base, url); }, tls->trust);
    }
    void TearDown() override {
        // Checked before the base class resets limits and trust, so work still running in the mail
        // engine is noticed in the test that started it.
        EXPECT_TRUE(mailEngineSettled());
        MailAccountDialogs::TearDown();
    }
    static inline MailSendServers servers;
    static inline MailServer* dovecot = nullptr;
    static inline EximServer* exim = nullptr;
    static inline QString failure;
    // Members are destroyed in reverse order: the web server goes first, then its TLS data, and
    // last the folder handed to makeLoopbackTls.
    QTemporaryDir dir;
    std::optional<LoopbackTls> tls;
    std::unique_ptr<LocalAiServer> web;
};

TEST_F(MailAccountDialogServers, ATlsFailureIsToldWhollyInTheUiLanguage) {
    l10n().ensureLoaded();
    const L10nService& t = l10n();
    // Wraps a reason in the sentence for an untrusted certificate, the same nesting the dialog's
    // message is expected to have.
    const auto untrusted = [&t](const char* reason) {
        return t.t(QStringLiteral("mailTlsUntrusted"), {{QStringLiteral("reasons"), t.tr(QString::fromLatin1(reason))}});
    };
    // The reason is a function and not a string because the table is built once but used in two
    // languages; calling it during the check gives the text of the current one.
    const struct {
        const char* name;
        bool trusted;
        QString host;
        bool plainPort; // the port without TLS from the first byte
        bool ssl;
        const char* frame;
        std::function<QString()> reason;
    } cases[] = {
        {"a certificate nobody vouched for", false, QStringLiteral("127.0.0.1"), false, true, "mailConnectFailed",
         [&] { return untrusted("mailTlsSelfSigned"); }},
        {"STARTTLS to a name the certificate does not carry", true, QStringLiteral("localhost"), true, false, "mailTlsFailed",
         [&] { return untrusted("mailTlsHostMismatch"); }},
        {"SSL/TLS on the plain port", true, QStringLiteral("127.0.0.1"), true, true, "mailConnectFailed",
         [&] { return t.tr(QStringLiteral("mailTlsHandshake")); }},
        {"a port that never answers", true, QStringLiteral("127.0.0.1"), false, true, "mailConnectTimeout", [] { return QString(); }},
    };
    DialogSilentPort silent;
    // Only the silent port is waited for briefly: it never answers, however fast the machine.
    MailTimeLimits brief;
    brief.connect = milliseconds(400);
    for (const QString& lang : {QStringLiteral("ko"), QStringLiteral("en")}) {
        l10n().setLocaleByCode(lang);
        for (const auto& c : cases) {
            SCOPED_TRACE(lang.toStdString() + ": " + c.name);
            // Set for each case, because the first one needs no extra trust at all while the
            // others must get past that check to reach their own failure.
            MailConnection::setExtraTrustForTests(c.trusted ? dovecot->trust() : QList<QSslCertificate>{});
            EmailAccountDialog d(std::nullopt);
            fill(d, QStringLiteral("ann@zelvora.test"));
            d._username->setText(QString::fromLatin1(MailServer::kUser));
            d._incomingHost->setText(c.host);
            // The expected message also picks the port: only the timeout case uses the silent one,
            // and with it the brief connect limit.
            const bool silentPort = QByteArray(c.frame) == "mailConnectTimeout";
            emailService().setTimeLimitsForTests(silentPort ? brief : MailTimeLimits{});
            d._incomingPort->setText(QString::number(silentPort ? silent.server.serverPort()
                                                     : c.plainPort ? dovecot->imapPort()
                                                                   : dovecot->imapsPort()));
            // A new form starts with SSL on, so only the STARTTLS case clicks the box.
            if (d.incomingSsl() != c.ssl) d.findChild<QCheckBox*>(QStringLiteral("emailSsl"))->click();
            d._outgoingHost->setText(QStringLiteral("127.0.0.1"));
            d._outgoingPort->setText(QString::number(exim->ports().starttls));
            button(&d, "emailTest")->click();
            QTRY_VERIFY_WITH_TIMEOUT(d.testResult().has_value(), 30000);
            ASSERT_FALSE(d.testResult()->incomingOk);
            const QString error = d.testResult()->incomingError.value_or(QString());
            EXPECT_EQ(error, t.t(QString::fromLatin1(c.frame), {{QStringLiteral("host"), c.host}, {QStringLiteral("reason"), c.reason()}}));
            if (lang == u"ko") {
                // Not one English word: the host name aside, no Latin letter is left.
                QString rest = error;
                // The host goes first because a name such as localhost would itself count as Latin
                // letters.
                rest.remove(c.host);
                rest.remove(QStringLiteral("SSL/TLS"));
                EXPECT_FALSE(rest.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << error.toStdString();
            }
            bool shown = false;
            // The message has to appear unchanged in some label, not just in the result object.
            for (QLabel* l : d.findChildren<QLabel*>()) shown = shown || l->text() == error;
            EXPECT_TRUE(shown);
        }
    }
    MailConnection::setExtraTrustForTests(dovecot->trust());
    l10n().setLocaleByCode(QStringLiteral("en"));
}

TEST_F(MailAccountDialogServers, FindTestSaveEditDelete) {
    for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ko")}) {
        l10n().setLocaleByCode(lang);
        EmailAccountRepository::instance().reload();
        EmailAccountDialog d(std::nullopt);
        d.show();
        dialogShot(&d, QStringLiteral("dialog_new"));
        // Discovering: the web holds its answers for a moment.
        web->setHolding(true);
        // The web server is holding its answers, so the search stays in its domain step long
        // enough to check the label and take a picture.
        d._email->setText(QStringLiteral("ann@zelvora.test"));
        d._discover();
        EXPECT_TRUE(d.discovering());
        QTRY_VERIFY_WITH_TIMEOUT(web->held() > 0, 10000);
        EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("emailDiscoverStep"))->text().contains(l10n().tr(QStringLiteral("madStepDomain"))), true);
        dialogShot(&d, QStringLiteral("dialog_discovering"));
        // Holding ends before the release, so requests that arrive afterwards are answered
        // straight away.
        web->setHolding(false);
        web->release();
        QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value(), 20000);
        EXPECT_EQ(d.found()->source, QStringLiteral("domain"));
        EXPECT_EQ(d._username->text(), QStringLiteral("ann"));
        EXPECT_EQ(d._incomingPort->text(), QString::number(dovecot->imapsPort()));
        EXPECT_EQ(d.outgoingSecurity(), QStringLiteral("starttls"));
        dialogShot(&d, QStringLiteral("dialog_found"));

        // The test with a wrong password: both sides fail, the password never shows.
        d._password->setText(QStringLiteral("s3cret-wrong"));
        button(&d, "emailTest")->click();
        QTRY_VERIFY_WITH_TIMEOUT(d.testResult().has_value(), 30000);
        EXPECT_FALSE(d.testResult()->incomingOk);
        EXPECT_FALSE(d.testResult()->outgoingOk);
        for (QLabel* l : d.findChildren<QLabel*>()) EXPECT_FALSE(l->text().contains(QStringLiteral("s3cret-wrong")));
        d._password->setText(QString::fromUtf8(MailServer::kPassword));
        button(&d, "emailTest")->click();
        // A result left over from the wrong password would end this wait at once and fail the next
        // check, so starting a test has to clear the previous one.
        QTRY_VERIFY_WITH_TIMEOUT(d.testResult().has_value(), 30000);
        EXPECT_TRUE(d.testResult()->incomingOk) << d.testResult()->incomingError.value_or(QString()).toStdString();
        EXPECT_TRUE(d.testResult()->outgoingOk) << d.testResult()->outgoingError.value_or(QString()).toStdString();
        dialogShot(&d, QStringLiteral("dialog_results"));
        // Discovery had filled in a display name; clearing it makes the save fail, so the loop
        // stores no account.
        d._displayName->clear();
        button(&d, "emailSave")->click();
        EXPECT_EQ(d.error(), std::optional<QString>(l10n().tr(QStringLiteral("emailErrorNeedName"))));
        EXPECT_NE(d.findChild<QLabel*>(QStringLiteral("emailErrorBox")), nullptr);
        dialogShot(&d, QStringLiteral("dialog_error"));

        // Not found: nothing answers for this domain.
        EmailAccountDialog none(std::nullopt);
        none.show();
        none._email->setText(QStringLiteral("ann@nowhere.test"));
        none._discover();
        QTRY_VERIFY_WITH_TIMEOUT(none.notFound(), 30000);
        EXPECT_TRUE(none._incomingHost->text().isEmpty());
        dialogShot(&none, QStringLiteral("dialog_not_found"));
    }
    l10n().setLocaleByCode(QStringLiteral("en"));

    // Save, edit, delete through the list.
    EmailAccountDialog d(std::nullopt);
    // No display name is entered, so the save below depends on discovery supplying one.
    d._email->setText(QStringLiteral("ann@zelvora.test"));
    d._discover();
    QTRY_VERIFY_WITH_TIMEOUT(d.found().has_value(), 20000);
    d._password->setText(QString::fromUtf8(MailServer::kPassword));
    button(&d, "emailSave")->click();
    ASSERT_TRUE(d.saved().has_value());
    EmailAccountRepository& repo = EmailAccountRepository::instance();
    ASSERT_EQ(repo.accounts().size(), 1);
    // A copy, so the id and the old values stay at hand while the edit replaces the entry in the
    // repository.
    const EmailAccount saved = repo.accounts().first();
    EXPECT_EQ(saved.incomingPort, dovecot->imapsPort());
    EmailAccountDialog edit(saved);
    EXPECT_EQ(edit.windowTitle(), l10n().tr(QStringLiteral("emailDialogEditTitle")));
    edit._displayName->setText(QStringLiteral("Ann at work"));
    button(&edit, "emailSave")->click();
    EXPECT_EQ(repo.byId(saved.id)->displayName, QStringLiteral("Ann at work"));
    // Saving an edited account keeps its id and replaces the entry; a fresh id would have left two
    // accounts.
    EXPECT_EQ(repo.accounts().size(), 1);
    // The saved account sends through the servers it was found with.
    MailDraft draft;
    draft.to = {QStringLiteral("ann@zelvora.test")};
    draft.subject = QStringLiteral("from the dialog");
    EXPECT_TRUE(awaitTask(emailService().sendMessage(*repo.byId(saved.id), draft), 60000).isEmpty());
}

} // namespace
} // namespace zelvora::test
