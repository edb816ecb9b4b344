/*
 * Drives the people and places boards of the research page through a real page window, and checks
 * the name index behind them directly. Most tests put a JSON board into the stored lists, open the
 * page on the wanted view, then read rows, chips and titles back from the widget tree. The find
 * text, sort, photo filter and open map live in the page's state, so a test can change them by
 * clicking or inside a rebuild, and must drain pending work before it looks again. Link recorders
 * collect what a click would open, and the map settings a test changes are put back afterwards.
 */
#include "link_recorders.h"
#include "page_shell_fixture.h"
#include "tile_map_fixture.h"

#include "services/glossary/nm_style_service.h"
#include "services/research/board/place_geocode.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/research/board/cards/place_maps_block.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/board/views/rs_tag_board.h"

#include <QImage>
#include <QLineEdit>
#include <QToolButton>
#include <QUrlQuery>
#include <chrono>
#include <nlohmann/json.hpp>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// Narrow literals holding Korean text go through UTF-8 here, so they compare equal to the names
// parsed from the JSON board.
QString tagU8(const char* s) {
    return QString::fromUtf8(s);
}

// Builds one card as the stored board holds it. The kind is written only when given, so a plain
// card has no such key at all, while people and places are always arrays, even when empty.
Json tagCard(const char* id, const char* title, std::initializer_list<const char*> people, std::initializer_list<const char*> places,
             const char* kind = "", const char* year = "1850") {
    Json c = {{"id", id}, {"title", title}, {"year", year}, {"track", "솔바르 생애"}};
    if (*kind) c["kind"] = kind;
    c["people"] = Json::array();
    for (const char* p : people) c["people"].push_back(p);
    c["places"] = Json::array();
    for (const char* p : places) c["places"].push_back(p);
    return c;
}

