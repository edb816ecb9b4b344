/*
 * Covers what turns phone entries into stored contacts: the country of a number, the keys that
 * reveal duplicates, the conversion of a phone record, the access request, and the import itself.
 * The plain functions are checked first with tables of inputs. The later tests use the fixture's
 * store and a fake phone plugin in the shared registry, which has to be emptied before and after.
 * One duplicate rule runs through it, used both to mark candidates and to skip them on import.
 */
#include "contacts_fixture.h"

#include "models/industries.h"
#include "models/world_countries.h"
#include "platform/plugin_registry.h"
#include "services/contacts/contact_country.h"
#include "services/contacts/contact_import_service.h"
#include "support/fake_phone_contacts.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

using ContactImport = ContactsFixture;
using Rec = PhoneContactRecord;

// A leading 00 counts as a plus, and separators are ignored, the middle dot included. A shared
// code is split by the digits after it: +1 416 is Canada and +1 212 the United States, +7 701
// Kazakhstan and +7 495 Russia. Without a country code, 010 and 070 give South Korea but 02 gives
// nothing. A bare "+82" with no number behind it has no country.
TEST(ContactCountry, TheCountryOfAPhoneNumber) {
    struct Case {
        const char* number;
        std::optional<QString> country;
    } cases[] = {
        {"+82 10-1234-5678", QStringLiteral("South Korea")}, {"0082-2-123-4567", QStringLiteral("South Korea")},
        {"+1 (416) 555-0100", QStringLiteral("Canada")},     {"+1 212 555 0100", QStringLiteral("United States")},
        {"+7 701 123 4567", QStringLiteral("Kazakhstan")},   {"+7 495 123 4567", QStringLiteral("Russia")},
        {"+44 20 7946 0000", QStringLiteral("United Kingdom")}, {"+82", std::nullopt},
        {"010-1234-5678", QStringLiteral("South Korea")},    {"070-1234-5678", QStringLiteral("South Korea")},
        {"02-123-4567", std::nullopt},                       {"+999 1234", std::nullopt},
        {"+225 07 1234", QStringLiteral("Côte d'Ivoire")},   {"·+852·1234·5678", QStringLiteral("Hong Kong")},
        {"", std::nullopt},
    };
    // The table holds characters outside ASCII, so the numbers must be read as UTF-8.
    for (const Case& c : cases) EXPECT_EQ(countryFromPhone(QString::fromUtf8(c.number)), c.country) << c.number;
    // Fixed sizes make an entry lost from or added to either table show up here.
    EXPECT_EQ(kCallingCodes().size(), 185);
    EXPECT_EQ(kCanadaAreaCodes().size(), 54);
}

TEST(ContactCountry, TheCountryListHasEveryRegionButAntarcticaOnceAndSorted) {
    const QStringList& all = kAllCountries();
    EXPECT_EQ(all.size(), 197);
    // The comparison goes by code unit, so a name that began with an accented or lower-case letter
    // would belong after Zimbabwe.
    EXPECT_TRUE(std::is_sorted(all.cbegin(), all.cend()));
    EXPECT_FALSE(all.contains(QStringLiteral("Antarctica")));
    EXPECT_TRUE(all.contains(QStringLiteral("Cote d'Ivoire")));
    EXPECT_EQ(all.first(), QStringLiteral("Afghanistan"));
    EXPECT_EQ(all.last(), QStringLiteral("Zimbabwe"));
    const auto& regions = kCountriesByContinent();
    ASSERT_EQ(regions.size(), 8);
    EXPECT_EQ(regions[5].first, QStringLiteral("mena"));
    EXPECT_EQ(regions[5].second.size(), 20);
}

TEST(ContactImportKeys, PhoneKeysAndTheDuplicateCheck) {
    // The national form with its leading 0 and the form with +82 must lead to one key. The number
    // in the next check keeps just its digits.
    EXPECT_EQ(contactPhoneKey(QStringLiteral("+82 10 1234 5678")), contactPhoneKey(QStringLiteral("010-1234-5678")));
    EXPECT_EQ(contactPhoneKey(QStringLiteral("+1 (212) 555")), QStringLiteral("1212555"));
    const auto with = [](const QString& name, const QString& phone, const QString& email) {
        Contact c{.displayName = name};
        if (!phone.isEmpty()) c.phones << ContactField{QStringLiteral("cell"), phone};
        if (!email.isEmpty()) c.emails << ContactField{QStringLiteral("home"), email};
        return c;
    };
    // Each known contact stands for one rule: Mira for a phone number, Kim for an address, Short
    // for a number too short to be a key, and Solo for a name with nothing else.
    const ContactDedupe known({with(QStringLiteral("Mira"), QStringLiteral("010-1234-5678"), {}), with(QStringLiteral("Kim"), {}, QStringLiteral("K@X.org")),
                               with(QStringLiteral("Short"), QStringLiteral("12-34"), {}), with(QStringLiteral("Solo"), {}, {})});
    struct Case {
        const char* name;
        Contact c;
        bool duplicate;
    } cases[] = {
        {"same number, other form", with(QStringLiteral("Other"), QStringLiteral("+82 10 1234 5678"), {}), true},
        {"same address, other case", with(QStringLiteral("Other"), {}, QStringLiteral(" k@x.ORG ")), true},
        {"same name, other number", with(QStringLiteral("Mira"), QStringLiteral("010-9999-0000"), {}), false},
        {"a short number is no key", with(QStringLiteral("New"), QStringLiteral("12-34"), {}), false},
        {"same name, nothing else", with(QStringLiteral(" solo "), {}, {}), true},
        {"a short number alone judges by name", with(QStringLiteral("Short"), QStringLiteral("1234"), {}), true},
    };
    // A usable number or address decides when there is one, so another Mira with a different
    // number is new. The name counts when there is neither, trimmed and without regard to case.
    // "12-34" is too short to count, so Short is matched by name, while New with the same digits
    // is not a duplicate.
    for (const Case& c : cases) EXPECT_EQ(known.isDuplicate(c.c), c.duplicate) << c.name;
}

