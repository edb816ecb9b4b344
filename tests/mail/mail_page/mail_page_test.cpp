#include "mail/mail_page/mail_page_fixture.h"

#include "services/mail/email_service.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/mail/mail_session_password_dialog.h"

#include "support/edge_ink.h"
#include "support/fake_credential_store.h"
#include "support/qtry.h"
#include "ui/desk/desk_navigator.h"

#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <cmath>

namespace zelvora::test {
namespace {

QStringList subjectsOf(const QList<MailHeaderRef>& rows) {
    QStringList out;
    for (const MailHeaderRef& h : rows) out << h->s;
    return out;
}

class MailPageFrame : public MailPageFixture {};

TEST_F(MailPageFrame, OneAccountOpensItsInboxStampedCachedAndPrefetched) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(2, QStringLiteral("second"), QStringLiteral("Bo"), ms1Day(2)),
                                               ms1Header(1, QStringLiteral("first"), QStringLiteral("Al"), ms1Day(1))};
    source.mailboxes[QStringLiteral("a1")] = {};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._view, QStringLiteral("INBOX"));
    EXPECT_FALSE(p.state()._unifiedKind);
    EXPECT_EQ(subjectsOf(p.state()._messages), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
    for (const MailHeaderRef& h : p.state()._messages) {
        EXPECT_EQ(h->acc, QStringLiteral("a1"));
        EXPECT_EQ(h->box, QStringLiteral("INBOX"));
    }
    EXPECT_EQ(source.saved.value(QStringLiteral("a1|INBOX")).size(), 2);
    EXPECT_TRUE(source.calls.contains(QStringLiteral("prefetch:a1|INBOX|3")));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("boxes:a1")));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("drafts:a1"))) << "pending drafts go up with an IMAP inbox fetch";
    EXPECT_EQ(p.listView()->mailModel()->rowCount(), 2);
    EXPECT_EQ(p.accountBox()->currentData().toString(), QStringLiteral("a1"));
}

// A start after a session without a keyring: the password was kept in memory only and is gone.
class MailPageWithoutKeyring : public MailPageFixture {
  protected:
    void SetUp() override {
        MailPageFixture::SetUp();
        addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        source.inbox[QStringLiteral("a1")].rows = {ms1Header(1, QStringLiteral("first"), QStringLiteral("Al"), ms1Day(1))};
        restart();
    }
    void TearDown() override {
        MailPageFixture::TearDown();
        CredentialStore::setInstance(std::make_unique<FakeCredentialStore>());
    }
    void restart() {
        page.reset();
        auto fresh = std::make_unique<FakeCredentialStore>();
        store = fresh.get();
        store->setReachable(false);
        CredentialStore::setInstance(std::move(fresh));
        EmailAccountRepository::instance().unload();
    }
    MailSessionPasswordDialog* question() {
        MailSessionPasswordDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            found = page ? page->findChild<MailSessionPasswordDialog*>() : nullptr;
            return found && found->isVisible();
        }, 10000);
        return found;
    }
    FakeCredentialStore* store = nullptr;
};

TEST_F(MailPageWithoutKeyring, TheScreenAsksForThePasswordBeforeItLogsInAndKeepsItForThisSessionOnly) {
    MailPage& p = open();
    MailSessionPasswordDialog* ask = question();
    ASSERT_NE(ask, nullptr);
    EXPECT_TRUE(ask->windowTitle().contains(QStringLiteral("ann@example.org")));
    EXPECT_FALSE(source.calls.contains(QStringLiteral("inbox:a1")));
    EXPECT_FALSE(source.calls.contains(QStringLiteral("boxes:a1")));
    EXPECT_FALSE(p.findChild<QWidget*>(QStringLiteral("mail-empty-accounts"))->isVisible()) << "the account is there";
    QTest::keyClicks(ask->field(), QStringLiteral("s3cret"));
    QTest::keyClick(ask->field(), Qt::Key_Return);
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._account->password, QStringLiteral("s3cret"));
    EXPECT_EQ(p.state()._messages.size(), 1);
    EXPECT_EQ(source.calls.count(QStringLiteral("inbox:a1")), 1);
    // In memory only: not in the platform store, not in the table.
    const QString name = EmailAccountRepository::passwordName(QStringLiteral("a1"));
    EXPECT_TRUE(CredentialStore::instance().isSessionOnly(name));
    EXPECT_EQ(store->stored(name), std::nullopt);
    EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT password FROM email_accounts")).toString(), QString());
    // Once given, the session does not ask again.
    page.reset();
    EmailAccountRepository::instance().unload();
    MailPage& again = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(again.findChild<MailSessionPasswordDialog*>(), nullptr);
    EXPECT_EQ(again.state()._account->password, QStringLiteral("s3cret"));
}

TEST_F(MailPageWithoutKeyring, ADeclinedPasswordSaysSoWithoutTryingAndPickingTheAccountAsksAgain) {
    MailPage& p = open();
    MailSessionPasswordDialog* ask = question();
    ASSERT_NE(ask, nullptr);
    QTest::keyClick(ask->field(), Qt::Key_Escape);
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._listError, std::optional<QString>(L10nService::instance().tr(QStringLiteral("mailSessionPasswordMissing"))));
    EXPECT_FALSE(source.calls.contains(QStringLiteral("inbox:a1")));
    EXPECT_EQ(p.findChild<MailSessionPasswordDialog*>(), nullptr) << "asked once";
    p._switchAccount(QStringLiteral("a1"));
    ask = question();
    ASSERT_NE(ask, nullptr);
    // Enter on an empty field answers nothing.
    QTest::keyClick(ask->field(), Qt::Key_Enter);
    EXPECT_TRUE(ask->isVisible());
    QTest::keyClicks(ask->field(), QStringLiteral("s3cret"));
    QTest::keyClick(ask->field(), Qt::Key_Enter);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 10000);
    EXPECT_FALSE(p.state()._listError.has_value());
}

TEST_F(MailPageFrame, APop3InboxKeepsNoMailboxAndAnEmptyAnswerIsCached) {
    addAccount(QStringLiteral("p1"), QStringLiteral("pop@example.org"), QStringLiteral("pop3"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(p.state()._messages.isEmpty());
    EXPECT_TRUE(source.saved.contains(QStringLiteral("p1|INBOX")));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("prefetch:p1|-|3")));
    EXPECT_FALSE(source.calls.contains(QStringLiteral("drafts:p1")));
    EXPECT_EQ(p.findChild<QLabel*>(QStringLiteral("mail-empty-folder"))->isVisible(), true);
}

TEST_F(MailPageFrame, NoAccountShowsTheEmptyStateAndAccountsAddedThereOpen) {
    MailPage& p = open();
    auto* empty = p.findChild<QWidget*>(QStringLiteral("mail-empty-accounts"));
    ASSERT_NE(empty, nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(empty->isVisible(), 5000);
    EXPECT_FALSE(p.accountBox()->isVisible());
    EXPECT_FALSE(p.findChild<QToolButton*>(QStringLiteral("mail-fetch"))->isEnabled());
    p.findChild<QPushButton*>(QStringLiteral("mail-add-account"))->click();
    // What the dialog's add does: the account is stored and the repository reloaded.
    QTRY_VERIFY_WITH_TIMEOUT(p.findChild<EmailAccountsListDialog*>() != nullptr, 5000);
    EmailAccount a;
    a.id = QStringLiteral("a1");
    a.displayName = QStringLiteral("A1");
    a.emailAddress = QStringLiteral("ann@example.org");
    a.incomingHost = QStringLiteral("127.0.0.1");
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(1, QStringLiteral("hello"), QStringLiteral("Al"), ms1Day(1))};
    EmailAccountRepository::instance().upsert(a);
    ASSERT_TRUE(closeAccountsDialog());
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a1"));
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 5000);
    EXPECT_FALSE(empty->isVisible());
}

