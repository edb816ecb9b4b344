/*
 * Checks which glossary groups and lexicon rows supply spelling rules for a language. The group
 * tests replace the built-in pack's spelling_groups and run it against five glossaries made in
 * SetUp, from candidates through the user's choice to the final rule text. The lexicon tests write
 * database files, call initHub to register them and await lexiconRows, whose results are cached by
 * file version. A change to a file is therefore seen only after its version is raised and the hub
 * is set up again.
 */
#include "ai_road_fixture.h"

#include "glossary/lexicon/lexicon_fixture.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using lextest::Entry;

class SpellingGroupsTest : public AiRoadTest {
  protected:
    // The built-in pack with the Korean entry's "spelling_groups" replaced.
    static RevRules rulesWith(const char* groups, const char* userOptions = nullptr) {
        // Works on a copy, so the store's built-in pack stays unchanged for the other tests.
        // Everything outside the Korean spelling_groups keeps its bundled value unless options are
        // given.
        Json data = revisionRules().builtIn()->data();
        data["langs"]["ko"]["spelling_groups"] = JsonText::parse(QString::fromUtf8(groups));
        if (userOptions) data["user_options"] = JsonText::parse(QString::fromUtf8(userOptions));
        return RevRules(data, QStringLiteral("external"), QStringLiteral("test"));
    }
    // Without a target the languages are left unset. Such a group still counts for Korean, as
    // group A shows, while one set to ja is left out.
    static void glossary(const QString& name, const QString& text, const QString& tgt = QString()) {
        appSettings().setDomainGlossary(name, text);
        if (!tgt.isEmpty()) appSettings().setDomainGlossaryLangs(name, QStringLiteral("en"), tgt);
    }
    void SetUp() override {
        // The base fixture goes first, as the glossaries are stored in the shared settings it
        // works with.
        AiRoadTest::SetUp();
        // Holds two real rules among a heading, an indented comment, a blank line and outer
        // spaces. Group B repeats the second rule, which gives the duplicate for the dedupe
        // checks.
        glossary(QStringLiteral("시험 맞춤법 A"), QStringLiteral("# heading\n 띄어쓰기 규칙 \n\n  # also a comment\n공통 규칙"));
        glossary(QStringLiteral("시험 맞춤법 B"), QStringLiteral("공통 규칙\nB 규칙"), QStringLiteral("ko"));
        glossary(QStringLiteral("시험 맞춤법 자유 다듬기"), QStringLiteral("자유 규칙"));
        glossary(QStringLiteral("시험 맞춤법 일본"), QStringLiteral("ja 규칙"), QStringLiteral("ja"));
        glossary(QStringLiteral("시험 기타"), QStringLiteral("other"));
    }
};

// title_regex picks the groups, exclude_regex marks those among them that are free groups, and
// {lang} is replaced by the language asked for.
const char* kGroups = R"({"title_regex":"^시험 맞춤법","exclude_regex":"자유","lang":"{lang}"})";

TEST_F(SpellingGroupsTest, CandidatesDefaultsAndFreeGroupsFollowThePack) {
    const RevRules rules = rulesWith(kGroups);
    RevisionRulesStore& store = revisionRules();
    // Four titles start with the pattern, but the Japanese group drops out by language and the
    // "기타" group by title. The remaining three split into one free group and two defaults, with
    // none in both lists.
    EXPECT_EQ(store.spellingCandidates(rules, QStringLiteral("ko")),
              (QStringList{QStringLiteral("시험 맞춤법 A"), QStringLiteral("시험 맞춤법 B"), QStringLiteral("시험 맞춤법 자유 다듬기")}));
    EXPECT_EQ(store.freeGroups(rules, QStringLiteral("ko")), QStringList{QStringLiteral("시험 맞춤법 자유 다듬기")});
    EXPECT_EQ(store.defaultSpellingGroups(rules, QStringLiteral("ko")),
              (QStringList{QStringLiteral("시험 맞춤법 A"), QStringLiteral("시험 맞춤법 B")}));
    // An empty title expression fits every title, leaving only the language as a filter. Then
    // nothing is preselected, so the user is offered all groups but none is used unasked; with no
    // exclude_regex there are no free groups either.
    const RevRules open = rulesWith(R"({"title_regex":"","lang":"{lang}"})");
    const QStringList all = store.spellingCandidates(open, QStringLiteral("ko"));
    EXPECT_TRUE(all.contains(QStringLiteral("시험 기타")));
    EXPECT_FALSE(all.contains(QStringLiteral("시험 맞춤법 일본")));
    EXPECT_TRUE(store.defaultSpellingGroups(open, QStringLiteral("ko")).isEmpty());
    EXPECT_TRUE(store.freeGroups(open, QStringLiteral("ko")).isEmpty());
}

