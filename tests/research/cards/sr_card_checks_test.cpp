/*
 * Tests the rules that decide whether an AI answer for a research card is accepted, how its terms
 * are brought in line with the glossaries, and when a card counts as stale. An answer can be a
 * refresh of an existing card or a build of a new one, and the two use different JSON keys and
 * different checks. Most tests run tables of small answers against one cell and one final Korean
 * text, comparing complete error lists. The expected errors are Korean because the shared fixture
 * sets that interface language.
 */
#include "cards_fixture.h"

#include "services/analysis/rev_plan.h"
#include "services/research/cards/sr_card_checks.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;
using CardChecksTest = CardsTest;

// The pid is non-zero by default, and the stale test below resets it to 0 for one case. The people
// are copies of one person, since the checks compare only how many there are.
SrCell cell(QStringList en, QStringList ko, QString enText, QString koText, int people = 0) {
    SrCell c;
    c.paraUid = QStringLiteral("p1");
    c.pid = 7;
    c.keywordsEn = std::move(en);
    c.keywordsKo = std::move(ko);
    c.en = std::move(enText);
    c.ko = std::move(koText);
    for (int i = 0; i < people; ++i) c.people.append({QStringLiteral("Moses"), u8("모세"), {}, {}});
    return c;
}

// The single banned word is also found inside longer words: an answer with "금지된 자" is reported
// below.
RevPlan bannedPlan() {
    RevPlan plan;
    plan.pack = Json::parse(R"({"banned_words":["금지"]})");
    return plan;
}

// The final text contains both 성약 and 은총, so the cell's own keywords pass and only the flaw put
// into an answer can raise an error.
TEST_F(CardChecksTest, RefreshChecksEachSwitchedOffByValidate) {
    const SrCell c = cell({u8("covenant"), u8("grace")}, {u8("성약"), u8("은총")}, u8("the covenant of grace"),
                          u8("은총의 성약"), 1);
    const QString fin = u8("은총의 새 성약");
    struct Case {
        const char* answer;
        const char* off;  // the check switched off, or empty
        QStringList errors;
    };
    // In the fourth answer 언약 isn't in the final text, 은총 is, and the empty keyword is passed
    // over, which leaves one error that quotes the keyword with its blanks. In the last answer the
    // numbers 1 and 2 are read as the texts "1" and "2".
    const Case cases[] = {
        {R"({"keywords_ko":["성약","은총"],"people":[{"ko":"모세"}]})", "", {}},
        {R"({"keywords_ko":["성약"],"people":[{"ko":"모세"}]})", "", {u8("keywords_ko 개수 1 ≠ keywords_en 2")}},
        {R"({"keywords_ko":["성약"],"people":[{"ko":"모세"}]})", "keywords_same_length", {}},
        {R"({"keywords_ko":[" 언약 ","은총",""],"people":[{}]})", "keywords_same_length",
         {u8("keywords_ko \" 언약 \" 가 새 최종본에 없음")}},
        {R"({"keywords_ko":["언약","은총"],"people":[{}]})", "keywords_ko_in_final", {}},
        {R"({"keywords_ko":["성약","은총"],"people":[]})", "", {u8("people 수 0 ≠ 1")}},
        {R"({"keywords_ko":["성약","은총"]})", "people_same_count", {}},
        {R"({"keywords_ko":["성약","은총"],"people":[{"ko":"모세","role_ko":"금지된 자"}]})", "",
         {u8("금지어가 들어 있음")}},
        {R"({"keywords_ko":["성약","은총"],"people":[{}],"keywords_detail":[{"note_ko":"금지"}]})",
         "banned_from_lang_pack", {}},
        {R"({"keywords_ko":["성약","은총"],"people":[{}],"meaning_ko":"금지"})", "", {u8("금지어가 들어 있음")}},
        {R"({"keywords_ko":[1,2],"people":[{}]})", "", {u8("keywords_ko \"1\" 가 새 최종본에 없음"),
                                                         u8("keywords_ko \"2\" 가 새 최종본에 없음")}},
    };
    for (const Case& k : cases) {
        Json validate = Json::object();
        // An empty name leaves the checks on. The unknown name is added to each case to show that
        // it changes nothing.
        if (*k.off) validate[k.off] = false;
        validate["unknown"] = false;
        EXPECT_EQ(_check(Json::parse(k.answer), c, fin, bannedPlan(), validate), k.errors) << k.answer << k.off;
    }
    // Without people on the card the counts are not compared; "false" as a text does not switch off.
    const SrCell lone = cell({u8("covenant")}, {u8("성약")}, u8("covenant"), u8("성약"));
    EXPECT_TRUE(_check(Json::parse(R"({"keywords_ko":["성약"],"people":[{},{}]})"), lone, fin, bannedPlan(), {}).isEmpty());
    EXPECT_EQ(_check(Json::parse(R"({"keywords_ko":[]})"), lone, fin, bannedPlan(),
                     Json::parse(R"({"keywords_same_length":"false"})")),
              QStringList{u8("keywords_ko 개수 0 ≠ keywords_en 1")});
}

