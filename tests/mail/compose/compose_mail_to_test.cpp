/*
 * Follows compose-to from an address to the compose it opens: the address is checked, an account
 * is chosen, and the compose is presented. Most cases swap the presenter for one that records its
 * arguments in calls, so they can tell which account, address and window mode were asked for
 * without building a compose. The tasks are kept in runners while the test answers the account
 * question or reads the message. The last case leaves the presenter alone and looks at the real
 * floating window.
 */
#include "mail/compose/compose_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/compose_mail_to.h"
#include "ui/mail/compose/mail_compose_window.h"

#include <QDialog>
#include <QPushButton>

namespace zelvora::test {
namespace {

// Compose-to over the real account store, with the compose watched in its place (or, at the
// end, opened for real in a floating window).
class ComposeMailToTest : public ComposeFixture {
  protected:
    struct Call {
        // What one request to open a compose carried; to is nullopt when no address was given,
        // which differs from an empty string.
        QString account;
        std::optional<QString> to;
        bool fullScreen;
    };
    void watchCompose() {
        MailComposeDialog::setPresenterForTests(
            [this](QWidget*, const EmailAccount& account, const MailComposeOptions& options) -> QCoro::Task<std::optional<bool>> {
                // Recording happens before the coroutine could suspend, and the false it returns
                // ends the wait as a closed compose would. The presenter holds this, so TearDown
                // has to clear it before the fixture goes.
                calls.push_back({account.id, options.initialTo, options.fullScreen});
                co_return std::optional<bool>(false);
            });
    }
    void TearDown() override {
        MailComposeDialog::setPresenterForTests({});
        // Frames and dialogs go first, so waits on them can end while their tasks are still held;
        // the tasks are dropped next, and the window last.
        for (ComposeFrame* f : MailComposeWindows::frames()) delete f;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QDialog*>(w)) delete w;
        runners.clear();
        ComposeFixture::TearDown();
    }
    void start(QCoro::Task<> task) { runners.push_back(std::move(task)); }
    QDialog* question() const {
        // A dialog that is a window of its own shows up among the top-level widgets, and one
        // embedded in the page is found as a child below. Visibility is checked in both places
        // because a dismissed dialog may not be deleted yet.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->objectName() == QLatin1String("pickMailAccount") && d->isVisible()) return d;
        if (!window) return nullptr;
        QDialog* d = window->findChild<QDialog*>(QStringLiteral("pickMailAccount"));
        return d && d->isVisible() ? d : nullptr;
    }

    std::vector<Call> calls;
    std::vector<QCoro::Task<>> runners;
};

TEST_F(ComposeMailToTest, AnAddressWithoutAtOpensNothing) {
    watchCompose();
    openWindow();
    for (const char* address : {"", "   ", "kim.example.org", " \t "}) {
        start(composeMailTo(window.get(), QString::fromLatin1(address)));
        QTRY_COMPARE_WITH_TIMEOUT(message(), tr("mailToNeedAddress"), 10000);
        // Hides the bar just seen; otherwise message() would still return it and the next address
        // would pass without a message of its own.
        for (TimedSnackBar* b : window->findChildren<TimedSnackBar*>()) b->hide();
    }
    // Gives a compose or a question that opens late the chance to show up before its absence is
    // checked.
    drainEvents();
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(question());
}

TEST_F(ComposeMailToTest, OneAccountOpensAtOnceWithTheTrimmedAddress) {
    watchCompose();
    openWindow();
    start(composeMailTo(window.get(), QStringLiteral("  kim@example.org ")));
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), std::size_t(1), 10000);
    EXPECT_EQ(calls[0].account, QStringLiteral("acc1"));
    EXPECT_EQ(calls[0].to, std::optional<QString>(QStringLiteral("kim@example.org")));
    EXPECT_FALSE(calls[0].fullScreen); // a floating window
    EXPECT_FALSE(question());
}