TEST_F(MailPageFrame, TheComposeButtonStartsANewMailFromTheCurrentAccountOnlyWithOne) {
    struct Call {
        QString account;
        ComposeMode mode;
    };
    QList<Call> calls;
    MailComposeDialog::setPresenterForTests(
        [&calls](QWidget*, const EmailAccount& account, const MailComposeOptions& options) -> QCoro::Task<std::optional<bool>> {
            calls.append({account.id, options.mode});
            co_return false;
        });
    {
        MailPage& empty = open();
        auto* compose = empty.findChild<QToolButton*>(QStringLiteral("mail-compose"));
        ASSERT_NE(compose, nullptr);
        EXPECT_FALSE(compose->isEnabled()) << "no account, no compose";
        compose->click();
        EXPECT_TRUE(calls.isEmpty());
    }
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {};
    // Too narrow for the right pane to hold the form: it opens outside.
    MailPage& p = open(1000);
    ASSERT_TRUE(settled());
    auto* compose = p.findChild<QToolButton*>(QStringLiteral("mail-compose"));
    QTRY_VERIFY_WITH_TIMEOUT(compose->isEnabled(), 5000);
    compose->click();
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), 1, 5000);
    EXPECT_EQ(calls.first().account, QStringLiteral("a1"));
    EXPECT_EQ(calls.first().mode, ComposeMode::create);
    MailComposeDialog::setPresenterForTests({});
}

TEST_F(MailPageFrame, RemovingEveryAccountReturnsToTheEmptyState) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(1, QStringLiteral("hello"), QStringLiteral("Al"), ms1Day(1))};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EmailAccountRepository::instance().remove(QStringLiteral("a1"));
    auto task = p._openAccountManager();
    ASSERT_TRUE(closeAccountsDialog());
    QTRY_VERIFY_WITH_TIMEOUT(task.isReady(), 5000);
    EXPECT_FALSE(p.state()._account);
    EXPECT_TRUE(p.state()._messages.isEmpty());
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-empty-accounts"))->isVisible());
}

TEST_F(MailPageFrame, TheAccountsDialogKeepsTheCurrentAccountOrTakesTheFirst) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    addAccount(QStringLiteral("a3"), QStringLiteral("cy@example.org"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    p._switchAccount(QStringLiteral("a2"));
    auto kept = p._openAccountManager();
    ASSERT_TRUE(closeAccountsDialog());
    QTRY_VERIFY_WITH_TIMEOUT(kept.isReady(), 5000);
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a2"));
    EmailAccountRepository::instance().remove(QStringLiteral("a2"));
    auto replaced = p._openAccountManager();
    ASSERT_TRUE(closeAccountsDialog());
    QTRY_VERIFY_WITH_TIMEOUT(replaced.isReady(), 5000);
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a1"));
    EXPECT_FALSE(p.state()._boxesByAccount.contains(QStringLiteral("a2")));
}

TEST_F(MailPageFrame, WidthsOfThePanes) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = open(1200);
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(p._listLimit(), 640);
    EXPECT_DOUBLE_EQ(p._listWidth(), 360);
    EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("mail-list-pane"))->width(), 360);
    p._dragFolderDivider(500);
    EXPECT_DOUBLE_EQ(p.state()._folderPaneW, 380);
    p._dragFolderDivider(-1000);
    EXPECT_DOUBLE_EQ(p.state()._folderPaneW, 150);
    p._endDividerDrag(MailPage::kFolderWidthKey);
    EXPECT_EQ(Preferences::instance().getDouble(MailPage::kFolderWidthKey), 150.0);
    p._dragListDivider(10000);
    EXPECT_DOUBLE_EQ(p.state()._listPaneW, p._listLimit());
    p._dragListDivider(-10000);
    EXPECT_DOUBLE_EQ(p.state()._listPaneW, 260);
    p._endDividerDrag(MailPage::kListWidthKey);
    EXPECT_EQ(Preferences::instance().getDouble(MailPage::kListWidthKey), 260.0);
}

TEST_F(MailPageFrame, AWideFolderPaneDropsTheListToItsFloor) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    Preferences::instance().setDouble(MailPage::kFolderWidthKey, 700);
    MailPage& p = open(1200);
    ASSERT_TRUE(settled());
    // Stored widths are taken without their clamp.
    EXPECT_DOUBLE_EQ(p.state()._folderPaneW, 700);
    EXPECT_DOUBLE_EQ(p._listLimit(), 260);
    EXPECT_DOUBLE_EQ(p._listWidth(), 260);
}

TEST_F(MailPageFrame, StoredWidthsThatAreNoFiniteNumbersFallBack) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    Preferences::instance().setDouble(MailPage::kFolderWidthKey, std::nan(""));
    Preferences::instance().setDouble(MailPage::kListWidthKey, INFINITY);
    MailPage& p = open(1200);
    ASSERT_TRUE(settled());
    EXPECT_DOUBLE_EQ(p.state()._folderPaneW, 200);
    EXPECT_DOUBLE_EQ(p.state()._listPaneW, 360);
    EXPECT_DOUBLE_EQ(p._listWidth(), 360);
}

TEST_F(MailPageFrame, TheBreakpointIsNineHundred) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = open(900);
    ASSERT_TRUE(settled());
    EXPECT_FALSE(p.state()._narrow);
    p.resize(899, 700);
    EXPECT_TRUE(p.state()._narrow);
    EXPECT_DOUBLE_EQ(p._listWidth(), 339);
    // A narrow window shows the list alone, across the whole width.
    p.resize(640, 700);
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-list-pane"))->isVisible());
    EXPECT_EQ(p.findChild<QWidget*>(QStringLiteral("mail-list-pane"))->width(), 640);
    EXPECT_FALSE(p.findChild<QWidget*>(QStringLiteral("mail-reader-pane"))->isVisible());
}

TEST_F(MailPageFrame, BackButtonAndEscapeLeaveThroughTheNavigator) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    DeskNavigator navigator(new QLabel(QStringLiteral("home")));
    navigator.resize(1200, 700);
    navigator.show();
    QPointer<DeskNavigator> nav(&navigator);
    // As the home screen pushes it: the back callback pops the page.
    auto* mail = new MailPage([nav] {
        if (nav && nav->depth() > 0) nav->pop();
    }, nullptr, &source);
    auto pushed = navigator.push(mail);
    ASSERT_EQ(navigator.depth(), 1);
    mail->findChild<QToolButton*>(QStringLiteral("mail-back"))->click();
    EXPECT_EQ(navigator.depth(), 0);
    auto* again = new MailPage([nav] {
        if (nav && nav->depth() > 0) nav->pop();
    }, nullptr, &source);
    auto second = navigator.push(again);
    again->setFocus();
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_EQ(navigator.depth(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(MailPageFrame, AWorkspaceSwitchOpensAfreshAndDropsTheOldAnswers) {
    addAccount(QStringLiteral("old"), QStringLiteral("old@example.org"));
    source.inbox[QStringLiteral("old")] = {{ms1Header(1, QStringLiteral("old mail"), QStringLiteral("Al"), ms1Day(1))}, {}, true};
    MailPage& p = open();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:old")), 5000);
    const int before = p.session();
    // The switch: another database, whose accounts the repository forgets and reloads.
    setSessionDatabase(nullptr);
    db = openFreshSessionDatabase();
    MailTemplateRepository::ensureTable(database().sql());
    addAccount(QStringLiteral("new"), QStringLiteral("new@example.org"));
    source.inbox[QStringLiteral("new")].rows = {ms1Header(7, QStringLiteral("new mail"), QStringLiteral("Bo"), ms1Day(2))};
    EXPECT_GT(p.session(), before);
    QTRY_COMPARE_WITH_TIMEOUT(subjectsOf(p.state()._messages), QStringList{QStringLiteral("new mail")}, 5000);
    source.release(QStringLiteral("inbox:old"));
    QTRY_VERIFY_WITH_TIMEOUT(!source.held(QStringLiteral("inbox:old")), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.state()._account->id, QStringLiteral("new"));
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("new mail")});
}