// The cell has no keywords of its own, as for a first build. English terms are looked up in the
// cell's English text and Korean ones in the final text.
TEST_F(CardChecksTest, BuildChecksEachSwitchedOffByValidate) {
    const SrCell c = cell({}, {}, u8("Moses spoke of the covenant in Genesis"), QString());
    const QString fin = u8("모세가 창세기에서 언약을 말했다");
    // Shows what a correct build may contain: a theme such as "law" needn't occur in the source
    // text, and a reference whose work is blank isn't looked up.
    const char* good =
        R"({"keywords":{"en":["Moses","covenant"],"ko":["모세","언약"]},"keywords_detail":[{"en":"Moses"},{"en":"covenant"}],
            "themes":{"en":["law"],"ko":["율법"]},"crossrefs":[{"work_en":"Genesis"},{"work_en":"  "}]})";
    struct Case {
        const char* answer;
        const char* off;
        QStringList errors;
    };
    // Counts use only usable entries: the detail list ["x"] counts as 0 because its entry isn't an
    // object, and themes without a Korean list compare 1 with 0. The first failing case has
    // neither keywords nor details, so its counts agree at 0 and only the empty-list error
    // remains.
    const Case cases[] = {
        {good, "", {}},
        {R"({"keywords":{"en":[],"ko":[]}})", "", {u8("keywords.en 비어 있음")}},
        {R"({})", "detail_matches_keywords", {u8("keywords.en 비어 있음")}},
        {R"({"keywords":{"en":["Moses"],"ko":[]},"keywords_detail":[{}]})", "", {u8("keywords en 1 ≠ ko 0")}},
        {R"({"keywords":{"en":["Moses"],"ko":[]},"keywords_detail":[{}]})", "keywords_same_length", {}},
        {R"({"keywords":{"en":["Aaron "],"ko":["모세"]},"keywords_detail":[{}]})", "",
         {u8("keywords.en \"Aaron \" 가 영어 본문에 없음")}},
        {R"({"keywords":{"en":["Aaron"],"ko":["모세"]},"keywords_detail":[{}]})", "keywords_en_in_source", {}},
        {R"({"keywords":{"en":["Moses"],"ko":["아론"]},"keywords_detail":[{}]})", "",
         {u8("keywords.ko \"아론\" 가 최종본에 없음")}},
        {R"({"keywords":{"en":["Moses"],"ko":["아론"]},"keywords_detail":[{}]})", "keywords_ko_in_final", {}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":["x"]})", "", {u8("keywords_detail 0 ≠ keywords 1")}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]}})", "detail_matches_keywords", {}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{}],"themes":{"en":["a"]}})", "",
         {u8("themes en/ko 개수 다름")}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{}],"themes":{"en":["a"]}})", "themes_same_length", {}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{}],"crossrefs":[{"work_en":"Exodus "}]})", "",
         {u8("crossrefs.work_en \"Exodus \" 가 본문에 없음")}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{}],"crossrefs":[{"work_en":"Exodus"}]})",
         "crossref_work_en_in_source", {}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{"ko":"금지"}]})", "", {u8("금지어가 들어 있음")}},
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"meaning":{"ko":"금지"},"keywords_detail":[{}]})", "banned_from_lang_pack", {}},
        // People do not take part in the banned-word test of a build.
        {R"({"keywords":{"en":["Moses"],"ko":["모세"]},"keywords_detail":[{}],"people":[{"ko":"금지"}]})", "", {}},
    };
    for (const Case& k : cases) {
        Json validate = Json::object();
        if (*k.off) validate[k.off] = false;
        EXPECT_EQ(_checkBuild(Json::parse(k.answer), c, fin, bannedPlan(), validate), k.errors) << k.answer << k.off;
    }
    // The empty-keywords error cannot be switched off.
    const Json allOff = Json::parse(R"({"keywords_en_not_empty":false,"keywords.en":false,"keywords_same_length":false})");
    EXPECT_EQ(_checkBuild(Json::parse("{}"), c, fin, bannedPlan(), allOff), QStringList{u8("keywords.en 비어 있음")});
}

