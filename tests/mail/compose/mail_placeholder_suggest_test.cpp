/*
 * Checks which values are offered for a placeholder key, in what order and from which source:
 * contacts, the sending account or values used before. Contacts go into the shared repository,
 * recent values into the preferences, and the suggestion coroutine combines them for a key,
 * account, language and recipient line. Small helpers turn each coroutine into a blocking call by
 * running the event loop until it is done. Most expectations compare plain string lists in which a
 * leading star marks a primary suggestion.
 */
#include "mail_template_store_fixture.h"

#include "repositories/contact_repository.h"
#include "services/mail/mail_placeholder_suggest.h"
#include "support/qstring_print.h"

namespace zelvora::test {
namespace {

// Takes both arguments by value, so they live in the coroutine's frame for as long as it is
// suspended.
template <class T> QCoro::Task<> mtplSuggestRun(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> out) {
    *out = co_await task;
}

// The task's result once the event loop has run it to its end.
template <class T> T mtplAwait(QCoro::Task<T>&& task) {
    // Shared with the coroutine, so a task that finishes after the timeout still writes to live
    // memory.
    auto out = std::make_shared<std::optional<T>>();
    auto run = mtplSuggestRun<T>(std::move(task), out);
    EXPECT_TRUE(QTest::qWaitFor([&] { return out->has_value(); }, 5000));
    // After a timeout the caller gets a default value, and the failure has already been recorded
    // above.
    return out->value_or(T());
}

// A void task has no result to wait for, so a flag takes its place.
void mtplAwaitVoid(QCoro::Task<>&& task) {
    auto done = std::make_shared<bool>(false);
    // The lambda captures nothing on purpose. It is a temporary that is gone after this statement,
    // and captures would die with it, while parameters are kept in the coroutine's frame.
    auto run = [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await t;
        *flag = true;
    }(std::move(task), done);
    EXPECT_TRUE(QTest::qWaitFor([&] { return *done; }, 5000));
}

class MailPlaceholderSuggest : public MailTemplateStoreFixture {
  protected:
    // The repository is a single shared instance, so it is reloaded for every test, and that has
    // to come after its tables exist.
    void SetUp() override {
        MailTemplateStoreFixture::SetUp();
        ContactRepository::ensureTables(sql());
        ContactRepository::instance().reload();
    }
    // An empty address adds no e-mail field at all, which makes a contact without any address
    // instead of one with a blank address.
    static void person(const char* name, const char* english, const char* org, const char* email) {
        Contact c;
        c.displayName = QString::fromUtf8(name);
        c.englishName = QString::fromUtf8(english);
        c.organization = QString::fromUtf8(org);
        if (*email) c.emails << ContactField{QStringLiteral("work"), QString::fromUtf8(email)};
        ContactRepository::instance().insertContact(c);
    }
    static EmailAccount sender(const char* name, const char* address) {
        EmailAccount a;
        a.id = QStringLiteral("mail-1");
        a.displayName = QString::fromUtf8(name);
        a.emailAddress = QString::fromUtf8(address);
        return a;
    }
    // The default account is a temporary that lives until the call ends. That is long enough,
    // because the wait for the task happens inside the call.
    static QList<PhSuggestion> suggest(const char* key, const char* to, const char* lang = "en",
                                       const EmailAccount& account = sender("Me", "me@example.org")) {
        return mtplAwait(mtplSuggestions(QString::fromLatin1(key), account, QString::fromLatin1(lang), QString::fromUtf8(to)));
    }
    // The star lets a single comparison cover the values, their order and which of them are
    // primary.
    static QStringList values(const QList<PhSuggestion>& list) {
        QStringList out;
        for (const PhSuggestion& s : list) out << (s.primary ? QStringLiteral("*") : QString()) + s.value;
        return out;
    }
    static void remember(const char* key, const QString& value) {
        mtplAwaitVoid(mtplRememberValue(QString::fromLatin1(key), value));
    }
    static QStringList recent(const char* key) { return mtplAwait(mtplRecentValues(QString::fromLatin1(key))); }
};

// Ann's address comes first and matches despite its capitals; Kim's, second in the line, makes
// nothing primary. Kim is stored with blanks and capitals around his address and is still found by
// the plain lower-case form.
TEST_F(MailPlaceholderSuggest, OnlyTheFirstAddressMatchesAContact) {
    person("김철수", "Chulsoo Kim", "Acme", " Kim@Acme.example ");
    person("Ann", "", "Beta", "ann@beta.example");
    const QList<PhSuggestion> names = suggest("recipient_name", "Ann <ANN@beta.example>, kim@acme.example");
    EXPECT_EQ(values(names), (QStringList{"*Ann", "김철수", "Chulsoo Kim"}));
    EXPECT_EQ(names.first().detail, QStringLiteral("Beta"));
    // The detail shows the address as stored, blanks included, which explains the two spaces after
    // the dot. Trimming is done for matching alone.
    EXPECT_EQ(names[1].detail, QStringLiteral("Acme ·  Kim@Acme.example "));
    EXPECT_EQ(values(suggest("company", "kim@acme.example")), (QStringList{"*Acme", "Beta"}));
    // Contacts that were not matched list the display name before the English one even though the
    // language is English; the language decides the order for the matched contact alone.
    EXPECT_EQ(values(suggest("recipient_name", "no address here")), (QStringList{"Ann", "김철수", "Chulsoo Kim"}))
        << "no primary without a matched contact; contacts in the store's order";
}

TEST_F(MailPlaceholderSuggest, NamesOfTheMatchedContactComeOnceAndInTheLanguagesOrder) {
    person("Ann Lee", "Ann Lee", "", "ann@x.example");
    // Display name and English name are equal here and give one suggestion, not two.
    EXPECT_EQ(values(suggest("recipient_name", "ann@x.example")), QStringList{"*Ann Lee"});
    person("이수민", "Sumin Lee", "", "sumin@x.example");
    // Cut to two entries because Ann Lee, added above, follows as an ordinary contact. Both names
    // of the matched contact are primary.
    EXPECT_EQ(values(suggest("recipient_name", "sumin@x.example", "en")).mid(0, 2), (QStringList{"*Sumin Lee", "*이수민"}));
    EXPECT_EQ(values(suggest("recipient_name", "sumin@x.example", "ko")).mid(0, 2), (QStringList{"*이수민", "*Sumin Lee"}));
}

TEST_F(MailPlaceholderSuggest, ARecentValueEqualToAContactsNameIsShownOnce) {
    person("Ann", "", "", "ann@x.example");
    // Differs from the contact's "Ann" in blanks and case alone, so it counts as the same value
    // and the contact's spelling is the one kept.
    remember("recipient_name", QStringLiteral("  ann "));
    remember("recipient_name", QStringLiteral("Bob"));
    const QList<PhSuggestion> list = suggest("recipient_name", "ann@x.example");
    EXPECT_EQ(values(list), (QStringList{"*Ann", "Bob"}));
    EXPECT_EQ(list.last().source, PhSource::recent);
}

TEST_F(MailPlaceholderSuggest, TheSendersOwnValues) {
    remember("my_name", QStringLiteral("Earlier name"));
    EXPECT_EQ(values(suggest("my_name", "", "en", sender("Me Myself", "me@example.org"))), (QStringList{"*Me Myself", "Earlier name"}));
    // A display name that merely repeats the address is not offered as a name, so the remembered
    // value is all that is left, and it is not primary.
    EXPECT_EQ(values(suggest("my_name", "", "en", sender("me@example.org", "me@example.org"))), QStringList{"Earlier name"});
    EXPECT_EQ(values(suggest("my_email", "", "en", sender("Me", "me@example.org"))), QStringList{"*me@example.org"});
    EXPECT_EQ(suggest("my_email", "", "en", sender("Me", "me@example.org")).first().source, PhSource::issuer);
    // A key with no contact, sender or remembered value behind it gives an empty list.
    EXPECT_TRUE(suggest("product", "").isEmpty());
}

TEST_F(MailPlaceholderSuggest, RecentValuesAreTenNewestFirstAndBounded) {
    // One more than the limit: PO-1 drops out and PO-11 down to PO-2 remain.
    for (int i = 1; i <= 11; ++i) remember("po_no", QStringLiteral("PO-%1").arg(i));
    QStringList expected;
    for (int i = 11; i >= 2; --i) expected << QStringLiteral("PO-%1").arg(i);
    EXPECT_EQ(recent("po_no"), expected) << "the eleventh pushes out the oldest";
    // Using a known value again moves it to the front instead of adding a second copy, so the list
    // still has ten entries.
    remember("po_no", QStringLiteral("PO-5"));
    EXPECT_EQ(recent("po_no").first(), QStringLiteral("PO-5"));
    EXPECT_EQ(recent("po_no").count(QStringLiteral("PO-5")), 1);
    const QStringList before = recent("po_no");
    // 501 characters is the shortest length that is refused; the 500 further down is still
    // accepted, so the limit is inclusive.
    for (const QString& refused : {QStringLiteral("   "), QString(501, QLatin1Char('x')), QStringLiteral("two\nlines")})
        remember("po_no", refused);
    EXPECT_EQ(recent("po_no"), before) << "blank, long and multi-line values are not remembered";
    remember("po_no", QString(500, QLatin1Char('y')));
    EXPECT_EQ(recent("po_no").first().size(), 500);
}

TEST_F(MailPlaceholderSuggest, StoredRecentListsOfOddShapes) {
    // Writes straight to the preference behind the key, whose name is "mtpl_recent_" plus the key.
    // A value that is not a list reads as empty, and the next remembered value replaces it.
    Preferences::instance().setString(QStringLiteral("mtpl_recent_amount"), QStringLiteral("not a list"));
    EXPECT_TRUE(recent("amount").isEmpty());
    remember("amount", QStringLiteral("10"));
    EXPECT_EQ(recent("amount"), QStringList{"10"});
    QStringList many;
    for (int i = 0; i < 1000; ++i) many << QString::number(i);
    // The limit is applied when writing, not when reading, so an overlong list stays as it is
    // until a value is added.
    Preferences::instance().setStringList(QStringLiteral("mtpl_recent_quantity"), many);
    EXPECT_EQ(recent("quantity").size(), 1000) << "read as stored";
    remember("quantity", QStringLiteral("new"));
    EXPECT_EQ(recent("quantity").size(), kMtplRecentMax) << "the next write is back to ten";
}

TEST_F(MailPlaceholderSuggest, QuickDatesInBothLanguages) {
    // A fixed day keeps the expected texts stable. Thirty days from 7 March crosses the month's
    // end: 24 days reach 31 March and the other 6 give 6 April.
    const QDate today(2025, 3, 7);
    QStringList en, ko;
    QList<int> days;
    for (const MtplQuickDate& d : mtplQuickDates(QStringLiteral("en"), today)) {
        en << d.value;
        days << d.days;
    }
    for (const MtplQuickDate& d : mtplQuickDates(QStringLiteral("ko"), today)) ko << d.value;
    // These offsets also end the object names of the menu's date buttons, so changing one changes
    // the name the menu tests look for.
    EXPECT_EQ(days, (QList<int>{0, 1, 7, 14, 30}));
    EXPECT_EQ(en, (QStringList{"7 March 2025", "8 March 2025", "14 March 2025", "21 March 2025", "6 April 2025"}));
    EXPECT_EQ(ko.first(), QStringLiteral("2025년 3월 7일"));
    EXPECT_EQ(ko.last(), QStringLiteral("2025년 4월 6일"));
    EXPECT_EQ(mtplSourceLabel(PhSource::recent), l10n().tr(QStringLiteral("mtpl_src_recent")));
}

TEST_F(MailPlaceholderSuggest, ContactsWithoutUsableNames) {
    // This contact is matched by its address but has no name, and the address must not be offered
    // in its place.
    person("", "", "", "only@mail.example");
    person("   ", "", "Org", "");
    // Twice the limit for remembered values: that limit does not apply to names from contacts, so
    // the whole name has to come through.
    person(QByteArray(1000, 'n').constData(), "", "", "long@x.example");
    const QList<PhSuggestion> list = suggest("recipient_name", "only@mail.example");
    for (const PhSuggestion& s : list) {
        EXPECT_FALSE(s.value.contains(QLatin1Char('@'))) << s.value.toStdString();
        EXPECT_FALSE(s.value.trimmed().isEmpty());
    }
    EXPECT_TRUE(values(list).contains(QString(1000, QLatin1Char('n'))));
}

} // namespace
} // namespace zelvora::test
