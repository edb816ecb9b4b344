/*
 * Covers the replacement of terms by rows of from and to, applied in list order, where Korean
 * terms go through a pattern and other terms are matched as literal text. The seed tests hand the
 * built-in list straight to applyTermGuardEntries. The TermsTest cases write JSON under termguard
 * keys in the fixture's store and follow it through the registry, the switches and the merged list
 * to the rewritten text. The last test runs the Korean patterns in node as well and compares the
 * results, and it is skipped when node is not installed.
 */
#include "services/glossary/term_guard.h"
#include "terms_fixture.h"
#include "util/js_text.h"

#include <QProcess>
#include <functional>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

using namespace zelvora;
using namespace zelvora::test;

namespace {

// Builds the stored form of a dictionary: an array with one object for each pair, in the given
// order, which matters because rows are applied in order. Category and note are fixed, as the
// tests using it look at the replacements alone.
QString entriesJson(const QList<std::pair<const char*, const char*>>& pairs) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& [f, t] : pairs)
        list.push_back({{"from", f}, {"to", t}, {"category", "c"}, {"note", ""}});
    return QString::fromStdString(list.dump());
}

TEST(TermGuardSeed, HoldsTheCanonicalRowsThenTheBanRowsInOrder) {
    const QList<RewriteEntry> seed = termGuardSeedEntries();
    ASSERT_EQ(seed.size(), 45);
    // The 32 canonical rows hold indexes 0 to 31 and the 13 ban rows 32 to 44, which is why later
    // lines write a ban row as 32 plus its own position.
    for (int i = 0; i < 45; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seed.at(i).category, i < 32 ? termsU8("캐논") : termsU8("금지어"));
        EXPECT_EQ(seed.at(i).note, i < 32 ? termsU8("강제 캐논") : termsU8("자동 차단"));
    }
    EXPECT_EQ(seed.at(0).from, QStringLiteral("Solvard"));
    EXPECT_EQ(seed.at(21).to, termsU8("오케브"));
    EXPECT_EQ(seed.at(27).to, termsU8("꼬란"));
    // "카르멜산" stands before "카르멜", so the longer spelling is replaced whole.
    EXPECT_EQ(seed.at(32 + 9).from, termsU8("카르멜산"));
    EXPECT_EQ(seed.at(32 + 10).from, termsU8("카르멜"));
    EXPECT_EQ(seed.at(44).from, termsU8("아카"));
}

struct GuardCase {
    const char* name;
    const char* in;
    const char* out;
};
void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.name; }

class KoreanSeedGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(KoreanSeedGuard, KeepsWordBoundaries) {
    // The whole seed is applied in each case, so a case also shows that no other row touches the
    // text.
    EXPECT_EQ(applyTermGuardEntries(termsU8(GetParam().in), termGuardSeedEntries()), termsU8(GetParam().out));
}

// A Korean term matches when no syllable, Latin letter or hyphen touches it in front and what
// follows is a particle, punctuation, a space or the end. Hence "아카에서" changes and "아카데미" does
// not. Spaces between the syllables are allowed: in "카르멜 산맥" the longer "카르멜산" could match across
// the space, but 맥 is no particle, so the shorter row applies and gives "카멜산 산맥". English terms
// have no word boundary, so "Mount Carmels" keeps its s.
INSTANTIATE_TEST_SUITE_P(
    Texts, KoreanSeedGuard,
    ::testing::Values(GuardCase{"LongerWordStays", "아카데미에 갔다", "아카데미에 갔다"},
                      GuardCase{"SplitBeforeOtherSyllableStays", "아 카메라", "아 카메라"},
                      GuardCase{"ParticleAfterTermIsCorrected", "아카에서 왔다", "악카에서 왔다"},
                      GuardCase{"AtTheEnd", "도시 아카", "도시 악카"},
                      GuardCase{"BeforePunctuation", "아카, 그리고", "악카, 그리고"},
                      GuardCase{"AfterSyllableStays", "파아카에", "파아카에"},
                      GuardCase{"AfterLatinStays", "X아카에", "X아카에"},
                      GuardCase{"BeforeHyphenStays", "아카-도시", "아카-도시"},
                      GuardCase{"LongerBanFirst", "카르멜산은 높다", "카멜산은 높다"},
                      GuardCase{"ShorterBan", "카르멜 산맥", "카멜산 산맥"},
                      GuardCase{"SyllablesSplitBySpaces", "카 르 멜 산에", "카멜산에"},
                      GuardCase{"SplitByNbspAndIdeographicSpace", "카\u00A0르\u3000멜산이", "카멜산이"},
                      GuardCase{"HonorificDropped", "솔바르님께서 말씀하셨다", "솔바르께서 말씀하셨다"},
                      GuardCase{"EnglishNameCaseSensitive", "Solvard and solvard", "솔바르 and solvard"},
                      GuardCase{"EnglishInsideWordIsLiteral", "Mount Carmels", "카멜산s"}));