TEST_F(SpellingGroupsTest, SpellingTextListsEachRuleOnceUnderItsFirstGroup) {
    RevisionRulesStore& store = revisionRules();
    const RevRules rules = rulesWith(kGroups);
    // One line per rule, as "group | rule". The shared rule stands under A, the first group that
    // has it, and B keeps just its own.
    EXPECT_EQ(store.spellingAll(rules, false),
              QStringLiteral("시험 맞춤법 A | 띄어쓰기 규칙\n시험 맞춤법 A | 공통 규칙\n시험 맞춤법 B | B 규칙"));
    EXPECT_EQ(store.spellingAll(rules, true),
              QStringLiteral("시험 맞춤법 A | 띄어쓰기 규칙\n시험 맞춤법 A | 공통 규칙\n시험 맞춤법 B | B 규칙\n시험 맞춤법 자유 다듬기 | 자유 규칙"));
    // With dedupe off the shared rule is listed under B as well.
    const RevRules twice = rulesWith(R"({"title_regex":"^시험 맞춤법","exclude_regex":"자유","lang":"{lang}","dedupe":false})");
    EXPECT_TRUE(store.spellingAll(twice, false).contains(QStringLiteral("시험 맞춤법 B | 공통 규칙")));
}

TEST_F(SpellingGroupsTest, UserChoiceWinsAndDropsDeletedGroups) {
    RevisionRulesStore& store = revisionRules();
    const RevRules rules = rulesWith(kGroups);
    Preferences& p = Preferences::instance();
    // Choices are stored per language. The second name belongs to no existing group and is dropped
    // without affecting the first.
    p.setString(QStringLiteral("rev_spelling_sel_v1"), QStringLiteral(R"({"ko":["시험 맞춤법 B","지워진 것"]})"));
    EXPECT_EQ(store.selectedSpellingGroups(rules, QStringLiteral("ko")), QStringList{QStringLiteral("시험 맞춤법 B")});
    // An empty list is a choice of its own, meaning no groups, and must not fall back to the
    // defaults.
    p.setString(QStringLiteral("rev_spelling_sel_v1"), QStringLiteral(R"({"ko":[]})"));
    EXPECT_TRUE(store.selectedSpellingGroups(rules, QStringLiteral("ko")).isEmpty());
    // Free groups are governed by the flag and not by the selection, so they remain when nothing
    // is selected.
    EXPECT_EQ(store.spellingAll(rules, true), QStringLiteral("시험 맞춤법 자유 다듬기 | 자유 규칙"));
    // A stored value that is no JSON, no object or has no list for the language counts as no
    // choice, which brings back the two default groups.
    for (const char* bad : {"not json", "[1]", R"({"ko":"x"})"}) {
        p.setString(QStringLiteral("rev_spelling_sel_v1"), QString::fromUtf8(bad));
        EXPECT_EQ(store.selectedSpellingGroups(rules, QStringLiteral("ko")).size(), 2) << bad;
    }
}

TEST_F(SpellingGroupsTest, FreeGroupChoiceFallsBackToThePackDefault) {
    RevisionRulesStore& store = revisionRules();
    EXPECT_FALSE(store.includeFree());
    // Takes effect without a load(), so the preference is read when includeFree() is called.
    Preferences::instance().setBool(QStringLiteral("rev_spelling_free"), true);
    EXPECT_TRUE(store.includeFree());
}

