/*
 * Checks the text functions behind the {key} placeholders of mail templates and signatures, with
 * no widgets or store involved. Canonical text holds the English keys, display text may hold
 * Korean aliases, and lookups accept both. The tests go from finding tokens and mapping keys,
 * through converting and filling text, to dates and whole signatures. Larger sets of inputs are
 * tables run by parameterized tests.
 */
#include "services/mail/mail_template_fill.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora {
namespace {

// One text and the keys expected from it, in order of first appearance. The name is printed when a
// case fails, because the test itself is called just case0, case1 and so on.
struct MtplTokenCase {
    const char* name;
    QString text;
    QStringList keys;
};

class MtplTokens : public ::testing::TestWithParam<MtplTokenCase> {};

TEST_P(MtplTokens, FindsTheKnownKeysOnceInOrder) {
    EXPECT_EQ(mtplTokensIn(GetParam().text), GetParam().keys) << GetParam().name;
}

// One character more than braces may hold to count as a token.
const QString kThirtyThree = QString(33, QLatin1Char('a'));

// The limit of 32 counts everything between the braces, blanks included: 13 blanks, the 14 letters
// of recipient_name and 5 blanks make exactly 32 and still match. {날짜} is the alias of date, so it
// adds nothing after {date}. Matching is case-sensitive, and a line feed inside breaks a token
// while a tab is trimmed like a blank. The test names are built from the index because gtest does
// not allow blanks or commas in them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MtplTokens,
    ::testing::Values(
        MtplTokenCase{"english, alias, english", QStringLiteral("{date} and {날짜} for {company}"),
                      {QStringLiteral("date"), QStringLiteral("company")}},
        MtplTokenCase{"blanks inside are trimmed", QStringLiteral("Hi { my_name }"), {QStringLiteral("my_name")}},
        MtplTokenCase{"capitals are another key", QStringLiteral("Hi {My_Name}"), {}},
        MtplTokenCase{"33 characters is no token", QLatin1Char('{') + kThirtyThree + QLatin1Char('}'), {}},
        MtplTokenCase{"32 characters of a key and blanks", QStringLiteral("{") + QString(13, QLatin1Char(' ')) +
                                                               QStringLiteral("recipient_name") + QString(5, QLatin1Char(' ')) +
                                                               QStringLiteral("}"),
                      {QStringLiteral("recipient_name")}},
        MtplTokenCase{"a line feed inside is no token", QStringLiteral("{my_\nname}"), {}},
        MtplTokenCase{"empty braces", QStringLiteral("{}{ }"), {}},
        MtplTokenCase{"nested braces take the inner token", QStringLiteral("{{amount}}"), {QStringLiteral("amount")}},
        MtplTokenCase{"unknown tokens are skipped", QStringLiteral("{foo} {project} {bar} {프로젝트}"),
                      {QStringLiteral("project")}},
        MtplTokenCase{"a tab is no line feed", QStringLiteral("{\tdue_date\t}"), {QStringLiteral("due_date")}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(MtplKeys, TwentyOneKeysEachWithAnAliasBothWays) {
    ASSERT_EQ(mtplKeys().size(), 21);
    EXPECT_EQ(mtplKeys().first(), QStringLiteral("recipient_name"));
    EXPECT_EQ(mtplKeys().last(), QStringLiteral("project"));
    for (const auto& [key, alias] : mtplKoAliases()) {
        EXPECT_EQ(mtplKeyOf(key), key);
        EXPECT_EQ(mtplKeyOf(alias), key) << alias.toStdString();
        EXPECT_EQ(_koToKey().value(alias), key);
    }
    // Two keys sharing an alias would fall together in this map, so a size of 21 shows that each
    // alias belongs to one key.
    EXPECT_EQ(_koToKey().size(), 21);
    // Blanks around a name are trimmed before the lookup. An unknown or empty name gives no key.
    EXPECT_EQ(mtplKeyOf(QStringLiteral("  내이메일 ")), QStringLiteral("my_email"));
    EXPECT_FALSE(mtplKeyOf(QStringLiteral("foo")));
    EXPECT_FALSE(mtplKeyOf(QString()));
    for (const char* k : {"date", "delivery_date", "due_date", "meeting_time"}) EXPECT_TRUE(mtplIsDateKey(QString::fromLatin1(k)));
    // The date check knows the English keys alone. The alias 날짜 has to go through `mtplKeyOf`
    // first to count as a date.
    for (const char* k : {"my_name", "amount", "날짜"}) EXPECT_FALSE(mtplIsDateKey(QString::fromUtf8(k)));
}

// Both directions rewrite known tokens and drop the blanks inside their braces, even when the
// language needs no other name: { 내이름 } becomes {my_name} for English. Unknown tokens and the text
// around them are untouched.
TEST(MtplForms, CanonicalAndDisplayLeaveUnknownTokens) {
    EXPECT_EQ(mtplCanonical(QStringLiteral("Dear {내이름}, {foo}")), QStringLiteral("Dear {my_name}, {foo}"));
    EXPECT_EQ(mtplCanonical(QStringLiteral("{ 수신자 }님")), QStringLiteral("{recipient_name}님"));
    EXPECT_EQ(mtplDisplay(QStringLiteral("{my_name} {foo}"), QStringLiteral("ko")), QStringLiteral("{내이름} {foo}"));
    EXPECT_EQ(mtplDisplay(QStringLiteral("{my_name} {foo}"), QStringLiteral("en")), QStringLiteral("{my_name} {foo}"));
    EXPECT_EQ(mtplDisplay(QStringLiteral("{ 내이름 }"), QStringLiteral("en")), QStringLiteral("{my_name}"));
    EXPECT_EQ(mtplDisplay(QStringLiteral("{ my_name }"), QStringLiteral("ko")), QStringLiteral("{내이름}"));
    // Round trip: display then canonical gives the canonical text back.
    const QString canonical = QStringLiteral("{recipient_name}님, {date} {po_no}\n{x}");
    EXPECT_EQ(mtplCanonical(mtplDisplay(canonical, QStringLiteral("ko"))), canonical);
    EXPECT_EQ(mtplTokenFor(QStringLiteral("date"), QStringLiteral("ko")), QStringLiteral("{날짜}"));
    EXPECT_EQ(mtplTokenFor(QStringLiteral("date"), QStringLiteral("en")), QStringLiteral("{date}"));
    // A key without an alias is still put in braces, under its own name.
    EXPECT_EQ(mtplTokenFor(QStringLiteral("custom"), QStringLiteral("ko")), QStringLiteral("{custom}"));
}

TEST(MtplFill, FillsTrimmedValuesAndLeavesBlankOnes) {
    // One value with blanks around it, one of plain blanks and one of a no-break space. The first
    // is filled in trimmed. The other two count as blank, so their tokens stay visible in the
    // text.
    const MtplValues values{{QStringLiteral("recipient_name"), QStringLiteral("  Kim  ")},
                            {QStringLiteral("company"), QStringLiteral("   ")},
                            {QStringLiteral("amount"), QStringLiteral("\u00a0")}};
    EXPECT_EQ(mtplFill(QStringLiteral("Dear {수신자} of {company}: {amount} {foo}"), values),
              QStringLiteral("Dear Kim of {company}: {amount} {foo}"));
    EXPECT_EQ(mtplFill(QStringLiteral("no tokens"), values), QStringLiteral("no tokens"));
    EXPECT_EQ(mtplFill(QStringLiteral("{recipient_name}{recipient_name}"), values), QStringLiteral("KimKim"));
    // A value that itself looks like a token is put in as text, not filled again.
    EXPECT_EQ(mtplFill(QStringLiteral("{project}"), {{QStringLiteral("project"), QStringLiteral("{amount}")}}), QStringLiteral("{amount}"));
}

TEST(MtplFind, ClampsTheStartAndMatchesAliases) {
    const QString text = QStringLiteral("ab {날짜} cd {date}");
    // A position is the start and the end just past the closing brace. {날짜} begins after "ab " at
    // 3 and has 4 characters, giving 3 to 7. After " cd " the six characters of {date} run from 11
    // to 17.
    EXPECT_EQ(mtplFindToken(text, QStringLiteral("date")), (MtplTokenPos{3, 7}));
    // A start of 4 lies inside the first token, so the search moves on to the next one. A negative
    // start counts as 0, and one past the end finds nothing.
    EXPECT_EQ(mtplFindToken(text, QStringLiteral("date"), 4), (MtplTokenPos{11, 17}));
    EXPECT_EQ(mtplFindToken(text, QStringLiteral("date"), -5), (MtplTokenPos{3, 7}));
    EXPECT_FALSE(mtplFindToken(text, QStringLiteral("date"), int(text.size()) + 10));
    EXPECT_FALSE(mtplFindToken(text, QStringLiteral("company")));
    // The text does contain {foo}, but a key outside the known list is not searched for.
    EXPECT_FALSE(mtplFindToken(QStringLiteral("{foo}"), QStringLiteral("foo")));
}

TEST(MtplDate, KoreanAndEnglishForms) {
    EXPECT_EQ(mtplDateFor(QStringLiteral("ko"), QDate(2025, 3, 7)), QStringLiteral("2025년 3월 7일"));
    EXPECT_EQ(mtplDateFor(QStringLiteral("en"), QDate(2025, 3, 7)), QStringLiteral("7 March 2025"));
    // Any language without a form of its own gets the English one. Days and months have no leading
    // zero in either form.
    EXPECT_EQ(mtplDateFor(QStringLiteral("ja"), QDate(1999, 12, 31)), QStringLiteral("31 December 1999"));
    EXPECT_EQ(mtplDateFor(QStringLiteral("ko"), QDate(2026, 10, 20)), QStringLiteral("2026년 10월 20일"));
}

struct MtplSigCase {
    const char* name;
    QString body;
    MtplValues values;
    QString expected;
};

class MtplSignature : public ::testing::TestWithParam<MtplSigCase> {};

TEST_P(MtplSignature, RendersLineByLine) {
    EXPECT_EQ(mtplRenderSignature(GetParam().body, GetParam().values), GetParam().expected) << GetParam().name;
}

// Just name and address have values, so the title, company, phone and website placeholders in the
// cases below are gaps.
const MtplValues kNameAndMail{{QStringLiteral("my_name"), QStringLiteral("홍길동")},
                              {QStringLiteral("my_email"), QStringLiteral("hong@example.com")}};

// A line whose known tokens are all blank goes as a whole, label included: "전화 {my_phone}" leaves
// nothing behind. If one token has a value the line stays, and separators next to a gap are
// cleaned up, so "{my_company} | {my_email}" gives the address alone, and "name | gap · gap |
// address" keeps one bar. Unknown tokens are ordinary text and keep their line. Line ends become a
// single line feed, and empty lines survive between text but not at the start or end.
INSTANTIATE_TEST_SUITE_P(
    Cases, MtplSignature,
    ::testing::Values(
        MtplSigCase{"formal Korean with name and address only",
                    QStringLiteral("{my_name} {my_title}\r\n{my_company}\r\n전화 {my_phone}\r\n이메일 {my_email}\r\n{website}"),
                    kNameAndMail, QStringLiteral("홍길동\n이메일 hong@example.com")},
        MtplSigCase{"short English without a company", QStringLiteral("{my_name}\n{my_company} | {my_email}"), kNameAndMail,
                    QStringLiteral("홍길동\nhong@example.com")},
        MtplSigCase{"empty lines between stay, at the ends go", QStringLiteral("\n\n--   \n\n{my_name}\n\n\n{my_phone}\n"),
                    kNameAndMail, QStringLiteral("--\n\n홍길동")},
        MtplSigCase{"bars and dots left by gaps become one bar",
                    QStringLiteral("{my_name} | {my_title} · {my_company} | {my_email}"), kNameAndMail,
                    QStringLiteral("홍길동 | hong@example.com")},
        MtplSigCase{"runs of blanks and tabs shrink", QStringLiteral("{my_name}\t\t  :  {my_email}  "), kNameAndMail,
                    QStringLiteral("홍길동 : hong@example.com")},
        MtplSigCase{"unknown tokens stay", QStringLiteral("{my_name} {foo}\n{bar}"), kNameAndMail,
                    QStringLiteral("홍길동 {foo}\n{bar}")},
        MtplSigCase{"no values at all", QStringLiteral("{my_name}\n{my_email}"), {}, QString()},
        MtplSigCase{"a value of blanks counts as none", QStringLiteral("Tel: {my_phone}"), {{QStringLiteral("my_phone"), QStringLiteral("  ")}},
                    QString()},
        MtplSigCase{"en dash and slashes at the edges go", QStringLiteral("– / {my_name} / –"), kNameAndMail,
                    QStringLiteral("홍길동")}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

} // namespace
} // namespace zelvora
