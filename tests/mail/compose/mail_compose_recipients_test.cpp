/*
 * Covers the recipient fields of the compose: the chips made from their entries, the address book
 * panel and the suggestions while typing. A fixture stores three contacts and a group of two, so
 * rows, filters and suggestions have known answers. The address book covers the form or stands
 * beside it depending on the window's width, so several cases open windows of chosen sizes. The
 * chosen group and search text are kept in the compose's state, and a reopened panel is checked
 * against them.
 */
#include "mail/compose/compose_fixture.h"

#include "repositories/contact_repository.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_address_book_panel.h"
#include "ui/mail/compose/mail_recipient_chips.h"

#include <QToolButton>

namespace zelvora::test {
namespace {

// Three contacts with addresses, one group holding two of them.
class ComposeRecipientsUi : public ComposeFixture {
  protected:
    void SetUp() override {
        ComposeFixture::SetUp();
        ContactRepository& store = ContactRepository::instance();
        // The tables must exist before the repository reloads from them and the contacts are
        // inserted. The repository is a singleton that lives on between tests, so it is reloaded
        // for each one.
        ContactRepository::ensureTables(database().sql());
        store.reload();
        for (const auto& [name, email] : {std::pair{"Ari Kim", "ari@example.org"}, std::pair{"Bora Lee", "bora@example.org"},
                                          std::pair{"Chan Park", "chan@example.org"}}) {
            Contact c;
            c.displayName = QString::fromLatin1(name);
            c.emails << ContactField{QStringLiteral("work"), QString::fromLatin1(email)};
            // The ids keep the order of insertion: 0 is Ari, 1 is Bora and 2 is Chan.
            ids << store.insertContact(c).id;
        }
        group = store.createGroup(QStringLiteral("Team")).id;
        // Ari and Chan join the group and Bora stays out, so the group filter shows two of the
        // three contacts.
        store.setGroupsOfContact(ids[0], {group});
        store.setGroupsOfContact(ids[2], {group});
    }
    static RecipientChips* chips(MailComposeDialog* c, const char* name) {
        // Skips chips of that name that are not visible. Null means that none is on show yet,
        // which lets the polling callers try again.
        for (RecipientChips* r : c->findChildren<RecipientChips*>(QString::fromLatin1(name)))
            if (r->isVisible()) return r;
        return nullptr;
    }
    static AddressBookPanel* book(MailComposeDialog* c) {
        for (AddressBookPanel* p : c->findChildren<AddressBookPanel*>())
            if (p->isVisible()) return p;
        return nullptr;
    }
    QStringList ids;
    QString group;
};

TEST_F(ComposeRecipientsUi, ChipsShowEachEntryAndMarkTheInvalidOne) {
    MailComposeOptions o;
    // Both the semicolon and the comma separate entries, which gives three: a bare address, an
    // address with a name, and text that is no address.
    o.initialTo = QStringLiteral("ari@example.org; Bee <bee@x.org>, not an address");
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    RecipientChips* to = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((to = chips(c, "mrcp-to")) != nullptr && to->faces().size() == 3, 5000);
    EXPECT_EQ(to->faces()[0].text, QStringLiteral("Ari Kim")) << "the contact's name wins";
    EXPECT_TRUE(to->faces()[0].valid);
    EXPECT_TRUE(to->faces()[1].valid);
    EXPECT_FALSE(to->faces()[2].valid);
    // The invalid entry stops the sending, and the message quotes it as it was typed.
    c->_send();
    EXPECT_EQ(c->state()._error, L10nService::instance().t(QStringLiteral("mailErrorInvalidRecipient"),
                                                           {{QStringLiteral("entry"), QStringLiteral("not an address")}}));
    EXPECT_TRUE(shot(window.get(), QStringLiteral("chips-invalid-en")));
}

TEST_F(ComposeRecipientsUi, ThePhonePageFoldsManyEntriesIntoAMoreChip) {
    openWindow(700, 860);
    MailComposeOptions o;
    o.initialTo = QStringLiteral("a@x.org, b@x.org, c@x.org, d@x.org, e@x.org");
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->state()._phoneLayout);
    RecipientChips* to = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((to = chips(c, "mrcp-to")) != nullptr && !to->faces().isEmpty(), 5000);
    // Five addresses end up as three faces, the last of them the chip that stands for the folded
    // rest.
    ASSERT_EQ(to->faces().size(), 3);
    EXPECT_EQ(to->faces().last().kind, RecipientChips::Face::Kind::more);
    EXPECT_TRUE(shot(window.get(), QStringLiteral("phone-more-chip-en")));
}

TEST_F(ComposeRecipientsUi, TheAddressBookCoversTheFormBelow1140AndStandsBesideItAbove) {
    // The two widths lie on either side of the limit. The branch below compares with the compose's
    // own constant, so each round checks the layout that belongs to its width.
    for (const int width : {1000, 1200}) {
        openWindow(width, 800);
        MailComposeDialog* c = open();
        ASSERT_TRUE(c);
        QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookTo")), Qt::LeftButton);
        AddressBookPanel* panel = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((panel = book(c)) != nullptr, 5000);
        EXPECT_EQ(panel->target(), QStringLiteral("to"));
        auto* summary = c->findChild<QLabel*>(QStringLiteral("mailComposeBookSummary"));
        if (width < MailComposeDialog::kBookBesideFrom) {
            EXPECT_TRUE(c->_addressBookOverlay());
            EXPECT_FALSE(c->state()._subject->isVisible()) << "the form is covered";
            ASSERT_TRUE(summary);
            EXPECT_EQ(summary->text(), QStringLiteral("To: —"));
        } else {
            EXPECT_FALSE(c->_addressBookOverlay());
            EXPECT_TRUE(c->state()._subject->isVisible());
            EXPECT_EQ(panel->width(), 400);
            // The form's width is polled because the layout may still be settling when the panel
            // is already visible.
            QTRY_COMPARE_WITH_TIMEOUT(c->findChild<QWidget*>(QStringLiteral("mailComposeForm"))->width(), MailComposeDialog::kModalWidth, 5000);
        }
        EXPECT_TRUE(shot(window.get(), QStringLiteral("address-book-%1-en").arg(width)));
        // A pick fills the field once, however often it comes.
        panel->tapRow(0);
        panel->tapRow(0);
        // Row 0 is Ari, and only the address goes into the field, without the name. The second tap
        // neither removes it nor adds it again.
        EXPECT_EQ(c->state()._to->text(), QStringLiteral("ari@example.org"));
        if (summary) { EXPECT_EQ(summary->text(), QStringLiteral("To: ari@example.org")); }
        // Each round closes its compose and confirms the result before the next round opens a
        // window of another width.
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
    }
}

TEST_F(ComposeRecipientsUi, TheBookKeepsItsGroupAndSearchAndEscClosesItFirst) {
    openWindow(1000, 800);
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    // The Cc row has to be unfolded first, as its address book button is pressed next.
    c->findChild<QPushButton*>(QStringLiteral("mailComposeCcToggle"))->click();
    QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookCc")), Qt::LeftButton);
    AddressBookPanel* panel = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((panel = book(c)) != nullptr, 5000);
    EXPECT_EQ(panel->target(), QStringLiteral("cc"));
    // The group chip and the search box, as the user presses and types them.
    QToolButton* team = nullptr;
    // The group's button is recognised by the id in its property, so the search does not depend on
    // the label.
    for (QToolButton* b : panel->findChildren<QToolButton*>())
        if (b->property("abpGroup").toString() == group) team = b;
    ASSERT_TRUE(team);
    team->click();
    EXPECT_EQ(c->state()._bookGroup, std::optional<QString>(group));
    EXPECT_EQ(panel->shownContacts().size(), 2);
    auto* search = panel->findChild<QLineEdit*>();
    ASSERT_TRUE(search);
    search->setFocus();
    // Sent as single key presses to the focused box, so the query takes the same way as real
    // typing.
    QTest::keyClicks(search, QStringLiteral("chan"));
    EXPECT_EQ(c->state()._bookQuery, QStringLiteral("chan"));
    // Both filters apply together: the group leaves Ari and Chan, and the search then leaves Chan
    // alone.
    ASSERT_EQ(panel->shownContacts().size(), 1);
    panel->tapRow(0);
    EXPECT_EQ(c->state()._cc->text(), QStringLiteral("chan@example.org"));
    EXPECT_TRUE(c->state()._showCc);
    // Esc closes the book that covers the form, not the compose.
    QTest::keyClick(c, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!c->state()._bookOpen, 5000);
    // An empty result means that the compose has not finished, so the key went no further than the
    // book.
    EXPECT_FALSE(result->has_value());
    QTRY_VERIFY_WITH_TIMEOUT(c->state()._subject->isVisible(), 5000);
    QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookCc")), Qt::LeftButton);
    // The panel is looked up again after reopening, since the old pointer may belong to a panel
    // that is gone.
    QTRY_VERIFY_WITH_TIMEOUT((panel = book(c)) != nullptr, 5000);
    EXPECT_EQ(panel->groupId(), std::optional<QString>(group));
    EXPECT_EQ(panel->query(), QStringLiteral("chan"));
    // The same button closes it; the other field's button moves it there.
    QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookTo")), Qt::LeftButton);
    // The target is part of the condition because a panel is already open for Cc, and its mere
    // presence would end the wait too early.
    QTRY_VERIFY_WITH_TIMEOUT((panel = book(c)) != nullptr && panel->target() == QStringLiteral("to"), 5000);
    QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookTo")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!c->state()._bookOpen && book(c) == nullptr, 5000);
}

TEST_F(ComposeRecipientsUi, TypingOffersContactsAndAChoiceCompletesTheEntry) {
    MailComposeDialog* c = open();
    ASSERT_TRUE(c);
    auto* field = c->findChild<ContactsAutocomplete*>(QStringLiteral("mailComposeToField"));
    ASSERT_TRUE(field);
    field->lineEdit()->setFocus();
    // Real key presses are used because QLineEdit does not emit textEdited when its text is set
    // from code.
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bo"));
    QTRY_VERIFY_WITH_TIMEOUT(!field->shownOptions().isEmpty(), 5000);
    EXPECT_EQ(field->shownOptions().first(), (ContactEmailOption{QStringLiteral("Bora Lee"), QStringLiteral("bora@example.org")}));
    EXPECT_TRUE(shot(window.get(), QStringLiteral("autocomplete-en")));
    field->choose(0);
    // The choice replaces the typed "bo" and adds a comma and a space, so the next entry can
    // follow directly.
    EXPECT_EQ(c->state()._to->text(), QStringLiteral("bora@example.org, "));
    EXPECT_TRUE(c->_isDirty());
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

TEST_F(ComposeRecipientsUi, PicturesInKorean) {
    setLanguage("ko");
    MailComposeOptions o;
    o.initialTo = QStringLiteral("ari@example.org; 비 <bee@x.org>, 주소 아님");
    MailComposeDialog* c = open(o);
    ASSERT_TRUE(c);
    // The null check comes first because the chips may not be there on an early poll.
    QTRY_VERIFY_WITH_TIMEOUT(chips(c, "mrcp-to") && chips(c, "mrcp-to")->faces().size() == 3, 5000);
    EXPECT_TRUE(shot(window.get(), QStringLiteral("chips-invalid-ko")));
    QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookTo")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(book(c) != nullptr, 5000);
    EXPECT_TRUE(shot(window.get(), QStringLiteral("address-book-1280-ko")));
    c->_finish(false);
    ASSERT_TRUE(closedWith(false));
    // Both widths are below the limit for standing beside the form, so the book must cover it in
    // each round. Only the narrower one is also photographed with its folded chips.
    for (const int width : {1000, 700}) {
        openWindow(width, 860);
        o.initialTo = QStringLiteral("a@x.org, b@x.org, c@x.org, d@x.org");
        c = open(o);
        ASSERT_TRUE(c);
        if (width == 700) { EXPECT_TRUE(shot(window.get(), QStringLiteral("phone-more-chip-ko"))); }
        QTest::mouseClick(c->findChild<QToolButton*>(QStringLiteral("mailComposeBookTo")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(book(c) != nullptr, 5000);
        EXPECT_TRUE(c->_addressBookOverlay());
        EXPECT_TRUE(shot(window.get(), QStringLiteral("address-book-%1-ko").arg(width)));
        c->_finish(false);
        ASSERT_TRUE(closedWith(false));
    }
    setLanguage("en");
}

} // namespace
} // namespace zelvora::test
