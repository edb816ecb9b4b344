/*
 * Tests how SrGloss folds English terms, reads the user's glossaries and judges a Korean answer
 * against them. Tests that judge answers store glossary text through the fixture's glossary()
 * helper, set the interface language where it matters and compare the state and values that
 * check() returns. That result depends on the saved glossaries and on the current language, both
 * shared state, so some tests change one of them between two equal calls to show that a remembered
 * answer is dropped. The last test is asynchronous and waits for the lexicon to start.
 */
#include "cards_fixture.h"

#include "services/glossary/lexicon/lexicon_db.h"
#include "support/await_task.h"

#include <QProcess>
#include <QStandardPaths>

namespace zelvora::test {
namespace {

using SrGlossTest = CardsTest;

TEST_F(SrGlossTest, NormFoldsSeparatorsAccentsAndCase) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Hyphens, underscores, no-break spaces and runs of blanks become one space, trimmed at the
    // ends, while apostrophes vanish without leaving a gap: Rock'n'Roll gives rocknroll, and a
    // term made of separators alone gives the empty string. Accent folding has limits: ṅẖ keeps
    // its marks, æ stays one letter, and ß becomes a single s.
    const Case cases[] = {
        {"Café-au-lait", "cafe au lait"},
        {"cafe  au_lait", "cafe au lait"},
        {"  CAFÉ AU LAIT  ", "cafe au lait"},
        {"Rock'n'Roll", "rocknroll"},
        {"' -", ""},
        {"-_ \u00a0\u2010\u2011\u2013", ""},
        {"Bahá\u2019u\u2019lláh", "bahaullah"},
        {"e\u0301lan", "elan"},
        {"ṅẖ", "ṅẖ"},
        {"Straße ÆON", "strase æon"},
        {"a\U0001F600b", "a\U0001F600b"},
        {"a\u0001b", "a\u0001b"},
        {"İstanbul", "istanbul"},
    };
    for (const Case& c : cases) EXPECT_EQ(SrGloss::norm(u8(c.in)), u8(c.out)) << c.in;
    // A lone surrogate is a code point of its own and stays.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("A");
    EXPECT_EQ(SrGloss::norm(lone), QString(QChar(0xD800)) + QStringLiteral("a"));
}

// What JavaScript's "\s+" removal gives, computed by node when it is there.
TEST_F(SrGlossTest, VnormRemovesWhatJavaScriptCallsSpace) {
    const QString texts[] = {u8("성\u00a0약"), u8("성\u3000약"), u8("\ufeff성약\ufeff"), u8(" 성 \t약\n"),
                             u8("성\u2028\u202f\u205f약"), u8("성\u200b약")};
    // The zero-width space in the last text stays, because \s in JavaScript does not match U+200B,
    // although it does match U+FEFF.
    const QString expected[] = {u8("성약"), u8("성약"), u8("성약"), u8("성약"), u8("성약"), u8("성\u200b약")};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(SrGloss::_vnorm(texts[i]), expected[i]) << i;
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    // The fixed expectations above have already run by now, so a machine without node loses only
    // the comparison below.
    if (node.isEmpty()) GTEST_SKIP() << "node is not installed";
    for (const QString& t : texts) {
        QProcess p;
        p.start(node, {QStringLiteral("-e"),
                       QStringLiteral("let s=require('fs').readFileSync(0,'utf8');process.stdout.write(s.replace(/\\s+/g,'').trim())")});
        p.write(t.toUtf8());
        // The script reads standard input to its end, so without this node would keep waiting and
        // waitForFinished would use up its 60 seconds.
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(SrGloss::_vnorm(t), QString::fromUtf8(p.readAllStandardOutput())) << t;
    }
}

TEST_F(SrGlossTest, ChecksAnswerByKindLanguageAndRendering) {
    glossary(kKoGlossary, u8("Covenant = 성약, 언약\nGrace = 은총"));
    struct Case {
        const char* lang;
        const char* en;
        const char* ko;
        SrGlossState state;
        QStringList values;
    };
    const QStringList covenant{u8("성약"), u8("언약")};
    // A term matches as a whole, so "the covenant" does not find the entry for covenant. Spaces
    // inside the answer are ignored, so 성 약 equals 성약, and either listed value will do. A blank
    // answer counts as ok and still returns the hit. The last row repeats the pair that mismatched
    // in Korean and expects ok in English.
    const Case cases[] = {
        {"ko", "the covenant", "성약", SrGlossState::missing, {}},
        {"ko", "Covenant", "성 약", SrGlossState::ok, covenant},
        {"ko", "covenant", "언약", SrGlossState::ok, covenant},
        {"ko", "Covenant", "계약", SrGlossState::mismatch, covenant},
        {"ko", "Covenant", "", SrGlossState::ok, covenant},
        {"ko", "Covenant", "  ", SrGlossState::ok, covenant},
        {"en", "Covenant", "계약", SrGlossState::ok, covenant},
    };
    for (const Case& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromUtf8(c.lang));
        // Glossaries belong to a language, so the English row needs one of its own to get a hit.
        if (QString::fromUtf8(c.lang) == u"en") glossary(QStringLiteral("Faith terms"), u8("Covenant = 성약, 언약"), QStringLiteral("en"));
        const SrGlossResult r = SrGloss::check(u8(c.en), u8(c.ko));
        EXPECT_EQ(srGlossStateText(r.state), srGlossStateText(c.state)) << c.en << " " << c.ko;
        EXPECT_EQ(r.hit.has_value(), !c.values.isEmpty());
        if (r.hit) {
            EXPECT_EQ(r.hit->values, c.values);
        }
    }
}

