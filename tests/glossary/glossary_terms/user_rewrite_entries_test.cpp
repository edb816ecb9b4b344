/*
 * Checks how four-field rewrite entries are read from comma-separated text, kept as JSON in the
 * synced store and dropped again with their dictionary. Parser cases run from a parameter table
 * that pairs a text with the exact list it must give. The TermsTest cases share the fixture's
 * store() and prefs(), so they follow a list from saving through the stored JSON back to loading,
 * including a value that still sits in the preferences.
 */
#include "services/glossary/user_term_dict.h"
#include "terms_fixture.h"

#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The braces are positional, so the arguments must stay in the order from, to, category, note.
RewriteEntry e4(const char* from, const char* to, const char* cat, const char* note) {
    return {termsU8(from), termsU8(to), termsU8(cat), termsU8(note)};
}

struct DictCase {
    const char* name;
    QString text;
    QList<RewriteEntry> entries;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name on failure instead
// of the raw bytes of the struct.
void PrintTo(const DictCase& c, std::ostream* os) { *os << c.name; }

class ParseRewriteDict : public ::testing::TestWithParam<DictCase> {};

TEST_P(ParseRewriteDict, ReadsFromToCategoryAndNote) { EXPECT_EQ(parseRewriteDict(GetParam().text), GetParam().entries); }

// A line needs three fields to count; from the fourth on, commas belong to the note, so
// "a,b,c,d,e" has the note "d,e". Header lines are dropped at whatever position they occur, as are
// lines whose first field is blank after trimming.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRewriteDict,
    ::testing::Values(
        DictCase{"TwoColumnsGiveNothing", QStringLiteral("a,b"), {}},
        DictCase{"ThreeColumnsEmptyNote", QStringLiteral("a,b,c"), {e4("a", "b", "c", "")}},
        DictCase{"NoteKeepsItsCommas", QStringLiteral("a,b,c,d,e"), {e4("a", "b", "c", "d,e")}},
        DictCase{"FieldsTrimmed", QStringLiteral("  a , b , c , d  "), {e4("a", "b", "c", "d")}},
        DictCase{"QuotedCommaStaysInField", QStringLiteral("\"x, y\",b,c"), {e4("x, y", "b", "c", "")}},
        DictCase{"DoubledQuoteInsideQuotes", QStringLiteral("\"say \"\"hi\"\"\",b,c"), {e4("say \"hi\"", "b", "c", "")}},
        DictCase{"DoubledQuoteUnquotedVanishes", QStringLiteral("a\"\"b,c,d"), {e4("ab", "c", "d", "")}},
        DictCase{"HeadersSkippedAnywhere",
                 QStringLiteral("영문,한글,분류,비고\nx,y,z\n출발어,도착어,분류\n영문,한글\nq,r,s"),
                 {e4("x", "y", "z", ""), e4("q", "r", "s", "")}},
        DictCase{"EmptyFromSkipped", QStringLiteral(" ,b,c\n\n  \nd,e,f"), {e4("d", "e", "f", "")}}));

// The splitter itself does not trim: spaces outside the quotes survive, so trimming belongs to the
// parser above. A quote may open in mid-field and hides commas until it closes or the line ends.
// An empty line still has one field, and a trailing comma adds an empty one, so "a,,b," has four.
TEST(CsvFields, QuotingRules) {
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QString(), {QString()}},
        {QStringLiteral("one"), {QStringLiteral("one")}},
        {QStringLiteral("a,,b,"), {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}},
        {QStringLiteral("x\"a,b\"y,z"), {QStringLiteral("xa,by"), QStringLiteral("z")}},
        {QStringLiteral(" \"q\" ,r"), {QStringLiteral(" q "), QStringLiteral("r")}},
        {QStringLiteral("\"open, never closed"), {QStringLiteral("open, never closed")}},
    };
    for (const auto& [line, fields] : cases) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(_csvFields(line), fields);
    }
}

TEST_F(TermsTest, RewriteEntriesWithNothingStored) {
    EXPECT_TRUE(loadUserRewriteEntries().isEmpty());
    EXPECT_EQ(loadUserRewriteEntries(QStringLiteral("en")),
              (QList<RewriteEntry>{e4("tavirs", "Tavir", "사용자추가", "sample")}));
    // The sample is offered, never stored.
    EXPECT_FALSE(store().get(QStringLiteral("rewrite_user_entries_v1_en")).has_value());
}