// Keeps the page, a real photo file and the link recorders for one test. The page pointer is set
// by openBoard, so state() may be called only after that.
class TagBoard : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        // The recorders go in before any page is opened, so even the first click of a test is
        // caught.
        links.install();
        _siteBase = appSettings().mapSiteBase();
        _tileBase = appSettings().mapTileBase();
        // No tiles unless a test serves some.
        appSettings().setMapTileBase(QStringLiteral("http://example.invalid"));
        // Place lookups are reset both before and after each test, so no result carries over from
        // one test to another.
        rsGeoResetForTests();
        // The photo is a real image on disk, because its path goes into the cards and the board is
        // expected to draw a thumbnail from it.
        photo = docs + QStringLiteral("/hwang.png");
        QImage img(64, 80, QImage::Format_RGB32);
        img.fill(QColor(0x7E57C2));
        ASSERT_TRUE(img.save(photo));
    }
    void TearDown() override {
        // The window goes first, so its widgets are gone before the recorders are removed and the
        // settings change under them.
        window.reset();
        links.uninstall();
        // A base equal to the public one is put back as an empty setting, other values as they
        // were read in SetUp.
        appSettings().setMapSiteBase(_siteBase == u"https://www.google.com" ? QString() : _siteBase);
        appSettings().setMapTileBase(_tileBase == u"https://tile.openstreetmap.org" ? QString() : _tileBase);
        rsGeoResetForTests();
        PageShellFixture::TearDown();
    }

    // Person cards first; a name twice on one card; a person card naming a place; unknown tags.
    Json smallBoard() const {
        // The title carries spaces on purpose: trimmed, it equals the title of p2, so the two
        // person cards share one name. The person p1 lists must not be counted for p1, while its
        // place must be.
        Json p1 = tagCard("p1", " 황도윤 ", {"민서"}, {"아크레"}, "person");
        p1["images"] = Json::array({photo.toStdString()});
        p1["note"] = "A merchant of Tabriz who met the exiles on the road and wrote down what they told him.";
        // For people this gives counts of 2 for the first name (twice on e1), 2 for the one on
        // both e1 and e2, and 0 for p3. For places it gives 1, 2 and 1, since the padded name on
        // e2 joins the one on e1. The blank person on e2 must vanish.
        Json events = Json::array({p1, tagCard("p2", "황도윤", {}, {}, "person"), tagCard("p3", "이하람", {}, {}, "person"),
                                   tagCard("e1", "Meeting", {"황도윤", "황도윤", "민서"}, {"테헤란"}),
                                   tagCard("e2", "Journey", {"민서", " "}, {"바그다드", " 테헤란 "}, "insight", "")});
        return {{"stories", Json::array()},
                {"events", events},
                {"personTags", {{"민서", "breaker"}, {"황도윤", "faithful"}, {"이하람", "FAITHFUL?"}}},
                {"placeMaps", {{"테헤란", "35.6892,51.3890"}}}};
    }

    // The board must be stored and the view chosen before the page opens, since the page is built
    // from both. View 3 is the people board and 4 the places board; the result is the visible
    // board widget of that kind.
    RsTagBoard* openBoard(const Json& board, bool people, QSize size = QSize(1200, 800)) {
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromStdString(board.dump()));
        rsPage().view = people ? 3 : 4;
        page = openPage(std::nullopt, {}, size);
        return visibleIn<RsTagBoard>(people ? QStringLiteral("rsPeopleBoard") : QStringLiteral("rsPlacesBoard"));
    }
    // Drains pending work first, so a row is looked up after the last rebuild has settled. Hidden
    // rows are passed over, and a name without a visible row gives null.
    QWidget* row(const QString& name) const {
        pageShellDrain();
        for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("rsTbRow")))
            if (w->isVisible() && w->property("name").toString() == name) return w;
        return nullptr;
    }
    // A missing row or label yields a marker text, so a comparison fails with a readable message
    // instead of crashing on a null pointer.
    static QString nameText(QWidget* r) {
        auto* l = r ? r->findChild<QLabel*>(QStringLiteral("rsTbName")) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }
    // Clicks 4 pixels in from the left at half height, which lands on the label whatever the
    // length of its name. The assertion ends only this helper, not the calling test.
    static void clickName(QWidget* r) {
        auto* l = r ? r->findChild<QLabel*>(QStringLiteral("rsTbName")) : nullptr;
        ASSERT_TRUE(l);
        QTest::mouseClick(l, Qt::LeftButton, {}, QPoint(4, l->height() / 2));
    }
    TavirResearchPageState* state() const { return page->state(); }

    LinkRecorders links;
    TavirResearchPage* page = nullptr;
    QString photo;

  private:
    QString _siteBase, _tileBase;
};

TEST_F(TagBoard, TheIndexListsPersonCardsNamesTwiceAndThePlacesOfPersonCards) {
    RsEventList events;
    const Json board = smallBoard();
    // The index is built straight from parsed cards, with no page open, so a failure here points
    // at the indexing and not at the board.
    for (const auto& j : board["events"]) events.append(ResearchEvent::fromJson(j));
    const RsTbIndex people = rsTbBuildIndex(events, true);
    // Titles of person cards come first in card order, with p1 and p2 folded into one, and names
    // found only on other cards follow. That puts the p3 name before one that has more cards.
    EXPECT_EQ(people.names, QStringList({tagU8("황도윤"), tagU8("이하람"), tagU8("민서")}));
    EXPECT_EQ(people.cards.value(tagU8("황도윤")).size(), 2) << "a card naming a person twice counts twice";
    EXPECT_EQ(people.cards.value(tagU8("민서")).size(), 2) << "the person card's own people are not indexed, blanks skipped";
    EXPECT_TRUE(people.cards.value(tagU8("이하람")).isEmpty()) << "named by a person card only";
    ASSERT_TRUE(people.personCard.value(tagU8("황도윤")));
    EXPECT_EQ(people.personCard.value(tagU8("황도윤"))->id, QStringLiteral("p1")) << "the first person card wins";
    EXPECT_FALSE(people.personCard.contains(tagU8("민서")));
    EXPECT_EQ(rsTbPhotoOf(people, tagU8("황도윤")), photo);
    // Two ways to have no photo: a person card without images, and a name without any person card.
    EXPECT_FALSE(rsTbPhotoOf(people, tagU8("이하람")));
    EXPECT_FALSE(rsTbPhotoOf(people, tagU8("민서")));

    const RsTbIndex places = rsTbBuildIndex(events, false);
    // Places have no leading group, so they stand in the order the cards first name them: p1, then
    // e1, then e2.
    EXPECT_EQ(places.names, QStringList({tagU8("아크레"), tagU8("테헤란"), tagU8("바그다드")}));
    EXPECT_EQ(places.cards.value(tagU8("아크레")).size(), 1) << "a person card's places count like any card's";
    EXPECT_EQ(places.cards.value(tagU8("테헤란")).size(), 2) << "names are trimmed";
    EXPECT_TRUE(places.personCard.isEmpty());
}