TEST_F(TermsTest, NothingStoredGivesTheKoreanSeedInTavirOnly) {
    EXPECT_EQ(tgDictIds(), (QStringList{QStringLiteral("base"), QStringLiteral("tavir"), QStringLiteral("userban")}));
    // The whole seed comes in through "tavir": "base" and "userban" load empty, and the merged
    // list equals the seed row for row. English has no seed, so its text passes unchanged.
    EXPECT_EQ(loadTermGuardMerged(QStringLiteral("ko")), termGuardSeedEntries());
    EXPECT_TRUE(loadUserTermGuard(QStringLiteral("base"), QStringLiteral("ko")).isEmpty());
    EXPECT_TRUE(loadUserTermGuard(QStringLiteral("userban"), QStringLiteral("ko")).isEmpty());
    EXPECT_TRUE(loadTermGuardMerged(QStringLiteral("en")).isEmpty());
    EXPECT_EQ(applyTermGuardToText(QStringLiteral("Solvard"), QStringLiteral("en")), QStringLiteral("Solvard"));
    EXPECT_EQ(applyTermGuardToText(QStringLiteral("Solvard"), QStringLiteral("ko")), termsU8("솔바르"));
}

TEST_F(TermsTest, AnyValueUnderTheKoreanBaseKeyEndsTheSeed) {
    // An empty list is enough. The seed depends on this key being absent, not on the key having no
    // rows.
    store().put(QStringLiteral("termguard_user_entries_v1"), QStringLiteral("[]"));
    EXPECT_TRUE(loadTermGuardMerged(QStringLiteral("ko")).isEmpty());
}

TEST_F(TermsTest, SwitchesCountOnlyWhenBoolean) {
    // The text "off" is no boolean, so it is ignored and the dictionary stays on with its 45 rows.
    store().put(QStringLiteral("termguard_dict_on_v1"), QStringLiteral("{\"tavir\":\"off\"}"));
    EXPECT_EQ(loadTermGuardMerged(QStringLiteral("ko")).size(), 45);
    // A real false switches "tavir" off, and with it the seed, which was all the merged list held.
    // "ghost" is not a registered dictionary, so its switch is dropped on reading.
    store().put(QStringLiteral("termguard_dict_on_v1"), QStringLiteral("{\"tavir\":false,\"ghost\":false}"));
    EXPECT_TRUE(loadTermGuardMerged(QStringLiteral("ko")).isEmpty());
    EXPECT_FALSE(loadTermGuardDictOn().contains(QStringLiteral("ghost")));
}

TEST_F(TermsTest, RegistryAndStoredListsFallBackOnOddValues) {
    // The id " extra " is trimmed. The entry repeating the built-in "base", the empty id, the
    // number and the object without an id are passed over. The second "extra" is kept, so the
    // result holds that id twice.
    store().put(QStringLiteral("termguard_dicts_v1"),
                QStringLiteral("[{\"id\":\" extra \"},{\"id\":\"base\"},{\"id\":\"\"},7,{\"name\":\"x\"},{\"id\":\"extra\"}]"));
    EXPECT_EQ(tgDictIds(), (QStringList{QStringLiteral("base"), QStringLiteral("tavir"), QStringLiteral("userban"),
                                        QStringLiteral("extra"), QStringLiteral("extra")}));
    // An object where a list is expected counts as no registry, which leaves the three built-in
    // ids.
    store().put(QStringLiteral("termguard_dicts_v1"), QStringLiteral("{\"id\":\"x\"}"));
    EXPECT_EQ(tgDictIds().size(), 3);

    // Text that is not a list falls back to the seed, whereas an empty text gives no rows. Of the
    // five items in the last value two survive: an empty "from", a bare string and a row without
    // "to" are dropped.
    const std::vector<std::pair<QString, int>> tavirValues = {
        {QStringLiteral("not a list"), 45},  // the seed, still allowed
        {QString(), 0},
        {QStringLiteral("[{\"from\":\"a\",\"to\":\"b\"},{\"from\":\"영문\",\"to\":\"한글\",\"category\":\"분류\"},"
                        "{\"from\":\"\"},\"x\",{\"from\":\"c\"}]"),
         2},
    };
    for (const auto& [value, count] : tavirValues) {
        SCOPED_TRACE(value.toStdString());
        store().put(_termGuardKeyFor(QStringLiteral("ko"), QStringLiteral("tavir")), value);
        EXPECT_EQ(loadUserTermGuard(QStringLiteral("tavir"), QStringLiteral("ko")).size(), count);
    }
    // The last value of the loop is still stored. Its first row names no category and receives the
    // default one.
    EXPECT_EQ(loadUserTermGuard(QStringLiteral("tavir"), QStringLiteral("ko")).at(0).category, termsU8("캐논"));
}