TEST_F(SrGlossTest, LinesThatAddNothingAndPrecedence) {
    // No entry comes from a line that lacks a key, a value or the equals sign, that starts with #
    // or //, or whose key folds to nothing, such as ' -. Empty parts between commas are dropped,
    // which leaves Spirit with 영 alone.
    glossary(kKoGlossary, u8("=성약\nCovenant =\n# Covenant = 성약\n// Grace = 은총\nCovenant 성약\n"
                             "Spirit = , 영 ,\nLaw = 법\nlaw = 율법\n' - = 없음\nName = 이름"));
    glossary(kKoProper, u8("Moses = 모세\nmoses = 모오세\nLaw = 로\nName = 네임"));
    struct Case {
        const char* en;
        const char* first;  // empty: no entry
        const char* kind;
    };
    // Keys that fold alike are settled differently in the two kinds: Law and law in the glossary
    // keep the first value, 법, while Moses and moses among the proper names keep the last, 모오세.
    // For a key found in both kinds the glossary wins, so Name gives 이름 and not 네임.
    const Case cases[] = {
        {"Covenant", "", ""}, {"Grace", "", ""},        {"Spirit", "영", "glossary"},
        {"LAW", "법", "glossary"}, {"Moses", "모오세", "proper"}, {"Name", "이름", "glossary"},
    };
    for (const Case& c : cases) {
        const SrGlossResult r = SrGloss::check(u8(c.en), QString());
        if (!*c.first) {
            EXPECT_EQ(r.state, SrGlossState::missing) << c.en;
            continue;
        }
        ASSERT_TRUE(r.hit) << c.en;
        EXPECT_EQ(r.hit->first(), u8(c.first)) << c.en;
        EXPECT_EQ(r.hit->kind, u8(c.kind)) << c.en;
    }
    EXPECT_EQ(SrGloss::check(u8("Spirit"), QString()).hit->values, QStringList{u8("영")});
    // Values that lost to another line or to the other kind, such as 율법, 로 and 네임, are absent here
    // too.
    EXPECT_EQ(SrGloss::allValues(), (QSet<QString>{u8("영"), u8("법"), u8("이름"), u8("모오세")}));
}

TEST_F(SrGlossTest, MemoLastsUntilASaveOrALanguageSwitch) {
    glossary(kKoGlossary, u8("Covenant = 성약"));
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("언약")).state, SrGlossState::mismatch);
    glossary(kKoGlossary, u8("Covenant = 성약, 언약"));
    // The same pair was a mismatch before the save; a memo that outlived the save would still say
    // so.
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("언약")).state, SrGlossState::ok);
    // The switch to English and back re-reads: the same pair is judged in each language anew.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("언약")).state, SrGlossState::noGlossary);
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("언약")).state, SrGlossState::ok);
}