class MailPageViews : public MailPageFixture {
  protected:
    void threeAccounts() {
        addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
        addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
        addAccount(QStringLiteral("a3"), QStringLiteral("cy@example.org"), QStringLiteral("pop3"));
        source.inbox[QStringLiteral("a1")].rows = {ms1Header(11, QStringLiteral("a1 new"), QStringLiteral("Al"), ms1Day(5)),
                                                   ms1Header(10, QStringLiteral("a1 old"), QStringLiteral("Al"), ms1Day(1))};
        source.inbox[QStringLiteral("a2")].rows = {ms1Header(21, QStringLiteral("a2 mid"), QStringLiteral("Bo"), ms1Day(3)),
                                                   ms1Header(20, QStringLiteral("a2 undated"), QStringLiteral("Bo"))};
        MailHeaderItem pop = ms1Header(0, QStringLiteral("a3 pop"), QStringLiteral("Cy"), ms1Day(4));
        pop.uid.reset();
        pop.seq = 1;
        source.inbox[QStringLiteral("a3")].rows = {pop};
        MailAccountBoxes boxes;
        boxes.boxes = {{QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("/"), true, MailboxRole::inbox},
                       {QStringLiteral("Sent"), QStringLiteral("Sent"), QStringLiteral("/"), true, MailboxRole::sent},
                       {QStringLiteral("Trash"), QStringLiteral("Trash"), QStringLiteral("/"), true, MailboxRole::trash}};
        source.mailboxes[QStringLiteral("a1")] = boxes;
        source.mailboxes[QStringLiteral("a2")] = boxes;
        source.mailboxes[QStringLiteral("a3")] = {};
    }
};

TEST_F(MailPageViews, UnifiedInboxMergesNewestFirstWithOneFailingAccount) {
    threeAccounts();
    source.inbox[QStringLiteral("a2")].error = QStringLiteral("LOGIN failed");
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._unifiedKind, QStringLiteral("inbox"));
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a1"));
    EXPECT_EQ(subjectsOf(p.state()._messages),
              (QStringList{QStringLiteral("a1 new"), QStringLiteral("a3 pop"), QStringLiteral("a1 old")}));
    EXPECT_EQ(p.state()._partialError, QStringLiteral("bob@example.org: LOGIN failed"));
    EXPECT_FALSE(p.state()._listError);
    EXPECT_TRUE(source.calls.contains(QStringLiteral("prefetch:a1|INBOX|2")));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("prefetch:a3|-|2")));
    EXPECT_EQ(source.saved.value(QStringLiteral("unified:inbox")).size(), 3);
    auto* strip = p.findChild<QLabel*>(QStringLiteral("mail-partial-error"));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_TRUE(strip->text().endsWith(QStringLiteral("bob@example.org: LOGIN failed"))) << strip->text().toStdString();
    EXPECT_EQ(strip->toolTip(), QStringLiteral("bob@example.org: LOGIN failed"));
    // Rows of several accounts carry their account's label and colour.
    MailListModel* model = p.listView()->mailModel();
    EXPECT_EQ(model->index(0).data(MailListModel::AccountLabelRole).toString(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(model->index(1).data(MailListModel::AccountLabelRole).toString(), QStringLiteral("cy@example.org"));
    EXPECT_EQ(model->index(0).data(MailListModel::AccountColorRole).value<QColor>(), mailAccountColors().of(QStringLiteral("a1")));
}

// The fresh list goes to the screen before the work that can wait: its cache save and the
// prefetches of its first bodies begin once the list's rows are painted.
TEST_F(MailPageViews, TheFreshListIsPaintedBeforeItsSaveAndPrefetchesBegin) {
    threeAccounts();
    struct PaintLog : QObject {
        QStringList* calls = nullptr;
        MailListModel* model = nullptr;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *calls << QStringLiteral("paint:%1").arg(model->rowCount());
            return false;
        }
    } log;
    source.inbox[QStringLiteral("a1")].hold = true;
    MailPage& p = open();
    log.calls = &source.calls;
    log.model = p.listView()->mailModel();
    p.listView()->viewport()->installEventFilter(&log);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&p));
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:a1")), 5000);
    source.release(QStringLiteral("inbox:a1"));
    ASSERT_TRUE(settled());
    QTRY_VERIFY_WITH_TIMEOUT(source.calls.contains(QStringLiteral("save:unified:inbox")), 5000);
    const qsizetype painted = source.calls.indexOf(QStringLiteral("paint:5"));
    ASSERT_GE(painted, 0) << source.calls.join(u' ').toStdString();
    EXPECT_LT(painted, source.calls.indexOf(QStringLiteral("save:unified:inbox"))) << source.calls.join(u' ').toStdString();
    EXPECT_LT(painted, source.calls.indexOf(QStringLiteral("prefetch:a1|INBOX|2"))) << source.calls.join(u' ').toStdString();
}

// The opening of a fresh list ends with the list on screen: its cache save and prefetches begin
// on a later turn, never inside it.
TEST_F(MailPageViews, TheUnifiedOpeningEndsBeforeItsSaveAndPrefetchesBegin) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    source.calls.clear();
    source.saved.clear();
    std::optional<QCoro::Task<>> refresh;
    QStringList endedFirst;
    source.onSaveOrPrefetch = [&](const QString& call) {
        if (refresh && refresh->isReady()) endedFirst << call;
    };
    refresh.emplace(p._refreshCurrentList());
    ASSERT_TRUE(settled());
    QTRY_VERIFY_WITH_TIMEOUT(refresh->isReady(), 5000);
    source.onSaveOrPrefetch = nullptr;
    EXPECT_EQ(source.saved.value(QStringLiteral("unified:inbox")).size(), 5);
    EXPECT_EQ(endedFirst, (QStringList{QStringLiteral("save:unified:inbox"), QStringLiteral("prefetch:a1|INBOX|2"),
                                       QStringLiteral("prefetch:a2|INBOX|2"), QStringLiteral("prefetch:a3|-|2")}));
}

// A background refresh shows its bar only once it has lasted a moment: one that ends sooner
// leaves nothing behind to show it late, over the fresh list.
TEST_F(MailPageViews, TheRefreshBarWaitsAMomentAndAQuickRefreshNeverShowsIt) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    source.cache[QStringLiteral("unified:inbox")] = source.saved.value(QStringLiteral("unified:inbox"));
    auto* bar = p.findChild<QProgressBar*>(QStringLiteral("mail-bg-refresh"));
    auto* delay = p.findChild<QTimer*>(QStringLiteral("mail-bg-refresh-delay"));
    ASSERT_TRUE(bar && delay);
    for (const bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow" : "quick");
        source.inbox[QStringLiteral("a2")].hold = true;
        auto refresh = p._refreshCurrentList();
        // The cached list shows in the same turn; the bar is not shown with it.
        ASSERT_TRUE(p.state()._bgRefreshing);
        ASSERT_TRUE(source.held(QStringLiteral("inbox:a2")));
        EXPECT_TRUE(bar->isHidden());
        EXPECT_TRUE(delay->isActive());
        if (slow) {
            QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 5000);
            EXPECT_TRUE(p.state()._bgRefreshing);
        }
        source.release(QStringLiteral("inbox:a2"));
        QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bgRefreshing, 5000);
        EXPECT_TRUE(bar->isHidden());
        EXPECT_FALSE(delay->isActive());
        ASSERT_TRUE(settled());
    }
}