// Shape is judged by JSON type alone, before any comparison with texts. The build flag selects
// which keys are looked at, and the error begins with the key at fault.
TEST_F(CardChecksTest, AnswersOfTheWrongShapeAreRefusedByKey) {
    struct Case {
        bool build;
        const char* answer;
        const char* key;  // empty: accepted
    };
    // A null value counts as absent and is accepted. A keyword list holding the number 1 is
    // refused here, although _check itself would read that number as text. Nested values count
    // too: a Korean detail that is a list is refused under "keywords_detail".
    const Case cases[] = {
        {false, R"({"keywords_ko":["a"],"keywords_detail":[{"en":"a","ko":"b"}],"meaning_ko":"m","people":[],"note":"n"})", ""},
        {false, R"({"keywords_ko":null,"meaning_ko":null})", ""},
        {false, R"({"keywords_ko":"a"})", "keywords_ko"},
        {false, R"({"keywords_ko":[1]})", "keywords_ko"},
        {false, R"({"keywords_detail":{"en":"a"}})", "keywords_detail"},
        {false, R"({"keywords_detail":["a"]})", "keywords_detail"},
        {false, R"({"keywords_detail":[{"ko":["a"]}]})", "keywords_detail"},
        {false, R"({"meaning_ko":{"ko":"a"}})", "meaning_ko"},
        {false, R"({"people":"Moses"})", "people"},
        {false, R"({"note":3})", "note"},
        {true, R"({"keywords":{"en":["a"],"ko":["b"]},"meaning":{"en":"x","ko":"y"},"themes":{"en":[],"ko":[]},"crossrefs":[{"work_en":"W"}]})", ""},
        {true, R"({"keywords":["a"]})", "keywords"},
        {true, R"({"keywords":{"en":"a"}})", "keywords"},
        {true, R"({"meaning":"text"})", "meaning"},
        {true, R"({"meaning":{"ko":5}})", "meaning"},
        {true, R"({"themes":{"en":[1]}})", "themes"},
        {true, R"({"crossrefs":{}})", "crossrefs"},
        {true, R"({"people":[[]]})", "people"},
    };
    for (const Case& c : cases) {
        const auto error = srAnswerShapeError(Json::parse(c.answer), c.build);
        if (!*c.key) {
            EXPECT_FALSE(error) << c.answer << " " << error.value_or(QString());
        } else {
            ASSERT_TRUE(error) << c.answer;
            // The blank after the key matters: without it an error about "keywords_ko" would also
            // satisfy a case that expects "keywords".
            EXPECT_TRUE(error->startsWith(u8(c.key) + QStringLiteral(" "))) << *error;
        }
    }
    // The answer has to be an object at the top level, so even an empty array is refused.
    EXPECT_TRUE(srAnswerShapeError(Json::array(), false));
}

