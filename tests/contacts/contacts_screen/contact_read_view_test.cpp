/*
 * Checks the read-only side of a contact: the text it derives, the fields and actions it shows,
 * and what a click on them starts. Static text helpers are tested alone; the rest opens a stored
 * contact in a detail view and clicks its widgets. Dialling, mail composing and link opening go
 * through replaceable hooks, which the tests fill with recorders so that no outside program is
 * started. Those hooks and the account repository are shared by the whole process, so they are set
 * before a test and emptied after it.
 */
#include "contacts/contacts_fixture.h"

#include "repositories/email_account_repository.h"
#include "support/qtry.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "ui/contacts/contact_detail_view.h"
#include "ui/contacts/contact_read_view.h"
#include "ui/mail/compose/mail_compose_dialog.h"
#include "ui/pdf/external_link_opener.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvora::test {
namespace {

class ContactCardRead : public ContactsFixture {
  protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // The lambda records the URL and returns launcherAnswer, so a test can play a system that
        // cannot open it. It captures this and must not outlive the fixture, which is why TearDown
        // replaces it with an empty one.
        ContactReadView::setLauncherForTests([this](const QUrl& url) {
            launched << url.toString();
            return launcherAnswer;
        });
        // Stands in for the compose window: it notes the account and options and finishes at once
        // with no result.
        MailComposeDialog::setPresenterForTests(
            [this](QWidget*, const EmailAccount& account, const MailComposeOptions& options) -> QCoro::Task<std::optional<bool>> {
            composed << ComposeCall{account, options};
            co_return std::nullopt;
        });
        EmailAccountRepository::ensureTable(database().sql());
        database().sql().exec(QStringLiteral("DELETE FROM email_accounts"));
        // The table was changed behind the repository's back, so it is unloaded to make the next
        // use read the rows again. The same call follows each addAccount below.
        EmailAccountRepository::instance().unload();
    }
    void TearDown() override {
        // The view has to go before the window. It is a child of the window and also held by a
        // unique_ptr, so destroying the window first would delete it and leave the pointer to
        // delete it a second time.
        view.reset();
        window.reset();
        ContactReadView::setLauncherForTests({});
        MailComposeDialog::setPresenterForTests({});
        EmailAccountRepository::instance().unload();
        ContactsFixture::TearDown();
    }
    void open(const Contact& c) {
        // Same order as in TearDown: assigning a new window destroys the old one together with its
        // children.
        view.reset();
        window = std::make_unique<QWidget>();
        window->resize(760, 800);
        auto* layout = new QVBoxLayout(window.get());
        // The view gets the contact as insertContact returns it, not the one passed in.
        view.reset(new ContactDetailView(store().insertContact(c), [](const Contact&) {}, [] {}, window.get()));
        layout->addWidget(view.get());
        window->show();
        ASSERT_FALSE(view->editing());
    }
    // Writes the row directly with SQL. The address is bound twice, as the email address and as
    // the user name.
    static void addAccount(const QString& id, const QString& name, const QString& address) {
        database().sql().exec(QStringLiteral("INSERT INTO email_accounts (id, display_name, email_address, username, password, "
                                             "incoming_host, incoming_port, outgoing_host, outgoing_port) VALUES (?, ?, ?, ?, '', 'h', 993, 'h', 587)"),
                              {id, name, address, address});
    }
    // Returns the first match that would be visible if the view were, so a widget that exists but
    // is hidden counts as absent. Tests rely on this when they expect nullptr.
    template <class W = QWidget> W* find(const QString& name) const {
        for (W* w : view->findChildren<W*>(name))
            if (w->isVisibleTo(view.get())) return w;
        return nullptr;
    }
    QString snack() const {
        const auto bars = window->findChildren<TimedSnackBar*>();
        return bars.isEmpty() ? QString() : bars.last()->message();
    }

    std::unique_ptr<QWidget> window;
    // Declared after the window so that, by reverse order of destruction, it is also destroyed
    // before it.
    std::unique_ptr<ContactDetailView> view;
    QStringList launched;
    bool launcherAnswer = true;
    struct ComposeCall {
        EmailAccount account;
        MailComposeOptions options;
    };
    QList<ComposeCall> composed;
};

// A letter here is what a reader sees as one character, not one code unit: the thumb with a skin
// tone is two code points, the family is five with its joiners, and "e" keeps its combining accent
// when it becomes upper case. Blank and null names give "?".
TEST(ContactReadText, AvatarLetterIsTheFirstGraphemeInUpperCase) {
    const QPair<QString, QString> cases[] = {
        {QStringLiteral("ari"), QStringLiteral("A")},
        {QStringLiteral("  "), QStringLiteral("?")},
        {QString(), QStringLiteral("?")},
        {QStringLiteral("👍🏽 Kim"), QStringLiteral("👍🏽")},
        {QStringLiteral("👩‍👩‍👧 family"), QStringLiteral("👩‍👩‍👧")},
        {QStringLiteral("e\u0301mile"), QStringLiteral("E\u0301")},
        {QStringLiteral("한글"), QStringLiteral("한")},
    };
    for (const auto& [name, letter] : cases) EXPECT_EQ(ContactReadView::avatarText(name), letter) << name.toStdString();
}

