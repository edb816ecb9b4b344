/*
 * Checks how mail template values are worked out from a sender account, the stored contacts and a
 * language code. The tests put contacts into the fixture's store and then call free functions that
 * take no store argument, so the two are linked only through that shared store. Address parsing is
 * tested first, then recipient lookup, which starts from an address text, and then the value maps
 * that combine sender, recipient and date. The map builders and the source loader are
 * asynchronous, so their results go through awaitTask before anything is checked.
 */
#include "contacts/contacts_fixture.h"

#include "services/mail/mail_template_values.h"
#include "support/await_task.h"
#include "support/qstring_print.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

class MtplValuesTest : public ContactsFixture {
  protected:
    // Texts are stored exactly as given, so a test can pass padded or empty ones on purpose. Each
    // address gets the same "work" label, and the list order is kept.
    static Contact mtplPerson(const QString& display, const QString& english, const QString& org, QStringList emails) {
        Contact c;
        c.displayName = display;
        c.englishName = english;
        c.organization = org;
        for (const QString& e : emails) c.emails << ContactField{QStringLiteral("work"), e};
        return c;
    }
    static EmailAccount account(const QString& name, const QString& address) {
        EmailAccount a;
        a.id = QStringLiteral("mail-1");
        a.displayName = name;
        a.emailAddress = address;
        return a;
    }
};

TEST_F(MtplValuesTest, FirstAddressIsAsciiAndLowerCased) {
    // Only the first address of the list comes back: the display name and brackets are dropped,
    // the "+x" tag stays, and both local part and domain are lower-cased.
    EXPECT_EQ(mtplFirstAddress(QStringLiteral("Kim <KIM.Lee+x@Mail.Example.COM>, b@c.de")), QStringLiteral("kim.lee+x@mail.example.com"));
    // A domain without a dot does not count as an address, so the result is empty, just as for a
    // null string.
    EXPECT_FALSE(mtplFirstAddress(QStringLiteral("nobody@localhost")));
    EXPECT_FALSE(mtplFirstAddress(QString()));
    // JavaScript's \w is ASCII: a Hangul local part is not part of the address.
    EXPECT_EQ(mtplFirstAddress(QStringLiteral("김철수x@example.kr")), QStringLiteral("x@example.kr"));
}

TEST_F(MtplValuesTest, RecipientMatchesTheFirstContactWithTheAddress) {
    // The padding around the organization and the address is deliberate: the lookup must still
    // match, and the organization must come back trimmed.
    store().insertContact(mtplPerson(QStringLiteral("김철수"), QStringLiteral("Chulsoo Kim"), QStringLiteral("  Tavir Press "),
                                     {QStringLiteral("  kim@example.com ")}));
    store().insertContact(mtplPerson(QStringLiteral("박영희"), QString(), QStringLiteral("Other"), {QStringLiteral("park@example.com")}));
    store().insertContact(mtplPerson(QString(), QString(), QString(), {QStringLiteral("lone@example.com")}));
    // Ordered after 김철수 by name: the store's first match wins.
    store().insertContact(mtplPerson(QStringLiteral("허준"), QString(), QStringLiteral("Late"), {QStringLiteral("kim@example.com")}));

    const QString to = QStringLiteral("Kim <KIM@EXAMPLE.COM>; park@example.com");
    EXPECT_EQ(mtplRecipientFor(to, QStringLiteral("en")), (MtplRecipientValues{QStringLiteral("Tavir Press"), QStringLiteral("Chulsoo Kim")}));
    EXPECT_EQ(mtplRecipientFor(to, QStringLiteral("ko")), (MtplRecipientValues{QStringLiteral("Tavir Press"), QStringLiteral("김철수")}));
    // With no English name stored, "en" falls back to the display name.
    EXPECT_EQ(mtplRecipientFor(QStringLiteral("park@example.com"), QStringLiteral("en")),
              (MtplRecipientValues{QStringLiteral("Other"), QStringLiteral("박영희")}));
    // The effective name is the address: no name.
    EXPECT_EQ(mtplRecipientFor(QStringLiteral("lone@example.com"), QStringLiteral("en")), (MtplRecipientValues{}));
    EXPECT_EQ(mtplRecipientFor(QStringLiteral("stranger@example.com"), QStringLiteral("en")), (MtplRecipientValues{}));
    EXPECT_EQ(mtplRecipientFor(QStringLiteral("no address here"), QStringLiteral("en")), (MtplRecipientValues{}));
}

