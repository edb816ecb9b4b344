/*
 * Checks the folding of research cards that tell the same thing twice. A key made of the date and
 * the stripped title, plus the images for photo cards, decides which cards belong together; kind
 * rank and then richness decide which one stays. The tests build cards in memory and compare
 * either the ids that are left or the list pointer itself, since getting the same list object back
 * means that nothing folded. The last test runs node on a set of strings and takes its stripped
 * titles as the reference.
 */
#include "board_fixture.h"

#include "services/research/board/research_dedupe.h"
#include "support/temp_home.h"
#include "support/node_oracle.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace zelvora::test {
namespace {

class DedupeTest : public BoardTest {
  protected:
    // All cards share one date by default, so two of them differ only by what a test passes. A
    // null kind leaves the "kind" member out, while an empty text stores an empty kind.
    static std::shared_ptr<ResearchEvent> card(const char* id, const char* title, const char* year = "1863", const char* mon = "4",
                                               const char* day = "21", const char* kind = nullptr) {
        auto e = std::make_shared<ResearchEvent>(QString::fromUtf8(id), QString(), QString());
        e->title = QString::fromUtf8(title);
        e->year = QString::fromUtf8(year);
        e->mon = QString::fromUtf8(mon);
        e->day = QString::fromUtf8(day);
        if (kind) e->extra["kind"] = kind;
        return e;
    }
    // The ids come in list order, so comparing them also checks which place the kept card took.
    static QStringList ids(const std::shared_ptr<RsEventList>& list) {
        QStringList out;
        for (const auto& e : *list) out << e->id;
        return out;
    }
    // Each call makes a new list object. A test that checks for the same object coming back has to
    // hold the list in a variable first.
    static std::shared_ptr<RsEventList> list(std::initializer_list<std::shared_ptr<ResearchEvent>> cards) {
        return std::make_shared<RsEventList>(cards);
    }
};

TEST_F(DedupeTest, TitlesThatDifferOnlyInCaseSpacePunctuationOrSymbolsFold) {
    struct Case {
        const char* a;
        const char* b;
        bool folded;
    };
    // Folding ignores case, white space, punctuation and symbols but keeps accents, so "Café" and
    // "Cafe" stay two cards. U+FEFF counts as white space, as it does in JavaScript.
    const Case cases[] = {
        {"First meeting", "first-meeting!", true},
        {"First  meeting", "FIRST\u00a0MEETING", true},
        {"솔바르의 유배", "솔바르의유배.", true},
        {"Tablet (of) Carmel", "tablet of carmel ★", true},
        {"A + B = C", "a b c", true},
        {"「서신」 1", "서신1", true},
        {"tab\ufeffle", "table", true},
        // JavaScript's \s leaves U+0085 out, and it is no punctuation either.
        {"tab\u0085le", "table", false},
        {"Café", "Cafe", false},
        {"Ödön", "odon", false},
        {"First meeting", "First meetings", false},
        {"under_score", "underscore", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const auto in = list({card("a", c.a), card("b", c.b)});
        const auto out = _orbDedupe(in);
        EXPECT_EQ(out->size(), c.folded ? 1 : 2);
        EXPECT_EQ(out == in, !c.folded) << "the list object comes back exactly when nothing folded";
    }
}

// The key is year, month, day and stripped title joined with bars. Numbers are read with the space
// around them ignored, so " 1863 " gives 1863. A month or day that is blank or no number, such as
// "x", becomes -1, and a blank year becomes 1073741824.
TEST_F(DedupeTest, TheKeyHoldsTheDateAsReadAndAPhotosImagesInOrder) {
    auto e = card("a", " First meeting! ", " 1863 ", "4", "x");
    EXPECT_EQ(_orbDdKey(*e), u8("1863|4|-1|firstmeeting"));
    auto none = card("b", "Title", "", "", "");
    EXPECT_EQ(_orbDdKey(*none), u8("1073741824|-1|-1|title"));
    auto photo = card("c", "Garden", "1900", "", "", "photo");
    photo->images = {u8("a.jpg"), u8("b.jpg")};
    EXPECT_EQ(_orbDdKey(*photo), u8("1900|-1|-1|garden|img:a.jpg\u0001b.jpg"));
    auto story = card("d", "Garden", "1900", "", "", "story");
    story->images = {u8("a.jpg")};
    EXPECT_EQ(_orbDdKey(*story), u8("1900|-1|-1|garden")) << "only photo cards carry their images";
    // The same title on another date is another card.
    EXPECT_EQ(_orbDedupe(list({card("x", "T", "1900"), card("y", "T", "1901")}))->size(), 2);
    // A blank month is a value of its own: the keys start with 1900|1|21 and 1900|-1|21, so the
    // cards stay apart.
    EXPECT_EQ(_orbDedupe(list({card("x", "T", "1900", "1"), card("y", "T", "1900", "")}))->size(), 2);
}

TEST_F(DedupeTest, TitlesOfOnlySpacePunctuationOrSymbolsAreNeverMerged) {
    // A blank title gives way to the English one; a title of punctuation does not.
    auto blankA = card("a", "  ");
    blankA->setTitleEn(u8("Arrival"));
    auto blankB = card("b", "\t");
    blankB->setTitleEn(u8("arrival!"));
    EXPECT_EQ(ids(_orbDedupe(list({blankA, blankB}))), QStringList({u8("a")}));

    auto dotsA = card("c", "...");
    dotsA->setTitleEn(u8("Arrival"));
    auto dotsB = card("d", "!!!");
    dotsB->setTitleEn(u8("Arrival"));
    // An empty key marks a card that takes no part in folding. Without that rule all cards with
    // such titles on one date would collapse into one.
    EXPECT_EQ(_orbDdKey(*dotsA), QString());
    const auto in = list({dotsA, dotsB, card("e", "★ ☆ →"), card("f", "★ ☆ →"), card("g", ""), card("h", "")});
    EXPECT_EQ(_orbDedupe(in), in);
}

TEST_F(DedupeTest, PhotoCardsFoldOnlyWithEqualImageListsInOrder) {
    const auto photo = [](const char* id, QStringList images) {
        auto p = card(id, "Garden", "1900", "", "", "photo");
        p->images = std::move(images);
        return p;
    };
    const QStringList ab = {u8("a.jpg"), u8("b.jpg")};
    const QStringList ba = {u8("b.jpg"), u8("a.jpg")};
    EXPECT_EQ(_orbDedupe(list({photo("p", ab), photo("q", ab)}))->size(), 1);
    EXPECT_EQ(_orbDedupe(list({photo("p", ab), photo("q", ba)}))->size(), 2);
    EXPECT_EQ(_orbDedupe(list({photo("p", ab), photo("q", {u8("a.jpg")})}))->size(), 2);
    // Joined with a control character: "a|b" as one picture is not "a" and "b".
    EXPECT_EQ(_orbDedupe(list({photo("p", {u8("a|img:b")}), photo("q", {u8("a"), u8("b")})}))->size(), 2);
}

// The winner moves into the position of the group's first card, so the order of the remaining list
// does not depend on which copy was better. Here the event comes fourth but ends up between "m"
// and "n", where the story stood.
TEST_F(DedupeTest, TheBetterCardTakesTheFirstOnesPlace) {
    auto story = card("story", "Arrival", "1863", "4", "21", "story");
    story->images = {u8("a"), u8("b"), u8("c")};
    // With three images at 4 each and a note worth 10, the story's richness is 22 against 0 for
    // the bare event. The event still wins, because rank is compared before richness.
    story->note = QString(2000, u'x');
    auto poorEvent = card("event", "arrival");
    auto insight = card("insight", "Arrival", "1863", "4", "21", "insight");
    insight->images = {u8("a"), u8("b"), u8("c"), u8("d")};
    auto unknownKind = card("odd", "Arrival", "1863", "4", "21", "letter");
    // An event beats a richer story; other kinds lose to a story, however rich.
    EXPECT_EQ(ids(_orbDedupe(list({card("m", "Before"), story, card("n", "Middle"), poorEvent, insight, unknownKind}))),
              QStringList({u8("m"), u8("event"), u8("n")}));
    EXPECT_EQ(ids(_orbDedupe(list({insight, story}))), QStringList({u8("story")}));
    EXPECT_EQ(ids(_orbDedupe(list({insight, unknownKind}))), QStringList({u8("insight")}));

    // Within a rank the strictly richer one wins; on equal richness the first stays.
    auto first = card("first", "Arrival");
    first->links = {u8("l")};
    auto equal = card("equal", "Arrival");
    equal->sources = {u8("s")};
    auto richer = card("richer", "Arrival");
    // Two people and one place at half a point each make 1.5, which beats the single point that
    // one link or one source gives the other two cards.
    richer->people = {u8("p1"), u8("p2")};
    richer->places = {u8("q")};
    EXPECT_EQ(ids(_orbDedupe(list({first, equal}))), QStringList({u8("first")}));
    EXPECT_EQ(ids(_orbDedupe(list({first, richer, equal}))), QStringList({u8("richer")}));
}

// The expected sum lists the parts in the order they are set: two images give 8, one person 0.5,
// two places 1, and a note of 300 units 1.5, one point for each 200 units. At 5000 units the note
// would give 25 without its limit, but counts 10.
TEST_F(DedupeTest, RichnessWeighsEachPart) {
    auto e = card("a", "T");
    EXPECT_EQ(_orbDdRich(*e), 0.0);
    e->images = {u8("1"), u8("2")};
    e->videos = {u8("v")};
    e->links = {u8("l")};
    e->sources = {u8("s")};
    e->bookIds = {7};
    e->people = {u8("p")};
    e->places = {u8("q"), u8("r")};
    e->note = QString(300, u'n');
    EXPECT_DOUBLE_EQ(_orbDdRich(*e), 8 + 1 + 1 + 1 + 1 + 0.5 + 1 + 1.5);
    e->note = QString(5000, u'n');
    EXPECT_DOUBLE_EQ(_orbDdRich(*e), 8 + 1 + 1 + 1 + 1 + 0.5 + 1 + 10) << "the note counts up to 2000 units";
    EXPECT_EQ(_orbDdKindRank(*card("k", "T", "1", "1", "1", "")), 0) << "no kind is an event";
    EXPECT_EQ(_orbDdKindRank(*card("k", "T", "1", "1", "1", " event")), 2) << "the kind is not trimmed";
}

TEST_F(DedupeTest, NothingMergedGivesTheSameListObject) {
    const auto empty = std::make_shared<RsEventList>();
    EXPECT_EQ(_orbDedupe(empty), empty);
    const auto in = list({card("a", "One"), card("b", "Two"), card("c", "..."), card("d", "...")});
    EXPECT_EQ(_orbDedupe(in), in);
    // The opposite case: a fold has to build a new list, because the caller may still be using the
    // one it passed in.
    const auto folded = list({card("a", "One"), card("b", "one")});
    const auto out = _orbDedupe(folded);
    EXPECT_NE(out, folded);
    EXPECT_EQ(folded->size(), 2) << "the input list is left as it was";
}

// node strips with the pattern as written in ECMAScript; our stripped titles equal its.
TEST_F(DedupeTest, StrippingEqualsNodeRunningThePattern) {
    // Picks strings where lower-casing or Unicode classes easily differ between libraries: İ
    // lower-cases to two code units in JavaScript, a Σ that ends a word gets its final form, and
    // U+200B and U+180E look like spaces but are not matched by \s.
    QStringList corpus = {u8("First meeting"), u8("first-meeting!"), u8("«Quote» ‹x›"), u8("a\u2028b\u2029c"), u8("\ufeffbom"),
                          u8("nel\u0085x"), u8("€100 + ¥5"), u8("^`¨´"), u8("①②③"), u8("x\u200by"), u8("\u180e mongolian"),
                          u8("İstanbul"), u8("ΣΑΣ"), u8("Straße"), u8("ＡＢＣ！"), u8("𝐀𝐁 😀 🇰🇷"), u8("a\u0301b"), u8("١٢٣ عربى؟"),
                          u8("한글・テスト〜"), u8("〔등급 1·세계〕"), u8("\t\v\f\r\n"), u8("_-—–"), u8("§¶†‡"), u8("∑∞≠")};
    corpus << QString(QChar(0xD800)) + u8("lone") << u8("lone") + QString(QChar(0xDC00));
    QJsonArray input;
    for (const QString& s : corpus) input.append(s);
    const QString path = QDir(TempHome::current()->path()).filePath(QStringLiteral("dedupe_strip.json"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Lone surrogates cannot pass through JSON text: node is handed the UTF-16 units.
    QJsonArray units;
    for (const QString& s : corpus) {
        QJsonArray one;
        for (const QChar c : s) one.append(int(c.unicode()));
        units.append(one);
    }
    f.write(QJsonDocument(units).toJson());
    // Closing writes out what is still buffered, so node finds the whole file when it starts.
    f.close();
    // The script also answers with arrays of code units, so a lone surrogate survives the way back
    // as well.
    const QString script = QStringLiteral(R"JS(
const fs=require('fs');const all=JSON.parse(fs.readFileSync(process.argv[1],'utf8'));
const strip=/[\s\p{P}\p{S}]+/gu;
const out=all.map(u=>{const s=String.fromCharCode(...u).toLowerCase().replace(strip,'');
 return Array.from({length:s.length},(_,i)=>s.charCodeAt(i));});
process.stdout.write(JSON.stringify(out));)JS");
    const QJsonArray expected = nodeJsonArray(script, {path});
    // The sizes must agree before the loop pairs each answer with its input by index.
    ASSERT_EQ(expected.size(), corpus.size());
    for (qsizetype i = 0; i < corpus.size(); ++i) {
        QString want;
        for (const QJsonValue v : expected.at(i).toArray()) want.append(QChar(char16_t(v.toInt())));
        EXPECT_EQ(rsDdStripped(corpus.at(i)), want) << i;
    }
}

} // namespace
} // namespace zelvora::test