TEST_F(SrGlossTest, APairHoldingTheSeparatorIsNotAnsweredForAnother) {
    glossary(kKoGlossary, u8("a = x"));
    // Joined with U+0001 between the halves, both pairs below give the same string: a, U+0001,
    // U+0001, y. A memo keyed by that string would hand the first pair's missing to the second,
    // whose term does have an entry.
    const QString sep(QChar(1));
    EXPECT_EQ(SrGloss::check(QStringLiteral("a") + sep, QStringLiteral("y")).state, SrGlossState::missing);
    EXPECT_EQ(SrGloss::check(QStringLiteral("a"), sep + QStringLiteral("y")).state, SrGlossState::mismatch);
}

TEST_F(SrGlossTest, KindsAndDefaultKind) {
    EXPECT_TRUE(SrGloss::kinds().isEmpty());
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("성약")).state, SrGlossState::noGlossary);
    EXPECT_EQ(SrGloss::defaultKind(u8("Tom's")), u8("proper"));
    glossary(kKoProper, u8("Moses = 모세"));
    EXPECT_EQ(SrGloss::kinds(), QStringList{u8("proper")});
    // With proper names as the only kind, even a plain word defaults to them; its spelling decides
    // once both kinds exist.
    EXPECT_EQ(SrGloss::defaultKind(u8("Covenant")), u8("proper"));
    // A glossary with empty text still makes its kind exist.
    glossary(kKoGlossary, QString());
    EXPECT_EQ(SrGloss::kinds(), (QStringList{u8("glossary"), u8("proper")}));
    EXPECT_EQ(SrGloss::check(u8("Covenant"), u8("성약")).state, SrGlossState::missing);
    // An accent or either form of apostrophe marks a term as a proper name; a plain or empty term
    // goes to the glossary.
    const std::pair<const char*, const char*> cases[] = {
        {"Covenant", "glossary"}, {"Café", "proper"}, {"Tom's", "proper"}, {"Tom\u2019s", "proper"}, {"", "glossary"}};
    for (const auto& [en, kind] : cases) EXPECT_EQ(SrGloss::defaultKind(u8(en)), u8(kind)) << en;
    glossary(kKoProper, QString());
    appSettings().removeDomainGlossary(kKoProper);
    EXPECT_EQ(SrGloss::kinds(), QStringList{u8("glossary")});
    // An accented term falls back to the kind that is left.
    EXPECT_EQ(SrGloss::defaultKind(u8("Café")), u8("glossary"));
}

TEST_F(SrGlossTest, NamesForKeepsOnlyGlossariesThatExist) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    glossary(QStringLiteral("Names translit"), u8("Moses = Moses"), QStringLiteral("en"));
    glossary(QStringLiteral("Terms"), u8("Grace = grace"), QStringLiteral("en"));
    glossary(QStringLiteral("Korean terms"), u8("Grace = 은총"), QStringLiteral("ko"));
    EXPECT_EQ(SrGloss::namesFor(u8("proper")), QStringList{u8("Names translit")});
    EXPECT_EQ(SrGloss::namesFor(u8("glossary")), QStringList{u8("Terms")});
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    // A Korean glossary does exist at this point and is still not listed, so a matching language
    // alone is not enough.
    EXPECT_TRUE(SrGloss::namesFor(u8("glossary")).isEmpty());
}

TEST_F(SrGlossTest, LexiconFilesAppearOnceTheHubHasStarted) {
    // Every caller while the hub starts shares the one start-up.
    if (!LexiconDb::instance().dirPath()) {
        // No value means the lexicon has no folder yet, which differs from the empty list expected
        // after the start.
        EXPECT_FALSE(SrGloss::lexFilesFor(QString()).has_value());
        auto first = SrGloss::ensureLex();
        auto second = SrGloss::ensureLex();
        // The later call is awaited first, so it has to finish without anyone having awaited the
        // earlier one.
        awaitTask(std::move(second), 60000);
        awaitTask(std::move(first), 60000);
    }
    ASSERT_TRUE(LexiconDb::instance().dirPath());
    const auto files = SrGloss::lexFilesFor(QString());
    ASSERT_TRUE(files.has_value());
    EXPECT_TRUE(files->isEmpty());
    awaitTask(SrGloss::ensureLex(), 60000);
}

} // namespace
} // namespace zelvora::test