// Corrects Korean terms in the fields in place and reports what it did. Covenant has two targets,
// and 언약 is taken over the first-listed 성약 because the final text contains it. The blank banned
// word and the blank target in the pack must have no effect.
TEST_F(CardChecksTest, GlossFixTriples) {
    glossary(kKoGlossary, u8("Covenant = 성약, 언약\nGrace = 은총\nFaith = 신앙, 믿음"));
    glossary(kKoProper, u8("Moses = 모세"));
    const Json pack = Json::parse(R"({"fixed_terms":[{"banned":["은혜"," ","x"],"target":"은총"},{"banned":["y"],"target":" "}]})");
    // Korean keywords are paired by position with the English list passed in: 은혜 belongs to Grace
    // and 계약 to Covenant. The third and fourth have no partner, so they keep their wording, though
    // the number 3 comes back as a text.
    Json fields = Json::parse(R"({
        "keywords_detail":[{"en":"Covenant","ko":"계약"},{"en":"Moses","ko":"모서"},"text",{"en":"Faith"}],
        "keywords_ko":["은혜","계약","그대로",3],
        "people":[{"en":"Moses","ko":"모서","role_ko":"예언자"},{"en":"Faith","ko":"신념"}]})");
    const QString fin = u8("언약과 은총");
    const SrGlossFix fix = _glossFix(fields, {u8("Grace"), u8("Covenant")}, fin, pack);
    // Five places are rewritten but three changes are counted, because Covenant and Moses are each
    // corrected in two lists and reported once.
    EXPECT_EQ(fix.fixedCount, 3);
    EXPECT_EQ(fix.changes, (QList<SrGlossTriple>{{u8("Covenant"), u8("계약"), u8("언약")},
                                                 {u8("Moses"), u8("모서"), u8("모세")},
                                                 {u8("Grace"), u8("은혜"), u8("은총")}}));
    // Moses has a single target and is corrected although 모세 isn't in the final text, so the term
    // is also listed here. Faith has two targets and neither is in the text, so 신념 stays and the
    // first target is only suggested.
    EXPECT_EQ(fix.oldTextTerms, QStringList{u8("Moses")});
    EXPECT_EQ(fix.oldTextItems, (QList<SrGlossTriple>{{u8("Moses"), u8("모서"), u8("모세")}}));
    EXPECT_EQ(fix.mismatchTerms, QStringList{u8("Faith")});
    EXPECT_EQ(fix.mismatchItems, (QList<SrGlossTriple>{{u8("Faith"), u8("신념"), u8("신앙")}}));
    // The Faith detail had no Korean value and comes back with an empty one, while the plain text
    // entry in the list stays as it was.
    const Json want = Json::parse(R"({
        "keywords_detail":[{"en":"Covenant","ko":"언약"},{"en":"Moses","ko":"모세"},"text",{"en":"Faith","ko":""}],
        "keywords_ko":["은총","언약","그대로","3"],
        "people":[{"en":"Moses","ko":"모세","role_ko":"예언자"},{"en":"Faith","ko":"신념"}]})");
    EXPECT_EQ(fields, want) << fields.dump();
    // The fields' own English keywords take the place of those passed in.
    Json own = Json::parse(R"({"keywords_en":["Covenant"],"keywords_ko":["계약"]})");
    // The first Korean keyword is now paired with Covenant and becomes 언약. Paired with the Grace
    // that is passed in, it would have had another target.
    EXPECT_EQ(_glossFix(own, {u8("Grace")}, fin, Json::object()).fixedCount, 1);
    EXPECT_EQ(own["keywords_ko"][0], "언약");
}

// srNeedsBuild asks whether the card has usable English keywords for its source text, and
// srCardStale whether its keywords no longer fit the texts. The two are independent: a card can
// need a build without being stale, and the other way round.
TEST_F(CardChecksTest, StaleAndBuild) {
    glossary(kKoGlossary, u8("Covenant = 성약\nFaith = 신앙, 믿음"));
    glossary(kKoProper, u8("Moses = 모세"));
    struct Case {
        SrCell c;
        bool build;
        bool stale;
    };
    // Differs from the case before it in having no local paragraph, marked by pid 0. It still
    // needs a build but isn't reported as stale.
    SrCell noLocal = cell({u8("Aaron")}, {}, u8("Moses"), QString());
    noLocal.pid = 0;
    // Keywords are trimmed and blank ones dropped, so " Moses " and "" count as one and match the
    // one Korean keyword. Moses and Covenant have a single glossary target and aren't stale even
    // when the Korean text lacks it. Faith has two targets and Grace has no entry, so for them a
    // missing keyword makes the card stale. The last case is stale because one English keyword
    // faces two Korean ones.
    const Case cases[] = {
        {cell({}, {}, u8("text"), u8("글")), true, false},
        {cell({u8(" Moses "), u8("")}, {u8("모세")}, u8("Moses spoke"), u8("모세가")), false, false},
        {cell({u8("Aaron")}, {}, u8("Moses spoke"), QString()), true, true},
        {noLocal, true, false},
        {cell({u8("Moses")}, {u8("모세")}, u8("Moses spoke"), u8("그가 말했다")), false, false},
        {cell({u8("Covenant")}, {u8("성약")}, u8("Covenant"), u8("계약")), false, false},
        {cell({u8("Faith")}, {u8("믿음")}, u8("Faith"), u8("신념")), false, true},
        {cell({u8("Grace")}, {u8("은총")}, u8("Grace"), u8("은혜")), false, true},
        {cell({u8("Moses")}, {u8("모세"), u8("아론")}, u8("Moses"), u8("모세")), false, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(srNeedsBuild(k.c), k.build) << k.c.keywordsEn.join(',') << k.c.en;
        EXPECT_EQ(srCardStale(k.c), k.stale) << k.c.keywordsEn.join(',') << k.c.ko;
    }
    // Blank targets aren't counted, so "a" with a blank is a single target, while "a" with "b" is
    // not.
    EXPECT_TRUE(srGlossSingle({u8("glossary"), {}, {}, {u8("a"), u8(" ")}, {}}));
    EXPECT_FALSE(srGlossSingle({u8("glossary"), {}, {}, {u8("a"), u8("b")}, {}}));
}

} // namespace
} // namespace zelvora::test
