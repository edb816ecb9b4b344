/*
 * Checks how contact records are built and read without going through the store: lists parsed from
 * JSON text, the name shown for a contact, partial copies and rows given as SQL maps. The JSON
 * tests run tables of text against expected lists, then write lists out and read them again, so
 * reader and writer are held to the same form. The name test switches the language of the shared
 * L10nService and leaves it on English.
 */
#include "contacts_fixture.h"

#include "models/contact.h"

namespace zelvora::test {
namespace {

// Two kinds of mismatch are told apart. An array element that is no object is skipped, so the 3
// before the work entry costs nothing, while an object whose type is a number empties the whole
// list.
TEST(ContactRecord, JsonColumnsReadWhatTheyCanAndFailWholeOnWrongKinds) {
    struct Case {
        const char* name;
        QString text;
        QList<ContactField> fields;
    } cases[] = {
        {"empty", QString(), {}},
        {"only spaces", QStringLiteral("   "), {}},
        {"an object, not a list", QStringLiteral(R"({"type":"home","value":"a@b"})"), {}},
        {"a number is skipped", QStringLiteral(R"([3,{"type":"work","value":"a@b"}])"), {{QStringLiteral("work"), QStringLiteral("a@b")}}},
        {"a numeric type fails the list", QStringLiteral(R"([{"type":5,"value":"a@b"}])"), {}},
        {"no type reads empty", QStringLiteral(R"([{"value":"a@b"}])"), {{QString(), QStringLiteral("a@b")}}},
        {"broken JSON", QStringLiteral(R"([{"type":"home")"), {}},
        {"deep arrays", QString(QStringLiteral("[")).repeated(5000) + QString(QStringLiteral("]")).repeated(5000), {}},
    };
    // Failure and a truly empty column give the same empty list, so a caller cannot tell them
    // apart by the result. The deep case is 5000 opening and 5000 closing brackets, balanced JSON
    // that must still end in an empty list and not exhaust the stack.
    for (const Case& c : cases) EXPECT_EQ(ContactField::listFromJsonString(c.text), c.fields) << c.name;

    // This address has no type and a null street. A missing address type becomes "home", unlike a
    // ContactField, whose missing type stays empty, and the null reads as empty text without
    // failing the list.
    const QList<ContactAddress> addrs = ContactAddress::listFromJsonString(QStringLiteral(R"([{"city":"Seoul","street":null}])"));
    ASSERT_EQ(addrs.size(), 1);
    EXPECT_EQ(addrs[0].type, QStringLiteral("home"));
    EXPECT_EQ(addrs[0].city, QStringLiteral("Seoul"));
    EXPECT_TRUE(addrs[0].street.isEmpty());
    // The written form keeps its key order.
    EXPECT_EQ(ContactAddress::listToJsonString(addrs),
              QStringLiteral(R"([{"type":"home","street":"","city":"Seoul","region":"","postalCode":"","country":""}])"));
}

// The columns as written read back at once; every near miss of that form reads as JSON says.
TEST(ContactRecord, TheWrittenFormAndItsNearMissesReadAsJsonSays) {
    // The expected entry for the cases that spell the same data differently, by spacing, key order
    // or an extra member.
    const ContactField home{QStringLiteral("home"), QStringLiteral("a@b")};
    struct Case {
        const char* name;
        QString text;
        QList<ContactField> fields;
    } cases[] = {
        {"as written", QStringLiteral(R"([{"type":"home","value":"a@b"}])"), {home}},
        {"two, Korean", QStringLiteral(R"([{"type":"home","value":"a@b"},{"type":"회사","value":"김 씨"}])"),
         {home, {QStringLiteral("회사"), QStringLiteral("김 씨")}}},
        {"spaces between tokens", QStringLiteral(R"( [ { "type" : "home" , "value" : "a@b" } ] )"), {home}},
        {"keys the other way", QStringLiteral(R"([{"value":"a@b","type":"home"}])"), {home}},
        {"a member more", QStringLiteral(R"([{"type":"home","value":"a@b","x":[1]}])"), {home}},
        {"escapes", QStringLiteral(R"([{"type":"home","value":"a\"b\\c\u00e9\n"}])"), {{QStringLiteral("home"), QStringLiteral("a\"b\\c\u00e9\n")}}},
        {"an emoji", QStringLiteral(R"([{"type":"home","value":"a😀b"}])"), {{QStringLiteral("home"), QStringLiteral("a😀b")}}},
        {"a numeric value fails the list", QStringLiteral(R"([{"type":"home","value":7}])"), {}},
        {"text after the list", QStringLiteral(R"([{"type":"home","value":"a@b"}]x)"), {}},
        {"a comma before the end", QStringLiteral(R"([{"type":"home","value":"a@b"},])"), {}},
        {"no end", QStringLiteral(R"([{"type":"home","value":"a@b"})"), {}},
        {"a text cut off", QStringLiteral(R"([{"type":"home","value":"a@b)"), {}},
        {"a raw line break in a text", QStringLiteral("[{\"type\":\"home\",\"value\":\"a\nb\"}]"), {}},
    };
    // In the escapes case the raw literal hands the backslashes to the reader, while the expected
    // text has them already resolved by C++. The line break case uses an ordinary literal, so a
    // real newline sits inside the JSON string, which JSON forbids unescaped.
    for (const Case& c : cases) EXPECT_EQ(ContactField::listFromJsonString(c.text), c.fields) << c.name;

    // Each member of an address to its own field.
    const QList<ContactAddress> addrs = ContactAddress::listFromJsonString(QStringLiteral(
        R"([{"type":"work","street":"1 Jong-ro","city":"Seoul","region":"Jung","postalCode":"03000","country":"South Korea"},)"
        R"({"type":"home","street":"s","city":"c"}])"));
    // Every value within the first address is different, so two members read into each other's
    // fields would show. The second leaves out three keys, which must read as empty.
    const QList<ContactAddress> expected = {
        {QStringLiteral("work"), QStringLiteral("1 Jong-ro"), QStringLiteral("Seoul"), QStringLiteral("Jung"), QStringLiteral("03000"),
         QStringLiteral("South Korea")},
        {QStringLiteral("home"), QStringLiteral("s"), QStringLiteral("c"), QString(), QString(), QString()}};
    EXPECT_EQ(addrs, expected);

    // Whatever a value holds, the written column reads back as it was.
    const QList<ContactField> odd = {{QStringLiteral("t\"1"), QStringLiteral("back\\slash")},
                                     {QStringLiteral("tab\there"), QStringLiteral("line\r\nbreak")},
                                     {QString(), QStringLiteral("\u0001 and \uFEFF 😀")}};
    // The round trip needs the writer to escape quotes, backslashes and control characters such as
    // U+0001, and the reader to undo exactly that. An empty type must also come back empty.
    EXPECT_EQ(ContactField::listFromJsonString(ContactField::listToJsonString(odd)), odd);
    EXPECT_EQ(ContactAddress::listFromJsonString(ContactAddress::listToJsonString(expected)), expected);
}