TEST(ContactImportKeys, PhoneEntriesBecomeContacts) {
    Rec hangul;
    hangul.firstName = QStringLiteral(" 서연 ");
    hangul.lastName = QStringLiteral("이");
    // Six numbers go in and five come out, because the blank one is dropped. The labels shrink to
    // fewer types: workMobile becomes cell, homeFax home and companyMain work, while main and
    // other stay.
    hangul.phones = {{QStringLiteral(" 010-1 "), Rec::PhoneLabel::workMobile}, {QStringLiteral(" "), Rec::PhoneLabel::home},
                     {QStringLiteral("02"), Rec::PhoneLabel::homeFax}, {QStringLiteral("03"), Rec::PhoneLabel::companyMain},
                     {QStringLiteral("04"), Rec::PhoneLabel::main}, {QStringLiteral("05"), Rec::PhoneLabel::other}};
    hangul.addresses = {{QString(), QStringLiteral(" 1 Jong-ro, Seoul "), QString(), QString(), QString(), QString(), Rec::Label::work},
                        {QString(), QString(), QString(), QString(), QString(), QString(), Rec::Label::home}};
    // The contact has room for one organisation and job title. The first entry supplies both, and
    // "Second" is left out.
    hangul.organizations = {{QStringLiteral(" Centre "), QStringLiteral(" Host ")}, {QStringLiteral("Second"), QString()}};
    const Contact c = contactFromPhone(hangul);
    EXPECT_EQ(c.displayName, QStringLiteral("이서연")) << "family name first, no space";
    // A Hangul name leaves the English name empty, whereas the Latin name further down fills both
    // fields.
    EXPECT_TRUE(c.englishName.isEmpty());
    QStringList types;
    for (const ContactField& f : c.phones) types << f.type;
    EXPECT_EQ(types, (QStringList{"cell", "home", "work", "main", "other"}));
    ASSERT_EQ(c.addresses.size(), 1) << "an empty address is dropped";
    EXPECT_EQ(c.addresses[0].street, QStringLiteral("1 Jong-ro, Seoul")) << "the formatted address stands in";
    EXPECT_EQ(c.addresses[0].type, QStringLiteral("work"));
    EXPECT_EQ(c.organization, QStringLiteral("Centre"));
    EXPECT_EQ(c.jobTitle, QStringLiteral("Host"));

    Rec latin;
    latin.firstName = QStringLiteral("Ana");
    latin.lastName = QStringLiteral("Souza");
    latin.emails = {{QStringLiteral(" a@x.org "), Rec::Label::work}};
    // The address is trimmed and stored with the type "other", and the empty string adds no field.
    latin.websites = {QStringLiteral(" https://x.org "), QStringLiteral("")};
    const Contact l = contactFromPhone(latin);
    EXPECT_EQ(l.displayName, QStringLiteral("Ana Souza"));
    EXPECT_EQ(l.englishName, QStringLiteral("Ana Souza"));
    EXPECT_EQ(l.emails, (QList<ContactField>{{QStringLiteral("work"), QStringLiteral("a@x.org")}}));
    EXPECT_EQ(l.urls, (QList<ContactField>{{QStringLiteral("other"), QStringLiteral("https://x.org")}}));
}

