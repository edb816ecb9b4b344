/*
 * Checks the hash, the entries and the cache file of the book glossary service, then where
 * QaCheckService stores a rule and which line it replaces, and last the shipped transliteration
 * text. The cache tests write a file by hand and load it through the singleton service. The rule
 * tests set the UI language first, because it decides how the receiving glossary is chosen, and
 * then read the result back from the settings.
 */
#include "services/glossary/book_glossary_service.h"
#include "services/glossary/glossary_fixes.h"
#include "services/glossary/qa_check_service.h"
#include "services/shell/shell_opener.h"
#include "support/temp_home.h"
#include "terms_fixture.h"

#include <QDir>
#include <QFile>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// The hash is the length in UTF-16 units, a colon and the FNV-1a value in hex without leading
// zeros, as the seven digits for "가" show. Whole 16-bit units are mixed in, not bytes. The emoji
// is a surrogate pair, so its length is 2 and it takes two rounds, D83D and then DE00. The empty
// text leaves the FNV start value 811c9dc5.
TEST(BookGlossaryHash, LengthAndFnv1aOfTheCodeUnits) {
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(), QStringLiteral("0:811c9dc5")},
        {QStringLiteral("abc"), QStringLiteral("3:1a47e90b")},
        {termsU8("가"), QStringLiteral("1:462591f")},
        {QStringLiteral("😀"), QStringLiteral("2:") + QString::number(((((0x811c9dc5u ^ 0xD83Du) * 16777619u) ^ 0xDE00u) * 16777619u), 16)},
    };
    for (const auto& [text, hash] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(BookGlossaryService::hashOf(text), hash);
    }
}

TEST(BookGlossaryEntry, ReadsMissingMembersAsEmptyAndWritesTheEightInOrder) {
    // Values of another type are converted rather than refused: 7.9 is cut to 7, and the numbers
    // 12 and 1 become the texts "12" and "1".
    const auto e = BookGlossaryEntry::fromJson(nlohmann::ordered_json::parse(
        R"({"glossary": "g", "entryCount": 7.9, "refineHash": 12, "refineSnap": {"a": 1, "b": "x"}})"));
    EXPECT_EQ(e.glossary, QStringLiteral("g"));
    EXPECT_EQ(e.entryCount, 7);
    EXPECT_EQ(e.refineHash, QStringLiteral("12"));
    EXPECT_EQ(e.refineSnap.value(QStringLiteral("a")), QStringLiteral("1"));
    const auto bare = BookGlossaryEntry::fromJson(nlohmann::ordered_json::object());
    EXPECT_EQ(bare.entryCount, 0);
    EXPECT_TRUE(bare.refineSnap.isEmpty());
    std::vector<std::string> keys;
    // items() only refers to the json it is called on, so the object needs a name and must outlive
    // the loop. ordered_json keeps the order of insertion, which makes the order of the keys
    // testable.
    const nlohmann::ordered_json written = e.toJson();
    for (const auto& [k, v] : written.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"glossary", "domain", "entryCount", "glossaryHash", "bookHash", "builtAt",
                                              "refineSnap", "refineHash"}));
    EXPECT_EQ(BookGlossaryEntry::fromJson(e.toJson()), e);
}

// Loading is all or nothing: in the third file "k1" is good, yet the text under "k2" makes the
// whole file count as empty. An empty object is still a valid entry. The last file is one byte
// over the size limit.
TEST(BookGlossaryCache, OnlyAWholeObjectOfObjectsIsTaken) {
    test::TempHome home;
    const std::vector<std::pair<QByteArray, int>> files = {
        {R"({"k1": {"glossary": "a"}, "k2": {}})", 2},
        {R"([{"glossary": "a"}])", 0},
        {R"({"k1": {"glossary": "a"}, "k2": "text"})", 0},
        {"{broken", 0},
        {QByteArray(BookGlossaryService::kMaxCacheBytes + 1, ' '), 0},
    };
    for (const auto& [bytes, count] : files) {
        SCOPED_TRACE(bytes.left(40).toStdString());
        BookGlossaryService& s = BookGlossaryService::instance();
        // The service is shared by all the cases, so entries from the case before must go first;
        // otherwise its count could be taken for this one's.
        s._reset();
        // Opening a QFile for writing creates the file but not the directory it lies in.
        QDir().mkpath(QFileInfo(s._file()).path());
        QFile f(s._file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        // Closing flushes the buffered bytes, so load() sees the whole file.
        f.close();
        s.load();
        // A file that cannot be used still ends in the loaded state, with no entries.
        EXPECT_TRUE(s.isLoaded());
        EXPECT_EQ(s.entries().size(), count);
    }
}

class RuleGlossaries : public TermsTest {
  protected:
    // The locale lives in a singleton and would otherwise stay English for the tests that follow.
    void TearDown() override { L10nService::instance().setLocaleByCode(QStringLiteral("ko")); }
};

TEST_F(RuleGlossaries, KoreanUiWritesToTheFixedGlossaries) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // saveRule returns the name of the glossary it wrote to. With the Korean UI that name is fixed
    // by the kind of rule, "proper" or "term".
    EXPECT_EQ(QaCheckService::saveRule(QStringLiteral("proper"), QStringLiteral("Solvard"), termsU8("Solvard = 솔바르")),
              termsU8("타비르 음차 규칙"));
    EXPECT_EQ(appSettings().domainGlossaryContent(termsU8("타비르 음차 규칙")), termsU8("Solvard = 솔바르"));
    EXPECT_EQ(QaCheckService::ruleNames(QStringLiteral("term")), QStringList{termsU8("타비르 기본 용어집")});
}