// A refresh over the cached list: the cache takes the loading state's place before anything is
// painted, unchanged messages keep their objects (the open one stays marked), the view is told
// only of the row that changed, and the background bar lies over the list without moving it.
TEST_F(MailPageViews, ARefreshOverTheCachedListRepaintsOnlyWhatChanged) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> before = p.state()._messages;
    ASSERT_EQ(before.size(), 5);
    source.cache[QStringLiteral("unified:inbox")] = source.saved.value(QStringLiteral("unified:inbox"));
    auto opening = p._selectMessage(before[0]);
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bodyLoading, 5000);
    source.inbox[QStringLiteral("a2")].rows[0].r = true;
    source.inbox[QStringLiteral("a2")].hold = true;

    struct ShowCounter : QObject {
        int shows = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Show) ++shows;
            return false;
        }
    } loadingShown;
    p.findChild<QWidget*>(QStringLiteral("mail-list-loading"))->installEventFilter(&loadingShown);
    MailListView* list = p.listView();
    MailListModel* model = list->mailModel();
    QCoreApplication::sendPostedEvents();
    const QPoint listAt = list->mapTo(&p, QPoint());
    QSignalSpy touched(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    auto refresh = p._refreshCurrentList();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:a2")), 5000);
    EXPECT_TRUE(p.state()._bgRefreshing);
    QCoreApplication::sendPostedEvents();
    auto* bar = p.findChild<QProgressBar*>(QStringLiteral("mail-bg-refresh"));
    QTRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 5000);
    EXPECT_EQ(bar->geometry(), QRect(0, 0, bar->parentWidget()->width(), 2));
    EXPECT_EQ(list->mapTo(&p, QPoint()), listAt) << "the bar moved the list";

    source.release(QStringLiteral("inbox:a2"));
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bgRefreshing, 5000);
    EXPECT_EQ(loadingShown.shows, 0);
    const QList<MailHeaderRef> after = p.state()._messages;
    ASSERT_EQ(subjectsOf(after), subjectsOf(before));
    int changed = -1;
    for (int i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i]->s.toStdString());
        if (after[i]->s == u"a2 mid") {
            changed = i;
            EXPECT_NE(after[i], before[i]);
            EXPECT_TRUE(after[i]->r);
        } else {
            EXPECT_EQ(after[i], before[i]);
        }
    }
    ASSERT_GE(changed, 0);
    EXPECT_TRUE(model->index(0).data(MailListModel::CurrentRole).toBool());
    EXPECT_EQ(reset.count(), 0);
    QSet<int> told;
    for (const QList<QVariant>& signal : touched) {
        EXPECT_EQ(signal[0].toModelIndex(), signal[1].toModelIndex()) << "a range of rows was told";
        told.insert(signal[0].toModelIndex().row());
    }
    EXPECT_EQ(told, QSet<int>{changed});
}

// The common refresh: the cached list is shorter than the one shown, and the fresh one brings a
// message more. The list is patched, never made again: the rows the cache lacks go and come back,
// the new one comes in on top, the open message stays marked and the list keeps its scroll.
TEST_F(MailPageViews, ARefreshFromAShorterCacheIsAPatchThatKeepsTheOpenRowAndTheScroll) {
    threeAccounts();
    QList<MailHeaderItem> many;
    for (int i = 0; i < 30; ++i)
        many << ms1Header(300 + i, QStringLiteral("a1 %1").arg(i), QStringLiteral("Al"), ms1Day(27).addSecs(-3600 * i));
    source.inbox[QStringLiteral("a1")].rows = many;
    MailPage& p = open(1200, 700);
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> before = p.state()._messages;
    ASSERT_EQ(before.size(), 33);
    source.cache[QStringLiteral("unified:inbox")] = source.saved.value(QStringLiteral("unified:inbox")).mid(0, 20);
    auto opening = p._selectMessage(before[2]);
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bodyLoading, 5000);
    source.inbox[QStringLiteral("a2")].rows.prepend(ms1Header(22, QStringLiteral("a2 newest"), QStringLiteral("Bo"), ms1Day(28)));
    source.inbox[QStringLiteral("a2")].hold = true;
    MailListView* list = p.listView();
    MailListModel* model = list->mailModel();
    QCoreApplication::sendPostedEvents();
    list->verticalScrollBar()->setValue(100);
    ASSERT_EQ(list->verticalScrollBar()->value(), 100);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    int inserted = 0, removed = 0;
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&](const QModelIndex&, int from, int to) { inserted += to - from + 1; });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, [&](const QModelIndex&, int from, int to) { removed += to - from + 1; });

    auto refresh = p._refreshCurrentList();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:a2")), 5000);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model->rowCount(), 20);
    EXPECT_EQ(removed, 13);
    EXPECT_EQ(list->verticalScrollBar()->value(), 100);
    source.release(QStringLiteral("inbox:a2"));
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bgRefreshing, 5000);
    QCoreApplication::sendPostedEvents();

    const QList<MailHeaderRef> after = p.state()._messages;
    ASSERT_EQ(after.size(), 34);
    EXPECT_EQ(after[0]->s, QStringLiteral("a2 newest"));
    EXPECT_EQ(model->rows(), after);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(inserted, 1 + 13);
    EXPECT_EQ(removed, 13);
    // The rows the cache held are the objects shown before, the open one among them.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(after[i + 1], before[i]) << i;
    EXPECT_TRUE(model->index(3).data(MailListModel::CurrentRole).toBool());
    EXPECT_EQ(list->verticalScrollBar()->value(), 100);
}

// In whatever order the servers answer, the unified inbox lists what one merge of the accounts'
// lists in the accounts' order lists: rows of one moment in the accounts' order, then in each
// account's own, the undated ones last; rows that were shown keep their objects.
TEST_F(MailPageViews, TheUnifiedInboxIsTheSameWhateverOrderTheServersAnswerIn) {
    threeAccounts();
    const QDateTime tie = ms1Day(4);
    MailHeaderItem a1Tie = ms1Header(12, QStringLiteral("a1 tie"), QStringLiteral("Al"), tie);
    MailHeaderItem a1TieToo = ms1Header(13, QStringLiteral("a1 tie too"), QStringLiteral("Al"), tie.toOffsetFromUtc(9 * 3600));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(14, QStringLiteral("a1 undated"), QStringLiteral("Al")), a1Tie,
                                               ms1Header(11, QStringLiteral("a1 new"), QStringLiteral("Al"), ms1Day(6)), a1TieToo};
    // A date that did not read compares below every valid one.
    source.inbox[QStringLiteral("a2")].rows = {ms1Header(21, QStringLiteral("a2 undated"), QStringLiteral("Bo")),
                                               ms1Header(24, QStringLiteral("a2 bad date"), QStringLiteral("Bo"), QDateTime()),
                                               ms1Header(22, QStringLiteral("a2 tie"), QStringLiteral("Bo"), tie),
                                               ms1Header(23, QStringLiteral("a2 old"), QStringLiteral("Bo"), ms1Day(1))};
    MailHeaderItem popTie = ms1Header(0, QStringLiteral("a3 tie"), QStringLiteral("Cy"), tie);
    popTie.uid.reset();
    popTie.seq = 1;
    MailHeaderItem popUndated = ms1Header(0, QStringLiteral("a3 undated"), QStringLiteral("Cy"));
    popUndated.uid.reset();
    popUndated.seq = 2;
    source.inbox[QStringLiteral("a3")].rows = {popUndated, popTie};
    // The rows as the page stamps them, merged at once.
    QList<QList<MailHeaderItem>> lists;
    for (const char* id : {"a1", "a2", "a3"}) {
        QList<MailHeaderItem> rows = source.inbox[QString::fromLatin1(id)].rows;
        for (MailHeaderItem& h : rows) {
            h.acc = QString::fromLatin1(id);
            if (h.uid) h.box = QStringLiteral("INBOX");
        }
        lists << rows;
    }
    const QList<MailHeaderItem> expected = mailMergeNewestFirst(lists);
    ASSERT_EQ(expected.size(), 10);
    ASSERT_EQ(expected[1].s, QStringLiteral("a1 tie"));
    ASSERT_EQ(expected[6].s, QStringLiteral("a2 bad date"));
    const auto shownRows = [](const QList<MailHeaderRef>& refs) {
        QList<MailHeaderItem> out;
        for (const MailHeaderRef& h : refs) out << *h;
        return out;
    };

    MailPage& p = open();
    ASSERT_TRUE(settled());
    ASSERT_EQ(shownRows(p.state()._messages), expected);
    source.cache[QStringLiteral("unified:inbox")] = source.saved.value(QStringLiteral("unified:inbox"));
    QStringList order{QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3")};
    do {
        SCOPED_TRACE(order.join(u' ').toStdString());
        const QList<MailHeaderRef> before = p.state()._messages;
        for (const QString& id : order) source.inbox[id].hold = true;
        auto refresh = p._refreshCurrentList();
        for (const QString& id : order) QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:") + id), 5000);
        for (const QString& id : order) {
            source.inbox[id].hold = false;
            source.release(QStringLiteral("inbox:") + id);
            QTRY_VERIFY_WITH_TIMEOUT(!source.held(QStringLiteral("inbox:") + id), 5000);
        }
        QTRY_VERIFY_WITH_TIMEOUT(refresh.isReady(), 5000);
        EXPECT_EQ(shownRows(p.state()._messages), expected);
        EXPECT_EQ(p.state()._messages, before) << "a row shown before is another object";
        EXPECT_EQ(p.listView()->mailModel()->rows(), p.state()._messages);
        EXPECT_EQ(source.saved.value(QStringLiteral("unified:inbox")), expected);
    } while (std::next_permutation(order.begin(), order.end()));
}