TEST_F(TermsTest, MergedListAppliesEachPairOnceAndNeverDeletesText) {
    // The pair colour/color stands in both dictionaries but is merged once, so three rows remain.
    // In order they turn "colour gone" into "color gone" and then "hue gone". The row with an
    // empty "to" stays in the list but removes nothing from the text.
    store().put(QStringLiteral("termguard_user_entries_v1_en"), entriesJson({{"colour", "color"}, {"gone", ""}}));
    store().put(_termGuardKeyFor(QStringLiteral("en"), QStringLiteral("userban")),
                entriesJson({{"colour", "color"}, {"color", "hue"}}));
    const QList<RewriteEntry> merged = loadTermGuardMerged(QStringLiteral("en"));
    ASSERT_EQ(merged.size(), 3);
    EXPECT_EQ(applyTermGuardToText(QStringLiteral("colour gone"), QStringLiteral("en")), QStringLiteral("hue gone"));
    EXPECT_EQ(applyTermGuardToText(QStringLiteral("  \n"), QStringLiteral("en")), QStringLiteral("  \n"));
}

TEST_F(TermsTest, ReplacementIsInsertedLiterally) {
    // The first replacement looks like regex back-references and goes through the Korean pattern;
    // the second takes the literal route. Both must arrive unchanged. The dot in "a.b" is a plain
    // dot as well, so "axb" stays.
    store().put(QStringLiteral("termguard_user_entries_v1"), entriesJson({{"아카", "\\1$0&"}, {"a.b", "$1"}}));
    EXPECT_EQ(applyTermGuardToText(termsU8("아카에 a.b axb"), QStringLiteral("ko")), termsU8("\\1$0&에 $1 axb"));
}

// The guard keeps what it made of the texts it read last; a change in the store, from this device
// or from a sync, must show at the very next call.
TEST_F(TermsTest, EveryCallSeesTheStoreAsItIsNow) {
    const QString base = _termGuardKeyFor(QStringLiteral("ko"), QStringLiteral("base"));
    const QString extra = _termGuardKeyFor(QStringLiteral("ko"), QStringLiteral("extra"));
    // Declared outside the steps because the store stays bound to this second database until the
    // last step binds it back to `db`.
    std::unique_ptr<AppDatabase> other;
    // Each step works on what the earlier ones left in the store, so their order matters. The
    // rewritten rows have the same length as those before them, so comparing sizes or row counts
    // would not reveal the change. When "base" is switched on again its row turns "Solvard" into
    // "S2", and the later row of "extra" finds nothing left to replace.
    const struct {
        const char* what;
        std::function<void()> change;
        const char* in;
        const char* out;
    } steps[] = {
        {"nothing stored: the seed", [] {}, "Solvard 아카에", "솔바르 악카에"},
        {"an empty list ends the seed", [&] { store().put(base, QStringLiteral("[]")); }, "Solvard 아카에", "Solvard 아카에"},
        {"a stored row", [&] { store().put(base, entriesJson({{"Solvard", "S1"}, {"아카", "가가"}})); }, "Solvard 아카에",
         "S1 가가에"},
        {"the same row rewritten", [&] { store().put(base, entriesJson({{"Solvard", "S2"}, {"아카", "나나"}})); },
         "Solvard 아 카에", "S2 나나에"},
        {"another Korean term in its place", [&] { store().put(base, entriesJson({{"Solvard", "S2"}, {"카에", "다다"}})); },
         "아카에 카에서", "아카에 다다서"},
        {"its dictionary switched off", [&] { store().put(QStringLiteral("termguard_dict_on_v1"), QStringLiteral("{\"base\":false}")); },
         "Solvard", "Solvard"},
        {"a registered dictionary",
         [&] {
             // The dictionary has to be registered as well as filled, since the merged list goes
             // by the registered ids.
             store().put(QStringLiteral("termguard_dicts_v1"), QStringLiteral("[{\"id\":\"extra\"}]"));
             store().put(extra, entriesJson({{"Solvard", "S3"}}));
         },
         "Solvard", "S3"},
        {"switched on again, first in order", [&] { store().put(QStringLiteral("termguard_dict_on_v1"), QStringLiteral("{}")); },
         "Solvard", "S2"},
        {"another workspace, nothing stored there",
         [&] {
             other = std::make_unique<AppDatabase>(Database::openInMemory());
             store().ensureTableAndReload(*other);
         },
         "Solvard", "솔바르"},
        {"the first workspace again", [&] { store().ensureTableAndReload(*db); }, "Solvard", "S2"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(applyTermGuardToText(termsU8(step.in), QStringLiteral("ko")), termsU8(step.out));
        // The merged list agrees with what the guard applied.
        EXPECT_EQ(applyTermGuardEntries(termsU8(step.in), loadTermGuardMerged(QStringLiteral("ko"))), termsU8(step.out));
    }
}

// A key holding an empty text is still a stored key: it ends the Korean seed, where a missing one does not.
TEST_F(TermsTest, StoreTellsAnEmptyValueFromNone) {
    const QString key = QStringLiteral("termguard_user_entries_v1");
    EXPECT_EQ(store().get(key), std::nullopt);
    const struct {
        const char* value;
    } values[] = {{""}, {"[]"}, {"한글 값"}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.value);
        store().put(key, termsU8(v.value));
        ASSERT_TRUE(store().get(key).has_value());
        EXPECT_EQ(*store().get(key), termsU8(v.value));
        // Text that is no list ends the seed too when it stands under this key. Under the "tavir"
        // key, with this one absent, such text falls back to the seed.
        EXPECT_TRUE(loadTermGuardMerged(QStringLiteral("ko")).isEmpty());
    }
}

