#include "sr_fixture.h"

#include "services/research/grid/sr_overlay.h"
#include "util/json_text.h"

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

using Json = nlohmann::ordered_json;

Json j(const char* text) { return Json::parse(text); }

SrCell researchCard() {
    SrCell c;
    c.paraUid = QStringLiteral("pA");
    c.keywordsEn = {QStringLiteral("light")};
    c.keywordsKo = {QStringLiteral("빛")};
    c.meaningEn = QStringLiteral("Light");
    c.meaningKo = QStringLiteral("빛이다");
    c.terms = {{"light", "빛", "n1", "주1"}, {"day", "낮", "n2", "주2"}};
    c.people = {{"God", "하나님", "maker", "창조주"}, {"Adam", "아담", "man", "사람"}};
    c.events = {{"e1", "Creation", "창조", "1"}};
    c.version = QStringLiteral("4");
    return c;
}

TEST(SrApplyFields, RefreshTouchesOnlyTheKoreanSidesAndBuildMakesAWholeCard) {
    struct Case {
        const char* label;
        const char* fields;
        std::function<void(SrCell&)> expect; // what changes on the research card
    };
    const std::vector<Case> cases = {
        {"short detail list: only the first term", R"({"keywords_detail":[{"ko":"광명","note_ko":null}]})",
         [](SrCell& c) { c.terms[0].ko = "광명"; }},
        {"long detail list adds no term", R"({"keywords_detail":[{"ko":"a"},"skip",{"note_ko":"b"},{"ko":"c"}]})",
         [](SrCell& c) {
             c.terms[0].ko = "a";
             c.terms[1].noteKo = "b";
         }},
        {"blank meaning keeps the old one", R"({"meaning_ko":"   ","keywords_ko":["새",1]})",
         [](SrCell& c) { c.keywordsKo = {"새", "1"}; }},
        {"untrimmed meaning, people by index", R"({"meaning_ko":" 새 뜻 ","people":[{"ko":"주","role_ko":"왕","en":"X"}]})",
         [](SrCell& c) {
             c.meaningKo = " 새 뜻 ";
             c.people[0].ko = "주";
             c.people[0].roleKo = "왕";
         }},
        {"refresh ignores English and build-only keys", R"({"keywords_en":["x"],"themes_en":["t"],"meaning_en":"E"})",
         [](SrCell&) {}},
        {"keys of the wrong kind change nothing", R"({"keywords_ko":"text","keywords_detail":{},"people":5})",
         [](SrCell&) {}},
        {"build replaces every field but the events",
         R"({"mode":"build","keywords_en":["k"],"keywords_detail":[{"en":"k","ko":"케"}],"meaning_en":"M",
             "people":[{"en":"P"}],"themes_ko":["주제"],
             "crossrefs":[{"work_en":"W","ref":"1:1","quote_en":"q","target":{"a":1},"auto":true}]})",
         [](SrCell& c) {
             c.keywordsEn = {"k"};
             c.terms = {{"k", "케", "", ""}};
             c.meaningEn = "M";
             c.people = {{"P", "", "", ""}};
             c.themesKo = {"주제"};
             SrRef r;
             r.workEn = "W";
             r.ref = "1:1";
             c.crossrefs = {r};
         }},
        {"build with a blank meaning and no lists", R"({"mode":"build","meaning_en":" ","keywords_ko":null})",
         [](SrCell&) {}},
    };
    for (const Case& k : cases) {
        SrCell got = researchCard();
        srApplyFields(got, j(k.fields));
        SrCell want = researchCard();
        k.expect(want);
        EXPECT_EQ(got, want) << k.label;
    }
    SrCell empty;
    srApplyFields(empty, j(R"({"mode":"build","keywords_ko":["a"],"themes_en":["t"]})"));
    EXPECT_EQ(empty.keywordsKo, QStringList{"a"}) << "a user book's empty card gains fields";
    EXPECT_EQ(empty.themesEn, QStringList{"t"});
}

class SrOverlayRows : public ScriptureFixture {};

TEST_F(SrOverlayRows, TheVersionRuleDropsRowsOfAnotherVersion) {
    struct Case {
        const char* label;
        QString rowVersion, cardVersion;
        bool applied;
    };
    const std::vector<Case> cases = {
        {"another version", "3", "4", false},
        {"same version", "4", "4", true},
        {"row without a version", "", "4", true},
        {"card of a user book", "3", "", true},
    };
    for (const Case& c : cases) {
        SrOverlay::put(*db, QStringLiteral("pA"), c.rowVersion, j(R"({"keywords_ko":["새"]})"), QStringLiteral("h"),
                       QStringLiteral("p/m"), QStringLiteral("run1"), std::nullopt);
        QList<SrCell> cards{researchCard()};
        cards[0].version = c.cardVersion;
        applyOverlay(*db, cards);
        EXPECT_EQ(cards[0].keywordsKo, c.applied ? QStringList{"새"} : QStringList{"빛"}) << c.label;
        EXPECT_EQ(cards[0].model, c.applied ? QStringLiteral("p/m") : QString()) << c.label;
        EXPECT_EQ(SrOverlay::forUids(*db, {QStringLiteral("pA")}).size(), c.applied ? 1 : 0) << c.label;
    }
}

