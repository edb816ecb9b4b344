/*
 * Checks how research events and stories are read from JSON, written back and shown. Reading turns
 * values of other types into texts and numbers, fills in defaults and keeps unknown keys in extra;
 * writing puts those keys first and the known ones after them in a fixed order. The shown texts
 * choose between a card's own fields and the language entries in extra by the ui language, which a
 * test switches with ui() and which starts as Korean. The last tests cover the helpers that read
 * dates from text and pick a language.
 */
#include "board_fixture.h"

#include "services/research/board/research_cards.h"
#include "util/state_error.h"

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

class ResearchCards : public BoardTest {};

// ordered_json keeps keys in the order they were added, so this gives the order of writing. The
// plain json type would sort them.
std::vector<std::string> cardKeysOf(const Json& j) {
    std::vector<std::string> out;
    for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
    return out;
}

TEST_F(ResearchCards, AnEventOfNumbersAloneReadsAsTextsWithTheFirstTrack) {
    const auto e = ResearchEvent::fromJson(js(R"({"id":7,"year":1863})"));
    EXPECT_EQ(e->id, u8("7"));
    EXPECT_EQ(e->year, u8("1863"));
    EXPECT_EQ(e->track, u8("솔바르 생애"));
    EXPECT_TRUE(e->mon.isEmpty() && e->title.isEmpty() && e->phase.isEmpty());
    EXPECT_TRUE(e->sources.isEmpty() && e->images.isEmpty() && e->links.isEmpty() && e->bookIds.isEmpty());
    EXPECT_TRUE(e->extra.is_object() && e->extra.empty());
}

TEST_F(ResearchCards, UnknownKeysComeFirstAndEveryKnownKeyIsWritten) {
    // "kind" and "importance" are no fields of an event: they move to the front in their input
    // order, although "title" came before them. The year true becomes the text "true", and a null
    // track gets the default track.
    const auto e = ResearchEvent::fromJson(js(R"({"title":"t","kind":"x","year":true,"importance":2,"track":null})"));
    const Json out = e->toJson();
    const std::vector<std::string> want = {"kind",  "importance", "id",     "phase",  "track",   "year",
                                           "mon",   "day",        "title",  "note",   "sources", "images",
                                           "videos", "links",     "bookIds", "people", "places"};
    EXPECT_EQ(cardKeysOf(out), want);
    EXPECT_EQ(out["year"], "true");
    EXPECT_EQ(out["importance"], 2);
    // Checked apart from the value, because 2 and 2.0 compare equal in JSON.
    EXPECT_TRUE(out["importance"].is_number_integer());
    EXPECT_EQ(out["track"], "솔바르 생애");
    // Read and written again: the same keys and values.
    EXPECT_EQ(ResearchEvent::fromJson(out)->toJson(), out);

    // "tags" and "x" are the unknown keys here. They lead in input order although "body" and "id"
    // stood between them.
    const auto s = ResearchStory::fromJson(js(R"({"tags":["a"],"body":"b","id":"s1","x":{"y":[1]}})"));
    const std::vector<std::string> storyWant = {"tags",   "x",      "id",     "title",   "year",   "mon",  "day",
                                                "period", "body",   "images", "videos", "bookIds", "people", "places"};
    EXPECT_EQ(cardKeysOf(s->toJson()), storyWant);
    EXPECT_EQ(s->toJson()["x"], js(R"({"y":[1]})"));
    EXPECT_EQ(ResearchStory::fromJson(s->toJson())->toJson(), s->toJson());
}

TEST_F(ResearchCards, ListsTakeEveryElementAndBookIdsOnlyNumbers) {
    const auto e = ResearchEvent::fromJson(js(
        R"({"sources":["a",1,null,true,{"k":1},[2]],"bookIds":[3,4.9,"5",null,-2.5,1e300,99999999999999999999,-99999999999999999999]})"));
    // No element of a text list is dropped: null becomes the text "null", and objects and lists
    // become their compact JSON.
    EXPECT_EQ(e->sources, (QStringList{u8("a"), u8("1"), u8("null"), u8("true"), u8(R"({"k":1})"), u8("[2]")}));
    const qint64 hi = std::numeric_limits<qint64>::max(), lo = std::numeric_limits<qint64>::min();
    // Fractions are cut toward zero, 4.9 to 4 and -2.5 to -2. The text "5" and null are left out,
    // and numbers beyond 64 bits are held at the nearest bound.
    EXPECT_EQ(e->bookIds, (QList<qint64>{3, 4, -2, hi, hi, lo}));
    EXPECT_EQ(ResearchEvent::fromJson(js(R"({"bookIds":[3,4.9,"5",null]})"))->bookIds, (QList<qint64>{3, 4}));
}