// Answers that come before the cached list is shown are matched against that list once it is:
// a row the cache shows anew keeps the object it was shown with, and is told to the view once.
TEST_F(MailPageViews, AnswersBeforeTheCachedListKeepTheObjectsItShows) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> before = p.state()._messages;
    ASSERT_EQ(subjectsOf(before).indexOf(QStringLiteral("a2 mid")), 2);
    // The message was read meanwhile: the cache and the server say so, the list does not yet.
    source.inbox[QStringLiteral("a2")].rows[0].r = true;
    QList<MailHeaderItem> cached = source.saved.value(QStringLiteral("unified:inbox"));
    cached[2].r = true;
    source.cache[QStringLiteral("unified:inbox")] = cached;
    source.holdCaches.insert(QStringLiteral("unified:inbox"));
    MailListModel* model = p.listView()->mailModel();
    QList<MailHeaderRef> told;
    QObject::connect(model, &QAbstractItemModel::dataChanged, [&](const QModelIndex& from, const QModelIndex& to) {
        for (int r = from.row(); r <= to.row(); ++r) told << model->rows().value(r);
    });

    auto refresh = p._refreshCurrentList();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("cache:unified:inbox")), 5000);
    for (const char* id : {"a1", "a2", "a3"}) ASSERT_TRUE(source.calls.contains(QStringLiteral("inbox:") + QString::fromLatin1(id)));
    source.release(QStringLiteral("cache:unified:inbox"));
    QTRY_VERIFY_WITH_TIMEOUT(refresh.isReady(), 5000);

    const QList<MailHeaderRef> after = p.state()._messages;
    ASSERT_EQ(subjectsOf(after), subjectsOf(before));
    EXPECT_TRUE(after[2]->r);
    ASSERT_EQ(told.size(), 1) << "the read message was told again";
    EXPECT_EQ(after[2], told[0]) << "the cached row's object was replaced";
    for (int i = 0; i < after.size(); ++i) {
        if (i != 2) {
            EXPECT_EQ(after[i], before[i]) << i;
        }
    }
}

// An answer still being made ready on its worker shows nothing until every answer is in, and one
// the page closes before it is ready is dropped: no list is saved or prefetched for the closed
// page, and nothing is left waiting.
TEST_F(MailPageViews, AnAnswerStillBeingMadeReadyShowsNothingAndIsDroppedWithItsPage) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> before = p.state()._messages;
    ASSERT_EQ(before.size(), 5);
    source.cache[QStringLiteral("unified:inbox")] = source.saved.value(QStringLiteral("unified:inbox"));
    source.saved.clear();
    source.calls.clear();
    source.inbox[QStringLiteral("a1")].rows.prepend(ms1Header(12, QStringLiteral("a1 newest"), QStringLiteral("Al"), ms1Day(6)));
    source.slowSteps.insert(QStringLiteral("a2"));

    auto refresh = p._refreshCurrentList();
    QTRY_VERIFY_WITH_TIMEOUT(source.calls.contains(QStringLiteral("made:a1")) && source.calls.contains(QStringLiteral("made:a3")), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(source.stepGate->waiting.load(), 1, 5000);
    // Two answers are merged, the third came and is on its worker: the screen shows the cached list.
    EXPECT_TRUE(p.state()._bgRefreshing);
    EXPECT_EQ(p.state()._messages, before);
    EXPECT_EQ(p.listView()->mailModel()->rows(), before);

    page.reset();
    source.stepGate->letThrough();
    QTRY_VERIFY_WITH_TIMEOUT(refresh.isReady(), 5000);
    EXPECT_TRUE(source.calls.contains(QStringLiteral("made:a2")));
    EXPECT_EQ(source.stepGate->waiting.load(), 0);
    EXPECT_FALSE(source.saved.contains(QStringLiteral("unified:inbox")));
    for (const QString& call : source.calls) EXPECT_FALSE(call.startsWith(QStringLiteral("prefetch:"))) << call.toStdString();
}

TEST_F(MailPageViews, UnifiedInboxWhereEveryAccountFails) {
    threeAccounts();
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].error = QStringLiteral("down");
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._listError,
              QStringLiteral("ann@example.org: down\nbob@example.org: down\ncy@example.org: down"));
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-list-error"))->isVisible());
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("mail-list-error-text"))->text().contains(QStringLiteral("cy@example.org: down")));
    EXPECT_FALSE(source.saved.contains(QStringLiteral("unified:inbox")));
}

TEST_F(MailPageViews, AnErrorTooLongForATinyWindowStaysInsideItsPane) {
    threeAccounts();
    // Words, and one far wider than the window.
    const QString error = QStringLiteral("LOGIN failed: [AUTHENTICATIONFAILED] see https://imap.example-provider.org/") +
                          QString(120, u'x');
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].error = error;
    MailPage& p = open(400, 300);
    ASSERT_TRUE(settled());
    QCoreApplication::processEvents();
    QWidget* box = p.findChild<QWidget*>(QStringLiteral("mail-list-error"));
    auto* text = p.findChild<QLabel*>(QStringLiteral("mail-list-error-text"));
    auto* retry = p.findChild<QPushButton*>(QStringLiteral("mail-retry"));
    ASSERT_TRUE(box && text && retry);
    ASSERT_TRUE(box->isVisible());
    EXPECT_LE(p.width(), 400);
    const QRect inside = box->rect();
    EXPECT_TRUE(inside.contains(text->geometry())) << "text " << text->geometry().width() << "x" << text->geometry().height() << " in "
                                                   << inside.width() << "x" << inside.height();
    EXPECT_TRUE(inside.contains(retry->geometry()));
    EXPECT_FALSE(text->geometry().intersects(retry->geometry()));
    EXPECT_GE(text->height(), text->fontMetrics().lineSpacing());
    // No line is cut at the text's edges.
    EXPECT_EQ(inkOnEdgeRows(text), std::pair(false, false));
    // What does not fit is still there to read.
    EXPECT_EQ(text->toolTip(), p.state()._listError.value_or(QString()));
}

TEST_F(MailPageViews, UnifiedInboxWhereEveryAccountFailsKeepsTheCachedList) {
    threeAccounts();
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].error = QStringLiteral("down");
    source.cache[QStringLiteral("unified:inbox")] = {ms1Header(5, QStringLiteral("cached"), QStringLiteral("Al"), ms1Day(1))};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("cached")});
    EXPECT_FALSE(p.state()._listError);
    EXPECT_TRUE(p.state()._partialError->startsWith(QStringLiteral("ann@example.org: down")));
    EXPECT_FALSE(p.state()._bgRefreshing);
}