TEST_F(SrOverlayRows, RestoreGoesBackOneStepThenDeletesThenSaysNo) {
    SrOverlay::put(*db, QStringLiteral("pA"), QStringLiteral("4"), j(R"({"meaning_ko":"둘"})"), QStringLiteral("h2"),
                   QStringLiteral("m"), QStringLiteral("run2"), j(R"({"meaning_ko":"하나"})"));
    const SrOverlayRow row = SrOverlay::forUids(*db, {QStringLiteral("pA")}).value(QStringLiteral("pA"));
    EXPECT_TRUE(row.at.endsWith(QLatin1Char('Z')));
    EXPECT_EQ(row.baseKoHash, QStringLiteral("h2"));
    EXPECT_TRUE(SrOverlay::restore(*db, QStringLiteral("pA")));
    const SrOverlayRow back = SrOverlay::forUids(*db, {QStringLiteral("pA")}).value(QStringLiteral("pA"));
    EXPECT_EQ(back.fields, j(R"({"meaning_ko":"하나"})"));
    EXPECT_FALSE(back.prev.has_value());
    EXPECT_EQ(back.model, QStringLiteral("m")) << "the rest of the row stays";
    EXPECT_TRUE(SrOverlay::restore(*db, QStringLiteral("pA")));
    EXPECT_TRUE(SrOverlay::forUids(*db, {QStringLiteral("pA")}).isEmpty());
    EXPECT_FALSE(SrOverlay::restore(*db, QStringLiteral("pA")));
}

TEST_F(SrOverlayRows, StoredTextsThatAreNoObjectsReadAsNothing) {
    SrOverlay::ensure(*db);
    struct Case {
        const char* uid;
        QVariant fields, prev;
    };
    const std::vector<Case> cases = {
        {"u1", QStringLiteral("[1,2]"), QStringLiteral("\"text\"")},
        {"u2", QStringLiteral("{not json"), QStringLiteral("{oops")},
        {"u3", QVariant(), QVariant()},
    };
    for (const Case& c : cases)
        db->sql().exec(QStringLiteral("INSERT INTO sr_overlay (para_uid, fields_json, prev_json) VALUES (?, ?, ?)"),
                       {QString::fromLatin1(c.uid), c.fields, c.prev});
    const auto rows = SrOverlay::forUids(*db, {"u1", "u2", "u3", "", "absent"});
    ASSERT_EQ(rows.size(), 3);
    for (const Case& c : cases) {
        const SrOverlayRow r = rows.value(QString::fromLatin1(c.uid));
        EXPECT_TRUE(r.fields.is_object() && r.fields.empty()) << c.uid;
        EXPECT_FALSE(r.prev.has_value()) << c.uid;
    }
    SrCell card = researchCard();
    card.paraUid = QStringLiteral("u1");
    QList<SrCell> cards{card};
    applyOverlay(*db, cards);
    EXPECT_EQ(cards[0].keywordsKo, card.keywordsKo);
    EXPECT_TRUE(SrOverlay::restore(*db, QStringLiteral("u2"))) << "no prev: the row goes";
    EXPECT_EQ(SrOverlay::forUids(*db, {"u2"}).size(), 0);
}

TEST_F(SrOverlayRows, EmptyUidsTouchNoDatabase) {
    EXPECT_TRUE(SrOverlay::forUids(*db, {QString(), QString()}).isEmpty());
    EXPECT_FALSE(db->sql().tableExists(QStringLiteral("sr_overlay"))) << "not even the table was made";
    QList<SrCell> none;
    applyOverlay(*db, none);
    EXPECT_FALSE(db->sql().tableExists(QStringLiteral("sr_overlay")));
}

TEST_F(SrOverlayRows, TheCommandLineReadsTheRowsBack) {
    SrOverlay::put(*db, QStringLiteral("pA"), QStringLiteral("4"), j(R"({"mode":"build","note":"kept"})"),
                   QStringLiteral("h"), QStringLiteral("local/glossary"), QStringLiteral("srgloss-1"), std::nullopt);
    const QString out = sqliteCli(db->path(), QStringLiteral("SELECT para_uid, db_version, fields_json, base_ko_hash, "
                                                             "model, run_id, quote(prev_json), at FROM sr_overlay;"));
    const QStringList cols = out.trimmed().split(QLatin1Char('|'));
    ASSERT_EQ(cols.size(), 8) << out.toStdString();
    EXPECT_EQ(cols.mid(0, 7), (QStringList{"pA", "4", R"({"mode":"build","note":"kept"})", "h", "local/glossary",
                                           "srgloss-1", "NULL"}));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$")).match(cols[7]).hasMatch())
        << cols[7].toStdString();
}

} // namespace