TEST_F(SpellingGroupsTest, ExpressionThatDoesNotCompileFailsTheCall) {
    // The error reaches the caller here, unlike in the request rules, where a rule with a broken
    // expression is passed over.
    const RevRules rules = rulesWith(R"({"title_regex":"(unclosed"})");
    EXPECT_THROW(revisionRules().spellingCandidates(rules, QStringLiteral("ko")), std::exception);
}

TEST_F(SpellingGroupsTest, LexiconRowsComeFromMatchingFilesAndAreCachedByVersion) {
    const RevRules rules = *revisionRules().builtIn();
    // Held in a named variable so that it lasts until the test ends. The row and cache counts
    // below rely on the files made here being the only lexicons found.
    lextest::LexAssets none(QByteArray("{}"));
    const QString base = lextest::home() + QStringLiteral("/lexbase");
    const QString dir = lextest::hubDir(base);
    // Of four entries two survive: the blank term is dropped after trimming and the one marked
    // deleted is left out. An entry without a glossary name is still kept.
    const QString ko = lextest::makeLex(dir + QStringLiteral("/ko.qrvl"),
                                        lextest::ident(QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("glossary"), QStringLiteral("ko")),
                                        {Entry{QStringLiteral("g"), QStringLiteral(" 빛 "), QStringLiteral(" light ")},
                                         Entry{QString(), QStringLiteral("  "), QStringLiteral("skipped")},
                                         Entry{QStringLiteral("g"), QStringLiteral("gone"), QStringLiteral("x"), 1},
                                         Entry{QString(), QStringLiteral("평화"), QStringLiteral("peace")}});
    lextest::makeLex(dir + QStringLiteral("/ja.qrvl"),
                     lextest::ident(QStringLiteral("u2"), QStringLiteral("1"), QStringLiteral("glossary"), QStringLiteral("ja")),
                     {Entry{QStringLiteral("g"), QStringLiteral("光"), QStringLiteral("light")}});
    // Comes after the files are written, so that the hub finds them.
    lextest::initHub(base);
    const QList<LexRow> rows = awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], (LexRow{QStringLiteral("g"), QStringLiteral("빛"), QStringLiteral("light")}));
    EXPECT_EQ(rows[1].glossary, QString());

    // A cached call reads nothing: the file's rows change on disk, the answer does not.
    { auto db = openOutsideDatabase(ko, OutsideOpenOptions{true, false}); db->exec(QStringLiteral("DELETE FROM lx_entry")); db->close(); }
    // The table is now empty but the version is still 1, so the key is unchanged and the two
    // cached rows come back.
    EXPECT_EQ(awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000).size(), 2);
    // The Japanese file was never read.
    EXPECT_EQ(revisionRules().lexCache().size(), 1);

    // A new version of the file is read again under its new key.
    {
        auto db = openOutsideDatabase(ko, OutsideOpenOptions{true, false});
        // Only the version changes; the rows were deleted above. An empty result after this shows
        // that the file was really read again.
        db->exec(QStringLiteral("UPDATE db_info SET v = '2' WHERE k = 'version'"));
        db->close();
    }
    lextest::initHub(base);
    EXPECT_TRUE(awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000).isEmpty());
    // The entry for version 1 stays in the cache beside the new one.
    EXPECT_EQ(revisionRules().lexCache().size(), 2);
}

// The bundled lexicons sit beside the user's: rows of several files are joined once, and a cached
// call hands out that list without copying it, until a file comes in a new version.
TEST_F(SpellingGroupsTest, RowsOfSeveralFilesAreJoinedOncePerVersion) {
    const RevRules rules = *revisionRules().builtIn();
    lextest::LexAssets none(QByteArray("{}"));
    const QString base = lextest::home() + QStringLiteral("/lexjoin");
    const QString dir = lextest::hubDir(base);
    const QString glossaryFile = lextest::makeLex(
        dir + QStringLiteral("/a.qrvl"),
        lextest::ident(QStringLiteral("j1"), QStringLiteral("1"), QStringLiteral("glossary"), QStringLiteral("ko")),
        {Entry{QStringLiteral("g"), QStringLiteral("빛"), QStringLiteral("light")}});
    // A lexicon of another kind, translit, for the same language: its rows are joined with those
    // of the glossary file.
    lextest::makeLex(dir + QStringLiteral("/b.qrvl"),
                     lextest::ident(QStringLiteral("j2"), QStringLiteral("1"), QStringLiteral("translit"), QStringLiteral("ko")),
                     {Entry{QStringLiteral("t"), QStringLiteral("타비르"), QStringLiteral("Tavir")}});
    lextest::initHub(base);
    const QList<LexRow> first = awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000);
    ASSERT_EQ(first.size(), 2);
    // Sorted before comparing, so the test does not depend on the order in which the files are
    // joined.
    QStringList terms{first[0].term, first[1].term};
    terms.sort();
    EXPECT_EQ(terms, (QStringList{QStringLiteral("빛"), QStringLiteral("타비르")}));
    const QList<LexRow> again = awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000);
    EXPECT_EQ(again, first);
    // Equal content would also pass for a copy. isSharedWith is true only while both lists point
    // at the same data, which is why neither list may be modified before this check.
    EXPECT_TRUE(again.isSharedWith(first)) << "a cached call copied the joined rows";

    {
        auto db = openOutsideDatabase(glossaryFile, OutsideOpenOptions{true, false});
        // Both the row and the version change. Without the version step the joined list would be
        // handed out again with "light".
        db->exec(QStringLiteral("UPDATE lx_entry SET value = 'brightness'"));
        db->exec(QStringLiteral("UPDATE db_info SET v = '2' WHERE k = 'version'"));
        db->close();
    }
    lextest::initHub(base);
    const QList<LexRow> updated = awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000);
    ASSERT_EQ(updated.size(), 2);
    // Looks for the changed value anywhere in the list, since the row from the other file is still
    // there and the order is left open.
    EXPECT_TRUE(std::any_of(updated.cbegin(), updated.cend(), [](const LexRow& r) { return r.value == u"brightness"; }));
}