TEST_F(MailPageViews, UnifiedInboxAsksTheServersBeforeItShowsTheCachedList) {
    threeAccounts();
    source.cache[QStringLiteral("unified:inbox")] = {ms1Header(5, QStringLiteral("cached"), QStringLiteral("Al"), ms1Day(1))};
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].hold = true;
    MailPage& p = open();
    // The cached list shows while the answers are on their way.
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._bgRefreshing, 10000);
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("cached")});
    const qsizetype cacheRead = source.calls.indexOf(QStringLiteral("cache:unified:inbox"));
    ASSERT_GE(cacheRead, 0);
    for (const char* id : {"a1", "a2", "a3"}) {
        const qsizetype asked = source.calls.indexOf(QStringLiteral("inbox:") + QString::fromLatin1(id));
        ASSERT_GE(asked, 0) << id;
        EXPECT_LT(asked, cacheRead) << id << ": the servers answer while the cached list is laid out and painted";
    }
    source.releaseAll();
    ASSERT_TRUE(settled());
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bgRefreshing, 10000);
    EXPECT_EQ(p.state()._messages.size(), 5) << "the three inboxes' rows in place of the cached one";
    EXPECT_FALSE(subjectsOf(p.state()._messages).contains(QStringLiteral("cached")));
}

TEST_F(MailPageViews, UnifiedSentAsksOnlyTheImapAccountsSentMailboxes) {
    threeAccounts();
    source.boxes[QStringLiteral("a1|Sent")].rows = {ms1Header(31, QStringLiteral("sent by a1"), QStringLiteral("Al"), ms1Day(6))};
    MailHeaderItem toBob = ms1Header(41, QStringLiteral("sent by a2"), QStringLiteral("Bo"), ms1Day(7));
    toBob.tn = QStringLiteral("Bob");
    source.boxes[QStringLiteral("a2|Sent")].rows = {toBob};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    auto task = p._openUnified(QStringLiteral("sent"));
    ASSERT_TRUE(settled());
    EXPECT_EQ(subjectsOf(p.state()._messages), (QStringList{QStringLiteral("sent by a2"), QStringLiteral("sent by a1")}));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("box:a1|Sent|to")));
    EXPECT_FALSE(p.state()._partialError);
    EXPECT_EQ(p.state()._messages[0]->box, QStringLiteral("Sent"));
    EXPECT_TRUE(p._sentView());
    EXPECT_EQ(p.listView()->mailModel()->index(0).data(MailListModel::PartyRole).toString(),
              L10nService::instance().tr(QStringLiteral("mbox_to")) + QStringLiteral(" Bob"));
    // The Sent view fetches no bodies ahead.
    for (const QString& c : source.calls) EXPECT_FALSE(c.startsWith(QStringLiteral("prefetch:")) && c.endsWith(u"|Sent|2")) << c.toStdString();
}

TEST_F(MailPageViews, AnEmptyUnifiedResultIsNotCached) {
    threeAccounts();
    for (const char* id : {"a1", "a2", "a3"}) source.inbox[QString::fromLatin1(id)].rows.clear();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(p.state()._messages.isEmpty());
    EXPECT_FALSE(source.saved.contains(QStringLiteral("unified:inbox")));
}

TEST_F(MailPageViews, ALateInboxAnswerAfterOpeningAMailboxIsDropped) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")] = {{ms1Header(1, QStringLiteral("inbox mail"), QStringLiteral("Al"), ms1Day(1))}, {}, true};
    source.boxes[QStringLiteral("a1|Work")].rows = {ms1Header(9, QStringLiteral("work mail"), QStringLiteral("Bo"), ms1Day(2))};
    MailPage& p = open();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:a1")), 5000);
    auto task = p._selectImapMailbox(QStringLiteral("Work"));
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("work mail")});
    source.inbox[QStringLiteral("a1")].error = QStringLiteral("too late");
    source.release(QStringLiteral("inbox:a1"));
    QTRY_VERIFY_WITH_TIMEOUT(!source.held(QStringLiteral("inbox:a1")), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("work mail")});
    EXPECT_FALSE(p.state()._listError);
    EXPECT_FALSE(p.state()._partialError);
}

TEST_F(MailPageViews, AFailedFetchOverTheCachedInboxShowsTheStripAndALaterOneClearsIt) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.cache[QStringLiteral("a1|INBOX")] = {ms1Header(1, QStringLiteral("cached"), QStringLiteral("Al"), ms1Day(1))};
    source.inbox[QStringLiteral("a1")] = {{}, QStringLiteral("timed out\nsecond line"), true};
    MailPage& p = open();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("inbox:a1")), 5000);
    // The cache shows at once, under the thin bar of the running fetch.
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("cached")});
    EXPECT_TRUE(p.state()._bgRefreshing);
    QTRY_VERIFY_WITH_TIMEOUT(p.findChild<QProgressBar*>(QStringLiteral("mail-bg-refresh"))->isVisible(), 5000);
    source.release(QStringLiteral("inbox:a1"));
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._partialError.has_value(), 5000);
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("cached")});
    auto* strip = p.findChild<QLabel*>(QStringLiteral("mail-partial-error"));
    EXPECT_TRUE(strip->text().contains(QStringLiteral("timed out")));
    EXPECT_FALSE(strip->text().contains(QStringLiteral("second line")));
    EXPECT_EQ(strip->toolTip(), QStringLiteral("timed out\nsecond line"));
    EXPECT_FALSE(p.findChild<QProgressBar*>(QStringLiteral("mail-bg-refresh"))->isVisible());
    source.inbox[QStringLiteral("a1")] = {{ms1Header(2, QStringLiteral("fresh"), QStringLiteral("Bo"), ms1Day(2))}, {}, false};
    auto refresh = p._refreshCurrentList();
    QTRY_COMPARE_WITH_TIMEOUT(subjectsOf(p.state()._messages), QStringList{QStringLiteral("fresh")}, 5000);
    EXPECT_FALSE(p.state()._partialError);
    EXPECT_FALSE(strip->isVisible());
}

TEST_F(MailPageViews, AFailedMailboxFetchAfterItsCacheShowsTheErrorView) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    source.cache[QStringLiteral("a1|Work")] = {ms1Header(1, QStringLiteral("cached"), QStringLiteral("Al"), ms1Day(1))};
    source.boxes[QStringLiteral("a1|Work")] = {{}, QStringLiteral("FETCH \"Work\" — gone"), true};
    auto task = p._selectImapMailbox(QStringLiteral("Work"));
    EXPECT_TRUE(p.state()._bgRefreshing);
    source.release(QStringLiteral("box:a1|Work"));
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._listError.has_value(), 5000);
    EXPECT_FALSE(p.state()._bgRefreshing);
    EXPECT_TRUE(p.findChild<QWidget*>(QStringLiteral("mail-list-error"))->isVisible());
    EXPECT_FALSE(p.findChild<QProgressBar*>(QStringLiteral("mail-bg-refresh"))->isVisible());
    // Retry runs the same mailbox again.
    source.boxes[QStringLiteral("a1|Work")] = {{ms1Header(2, QStringLiteral("back"), QStringLiteral("Bo"), ms1Day(2))}, {}, false};
    QTest::mouseClick(p.findChild<QPushButton*>(QStringLiteral("mail-retry")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(subjectsOf(p.state()._messages), QStringList{QStringLiteral("back")}, 5000);
}

TEST_F(MailPageViews, TheSentMailboxIsFetchedWithRecipientsAndTrashIsKnown) {
    threeAccounts();
    MailPage& p = open();
    ASSERT_TRUE(settled());
    p._switchAccount(QStringLiteral("a1"));
    ASSERT_TRUE(settled());
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._boxesByAccount.contains(QStringLiteral("a1")), 5000);
    auto sent = p._selectImapMailbox(QStringLiteral("Sent"));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("box:a1|Sent|to")));
    EXPECT_TRUE(p._sentView());
    EXPECT_FALSE(p._trashViewPath());
    auto trash = p._selectImapMailbox(QStringLiteral("Trash"));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("box:a1|Trash")));
    EXPECT_FALSE(p._sentView());
    EXPECT_EQ(p._trashViewPath(), QStringLiteral("Trash"));
}