TEST_F(MtplValuesTest, NoNameLabelsAndOddAddressesGiveNoName) {
    Contact noName;
    // The blank entry comes before the real address, so the contact's first address is not the one
    // being looked up.
    noName.emails << ContactField{QStringLiteral("work"), QString()} << ContactField{QStringLiteral("work"), QStringLiteral("x@y.org")};
    store().insertContact(noName);
    // This label is Korean for "(no name)". Even when stored as a real display name, it must not
    // reach a template as a person's name, in either language.
    Contact labelled = mtplPerson(QStringLiteral("(이름 없음)"), QString(), QString(), {QStringLiteral("z@y.org")});
    store().insertContact(labelled);
    Contact odd = mtplPerson(QStringLiteral("Odd"), QString(), QString(), {QStringLiteral("not an address"), QStringLiteral("@@"), QString()});
    store().insertContact(odd);
    for (const char* lang : {"en", "ko"}) {
        EXPECT_EQ(mtplRecipientFor(QStringLiteral("x@y.org"), QString::fromLatin1(lang)).name, QString()) << lang;
        EXPECT_EQ(mtplRecipientFor(QStringLiteral("z@y.org"), QString::fromLatin1(lang)).name, QString()) << lang;
    }
    // The text equals an entry stored for the contact "Odd", yet nothing in it parses as an
    // address, so there is no match.
    EXPECT_EQ(mtplRecipientFor(QStringLiteral("not an address"), QStringLiteral("en")), (MtplRecipientValues{}));
}

TEST_F(MtplValuesTest, KnownValuesHoldOnlyWhatIsKnown) {
    store().insertContact(mtplPerson(QStringLiteral("김철수"), QString(), QStringLiteral("Tavir Press"), {QStringLiteral("kim@example.com")}));
    const MtplValues sender = awaitTask(mtplSenderValues(account(QStringLiteral("  Hong  "), QStringLiteral(" hong@example.com "))));
    EXPECT_EQ(sender.value(QStringLiteral("my_name")), QStringLiteral("Hong"));
    EXPECT_EQ(sender.value(QStringLiteral("my_email")), QStringLiteral("hong@example.com"));
    // Presence is checked with contains because value returns an empty string for a missing key as
    // well as for an empty one.
    EXPECT_TRUE(sender.contains(QStringLiteral("my_company")));
    EXPECT_EQ(sender.value(QStringLiteral("website")), QString());

    const MtplValues known = awaitTask(mtplKnownValues(account(QStringLiteral("Hong"), QStringLiteral("hong@example.com")), QStringLiteral("ko"),
                                                       QStringLiteral("kim@example.com")));
    // Comparing the whole map also rules out extra keys: my_company, present in the sender values
    // above, must not appear here even with an empty value. The company entry is the recipient's
    // organization, not the sender's.
    EXPECT_EQ(known,
              (MtplValues{{QStringLiteral("my_name"), QStringLiteral("Hong")},
                          {QStringLiteral("my_email"), QStringLiteral("hong@example.com")},
                          {QStringLiteral("recipient_name"), QStringLiteral("김철수")},
                          {QStringLiteral("company"), QStringLiteral("Tavir Press")},
                          {QStringLiteral("date"), mtplDateFor(QStringLiteral("ko"))}}));

    // A display name that is an address is no name; no contact, no recipient values.
    const MtplValues bare = awaitTask(mtplKnownValues(account(QStringLiteral("hong@example.com"), QStringLiteral("hong@example.com")),
                                                      QStringLiteral("en"), QStringLiteral("who@example.com")));
    // The two keys are my_email and date, which need neither a contact nor a usable display name.
    EXPECT_EQ(bare.keys().size(), 2);
    EXPECT_EQ(bare.value(QStringLiteral("my_email")), QStringLiteral("hong@example.com"));
    EXPECT_EQ(bare.value(QStringLiteral("date")), mtplDateFor(QStringLiteral("en")));
    for (const char* never : {"my_company", "my_phone", "website", "my_title", "my_name", "recipient_name", "company"})
        EXPECT_FALSE(bare.contains(QString::fromLatin1(never))) << never;
}

TEST_F(MtplValuesTest, EnsureSourcesLeavesALoadedStoreAlone) {
    // The rest only means something for a store that is already loaded, so the test stops here
    // otherwise.
    ASSERT_TRUE(store().loaded());
    // A row written behind the store's back: a reload would show it.
    database().sql().exec(QStringLiteral("INSERT INTO contacts (id, display_name) VALUES ('ct-raw', 'Raw')"));
    // The spy records only signals emitted after it is created, so it has to exist before the call
    // under test.
    QSignalSpy reloaded(&store(), &ContactRepository::changed);
    awaitTask(mtplEnsureSources());
    EXPECT_EQ(reloaded.count(), 0);
    EXPECT_TRUE(store().contacts().isEmpty());
    // The explicit reload brings in the raw row, taking the list from 0 to 1. This proves the
    // insert worked, so the empty list above really came from the store not being reloaded.
    store().reload();
    EXPECT_EQ(store().contacts().size(), 1);
}

} // namespace
} // namespace zelvora::test