TEST_F(ContactImport, WithoutAPhoneStoreTheImportSaysSoAndWithOneItReadsNamedEntries) {
    // The registry is shared by the whole process, so a plugin left by another test has to go
    // before absence can be checked.
    PluginRegistry::instance().clear();
    try {
        readPhoneContacts();
        ADD_FAILURE() << "read without a phone store";
    } catch (const std::exception& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), L10nService::instance().tr(QStringLiteral("ctPhoneContactsAbsent")));
    }
    EXPECT_THROW(requestPhoneContactsAccess(), std::exception);

    auto* phone = new FakePhoneContacts;
    PluginRegistry::instance().registerPlugin(phone);
    struct Case {
        PhoneContactsStatus now, answer;
        PhoneContactsAccess access;
        int requests;
    } cases[] = {
        {PhoneContactsStatus::limited, PhoneContactsStatus::granted, PhoneContactsAccess::granted, 0},
        {PhoneContactsStatus::restricted, PhoneContactsStatus::granted, PhoneContactsAccess::permanentlyDenied, 0},
        {PhoneContactsStatus::notDetermined, PhoneContactsStatus::denied, PhoneContactsAccess::denied, 1},
        {PhoneContactsStatus::denied, PhoneContactsStatus::permanentlyDenied, PhoneContactsAccess::permanentlyDenied, 1},
        {PhoneContactsStatus::notDetermined, PhoneContactsStatus::granted, PhoneContactsAccess::granted, 1},
    };
    // Limited access is good enough and asks nothing. Restricted cannot be changed by asking, so
    // it counts as permanently denied with 0 requests, although the fake would have granted it.
    // The other states ask once and take the answer.
    for (const Case& c : cases) {
        phone->statusNow = c.now;
        phone->answer = c.answer;
        // The counter belongs to the one fake that serves the whole table, so it starts again for
        // each case.
        phone->requests = 0;
        EXPECT_EQ(requestPhoneContactsAccess(), c.access);
        EXPECT_EQ(phone->requests, c.requests);
    }
    openPhoneContactsSettings();
    EXPECT_EQ(phone->settingsOpened, 1);

    Rec orgOnly;
    orgOnly.organizations = {{QStringLiteral("Only a company"), QString()}};
    Rec named;
    named.displayName = QStringLiteral("Named");
    // The entry with just an organisation has no name and must be left out, so one contact is read
    // from two entries.
    phone->entries = {orgOnly, named};
    const QList<Contact> read = readPhoneContacts();
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].displayName, QStringLiteral("Named"));
    // Leaves the registry empty for the tests that follow.
    PluginRegistry::instance().clear();
}

TEST_F(ContactImport, CandidatesAreMarkedAndSortedAndTheImportSkipsDuplicates) {
    store().insertContact(person(QStringLiteral("Stored"), QStringLiteral("010-1111-2222")));
    const QList<Contact> incoming = {person(QStringLiteral("zed"), {}, QStringLiteral("Z@x.org")), person(QStringLiteral("Zed too"), {}, QStringLiteral("z@X.org")),
                                     person(QStringLiteral("Bo"), QStringLiteral("010-3333-4444")), person(QStringLiteral("Bo"), QStringLiteral("010-5555-6666")),
                                     person(QStringLiteral("Again"), QStringLiteral("+82 10-1111-2222")), person(QStringLiteral("Solo")),
                                     person(QStringLiteral("solo"))};
    // Marking looks at the store and at the earlier incoming entries. "Again" has the stored
    // number in its +82 form, "Zed too" the address of "zed", and "solo" the name of "Solo". The
    // two called Bo differ in number, so both are new.
    const QList<ContactImportCandidate> cands = contactCandidates(incoming, store().contacts());
    QStringList shown;
    for (const ContactImportCandidate& c : cands) shown << c.contact.displayName + (c.duplicate ? QStringLiteral("*") : QString());
    // The sort ignores case, and "Solo" stays ahead of "solo*" as it came in.
    EXPECT_EQ(shown, (QStringList{"Again*", "Bo", "Bo", "Solo", "solo*", "zed", "Zed too*"}));

    QSignalSpy changed(&store(), &ContactRepository::changed);
    // The pair is contacts added and contacts skipped, and 4 and 3 account for the seven incoming.
    // With the one stored before, the store then holds five.
    EXPECT_EQ(importContactsSkippingDuplicates(incoming), std::make_pair(4, 3));
    EXPECT_EQ(store().contacts().size(), 5);
    // Clears the signals of the first import, so the count below belongs to the second alone.
    changed.clear();
    EXPECT_EQ(importContactsSkippingDuplicates(incoming), std::make_pair(0, 7));
    EXPECT_EQ(changed.count(), 0) << "nothing new, no reload";
}

TEST_F(ContactImport, CommunitiesAreTheUsersOwnList) {
    EXPECT_TRUE(loadCustomIndustries().isEmpty());
    addCustomIndustry(QStringLiteral("  Seoul choir "));
    addCustomIndustry(QStringLiteral("Seoul choir"));
    addCustomIndustry(QStringLiteral("seoul choir"));
    addCustomIndustry(QStringLiteral("   "));
    // Names are trimmed before they are compared, so the second entry repeats the first. The
    // comparison respects case, which keeps "seoul choir" as its own entry, and the blank one is
    // ignored.
    EXPECT_EQ(loadCustomIndustries(), (QStringList{"Seoul choir", "seoul choir"}));
    // A community without a translation is shown under its own name.
    EXPECT_EQ(industryLabel(QStringLiteral("x")), QStringLiteral("x"));
    // Stores a number under the key that normally holds the list.
    Preferences::instance().setInt(kContactCommunitiesKey, 7);
    EXPECT_TRUE(loadCustomIndustries().isEmpty()) << "a preference of the wrong type reads as none";
}

} // namespace
} // namespace zelvora::test