TEST_F(MailPageViews, TwoMailboxListLoadsOfOneAccountMakeOneRequest) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.holdMailboxes.insert(QStringLiteral("a1"));
    MailPage& p = open();
    QTRY_VERIFY_WITH_TIMEOUT(source.held(QStringLiteral("boxes:a1")), 5000);
    const EmailAccount a = *EmailAccountRepository::instance().byId(QStringLiteral("a1"));
    auto second = p._loadBoxes(a);
    EXPECT_EQ(source.calls.count(QStringLiteral("boxes:a1")), 1);
    EXPECT_TRUE(second.isReady());
    MailAccountBoxes boxes;
    boxes.boxes = {{QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("/"), true, MailboxRole::inbox}};
    source.mailboxes[QStringLiteral("a1")] = boxes;
    source.release(QStringLiteral("boxes:a1"));
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._boxesByAccount.contains(QStringLiteral("a1")), 5000);
    EXPECT_FALSE(p.state()._boxesLoading.contains(QStringLiteral("a1")));
}

TEST_F(MailPageViews, MessageKeysAndMailboxes) {
    struct Case {
        std::optional<qint64> uid, seq;
        std::optional<QString> mid;
        std::optional<QString> key;
    };
    const Case cases[] = {
        {17, 5, QStringLiteral("<a>"), QStringLiteral("uid:17")},
        {std::nullopt, 5, QStringLiteral("<a>"), QStringLiteral("seq:5")},
        {std::nullopt, std::nullopt, QStringLiteral("  abc  "), QStringLiteral("msgid:abc")},
        {std::nullopt, std::nullopt, QStringLiteral("   "), std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        MailHeaderItem h;
        h.uid = c.uid;
        h.seq = c.seq;
        h.mid = c.mid;
        EXPECT_EQ(MailPage::_messageKey(h), c.key) << c.key.value_or(QStringLiteral("none")).toStdString();
    }
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    MailHeaderItem h;
    h.box = QStringLiteral("inbox");
    EXPECT_EQ(p._mailboxFor(h), std::nullopt);
    h.box = QStringLiteral("Archive");
    EXPECT_EQ(p._mailboxFor(h), QStringLiteral("Archive"));
    h.box.reset();
    EXPECT_EQ(p._mailboxFor(h), std::nullopt);
    auto task = p._selectImapMailbox(QStringLiteral("Work"));
    EXPECT_EQ(p._mailboxFor(h), QStringLiteral("Work"));
    h.acc = QStringLiteral("missing");
    EXPECT_EQ(p._accountFor(h)->id, QStringLiteral("a1"));
}

TEST_F(MailPageViews, OpeningAMessageOfAnotherAccountMakesItCurrent) {
    threeAccounts();
    source.bodies[21] = MailBody{std::nullopt, QStringLiteral("bob's text"), std::nullopt, {}};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    const qsizetype bobRow = subjectsOf(rows).indexOf(QStringLiteral("a2 mid"));
    ASSERT_GE(bobRow, 0);
    p._onMessageTap(int(bobRow), rows[bobRow], rows, Qt::NoModifier);
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a2"));
    EXPECT_EQ(p.accountBox()->currentData().toString(), QStringLiteral("a2"));
    EXPECT_EQ(p.state()._unifiedKind, QStringLiteral("inbox"));
    EXPECT_TRUE(source.calls.contains(QStringLiteral("body:a2|-|21")));
    QTRY_VERIFY_WITH_TIMEOUT(p.bodyView() != nullptr, 5000);
}

TEST_F(MailPageViews, BodiesFromTheCacheTheServerOrAnError) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(2, QStringLiteral("two"), QStringLiteral("Bo"), ms1Day(2)),
                                               ms1Header(1, QStringLiteral("one"), QStringLiteral("Al"), ms1Day(1))};
    source.cachedBodies[2] = MailBody{std::nullopt, QStringLiteral("prefetched"), std::nullopt, {}};
    source.bodies[1] = MailBody{std::nullopt, QStringLiteral("fetched"), std::nullopt, {}};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    EXPECT_FALSE(p.state()._bodyLoading);
    EXPECT_EQ(p.state()._currentBody->plain, QStringLiteral("prefetched"));
    EXPECT_FALSE(source.calls.contains(QStringLiteral("body:a1|-|2")));
    // A slow body for a message the user left is dropped.
    source.holdBodies = true;
    p._onMessageTap(1, rows[1], rows, Qt::NoModifier);
    EXPECT_TRUE(p.state()._bodyLoading);
    EXPECT_TRUE(p.findChild<QProgressBar*>(QStringLiteral("mail-body-loading")) != nullptr);
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    source.release(QStringLiteral("body:a1|-|1"));
    QTRY_VERIFY_WITH_TIMEOUT(!source.held(QStringLiteral("body:a1|-|1")), 5000);
    QCoreApplication::processEvents();
    EXPECT_EQ(p.state()._currentBody->plain, QStringLiteral("prefetched"));
    // A failure shows in the reader.
    source.holdBodies = false;
    source.bodyError = QStringLiteral("connection reset");
    source.cachedBodies.clear();
    p._onMessageTap(1, rows[1], rows, Qt::NoModifier);
    EXPECT_EQ(p.state()._bodyError, QStringLiteral("connection reset"));
    auto* errorText = p.findChild<QLabel*>(QStringLiteral("mail-body-error-text"));
    ASSERT_NE(errorText, nullptr);
    EXPECT_EQ(errorText->text(), QStringLiteral("connection reset"));
}

TEST_F(MailPageViews, ABodyOfTheSameMessageInAReloadedListStillApplies) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(5, QStringLiteral("five"), QStringLiteral("Al"), ms1Day(1))};
    source.bodies[5] = MailBody{std::nullopt, QStringLiteral("body five"), std::nullopt, {}};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    source.holdBodies = true;
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    const MailHeaderRef fresh = std::make_shared<const MailHeaderItem>(*rows[0]);
    p._replaceInList(rows[0], fresh);
    source.release(QStringLiteral("body:a1|-|5"));
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._currentBody.has_value(), 5000);
    EXPECT_EQ(p.state()._currentBody->plain, QStringLiteral("body five"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The engine's own cache file under the screen; the server's answer comes from the table.
class MpCacheFileSource : public FakeMailSource {
  public:
    QCoro::Task<std::optional<QList<MailHeaderItem>>> loadListCache(QString key) override {
        if (throwOnRead) throw std::runtime_error("read failed");
        co_return co_await emailService().loadListCache(key);
    }
    bool throwOnRead = false;
};

class MailPageBadInput : public MailPageFixture {};

TEST_F(MailPageBadInput, ACorruptOrUnreadableListCacheGivesWayToTheServer) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    emailService().clearCachesForTests();
    const auto file = EmailService::_listFile(QStringLiteral("a1|INBOX"));
    ASSERT_TRUE(file);
    for (const QByteArray& corrupt : {QByteArray("[{\"s\": 5, \"uid\": \"x\"}]"), QByteArray("{not json"), QByteArray("[1,2,3]")}) {
        for (bool throwing : {false, true}) {
            QFile out(*file);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(corrupt);
            out.close();
            emailService().clearCachesForTests();
            MpCacheFileSource cacheSource;
            cacheSource.throwOnRead = throwing;
            cacheSource.inbox[QStringLiteral("a1")].rows = {ms1Header(1, QStringLiteral("from the server"), QStringLiteral("Al"), ms1Day(1))};
            cacheSource.mailboxes[QStringLiteral("a1")] = {};
            MailPage p([] {}, nullptr, &cacheSource);
            p.resize(1200, 700);
            QTRY_COMPARE_WITH_TIMEOUT(p.state()._messages.size(), 1, 5000);
            EXPECT_EQ(p.state()._messages.first()->s, QStringLiteral("from the server"));
            EXPECT_FALSE(p.state()._listError);
            EXPECT_FALSE(p.state()._partialError);
        }
    }
}

TEST_F(MailPageBadInput, HeadersWithoutDatesSubjectsOrSendersAreListed) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailHeaderItem empty;
    empty.uid = 1;
    MailHeaderItem dated = ms1Header(2, QStringLiteral("dated"), QStringLiteral("Al"), ms1Day(1));
    source.inbox[QStringLiteral("a1")].rows = {empty, dated};
    source.bodies[1] = MailBody{};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    MailListModel* model = p.listView()->mailModel();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0).data(MailListModel::PartyRole).toString(), QStringLiteral("?"));
    EXPECT_EQ(model->index(0).data(Qt::DisplayRole).toString(), QString());
    (void)p.listView()->grab();
    const QList<MailHeaderRef> rows = model->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    QTRY_VERIFY_WITH_TIMEOUT(!p.state()._bodyLoading, 5000);
    EXPECT_EQ(p.bodyView()->body()->toPlainText(), QString()) << "an empty body shows nothing";
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageDropDown : public MailPageFixture {};