TEST_F(TagBoard, ThePeopleBoardShowsCountsPhotoNoteChipsAndTagsOfAnyValue) {
    RsTagBoard* board = openBoard(smallBoard(), true);
    ASSERT_TRUE(board);
    EXPECT_EQ(board->title()->text(), QStringLiteral("People 3"));
    // The index holds the p3 name second, but its count of 0 puts it last. The two names with a
    // count of 2 keep their index order.
    EXPECT_EQ(board->kept(), QStringList({tagU8("황도윤"), tagU8("민서"), tagU8("이하람")})) << "by count, ties in index order";
    QWidget* hwang = row(tagU8("황도윤"));
    ASSERT_TRUE(hwang);
    EXPECT_TRUE(nameText(hwang).endsWith(QStringLiteral("  2")));
    EXPECT_TRUE(hwang->findChild<QWidget*>(QStringLiteral("rsTbThumb")));
    auto* note = hwang->findChild<QLabel*>(QStringLiteral("rsTbNote"));
    ASSERT_TRUE(note);
    // One line break at most means the note takes no more than two lines on the row.
    EXPECT_LE(note->text().count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(hwang->findChild<QLabel*>(QStringLiteral("rsTbName"))->property("tappable").toBool());
    EXPECT_EQ(hwang->findChildren<RsHoverPeek*>().size(), 2) << "one previewed chip per naming";

    QWidget* minseo = row(tagU8("민서"));
    ASSERT_TRUE(minseo);
    EXPECT_FALSE(minseo->findChild<QWidget*>(QStringLiteral("rsTbThumb")));
    EXPECT_FALSE(minseo->findChild<QLabel*>(QStringLiteral("rsTbNote")));
    EXPECT_FALSE(minseo->findChild<QLabel*>(QStringLiteral("rsTbName"))->property("tappable").toBool()) << "no person card";
    QWidget* haram = row(tagU8("이하람"));
    ASSERT_TRUE(haram);
    // A name without cards still gets a row and a count, but no chip container is made for it.
    EXPECT_TRUE(nameText(haram).endsWith(QStringLiteral("  0")));
    EXPECT_FALSE(haram->findChild<QWidget*>(QStringLiteral("rsTbChips")));

    // Tags: known values in their colours, an unknown one reads as no tag and stays stored as it was.
    const auto badge = [](QWidget* r) { return r->findChild<QToolButton*>(QStringLiteral("rsTbCov")); };
    EXPECT_EQ(badge(hwang)->text(), L10nService::instance().tr(QStringLiteral("rsCovFaithful")));
    EXPECT_EQ(badge(minseo)->text(), L10nService::instance().tr(QStringLiteral("rsCovBreaker")));
    EXPECT_EQ(badge(haram)->text(), L10nService::instance().tr(QStringLiteral("rsCovPick")));
    // Rank 2 is the place after the two known tags, so an unreadable value sorts with the untagged
    // names. Showing the row must not rewrite the stored value either, which the next check
    // covers.
    EXPECT_EQ(_covRank(tagU8("이하람")), 2);
    EXPECT_EQ(researchStore().personTags.value(tagU8("이하람")), QStringLiteral("FAITHFUL?"));

    // The sort cycles count, name, tag and back.
    const QString sortCount = L10nService::instance().tr(QStringLiteral("rsSortCount"));
    EXPECT_EQ(board->sortButton()->text(), sortCount);
    const QList<QStringList> orders = {
        {tagU8("민서"), tagU8("이하람"), tagU8("황도윤")}, // stored names in plain order (the English UI shows their forms)
        {tagU8("황도윤"), tagU8("민서"), tagU8("이하람")}, // faithful, breaker, the rest
        {tagU8("황도윤"), tagU8("민서"), tagU8("이하람")},
    };
    board->sortButton()->click();
    pageShellDrain();
    EXPECT_EQ(board->sortButton()->text(), L10nService::instance().tr(QStringLiteral("rsSortName")));
    QStringList shownOrder = board->kept();
    QStringList byShown = shownOrder;
    // The expected order is worked out from the display forms, because the English forms depend on
    // how names are romanised. A fixed list would tie the test to those spellings.
    std::sort(byShown.begin(), byShown.end(), [](const QString& a, const QString& b) { return rsName(a) < rsName(b); });
    EXPECT_EQ(shownOrder, byShown) << "outside Korean by the display forms";
    board->sortButton()->click();
    pageShellDrain();
    EXPECT_EQ(board->sortButton()->text(), L10nService::instance().tr(QStringLiteral("rsSortTag")));
    EXPECT_EQ(board->kept(), orders[1]);
    board->sortButton()->click();
    pageShellDrain();
    EXPECT_EQ(board->sortButton()->text(), sortCount) << "three presses come back to the count";
    EXPECT_EQ(board->kept(), orders[2]);

    // The photo filter.
    EXPECT_EQ(board->photoChip()->text(), QStringLiteral("With photo  1"));
    // The chip counts one name, as only p1 has an image. Once a filter narrows the list, the title
    // changes from the plain total to shown and total, here 1 / 3.
    board->photoChip()->click();
    pageShellDrain();
    EXPECT_EQ(board->kept(), QStringList({tagU8("황도윤")}));
    EXPECT_EQ(board->title()->text(), QStringLiteral("People 1 / 3"));
    board->photoChip()->click();
    pageShellDrain();
    // The picture is taken after the filter is off again, so it shows all three rows.
    shot(QStringLiteral("tag_people_board.png"));
}

TEST_F(TagBoard, PhotoFilterCountsThreeOfTwelveAndEightChipsShowWithTheRestCounted) {
    Json events = Json::array();
    for (int i = 0; i < 12; ++i) {
        const std::string name = "Person " + std::to_string(i);
        Json p = tagCard(("p" + std::to_string(i)).c_str(), name.c_str(), {}, {}, "person");
        // Indexes 0, 4 and 8 get the photo, which makes three names of twelve.
        if (i % 4 == 0) p["images"] = Json::array({photo.toStdString()});
        events.push_back(p);
    }
    // Ten cards name Person 1, so eight chips are drawn and the remaining two appear as +2.
    for (int i = 0; i < 10; ++i) events.push_back(tagCard(("e" + std::to_string(i)).c_str(), "Card", {"Person 1"}, {}));
    RsTagBoard* board = openBoard({{"stories", Json::array()}, {"events", events}}, true);
    ASSERT_TRUE(board);
    QWidget* busy = row(QStringLiteral("Person 1"));
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->findChildren<RsHoverPeek*>().size(), RsTagBoard::kChipsShown);
    auto* more = busy->findChild<QLabel*>(QStringLiteral("rsTbMore"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("+2"));

    // "person 1" keeps Person 1, 10 and 11, none of them with a photo.
    rsTbState(state())->_tbQuery = QStringLiteral("person 1");
    // The query set just before and the photo filter take effect in the same rebuild. Together
    // they leave nothing: the query keeps 1, 10 and 11, the photos belong to 0, 4 and 8.
    state()->rebuild([this] { rsTbState(state())->_tbPhotoOnly = true; });
    pageShellDrain();
    EXPECT_EQ(board->photoChip()->text(), QStringLiteral("With photo  3")) << "counted over all names, whatever the find text";
    EXPECT_TRUE(board->kept().isEmpty());
    // Clearing the query leaves the photo filter on, so three of twelve remain. All three have a
    // count of 0 and keep their index order.
    state()->rebuild([this] { rsTbState(state())->_tbQuery.clear(); });
    pageShellDrain();
    EXPECT_EQ(board->title()->text(), QStringLiteral("People 3 / 12"));
    EXPECT_EQ(board->kept(), QStringList({QStringLiteral("Person 0"), QStringLiteral("Person 4"), QStringLiteral("Person 8")}));
}

TEST_F(TagBoard, FindMatchesTheEnglishFormAndTypingKeepsTheMemoisedIndex) {
    NmStyleService::instance()._reset();
    // The glossary gives the place an English form that the find field can match. The names are
    // reloaded after it is stored, so that the form is in use when the board opens.
    appSettings().setDomainGlossary(tagU8("음차 지도"), tagU8("Tehran = 테헤란\n"));
    TranslitNames::reload();
    RsTagBoard* board = openBoard(smallBoard(), false);
    ASSERT_TRUE(board);
    RsTbState* tb = rsTbState(state());
    // Opening the board has already built the places index, so later checks compare with this
    // number and not with zero.
    const int builds = tb->_tbBuilds;
    board->find()->setFocus();
    QTest::keyClicks(board->find(), QStringLiteral("tehr"));
    pageShellDrain();
    // Each keystroke can rebuild the page, so the board is looked up afresh instead of trusting
    // the earlier pointer.
    board = visibleIn<RsTagBoard>(QStringLiteral("rsPlacesBoard"));
    ASSERT_TRUE(board);
    EXPECT_EQ(board->find()->text(), QStringLiteral("tehr")) << "the field survives the rebuilds";
    EXPECT_EQ(board->kept(), QStringList({tagU8("테헤란")}));
    EXPECT_EQ(board->title()->text(), QStringLiteral("Places 1 / 3"));
    EXPECT_EQ(tb->_tbBuilds, builds) << "typing does not walk the cards again";
    // Korean text matches the stored name.
    state()->rebuild([tb] { tb->_tbQuery = tagU8("바그"); });
    pageShellDrain();
    EXPECT_EQ(board->kept(), QStringList({tagU8("바그다드")}));

    // The people board keys its own index; a new card list builds it again.
    state()->rebuild([tb] { tb->_tbQuery.clear(); });
    (void)_tbIndex(state(), true);
    // The first request for the people index costs one build, the second none.
    EXPECT_EQ(tb->_tbBuilds, builds + 1);
    (void)_tbIndex(state(), true);
    EXPECT_EQ(tb->_tbBuilds, builds + 1);
    // The memo notices a new list object, so the change is made on a copy that then replaces the
    // stored list. Without e1 and e2 only the three person cards remain, and as p1 and p2 share a
    // title that leaves two names.
    auto replaced = std::make_shared<RsEventList>(*researchStore().events);
    replaced->removeLast();
    replaced->removeLast();
    researchStore().events = replaced;
    EXPECT_EQ(_tbIndex(state(), true).names.size(), 2);
    EXPECT_EQ(tb->_tbBuilds, builds + 2);
    // The glossary is an application-wide setting, so it is removed and the names are loaded again
    // before the next test runs.
    appSettings().removeDomainGlossary(tagU8("음차 지도"));
    NmStyleService::instance()._reset();
    TranslitNames::reload();
}

TEST_F(TagBoard, ThePlacesBoardSortsByCountOrNameAndOpensOneMapAtATime) {
    RsTagBoard* board = openBoard(smallBoard(), false);
    ASSERT_TRUE(board);
    EXPECT_FALSE(board->photoChip());
    // A tag sort set on the people board reads as the count here.
    state()->rebuild([this] { rsTbState(state())->_tbSort = 2; });
    pageShellDrain();
    EXPECT_EQ(board->sortButton()->text(), L10nService::instance().tr(QStringLiteral("rsSortCount")));
    EXPECT_EQ(board->kept().first(), tagU8("테헤란"));
    board->sortButton()->click();
    pageShellDrain();
    // The stored 2 reads as 0 on this board, so the first press goes to 1 and the second back to
    // 0. Stepping on from the raw 2 would not give the name sort here.
    EXPECT_EQ(rsTbState(state())->_tbSort, 1);
    board->sortButton()->click();
    pageShellDrain();
    EXPECT_EQ(rsTbState(state())->_tbSort, 0) << "two presses come back on the places board";

    // The map buttons' ink follows the stored text.
    const auto ink = [this](const char* name) {
        QWidget* r = row(tagU8(name));
        auto* b = r ? r->findChild<QWidget*>(QStringLiteral("rsTbMapBadge")) : nullptr;
        return b ? b->property("ink").value<QColor>() : QColor();
    };
    // Only this place has a map text in the board's stored data, the other has none.
    EXPECT_EQ(ink("테헤란"), QColor(0x1565C0));
    EXPECT_NE(ink("바그다드"), QColor(0x1565C0));

    // One open place at a time; tapping the open one closes it.
    const auto openBlocks = [this] {
        pageShellDrain();
        QStringList open;
        for (QWidget* r : window->findChildren<QWidget*>(QStringLiteral("rsTbRow")))
            if (r->isVisible() && r->findChild<RsPlaceMaps*>()) open.append(r->property("name").toString());
        return open;
    };
    clickName(row(tagU8("테헤란")));
    // Polls for up to 15 seconds, because opening a map block need not finish within one drain.
    // Comparing the whole list also proves that no other place is open.
    QTRY_COMPARE_WITH_TIMEOUT(openBlocks(), QStringList({tagU8("테헤란")}), 15000);
    EXPECT_EQ(row(tagU8("테헤란"))->findChild<RsPlaceMaps*>()->key, tagU8("tbmap_테헤란"));
    // A single entry in the result shows both that this block opened and that the earlier one
    // closed.
    clickName(row(tagU8("바그다드")));
    QTRY_COMPARE_WITH_TIMEOUT(openBlocks(), QStringList({tagU8("바그다드")}), 15000);
    clickName(row(tagU8("바그다드")));
    QTRY_VERIFY_WITH_TIMEOUT(openBlocks().isEmpty(), 15000);
}

TEST_F(TagBoard, MapTextsOfAnyFormLeaveOnlyAsWebAddressesAndSearchesAreHttps) {
    // 10 * 1024 gives 10240 characters, a text far longer than a place needs, to show that length
    // neither blocks the click nor cuts what is stored.
    const QString big = QString(10 * 1024, QLatin1Char('x'));
    struct Case {
        const char* name;
        QString text;
        bool unchanged; // a web address the user gave
    };
    const Case cases[] = {
        {"coordinates", QStringLiteral("35.6892, 51.3890"), false},
        {"an https link", QStringLiteral("https://maps.example.org/p?q=1"), true},
        {"an http link", QStringLiteral("http://maps.example.org/p"), true},
        {"words", QStringLiteral("Shrine of the Gate, Haifa"), false},
        {"10 KB", big, false},
        {"a script", QStringLiteral("javascript:alert(1)"), false},
        {"a file", QStringLiteral("file:///etc/passwd"), false},
        {"a program", QStringLiteral("/usr/bin/xterm -e sh"), false},
        {"mail", QStringLiteral("mailto:a@example.org"), false},
    };
    // Each case becomes its own place, numbered in the order of the table, and one card names them
    // all so that every one gets a row. Place 4 is therefore the long text.
    Json maps = Json::object();
    Json places = Json::array();
    int n = 0;
    for (const Case& c : cases) {
        const std::string place = "Place " + std::to_string(n++);
        maps[place] = c.text.toStdString();
        places.push_back(place);
    }
    Json card = tagCard("e1", "All places", {}, {});
    card["places"] = places;
    RsTagBoard* board = openBoard({{"stories", Json::array()}, {"events", Json::array({card})}, {"placeMaps", maps}}, false);
    ASSERT_TRUE(board);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the single web link expected below belongs to this click
        // alone.
        links.clear();
        QWidget* r = row(QStringLiteral("Place %1").arg(n++));
        ASSERT_TRUE(r);
        auto* open = r->findChild<QToolButton*>(QStringLiteral("rsTbMapOpen"));
        ASSERT_TRUE(open);
        open->click();
        // Nothing may land in the other two records: whatever the stored text says, the click ends
        // as exactly one web address.
        EXPECT_TRUE(links.asked.isEmpty());
        EXPECT_TRUE(links.launched.isEmpty());
        ASSERT_EQ(links.web.size(), 1);
        if (c.unchanged) {
            EXPECT_EQ(links.web.first(), c.text);
        } else {
            // Text that is not a web address is turned into a map search instead of being opened
            // itself. The failure message shows only the first 80 characters, as one case is very
            // long.
            EXPECT_TRUE(links.web.first().startsWith(QStringLiteral("https://www.google.com/maps/search/"))) << links.web.first().left(80).toStdString();
        }
    }
    EXPECT_EQ(researchStore().placeMaps.value(QStringLiteral("Place 4")), big) << "the stored text stays whole";

    // The search links stay https whatever the map site setting says.
    const struct {
        const char* base;
        const char* want;
    } bases[] = {{"http://maps.example.net/", "https://maps.example.net/maps/search/?api=1&query="},
                 {"file:///tmp/maps", "https://www.google.com/maps/search/?api=1&query="},
                 {"https://", "https://www.google.com/maps/search/?api=1&query="}};
    // An http base is raised to https and its trailing slash is not doubled. A file address, or a
    // scheme with no host after it, falls back to the Google search.
    for (const auto& b : bases) {
        SCOPED_TRACE(b.base);
        appSettings().setMapSiteBase(QString::fromLatin1(b.base));
        links.clear();
        _openMaps(board, QStringLiteral("Haifa"));
        ASSERT_EQ(links.web.size(), 1);
        EXPECT_EQ(links.web.first(), QString::fromLatin1(b.want) + QStringLiteral("Haifa"));
    }
    links.clear();
    // Text of blanks only opens nothing and asks nothing.
    _openMaps(board, QStringLiteral("  "));
    EXPECT_TRUE(links.web.isEmpty() && links.asked.isEmpty());
}