TEST_F(TermsTest, RewriteEntriesRoundTripAndFallBackOnOddValues) {
    saveUserRewriteEntries({e4("a", "b", "사용자추가", ""), e4("c", "d", "", "n")});
    const auto stored = nlohmann::json::parse(store().get(QStringLiteral("rewrite_user_entries_v1"))->toStdString());
    ASSERT_TRUE(stored.is_array());
    // Index 1 shows that the list order is kept. The empty category must be written out, because a
    // missing one loads as "안전자동" instead of empty.
    EXPECT_EQ(stored[1], nlohmann::json({{"from", "c"}, {"to", "d"}, {"category", ""}, {"note", "n"}}));
    EXPECT_EQ(loadUserRewriteEntries(), (QList<RewriteEntry>{e4("a", "b", "사용자추가", ""), e4("c", "d", "", "n")}));

    // A value that is no JSON array gives an empty list, but inside an array a bad item costs just
    // itself. In the third row 1, "x", null and the blank from are passed over, while the last
    // object loads with " p " trimmed, the number 3 turned into text and the default category
    // filled in.
    const std::vector<std::pair<QString, QList<RewriteEntry>>> cases = {
        {QStringLiteral("{\"from\":\"a\"}"), {}},
        {QStringLiteral("not json"), {}},
        {QStringLiteral("[1, \"x\", null, {\"from\":\" \"}, {\"from\":\" p \",\"to\":3}]"), {e4("p", "3", "안전자동", "")}},
        {QStringLiteral("[{\"from\":\"p\",\"category\":\"\",\"note\":\" n \"}]"), {e4("p", "", "", "n")}},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value.toStdString());
        store().put(QStringLiteral("rewrite_user_entries_v1_ja"), value);
        EXPECT_EQ(loadUserRewriteEntries(QStringLiteral("ja")), expected);
    }
}

TEST_F(TermsTest, RewriteValueOnlyInPreferencesMovesToTheSyncedStoreOnce) {
    prefs().setString(QStringLiteral("rewrite_user_entries_v1"), QStringLiteral("[{\"from\":\"x\",\"to\":\"y\"}]"));
    // Loading is what triggers the move. The text arrives in the store unchanged, without the
    // default category that the returned entry has.
    EXPECT_EQ(loadUserRewriteEntries(), (QList<RewriteEntry>{e4("x", "y", "안전자동", "")}));
    EXPECT_FALSE(prefs().getString(QStringLiteral("rewrite_user_entries_v1")).has_value());
    EXPECT_EQ(store().get(QStringLiteral("rewrite_user_entries_v1")), QStringLiteral("[{\"from\":\"x\",\"to\":\"y\"}]"));
}

TEST_F(TermsTest, DeletingABuiltinEmptiesItAndAnOwnDictionaryLeavesTheList) {
    saveUserTermEntries({e4("a", "b", "", "")}, QStringLiteral("josa"), QStringLiteral("ko"));
    const UserTermDict own = createUserTermDict(QStringLiteral("ko"), QStringLiteral("mine"));
    saveUserTermEntries({e4("c", "d", "", "")}, own.id, QStringLiteral("ko"));
    // Puts a value under the dictionary's key in the preferences too, so the last check can show
    // that deletion clears it there.
    prefs().setString(_userTermKeyForId(QStringLiteral("ko"), own.id), QStringLiteral("[]"));

    deleteUserTermDict(QStringLiteral("ko"), QStringLiteral("josa"));
    EXPECT_TRUE(loadUserTermEntries(QStringLiteral("josa"), QStringLiteral("ko")).isEmpty());
    // The four are the three that remain at the end plus the new one; deleting "josa" empties it
    // but keeps its place.
    EXPECT_EQ(listUserTermDicts(QStringLiteral("ko")).size(), 4);

    deleteUserTermDict(QStringLiteral("ko"), own.id);
    const QList<UserTermDict> left = listUserTermDicts(QStringLiteral("ko"));
    ASSERT_EQ(left.size(), 3);
    EXPECT_EQ(left.at(1).id, QStringLiteral("josa"));
    EXPECT_FALSE(prefs().getString(_userTermKeyForId(QStringLiteral("ko"), own.id)).has_value());
}

} // namespace