// node runs the same patterns with JavaScript's own \s; both must rewrite the corpus alike.
TEST(TermGuardPatterns, AgreeWithNode) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    // The odd spaces test where the two engines could differ: JavaScript's \s takes in U+00A0,
    // U+3000, U+2028 and U+FEFF but not U+0085, so the text with U+0085 between its syllables must
    // not match as if it held a space.
    const QStringList corpus = {termsU8("카 르 멜 산에서"), termsU8("카\u00A0르\u3000멜산이"), termsU8("카\u2028르멜"),
                                termsU8("카\u0085르멜"),   termsU8("아카데미 아카에서 아카"),  termsU8("솔바르님께서 솔바르님은"),
                                termsU8("파아카 X아카 -아카 아카-"), termsU8("캐멀과 캐멀라"), termsU8("아카\uFEFF에")};
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const RewriteEntry& e : termGuardSeedEntries()) {
        const QString pattern = termGuardHangulPattern(e.from);
        // A term without a Hangul pattern gives an empty string and is left out. Each remaining
        // row becomes an array of pattern and replacement, which the script unpacks as [p,to].
        if (!pattern.isEmpty()) rows.push_back({pattern.toStdString(), e.to.toStdString()});
    }
    // Texts and rows enter the script as JSON, which JavaScript reads as literals, so they need no
    // quoting of their own. arg() receives all three values in one call, so a percent sign with a
    // digit inside the data is not filled in a second time.
    nlohmann::ordered_json texts = nlohmann::ordered_json::array();
    for (const QString& t : corpus)
        texts.push_back(t.toStdString());
    // Node gets JavaScript's own \s in place of our spelled-out class, and $ (no m flag) for \z.
    const QString script =
        QStringLiteral("const rows=%1;const texts=%2;const space=%3;"
                       "const out=texts.map(t=>{for(const [p,to] of rows){"
                       "const re=new RegExp(p.split(space).join('\\\\s').replace(/\\\\z/g,'$'),'g');"
                       "t=t.replace(re,()=>to);}return t;});process.stdout.write(JSON.stringify(out));")
            .arg(QString::fromStdString(rows.dump()), QString::fromStdString(texts.dump()),
                 QString::fromStdString(nlohmann::json(jsSpaceClass().toStdString()).dump()));
    QProcess p;
    p.start(node, {QStringLiteral("-e"), script});
    ASSERT_TRUE(p.waitForFinished(60000));
    // A pattern that node cannot compile throws there and ends it with a non-zero code; its error
    // text is then shown.
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const auto fromNode = nlohmann::json::parse(p.readAllStandardOutput().toStdString());
    ASSERT_EQ(fromNode.size(), std::size_t(corpus.size()));
    for (qsizetype i = 0; i < corpus.size(); ++i) {
        SCOPED_TRACE(corpus.at(i).toStdString());
        QString ours = corpus.at(i);
        // The same rows are left out here as in the list given to node. The rest are applied one
        // by one in seed order, as the inner loop of the script does, so a later row sees the
        // result of the earlier ones.
        for (const RewriteEntry& e : termGuardSeedEntries())
            if (!termGuardHangulPattern(e.from).isEmpty()) ours = applyTermGuardEntries(ours, {e});
        EXPECT_EQ(ours, QString::fromStdString(fromNode[std::size_t(i)].get<std::string>()));
    }
}

} // namespace