// The order is display name, English name, first and last name, e-mail address, then a
// placeholder. A name of only spaces counts as missing: " " as display name falls through to "
// Hana Kim", which is trimmed. The e-mail address is the one taken untrimmed.
TEST(ContactRecord, EffectiveNameFallsBackInItsOrder) {
    // The placeholder is translated, so the expected text depends on the language set here.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    struct Case {
        const char* name;
        Contact c;
        QString expected;
    } cases[] = {
        {"display trimmed", Contact{.displayName = QStringLiteral("  Mira ")}, QStringLiteral("Mira")},
        {"English next", Contact{.displayName = QStringLiteral(" "), .englishName = QStringLiteral(" Hana Kim")}, QStringLiteral("Hana Kim")},
        {"first alone, no trailing space", Contact{.firstName = QStringLiteral("Jun")}, QStringLiteral("Jun")},
        {"first and last", Contact{.firstName = QStringLiteral("Jun"), .lastName = QStringLiteral("Park")}, QStringLiteral("Jun Park")},
        {"an e-mail address, spaces kept", Contact{.emails = {{QStringLiteral("home"), QStringLiteral(" a@b.org ")}}},
         QStringLiteral(" a@b.org ")},
        {"nothing", Contact{}, QStringLiteral("(No name)")},
    };
    for (const Case& c : cases) EXPECT_EQ(c.c.effectiveName(), c.expected) << c.name;
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(Contact{}.effectiveName(), QStringLiteral("(이름 없음)"));
    // The service is one instance for the process, so Korean would otherwise stay set for whatever
    // test runs next.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

// The patch can name the country in two ways, and both end in the country field. With "Japan" as
// country and "Chile" as birthday the result is "Japan"; with "Chile" alone it is "Chile". Fields
// the patch leaves out keep their old value.
TEST(ContactRecord, CopyWithKeepsIdAndTimesAndPrefersCountryOverBirthday) {
    Contact c{.id = QStringLiteral("ct-1"), .displayName = QStringLiteral("A"), .country = QStringLiteral("Peru")};
    c.createdAt = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5));
    const Contact both = c.copyWith({.country = QStringLiteral("Japan"), .birthday = QStringLiteral("Chile")});
    EXPECT_EQ(both.country, QStringLiteral("Japan"));
    EXPECT_EQ(both.id, c.id);
    EXPECT_EQ(both.createdAt, c.createdAt);
    EXPECT_EQ(c.copyWith({.birthday = QStringLiteral("Chile")}).country, QStringLiteral("Chile"));
    const Contact renamed = c.copyWith({.displayName = QStringLiteral("B")});
    EXPECT_EQ(renamed.displayName, QStringLiteral("B"));
    EXPECT_EQ(renamed.country, QStringLiteral("Peru"));
}

TEST(ContactRecord, RowsReadNullsAsEmptyAndZonelessTimesAsLocal) {
    const Contact c = Contact::fromSqlMap({{QStringLiteral("id"), QStringLiteral("ct-9")},
                                           {QStringLiteral("display_name"), QVariant()},
                                           {QStringLiteral("emails_json"), QVariant()},
                                           {QStringLiteral("birthday"), QStringLiteral("Korea")},
                                           {QStringLiteral("created_at"), QStringLiteral("2024-05-06 07:08:09")},
                                           {QStringLiteral("updated_at"), QStringLiteral("not a time")}});
    EXPECT_TRUE(c.displayName.isEmpty());
    EXPECT_TRUE(c.emails.isEmpty());
    // The birthday column carries the country, so "Korea" lands there.
    EXPECT_EQ(c.country, QStringLiteral("Korea"));
    // An assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(c.createdAt);
    // The stored text names no zone, and neither does the QDateTime built here, which Qt takes as
    // local time. Reading the column as UTC would fail this wherever local time differs from it.
    EXPECT_EQ(*c.createdAt, QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
    EXPECT_FALSE(c.updatedAt);
    const ContactGroup g = ContactGroup::fromSqlMap({{QStringLiteral("id"), QStringLiteral("cg-1")}, {QStringLiteral("name"), QVariant()}});
    // The row has no sort order or folder, which read as 0 and empty. The extra parentheses keep
    // the commas in the braces from splitting the macro's arguments.
    EXPECT_EQ(g, (ContactGroup{QStringLiteral("cg-1"), QString(), 0, QString()}));
}

} // namespace
} // namespace zelvora::test