TEST_F(ComposeMailToTest, NoAddressLeavesTheFieldEmpty) {
    watchCompose();
    openWindow();
    start(composeMail(window.get(), QStringLiteral("   ")));
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), std::size_t(1), 10000);
    // Three blanks trim to nothing and must arrive as nullopt, not as an empty string. Unlike
    // composeMailTo(), composeMail() still opens the compose.
    EXPECT_EQ(calls[0].to, std::nullopt);
}

TEST_F(ComposeMailToTest, NoAccountSaysSo) {
    watchCompose();
    // Removes the account that SetUp seeded.
    seedAccounts(0);
    openWindow();
    start(composeMailTo(window.get(), QStringLiteral("kim@example.org")));
    QTRY_COMPARE_WITH_TIMEOUT(message(), tr("contactsNoEmailAccount"), 10000);
    EXPECT_TRUE(calls.empty());
}

TEST_F(ComposeMailToTest, TwoAccountsAskFirst) {
    watchCompose();
    seedAccounts(2);
    openWindow();
    start(composeMailTo(window.get(), QStringLiteral("kim@example.org")));
    QDialog* ask = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ask = question()) != nullptr, 10000);
    // The compose must wait for the answer, so nothing is recorded while the question is open.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(ask->windowTitle(), tr("contactsPickAccount"));
    // The button's object name carries the account id, so the choice does not hang on the order of
    // the buttons.
    auto* second = ask->findChild<QPushButton*>(QStringLiteral("account-acc2"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->text(), QStringLiteral("Me 2 <me2@example.org>"));
    EXPECT_DOUBLE_EQ(second->font().pointSizeF(), 12.5);
    second->click();
    QTRY_COMPARE_WITH_TIMEOUT(calls.size(), std::size_t(1), 10000);
    EXPECT_EQ(calls[0].account, QStringLiteral("acc2"));
    EXPECT_EQ(calls[0].to, std::optional<QString>(QStringLiteral("kim@example.org")));
}

TEST_F(ComposeMailToTest, ADismissedQuestionOrAGoneScreenOpensNothing) {
    watchCompose();
    seedAccounts(2);
    openWindow();
    start(composeMailTo(window.get(), QStringLiteral("kim@example.org")));
    QDialog* ask = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((ask = question()) != nullptr, 10000);
    // Dismissing must end the task without an account, not fall back to the first one.
    ask->reject();
    QTRY_VERIFY_WITH_TIMEOUT(question() == nullptr, 10000);
    drainEvents();
    EXPECT_TRUE(calls.empty());

    // The screen closes while the question is open.
    auto* page = new QWidget(window.get());
    page->show();
    start(composeMailTo(page, QStringLiteral("kim@example.org")));
    QTRY_VERIFY_WITH_TIMEOUT(question() != nullptr, 10000);
    delete page;
    drainEvents();
    EXPECT_TRUE(calls.empty());
}

TEST_F(ComposeMailToTest, TheComposeOpensInAFloatingWindowWithTheAddress) {
    // No watchCompose() here: SetUp left the presenter empty, so the real compose opens.
    openWindow(1400, 900);
    start(composeMailTo(window.get(), QStringLiteral("kim@example.org")));
    QTRY_COMPARE_WITH_TIMEOUT(MailComposeWindows::frames().size(), 1, 10000);
    ComposeFrame* frame = MailComposeWindows::frames().first();
    // The title comes from the sending account, not from the recipient.
    EXPECT_EQ(frame->title(), QStringLiteral("Me 1 <me1@example.org>"));
    ASSERT_TRUE(frame->child());
    auto* to = frame->child()->findChild<QLineEdit*>(QStringLiteral("mailComposeTo"));
    ASSERT_TRUE(to);
    EXPECT_EQ(to->text(), QStringLiteral("kim@example.org"));
    EXPECT_TRUE(frame->isVisible());
}

} // namespace
} // namespace zelvora::test