TEST_F(TagBoard, ThePlacesBoardWithAnOpenMapIsSavedForALook) {
    PyTileServer server;
    // The tiles are drawn around the coordinates stored for the place whose map is opened below,
    // so the map has something to show.
    server.drawAround(TileMapView::tileFor(35.6892, 51.3890, 8), 2);
    const QString base = server.start();
    ASSERT_FALSE(base.isEmpty());
    // Replaces the unreachable base from SetUp before the board opens, so the map loads its tiles
    // from the local server. TearDown puts the user's value back.
    appSettings().setMapTileBase(base);
    RsTagBoard* board = openBoard(smallBoard(), false, QSize(1200, 900));
    ASSERT_TRUE(board);
    // The map is opened through the state, in the same field a tap changes, so the picture does
    // not depend on a click.
    state()->rebuild([this] { rsTbState(state())->_tbOpenMap = tagU8("테헤란"); });
    pageShellDrain();
    QWidget* r = row(tagU8("테헤란"));
    ASSERT_TRUE(r);
    auto* map = r->findChild<TileMapView*>();
    ASSERT_TRUE(map);
    // The picture waits until the map has settled and has been laid out wider than 300 pixels; a
    // grab before that could show an unfinished map.
    QTRY_VERIFY_WITH_TIMEOUT(map->settled() && map->width() > 300, 20000);
    shot(QStringLiteral("tag_places_board.png"));
}

} // namespace
} // namespace zelvora::test