TEST_F(RuleGlossaries, EnglishUiChoosesByTargetLanguageAndName) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    AppSettings& s = appSettings();
    // With no glossary to choose from, the rule is not saved: the name returned is empty and no
    // glossary is created.
    EXPECT_EQ(QaCheckService::saveRule(QStringLiteral("term"), QStringLiteral("x"), QStringLiteral("x = y")), QString());
    EXPECT_TRUE(s.domainGlossaryNames().isEmpty());

    for (const char* name : {"A Translit names", "B terms", "C terms", "D ko terms"}) {
        // The target " EN " shows that outer blanks and case do not matter. D has "ko" as its
        // target and so appears in neither list below, while "Translit" in its name puts A among
        // the proper names.
        s.setDomainGlossary(QString::fromLatin1(name), QString());
        s.setDomainGlossaryLangs(QString::fromLatin1(name), QStringLiteral("ko"),
                                 name[0] == 'D' ? QStringLiteral("ko") : QStringLiteral(" EN "));
    }
    EXPECT_EQ(QaCheckService::ruleNames(QStringLiteral("proper")), QStringList{QStringLiteral("A Translit names")});
    EXPECT_EQ(QaCheckService::ruleNames(QStringLiteral("term")),
              (QStringList{QStringLiteral("B terms"), QStringLiteral("C terms")}));
    // A new term goes to the first glossary; a known one to where it stands.
    s.setDomainGlossary(QStringLiteral("C terms"), QStringLiteral("known = 1"));
    EXPECT_EQ(QaCheckService::saveRule(QStringLiteral("term"), QStringLiteral("known"), QStringLiteral("known = 2")),
              QStringLiteral("C terms"));
    EXPECT_EQ(QaCheckService::saveRule(QStringLiteral("term"), QStringLiteral("fresh"), QStringLiteral("fresh = 1")),
              QStringLiteral("B terms"));
    EXPECT_EQ(s.domainGlossaryContent(QStringLiteral("C terms")), QStringLiteral("known = 2"));
}

TEST_F(RuleGlossaries, ReplacesTheRightLineAndKeepsWindowsLineEnds) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    AppSettings& s = appSettings();
    const QString proper = termsU8("타비르 음차 규칙"), basic = termsU8("타비르 기본 용어집");
    // Both glossaries hold the term twice to show which line is replaced: the last one for
    // "proper", the first one for "term". The new term "u" is appended after the existing final
    // newline, with no blank line between and no newline after it.
    s.setDomainGlossary(proper, QStringLiteral("[head]\r\nt = 1\r\nt = 2\r\nend"));
    s.setDomainGlossary(basic, QStringLiteral("t = 1\nt = 2\n"));
    QaCheckService::saveRule(QStringLiteral("proper"), QStringLiteral("t"), QStringLiteral("t = new"));
    QaCheckService::saveRule(QStringLiteral("term"), QStringLiteral("t"), QStringLiteral("t = new"));
    QaCheckService::saveRule(QStringLiteral("term"), QStringLiteral("u"), QStringLiteral("u = 1"));
    EXPECT_EQ(s.domainGlossaryContent(proper), QStringLiteral("[head]\r\nt = 1\r\nt = new\r\nend"));
    EXPECT_EQ(s.domainGlossaryContent(basic), QStringLiteral("t = new\nt = 2\nu = 1"));

    // "=x" has nothing before its equals sign and so has no term. It is not found even when "=x"
    // itself is searched for.
    const QStringList lines = {QStringLiteral("=x"), QStringLiteral(" t = a"), QStringLiteral("t=b")};
    EXPECT_EQ(QaCheckService::ruleIndex(lines, QStringLiteral("proper"), QStringLiteral("t")), 2);
    EXPECT_EQ(QaCheckService::ruleIndex(lines, QStringLiteral("term"), QStringLiteral("t")), 1);
    EXPECT_EQ(QaCheckService::ruleIndex(lines, QStringLiteral("term"), QStringLiteral("=x")), -1);
}

TEST(WebTermLand, KeepsTheShippedTransliterationGlossary) {
    webTermLandWarm();
    const QString text = webTermLandText();
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains(termsU8("Solvard = 솔바르")));
    // Warming a second time must leave the text as it was.
    webTermLandWarm();
    EXPECT_EQ(webTermLandText(), text);
}

} // namespace