TEST_F(MailPageDropDown, AccountsAndTheUnifiedViewsAreChosenThere) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    addAccount(QStringLiteral("a2"), QStringLiteral("bob@example.org"));
    source.inbox[QStringLiteral("a2")].rows = {ms1Header(3, QStringLiteral("bob's"), QStringLiteral("Bo"), ms1Day(3))};
    MailPage& p = open();
    ASSERT_TRUE(settled());
    QComboBox* box = p.accountBox();
    EXPECT_EQ(box->itemText(0), QStringLiteral("A1 (ann@example.org)"));
    EXPECT_EQ(box->itemData(0, Qt::ForegroundRole).value<QColor>(), mailAccountColors().of(QStringLiteral("a1")));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("a1"));
    const int bob = box->findData(QStringLiteral("a2"));
    emit box->activated(bob);
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._account->id, QStringLiteral("a2"));
    EXPECT_EQ(p.state()._view, QStringLiteral("INBOX"));
    EXPECT_FALSE(p.state()._unifiedKind);
    EXPECT_EQ(subjectsOf(p.state()._messages), QStringList{QStringLiteral("bob's")});
    emit box->activated(box->findData(QStringLiteral("unified:sent")));
    EXPECT_EQ(p.state()._unifiedKind, QStringLiteral("sent"));
    EXPECT_EQ(box->currentData().toString(), QStringLiteral("a2")) << "the drop-down keeps naming the current account";
    emit box->activated(box->findData(QStringLiteral("unified:inbox")));
    EXPECT_EQ(p.state()._unifiedKind, QStringLiteral("inbox"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageSentCopy : public MailPageFixture {};

TEST_F(MailPageSentCopy, AStoredSentCopyRefreshesAnOpenSentViewOnly) {
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    MailAccountBoxes boxes;
    boxes.boxes = {{QStringLiteral("INBOX"), QStringLiteral("INBOX"), QStringLiteral("/"), true, MailboxRole::inbox},
                   {QStringLiteral("Sent"), QStringLiteral("Sent"), QStringLiteral("/"), true, MailboxRole::sent}};
    source.mailboxes[QStringLiteral("a1")] = boxes;
    MailPage& p = open();
    ASSERT_TRUE(settled());
    QTRY_VERIFY_WITH_TIMEOUT(p.state()._boxesByAccount.contains(QStringLiteral("a1")), 5000);
    const auto fetches = [this](const QString& call) { return source.calls.count(call); };
    emailService().sentCopySaved().raise();
    EXPECT_EQ(fetches(QStringLiteral("inbox:a1")), 1) << "the inbox is no Sent view";
    auto sent = p._selectImapMailbox(QStringLiteral("Sent"));
    EXPECT_EQ(fetches(QStringLiteral("box:a1|Sent|to")), 1);
    emailService().sentCopySaved().raise();
    EXPECT_EQ(fetches(QStringLiteral("box:a1|Sent|to")), 2);
    auto unified = p._openUnified(QStringLiteral("sent"));
    const int before = fetches(QStringLiteral("box:a1|Sent|to"));
    emailService().sentCopySaved().raise();
    EXPECT_EQ(fetches(QStringLiteral("box:a1|Sent|to")), before + 1);
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

class MailPageDeviceStores : public MailPageFixture {};

TEST_F(MailPageDeviceStores, APop3InboxHidesWhatADeviceFolderHolds) {
    addAccount(QStringLiteral("p1"), QStringLiteral("pop@example.org"), QStringLiteral("pop3"));
    MailHeaderItem filed = ms1Header(0, QStringLiteral("filed"), QStringLiteral("Al"), ms1Day(2));
    filed.uid.reset();
    filed.seq = 2;
    MailHeaderItem loose = ms1Header(0, QStringLiteral("loose"), QStringLiteral("Bo"), ms1Day(1));
    loose.uid.reset();
    loose.seq = 1;
    loose.mid.reset();
    source.inbox[QStringLiteral("p1")].rows = {filed, loose};
    auto& folders = MailFolderRepository::instance();
    folders.reload();
    const MailFolder folder = folders.createFolder(QStringLiteral("p1"), QStringLiteral("Kept"));
    folders.assignMessage(QStringLiteral("p1"), folder.id, *MailPage::_effectiveId(filed));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._messages.size(), 2);
    EXPECT_EQ(subjectsOf(p._visibleList()), QStringList{QStringLiteral("loose")});
    folders.assignMessage(QStringLiteral("p1"), folder.id, *MailPage::_effectiveId(loose));
    auto refresh = p._refreshCurrentList();
    ASSERT_TRUE(settled());
    EXPECT_TRUE(p._visibleList().isEmpty());
    EXPECT_TRUE(p.findChild<QLabel*>(QStringLiteral("mail-empty-folder"))->isVisible()) << "nothing left is an empty folder";
}

TEST_F(MailPageDeviceStores, EffectiveIdsAndStoredTranslations) {
    MailHeaderItem h;
    h.uid = 9;
    EXPECT_EQ(MailPage::_effectiveId(h), QStringLiteral("uid:9"));
    h.seq = 4;
    EXPECT_EQ(MailPage::_effectiveId(h), QStringLiteral("seq:4"));
    h.mid = QStringLiteral("  <x@y>  ");
    EXPECT_EQ(MailPage::_effectiveId(h), QStringLiteral("<x@y>"));
    h.mid = QStringLiteral("   ");
    EXPECT_EQ(MailPage::_effectiveId(h), QStringLiteral("seq:4"));
    addAccount(QStringLiteral("a1"), QStringLiteral("ann@example.org"));
    source.inbox[QStringLiteral("a1")].rows = {ms1Header(7, QStringLiteral("seven"), QStringLiteral("Al"), ms1Day(1))};
    source.cachedBodies[7] = MailBody{std::nullopt, QStringLiteral("hi"), std::nullopt, {}};
    MailTranslationRepository::instance().reload();
    MailTranslationRepository::instance().upsertTranslation(QStringLiteral("a1"), QStringLiteral("en_ko"), QStringLiteral("uid:7"),
                                                            QStringLiteral("안녕"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    const QList<MailHeaderRef> rows = p.listView()->mailModel()->rows();
    p._onMessageTap(0, rows[0], rows, Qt::NoModifier);
    EXPECT_EQ(p.state()._vtrText, QStringLiteral("안녕"));
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(MailPageDeviceStores, TheDraftCountFollowsTheDraftsStore) {
    const EmailAccount pop = addAccount(QStringLiteral("p1"), QStringLiteral("pop@example.org"), QStringLiteral("pop3"));
    MailPage& p = open();
    ASSERT_TRUE(settled());
    EXPECT_EQ(p.state()._draftCount, 0);
    MailLocalDraft draft;
    draft.subject = QStringLiteral("later");
    auto save = MailDraftRepository::instance().save(pop, draft, false);
    QTRY_VERIFY_WITH_TIMEOUT(save.isReady(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(p.state()._draftCount, 1, 5000);
}

} // namespace
} // namespace zelvora::test