TEST_F(ResearchCards, AListKeyThatIsNoListFailsTheRead) {
    for (const char* bad : {R"({"sources":"a"})", R"({"images":{}})", R"({"bookIds":5})", R"({"places":true})"})
        EXPECT_THROW(ResearchEvent::fromJson(js(bad)), StateError) << bad;
    EXPECT_THROW(ResearchStory::fromJson(js(R"({"videos":"v"})")), StateError);
    // A story has no sources or links: those keys are its own extras.
    EXPECT_NO_THROW(ResearchStory::fromJson(js(R"({"sources":"v","links":1})")));
    // The root must be an object; even null is refused here, unlike a null list inside a card.
    for (const char* bad : {"[]", "1", "\"e\"", "null"}) {
        EXPECT_THROW(ResearchEvent::fromJson(js(bad)), StateError) << bad;
        EXPECT_THROW(ResearchStory::fromJson(js(bad)), StateError) << bad;
    }
    // Null lists are empty lists.
    EXPECT_TRUE(ResearchEvent::fromJson(js(R"({"sources":null})"))->sources.isEmpty());
}

TEST_F(ResearchCards, OnlyTheFirstOldGradeHeadIsShortened) {
    const auto e = ResearchEvent::fromJson(js(R"({"note":"〔등급 2·국가〕 본문 〔등급 3〕"})"));
    // The first head loses its word and the space after it, while the second head in the same note
    // keeps them.
    EXPECT_EQ(e->note, u8("〔2·국가〕 본문 〔등급 3〕"));
    // The head need not stand at the start of the note, nor be closed.
    EXPECT_EQ(ResearchEvent::fromJson(js(R"({"note":"앞 〔등급 1"})"))->note, u8("앞 〔1"));
}

TEST_F(ResearchCards, ShownTextsFollowTheUiLanguage) {
    ResearchEvent e(u8("e1"), {}, u8("솔바르 생애"));
    e.title = u8("유배");
    e.note = u8("노트");
    // A blank text counts as no translation, so the setter leaves no key behind and each language
    // falls back to the title.
    e.setTitleEn(u8("   "));
    EXPECT_FALSE(e.extra.contains("titleEn"));
    for (const char* lang : {"ko", "en", "ja"}) {
        ui(lang);
        EXPECT_EQ(e.titleShown(), u8("유배")) << lang;
    }
    e.setTitleEn(u8("  Exile "));
    EXPECT_EQ(e.extra["titleEn"], "Exile");
    // Written straight into extra, past the trimming that setTitleEn does, so the spaces are still
    // there when it is shown.
    e.extra["title_ja"] = "  x  ";
    ui("ja");
    EXPECT_EQ(e.titleShown(), u8("  x  "));
    // An ideographic space counts as blank too. With a blank Japanese title the choice goes on to
    // the English one, before the card's own.
    e.extra["title_ja"] = " \u3000 ";
    EXPECT_EQ(e.titleShown(), u8("Exile"));
    ui("en");
    EXPECT_EQ(e.titleShown(), u8("Exile"));
    ui("ko");
    EXPECT_EQ(e.titleShown(), u8("유배"));

    e.setInsight(u8(" 통찰 "), u8("Insight"));
    // An entry that is a number is shown as its text, while a null entry counts as missing, so
    // noteShown falls back to the note.
    e.extra["insight_ja"] = 12;
    e.extra["noteEn"] = nullptr;
    EXPECT_EQ(e.insightShown(), u8("통찰"));
    ui("ja");
    EXPECT_EQ(e.insightShown(), u8("12"));
    EXPECT_EQ(e.noteShown(), u8("노트"));
    ui("en");
    EXPECT_EQ(e.insightShown(), u8("Insight"));
    // Setting both texts empty removes both keys rather than storing empty texts.
    e.setInsight({}, {});
    EXPECT_FALSE(e.extra.contains("insight") || e.extra.contains("insightEn"));

    ResearchStory s(u8("s"));
    s.title = u8("제목");
    s.body = u8("본문");
    // The ui is still English here: the blank titleEn gives way to the title, while bodyEn is
    // used.
    s.extra["titleEn"] = " ";
    s.extra["bodyEn"] = "Body";
    s.extra["tags"] = js(R"(["역사", 3, null])");
    EXPECT_EQ(s.titleShown(), u8("제목"));
    EXPECT_EQ(s.bodyShown(), u8("Body"));
    EXPECT_EQ(s.tags(), (QStringList{u8("역사"), u8("3"), u8("null")}));
    // Tags that are no list give no tags; the text is not taken as a single tag.
    s.extra["tags"] = "역사";
    EXPECT_TRUE(s.tags().isEmpty());
    ui("ko");
    EXPECT_EQ(s.bodyShown(), u8("본문"));
}