// Street, then city, region and postal code together, then country, each on its own line. Parts
// are trimmed, and empty ones leave neither a blank line nor a double space, as in "Seoul 04524"
// without a region.
TEST(ContactReadText, AddressLinesLeaveOutEmptyParts) {
    auto adr = [](QString street, QString city, QString region, QString postal, QString country) {
        ContactAddress a;
        a.street = street;
        a.city = city;
        a.region = region;
        a.postalCode = postal;
        a.country = country;
        return a;
    };
    EXPECT_EQ(ContactReadView::addressText(adr({}, {}, {}, {}, QStringLiteral(" Korea "))), QStringLiteral("Korea"));
    EXPECT_EQ(ContactReadView::addressText(adr(QStringLiteral(" 1 Main "), QStringLiteral("Seoul"), {}, QStringLiteral("04524"), {})),
              QStringLiteral("1 Main\nSeoul 04524"));
    EXPECT_EQ(ContactReadView::addressText(adr(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"))),
              QStringLiteral("a\nb c d\ne"));
}

// Digits, "+", "*", "#" and ";" survive the cleaning, while spaces, brackets, dashes, dots and
// letters go. "CALL-ME" has nothing left, so nothing is launched and no message appears.
TEST_F(ContactCardRead, DialCleansTheNumberAndReportsWhatCannotOpen) {
    struct Case {
        const char* number;
        bool sms;
        bool answer;
        QString launched;
        bool message;
    } cases[] = {
        {"+82 (10) 1234-5678", false, true, QStringLiteral("tel:+821012345678"), false},
        {" 02.555.0199 ext;2 ", true, true, QStringLiteral("sms:025550199;2"), false},
        {"CALL-ME", false, true, QString(), false},
        {"*#06#", false, false, QStringLiteral("tel:*%2306%23"), true},
    };
    open(person(QStringLiteral("Ha"), QStringLiteral("010")));
    auto* read = view->findChild<ContactReadView*>();
    ASSERT_NE(read, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        launched.clear();
        qDeleteAll(window->findChildren<TimedSnackBar*>());
        launcherAnswer = c.answer;
        read->_dial(QString::fromUtf8(c.number), c.sms);
        EXPECT_EQ(launched, c.launched.isEmpty() ? QStringList() : QStringList{c.launched});
        // The message names the cleaned number, the one that was tried, and not the text as typed.
        EXPECT_EQ(snack(), c.message ? l10n().t(QStringLiteral("cact_cannot"), {{QStringLiteral("n"), ContactReadView::dialable(QString::fromUtf8(c.number))}}) : QString());
    }
}

TEST_F(ContactCardRead, CardShowsWhatIsFilledWithItsActions) {
    Contact c = person(QStringLiteral("Ari"), QStringLiteral(" 010-1234 "), QStringLiteral(" ari@example.org "));
    c.englishName = QStringLiteral("Ari Kim");
    c.organization = QStringLiteral("Seoul Circle");
    c.kakaoId = QStringLiteral("ari.k");
    c.country = QStringLiteral(" South Korea ");
    // A phone of spaces only; it must not get a row, so one call row is expected below although
    // there are two phones.
    c.phones << ContactField{QStringLiteral("iphone"), QStringLiteral("   ")};
    c.urls = {{QStringLiteral("social"), QStringLiteral("tavir.example")}};
    open(c);
    QStringList chips;
    for (QLabel* chip : view->findChildren<QLabel*>(QStringLiteral("chip"))) chips << chip->text();
    EXPECT_EQ(chips, (QStringList{QStringLiteral("💼 Seoul Circle"), QStringLiteral("🌐 South Korea"), QStringLiteral("💬 ari.k")}));
    EXPECT_EQ(find<QLabel>(QStringLiteral("englishName"))->text(), QStringLiteral("Ari Kim"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("avatar"))->text(), QStringLiteral("A"));
    EXPECT_EQ(find<QLabel>(QStringLiteral("readEmpty")), nullptr);
    EXPECT_EQ(view->findChildren<QToolButton*>(QStringLiteral("cact-call-row")).size(), 1);

    QTest::mouseClick(find<QPushButton>(QStringLiteral("cact-call")), Qt::LeftButton);
    QTest::mouseClick(find<QToolButton>(QStringLiteral("copy-row")), Qt::LeftButton);
    // The call uses the cleaned number, while the copy keeps the dash and loses only the
    // surrounding spaces.
    EXPECT_EQ(launched, QStringList{QStringLiteral("tel:0101234")});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("010-1234"));
    EXPECT_EQ(snack(), l10n().tr(QStringLiteral("cm_copied")) + QStringLiteral("  010-1234"));

    // No account, one, then two with the choice.
    QTest::mouseClick(find<QPushButton>(QStringLiteral("cact-mail")), Qt::LeftButton);
    // The accounts may be looked up after the click returns, so this result is polled for.
    QTRY_COMPARE_WITH_TIMEOUT(snack(), l10n().tr(QStringLiteral("contactsNoEmailAccount")), 10000);
    EXPECT_TRUE(composed.isEmpty());
    addAccount(QStringLiteral("a1"), QStringLiteral("Work"), QStringLiteral("me@work.example"));
    EmailAccountRepository::instance().unload();
    QTest::mouseClick(find<QToolButton>(QStringLiteral("cact-mail-row")), Qt::LeftButton);
    // With a single account there is no question to answer: composing starts directly with that
    // account and the address of the row, trimmed.
    QTRY_COMPARE_WITH_TIMEOUT(composed.size(), 1, 10000);
    EXPECT_EQ(composed.last().options.initialTo.value_or(QString()), QStringLiteral("ari@example.org"));
    EXPECT_EQ(composed.last().account.id, QStringLiteral("a1"));

    addAccount(QStringLiteral("a2"), QStringLiteral("Home"), QStringLiteral("me@home.example"));
    EmailAccountRepository::instance().unload();
    // The first round cancels the choice and the second picks the other account. The size of 2
    // after the loop shows that cancelling composed nothing.
    for (bool pick : {false, true}) {
        QTest::mouseClick(find<QPushButton>(QStringLiteral("cact-mail")), Qt::LeftButton);
        QDialog* ask = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((ask = window->findChild<QDialog*>(QStringLiteral("pickMailAccount"))) != nullptr, 10000);
        EXPECT_TRUE(ask->findChild<QPushButton*>(QStringLiteral("account-a1"))->text().contains(QStringLiteral("Work <me@work.example>")));
        if (pick) ask->findChild<QPushButton*>(QStringLiteral("account-a2"))->click();
        else ask->reject();
        // The closed dialog must be gone before the next round, or its search could find the old
        // one.
        QTRY_VERIFY_WITH_TIMEOUT(window->findChild<QDialog*>(QStringLiteral("pickMailAccount")) == nullptr, 10000);
    }
    QTRY_COMPARE_WITH_TIMEOUT(composed.size(), 2, 10000);
    EXPECT_EQ(composed.last().account.id, QStringLiteral("a2"));
}

TEST_F(ContactCardRead, NameOnlyShowsTheEmptyTextAndNoActions) {
    Contact c = person(QStringLiteral("Bo"));
    // An English name equal to the name adds nothing, so its label is not shown. The blank email
    // below likewise counts as none, leaving the contact with no details at all.
    c.englishName = QStringLiteral("Bo");
    c.emails = {{QStringLiteral("home"), QStringLiteral("  ")}};
    open(c);
    EXPECT_NE(find<QLabel>(QStringLiteral("readEmpty")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("englishName")), nullptr);
    for (const char* key : {"cact-call", "cact-sms", "cact-mail", "cact-mail-row"}) EXPECT_EQ(find(QString::fromLatin1(key)), nullptr) << key;
    EXPECT_EQ(find(QStringLiteral("contactsSectionEmails")), nullptr);
}

// A file address in a link row must not reach the opener. It is handed to the asker instead, with
// its text unchanged.
TEST_F(ContactCardRead, LinkRowsOpenWebLinksOnly) {
    Contact c = person(QStringLiteral("Link"));
    c.urls = {{QStringLiteral("work"), QStringLiteral("file:///usr/share/applications/x.desktop")}};
    open(c);
    QStringList opened, asked;
    ExternalLinkOpener::instance().setOpener([&](const QUrl& u) {
        opened << u.toString();
        return true;
    });
    ExternalLinkOpener::instance().setAsker([&](QWidget*, const QString& l) { asked << l; });
    QWidget* section = find(QStringLiteral("contactsSectionUrls"));
    ASSERT_NE(section, nullptr);
    QTest::mouseClick(section->findChild<QWidget*>(QStringLiteral("row")), Qt::LeftButton);
    // Both lambdas refer to local lists of this test, while the opener instance lives on, so they
    // are taken out again.
    ExternalLinkOpener::instance().setOpener({});
    ExternalLinkOpener::instance().setAsker({});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(asked, QStringList{QStringLiteral("file:///usr/share/applications/x.desktop")});
}

} // namespace
} // namespace zelvora::test