// Glossary names repeat across thousands of rows and are shared between them: each row still keeps
// its own, and cells are trimmed of any Unicode space before an empty one drops the row.
TEST_F(SpellingGroupsTest, LexiconRowsKeepEachRowsGlossaryAndTrimUnicodeSpace) {
    const RevRules rules = *revisionRules().builtIn();
    lextest::LexAssets none(QByteArray("{}"));
    const QString base = lextest::home() + QStringLiteral("/lexmixed");
    // The terms and values mix in an ideographic space, a no-break space, a tab and a newline.
    // "다섯" has a value of spaces only and is dropped. Glossary "가" returns after "나", and "가나"
    // begins like "가", so a name taken from a neighbouring row or matched by its start would be
    // noticed.
    const QString file = lextest::makeLex(
        lextest::hubDir(base) + QStringLiteral("/mixed.qrvl"),
        lextest::ident(QStringLiteral("m1"), QStringLiteral("1"), QStringLiteral("glossary"), QStringLiteral("ko")),
        {Entry{QStringLiteral("가"), QStringLiteral("하나"), QStringLiteral("one")},
         Entry{QStringLiteral("나"), QStringLiteral("\u3000둘\u00a0"), QStringLiteral("\ttwo\n")},
         Entry{QStringLiteral("가"), QStringLiteral("셋"), QStringLiteral("three")},
         Entry{QString(), QStringLiteral("넷"), QStringLiteral("four")},
         Entry{QStringLiteral("나"), QStringLiteral("다섯"), QStringLiteral("\u3000 ")},
         Entry{QStringLiteral("가나"), QStringLiteral("여섯"), QStringLiteral("six")}});
    {
        // Cells typed as numbers read as their text.
        auto db = openOutsideDatabase(file, OutsideOpenOptions{true, false});
        // Bypasses the helper to store real numbers in the cells, which must come back as "7" and
        // "7.5". The NULL in deleted counts as not deleted.
        db->exec(QStringLiteral("INSERT INTO lx_entry (id, glossary, term, value, deleted) VALUES ('n7', 7, 7, 7.5, NULL)"));
        db->close();
    }
    lextest::initHub(base);
    const QList<LexRow> rows = awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000);
    // Sorted by value because the reading order is not under test. The values are distinct, so the
    // order is unambiguous: 7.5, four, one, six, three, two.
    QList<LexRow> sorted = rows;
    std::sort(sorted.begin(), sorted.end(), [](const LexRow& a, const LexRow& b) { return a.value < b.value; });
    const QList<LexRow> expected{
        {QStringLiteral("7"), QStringLiteral("7"), QStringLiteral("7.5")},
        {QString(), QStringLiteral("넷"), QStringLiteral("four")},
        {QStringLiteral("가"), QStringLiteral("하나"), QStringLiteral("one")},
        {QStringLiteral("가나"), QStringLiteral("여섯"), QStringLiteral("six")},
        {QStringLiteral("가"), QStringLiteral("셋"), QStringLiteral("three")},
        {QStringLiteral("나"), QStringLiteral("둘"), QStringLiteral("two")},
    };
    EXPECT_EQ(sorted, expected);
}

TEST_F(SpellingGroupsTest, LexiconFileThatIsNotSqliteGivesNoRows) {
    const RevRules rules = *revisionRules().builtIn();
    lextest::LexAssets none(QByteArray("{}"));
    const QString base = lextest::home() + QStringLiteral("/lexbad");
    // The name and folder are those of a lexicon, but the bytes are no database. The call must end
    // in an empty list and not in an exception.
    lextest::writeBytes(lextest::hubDir(base) + QStringLiteral("/bad.qrvl"), QByteArray("not a database at all"));
    lextest::initHub(base);
    EXPECT_TRUE(awaitTask(revisionRules().lexiconRows(rules, QStringLiteral("ko")), 20000).isEmpty());
}

} // namespace
} // namespace zelvora::test