TEST_F(ResearchCards, DateNumbersAndLabels) {
    struct Case {
        const char* y;
        const char* m;
        const char* d;
        RsYmd ymd;
        const char* label; // null: the no-year text
    };
    const qint64 no = kRsNoYear;
    // Each part must be a whole number once the space around it is trimmed, or it counts as
    // missing: -1 for month and day, kRsNoYear for the year. A sign is allowed, so "+3" is 3, but
    // "18 63" and digits of other scripts are not read. The label stops at the first missing part:
    // 1863 with day 21 but no month shows as "1863".
    const Case cases[] = {
        {"1863", "", "21", {1863, -1, 21}, "1863"},
        {"", "4", "21", {no, 4, 21}, nullptr},
        {" 1863 ", "04", "07", {1863, 4, 7}, "1863.4.7"},
        {"1863", "4", "", {1863, 4, -1}, "1863.4"},
        {"c. 1850", "", "", {no, -1, -1}, nullptr},
        {"-500", "+3", "x", {-500, 3, -1}, "-500.3"},
        {"18 63", "", "", {no, -1, -1}, nullptr},
        {"-", "+", "", {no, -1, -1}, nullptr},
        {"123456789012345678901234567890", "", "", {no, -1, -1}, nullptr},
        {"\u3000" "2000\u00a0", "", "", {2000, -1, -1}, "2000"},
        {"١٩٠٠", "", "", {no, -1, -1}, nullptr},
    };
    for (const char* lang : {"ko", "en"}) {
        ui(lang);
        const QString noYear = l10n().tr(QStringLiteral("rsNoYear"));
        // If tr() handed back the key itself, the rows without a year would only compare the key
        // with itself.
        EXPECT_NE(noYear, u8("rsNoYear"));
        for (const Case& c : cases) {
            EXPECT_EQ(rsYmd(u8(c.y), u8(c.m), u8(c.d)), c.ymd) << c.y << "|" << c.m << "|" << c.d;
            EXPECT_EQ(rsLabel(u8(c.y), u8(c.m), u8(c.d)), c.label ? u8(c.label) : noYear) << c.y;
        }
    }
    ui("ko");
    EXPECT_EQ(rsLabel({}, {}, {}), u8("연도 미상"));
    ui("en");
    EXPECT_EQ(rsLabel({}, {}, {}), u8("No year"));
    // The second argument is the fallback. The largest 64-bit number is still read, while one more
    // gives the fallback 5 and is not held at the bound.
    EXPECT_EQ(rsNum(u8("9223372036854775807"), 0), std::numeric_limits<qint64>::max());
    EXPECT_EQ(rsNum(u8("9223372036854775808"), 5), 5);
}

TEST_F(ResearchCards, TheLanguagePickerTakesKoreanOnlyInAKoreanUi) {
    EXPECT_EQ(rsKE(u8("가"), u8("A")), u8("가"));
    ui("en");
    EXPECT_EQ(rsKE(u8("가"), u8("A")), u8("A"));
}

} // namespace
} // namespace zelvora::test
