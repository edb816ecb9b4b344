/*
 * Checks the lecture-video board in three layers: the clock text of a stored time, the grouping of
 * cards into videos and chapters, and the page that shows them. The middle layer hands
 * hand-written cards straight to rsPrepareVideos, with no page opened. The page tests first store
 * a board or import a research database, then switch to the view, click widgets found by object
 * name and read back labels, page state and the ids collected in `opened`. Content must be in
 * place before the view is shown, and widgets are looked up again after a click.
 */
#include "media_board_fixture.h"

#include "services/research/board/card_pictures.h"
#include "ui/research/board/cards/card_picture_viewer.h"
#include "ui/research/board/views/rs_photo_board.h"
#include "ui/research/board/views/rs_video_board.h"
#include "util/json_text.h"

#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <limits>

namespace zelvora::test {
namespace {

using Json = nlohmann::ordered_json;

// For literals with Korean text or the en dash before a chapter's end. Read as Latin-1, each byte
// of such a character would become a character of its own.
QString vbU8(const char* s) {
    return QString::fromUtf8(s);
}

// A card of the board from its JSON; the extra keys land in `extra`.
std::shared_ptr<ResearchEvent> vbCard(const char* json) {
    // The parse throws on malformed JSON, so a slip in a card literal ends the test there instead
    // of giving an empty card.
    return ResearchEvent::fromJson(Json::parse(json));
}

// Keeps the order of the list, so a comparison checks the sorting as well as the membership. An
// empty list gives an empty result, which is also what a key missing from the chapter map looks
// like.
QStringList vbIds(const RsEventList& list) {
    QStringList out;
    for (const auto& e : list) out << e->id;
    return out;
}

// Numbers and whole-number texts give a clock, while every other kind of value gives an empty
// text. Hours appear only above zero: 3599 stays "59:59" and 3600 becomes "1:00:00". Fractions are
// cut toward zero, which is why -0.5 gives "00:00" and not the "59:59" of -1.
TEST(VideoBoardClock, SecondsBecomeAClockText) {
    struct Case {
        Json value;
        const char* out;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The extreme rows follow from the 64-bit limits. The largest second, 9223372036854775807, is
    // 2562047788015215 hours and 1807 seconds, hence 30:07. The smallest leaves -1808 seconds
    // beyond whole hours; the floor modulo turns that into 1792, hence 29:52, and the negative
    // hours are not shown.
    const QList<Case> cases = {
        {0, "00:00"},
        {75, "01:15"},
        {75.9, "01:15"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3725, "1:02:05"},
        {86399, "23:59:59"},
        {360000, "100:00:00"},
        {"90", "01:30"},
        {" 90 ", "01:30"},
        {"1.5", ""},
        {"abc", ""},
        {"", ""},
        {nullptr, ""},
        {true, ""},
        {Json::object({{"s", 1}}), ""},
        {Json::array({5}), ""},
        {nan, ""},
        {inf, ""},
        // The remainders are taken with a floor modulo: never negative.
        {-1, "59:59"},
        {-61, "58:59"},
        {-3601, "59:59"},
        {-0.5, "00:00"},
        // Held at the largest whole second.
        {1e300, "2562047788015215:30:07"},
        {-1e300, "29:52"},
    };
    for (const Case& c : cases) {
        // JSON has no NaN or infinity, so the dump writes both as null; in a failure message those
        // rows look the same as the nullptr row.
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(_mmss(c.value), QString::fromLatin1(c.out));
    }
    // The typed null pointer is a field the card does not have, while the Json null in the table
    // is a field that is there without a value. Both end as an empty text.
    EXPECT_EQ(_mmss(static_cast<const Json*>(nullptr)), QString()) << "a missing value";
}

class VideoPrep : public PageShellFixture {};

// The videos of a track sort by number, so 2 comes before 10, which a text sort would turn round.
// Chapters join a video by the text of videoId alone: c1, c2 and c3 are on track A, yet they
// belong to v12 on track B. The card without a kind is neither video nor chapter.
TEST_F(VideoPrep, VideosGroupByTrackAndSortByNumberChaptersBelongByNumberAsText) {
    const RsEventList events = {
        vbCard(R"({"id":"v10","track":"A","cardKind":"video","videoId":10})"),
        vbCard(R"({"id":"c2","track":"A","cardKind":"chapter","videoId":"12","timeStart":300,"timeEnd":600})"),
        vbCard(R"({"id":"vx","track":"A","cardKind":"video","videoId":"x"})"),
        vbCard(R"({"id":"b1","track":"B","cardKind":"video","videoId":1})"),
        vbCard(R"({"id":"v2","track":"A","cardKind":"video","videoId":"2"})"),
        vbCard(R"({"id":"v12","track":"B","cardKind":"video","videoId":12})"),
        vbCard(R"({"id":"c1","track":"A","cardKind":"chapter","videoId":12,"timeStart":0,"timeEnd":300})"),
        vbCard(R"({"id":"plain","track":"A"})"),
        vbCard(R"({"id":"c3","track":"A","cardKind":"chapter","videoId":12.0,"timeStart":"150"})"),
    };
    // The call changes this set in place, dropping tracks that no longer apply, so it has to be a
    // named variable and its content afterwards is part of the result.
    QSet<QString> hidden;
    const RsVideoPrep p = rsPrepareVideos(events, {}, hidden, std::nullopt);
    EXPECT_EQ(vbIds(p.videos), (QStringList{"v10", "vx", "b1", "v2", "v12"}));
    ASSERT_EQ(p.groups.size(), 2);
    EXPECT_EQ(p.groups[0].track, "A");
    EXPECT_EQ(vbIds(p.groups[0].videos), (QStringList{"vx", "v2", "v10"})) << "x counts as 0";
    EXPECT_EQ(vbIds(p.groups[1].videos), (QStringList{"b1", "v12"}));
    // With no id asked for, the first video of the first sorted group is taken. That is vx,
    // although v10 comes first among the cards.
    EXPECT_EQ(p.selected->id, "vx");
    // The number 12, the text 12 and 12.0 are one video; a text start sorts by its value.
    EXPECT_EQ(vbIds(p.chapters.value("12")), (QStringList{"c1", "c3", "c2"}));
    // Counting as 0 is for sorting alone: vx keeps the key "x", and no chapter carries that.
    EXPECT_TRUE(p.selectedChapters.isEmpty());
    EXPECT_FALSE(p.length) << "no chapters, no length";
    QSet<QString> none;
    const RsVideoPrep b = rsPrepareVideos(events, {}, none, QStringLiteral("v12"));
    EXPECT_EQ(vbIds(b.selectedChapters), (QStringList{"c1", "c3", "c2"}));
    ASSERT_TRUE(b.length);
    // The chapters end at 300, nowhere and 600; the missing end of c3 neither counts as zero nor
    // takes the length away.
    EXPECT_EQ(*b.length, 600);
}

// Stored values can be of any JSON type, and the sort must still have a consistent order. Whatever
// is no usable number therefore counts as 0, and cards that tie keep the order they came in. The
// key that joins chapters to videos is separate from this number, so 1.5 sorts as 0 but still
// gathers its own chapters.
TEST_F(VideoPrep, StrangeStoredValuesNeitherBreakTheOrderNorJoinTheWrongVideo) {
    const RsEventList events = {
        vbCard(R"({"id":"obj","track":"A","cardKind":"video","videoId":{"n":1}})"),
        vbCard(R"({"id":"frac","track":"A","cardKind":"video","videoId":1.5})"),
        vbCard(R"({"id":"one","track":"A","cardKind":"video","videoId":1})"),
        vbCard(R"({"id":"none","track":"A","cardKind":"video"})"),
        vbCard(R"({"id":"huge","track":"A","cardKind":"chapter","videoId":1,"timeStart":1e300,"timeEnd":1e300})"),
        vbCard(R"({"id":"neg","track":"A","cardKind":"chapter","videoId":1,"timeStart":-30,"timeEnd":-1})"),
        vbCard(R"({"id":"text","track":"A","cardKind":"chapter","videoId":1,"timeStart":"soon","timeEnd":"later"})"),
        vbCard(R"({"id":"half","track":"A","cardKind":"chapter","videoId":1.5,"timeStart":5})"),
        vbCard(R"({"id":"loose","track":"A","cardKind":"chapter","timeStart":1})"),
        // A kind that is not text names no kind, whatever it holds.
        vbCard(R"({"id":"listed","track":"A","cardKind":["video"],"videoId":1})"),
        vbCard(R"({"id":"numbered","track":"A","cardKind":7,"videoId":1,"timeStart":2})"),
        vbCard(R"({"id":"spaced","track":"A","cardKind":"video ","videoId":1})"),
    };
    // NaN cannot be written in JSON; a value held in memory can still be one.
    auto nanStart = vbCard(R"({"id":"nan","track":"A","cardKind":"chapter","videoId":"1"})");
    // A raw NaN compares false with everything, which would break the ordering a sort relies on.
    // It has to become an ordinary number before the comparison.
    nanStart->extra["timeStart"] = std::numeric_limits<double>::quiet_NaN();
    nanStart->extra["timeEnd"] = std::numeric_limits<double>::quiet_NaN();
    RsEventList all = events;
    all.append(nanStart);
    QSet<QString> hidden;
    const RsVideoPrep p = rsPrepareVideos(all, {}, hidden, QStringLiteral("one"));
    // An object and a fraction are not integers: both count as 0, before 1.
    EXPECT_EQ(vbIds(p.groups[0].videos), (QStringList{"obj", "frac", "none", "one"}));
    // The sort values are -30, 0 for "soon", 0 for NaN and the largest whole second for 1e300. The
    // NaN card was appended after all the others, yet it sorts before "huge" and after "text",
    // with which it ties. The card with kind 7 is absent despite its matching number.
    EXPECT_EQ(vbIds(p.selectedChapters), (QStringList{"neg", "text", "nan", "huge"}));
    ASSERT_TRUE(p.length);
    EXPECT_EQ(*p.length, std::numeric_limits<qint64>::max());
    EXPECT_EQ(vbIds(p.chapters.value("1.5")), QStringList{"half"});
    // A chapter without a videoId is filed under the empty text, so it cannot slip in among the
    // chapters of video 1.
    EXPECT_EQ(vbIds(p.chapters.value(QString())), QStringList{"loose"});
    QSet<QString> h2;
    EXPECT_EQ(vbIds(rsPrepareVideos(all, {}, h2, QStringLiteral("none")).selectedChapters), QStringList{"loose"})
        << "a video without a number owns the chapters without one";
}

// The hidden set and the wanted id are separate inputs. Hiding a track moves the selection away
// for that call but does not touch the id the caller holds, so showing the track again brings the
// earlier video back.
TEST_F(VideoPrep, SwitchedOffTracksAreCleanedAndTheSelectionFollows) {
    const RsEventList events = {
        vbCard(R"({"id":"a1","track":"A","cardKind":"video","videoId":1})"),
        vbCard(R"({"id":"b1","track":"B","cardKind":"video","videoId":1})"),
        vbCard(R"({"id":"b2","track":"B","cardKind":"video","videoId":2})"),
        vbCard(R"({"id":"c1","track":"C","cardKind":"video","videoId":1})"),
    };
    QSet<QString> hidden = {QStringLiteral("A"), QStringLiteral("gone")};
    RsVideoPrep p = rsPrepareVideos(events, {}, hidden, QStringLiteral("b2"));
    EXPECT_EQ(hidden, QSet<QString>{"A"}) << "a track no video uses leaves the set";
    // `groups` keeps the switched-off tracks, which the chips need in order to offer them again;
    // `shownGroups` leaves them out.
    EXPECT_EQ(p.groups.size(), 3);
    EXPECT_EQ(p.shownGroups.size(), 2);
    EXPECT_EQ(p.selected->id, "b2");

    // The set holds just A at this point, since the call above removed "gone". With B added, C is
    // the one track left to show.
    hidden.insert(QStringLiteral("B"));
    p = rsPrepareVideos(events, {}, hidden, QStringLiteral("b2"));
    EXPECT_EQ(p.selected->id, "c1") << "the selected track is off: the first shown video";
    hidden.remove(QStringLiteral("B"));
    p = rsPrepareVideos(events, {}, hidden, QStringLiteral("b2"));
    EXPECT_EQ(p.selected->id, "b2") << "on again: the earlier video again";

    // Hiding the last visible track would leave nothing to select, so the call empties the set and
    // all three groups show again.
    hidden = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
    p = rsPrepareVideos(events, {}, hidden, std::nullopt);
    EXPECT_TRUE(hidden.isEmpty()) << "every track off shows all";
    EXPECT_EQ(p.shownGroups.size(), 3);
    EXPECT_EQ(p.selected->id, "a1");

    // A chapter alone makes no group. There is then no video to fall back on, and `selected` is
    // null, so it has to be tested before it is used.
    QSet<QString> kept = {QStringLiteral("A")};
    p = rsPrepareVideos({vbCard(R"({"id":"ch","cardKind":"chapter"})")}, {}, kept, std::nullopt);
    EXPECT_TRUE(p.videos.isEmpty());
    EXPECT_FALSE(p.selected);
}

// The id must match exactly. "v_story_story" comes first in the list, so a search by prefix would
// find it before the right one; given alone, it yields no summary.
TEST_F(VideoPrep, TheSummaryIsTheStoryOfTheVideosIdWithStory) {
    const RsEventList events = {vbCard(R"({"id":"v","track":"A","cardKind":"video","videoId":1})")};
    const RsStoryList stories = {std::make_shared<ResearchStory>(QStringLiteral("v_story_story")),
                                 std::make_shared<ResearchStory>(QStringLiteral("v_story"))};
    QSet<QString> hidden;
    EXPECT_EQ(rsPrepareVideos(events, stories, hidden, std::nullopt).summary, stories[1]);
    EXPECT_FALSE(rsPrepareVideos(events, {stories[0]}, hidden, std::nullopt).summary);
}

// The result is the number of elements in the list. The text "x,y" is not split at its comma, and
// an object with one member does not count as one.
TEST(VideoBoardAsr, OnlyAListCounts) {
    struct Case {
        const char* json;
        int n;
    };
    for (const Case& c : {Case{R"({"id":"a","asrUncertain":["x","y","z"]})", 3}, Case{R"({"id":"a","asrUncertain":[]})", 0},
                          Case{R"({"id":"a","asrUncertain":"x,y"})", 0}, Case{R"({"id":"a","asrUncertain":{"a":1}})", 0},
                          Case{R"({"id":"a","asrUncertain":7})", 0}, Case{R"({"id":"a"})", 0}}) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(rsAsrUncertain(*vbCard(c.json)), c.n);
    }
}

class VideoBoard : public MediaBoardFixture {
  protected:
    // Writes the list the page reads its cards from, so it has to run before showVideos.
    static void storeBoard(const QString& events, const QString& stories = QStringLiteral("[]")) {
        // The stories fill %1 and the events %2, the reverse of the parameter order. Both go into
        // one arg call, which replaces in a single pass, so a percent sign followed by a digit
        // inside the stories is not taken for a placeholder.
        putList(QString::fromLatin1(ResearchStore::kBoardKey),
                QStringLiteral(R"({"stories":%1,"events":%2})").arg(stories, events));
    }
    // Selects view 7 and gives back the board found there; the tests assert the pointer before
    // they go on.
    RsVideoBoard* showVideos() {
        showView(7);
        return visibleIn<RsVideoBoard>(QStringLiteral("rsVideoBoard"));
    }
    // Finds a chapter tile by its index property, which counts from 1. Hidden tiles are passed
    // over, so one left from an earlier selection is not returned. Null means that no such tile is
    // visible.
    QWidget* tile(int i) const {
        pageShellDrain();
        for (QWidget* t : window->findChildren<QWidget*>(QStringLiteral("rsChapterTile")))
            if (t->isVisible() && t->property("index").toInt() == i) return t;
        return nullptr;
    }
};

// The tests rely on these exact cards. v1 has two chapters, one joined by the number 1 and one by
// the text "1"; v2 has a chapter without an end; w1 has none. Insights are on v1 and c2 alone, and
// c1 alone has a date, people, places, uncertain words and a picture, whose path fills %1.
QString vbLecture(const QString& pic) {
    return QStringLiteral(R"([
      {"id":"v1","track":"Velmar","cardKind":"video","videoId":1,"title":"The first lecture","note":"Recorded in spring.",
       "sources":["https://example.org/v1","second"],"insight":"It opens the series."},
      {"id":"v2","track":"Velmar","cardKind":"video","videoId":2,"title":"The second lecture"},
      {"id":"w1","track":"World","cardKind":"video","videoId":7,"title":"World overview"},
      {"id":"c1","track":"Velmar","cardKind":"chapter","videoId":1,"timeStart":0,"timeEnd":75.9,"title":"Opening",
       "year":"1863","mon":"4","day":"21","asrUncertain":["a","b","c"],"people":["Solbar"],"places":["Seoul"],
       "images":["%1"]},
      {"id":"c2","track":"Velmar","cardKind":"chapter","videoId":"1","timeStart":75,"timeEnd":3725,"title":"Body",
       "note":"The long part.","insight":"Key point."},
      {"id":"c9","track":"Velmar","cardKind":"chapter","videoId":2,"timeStart":10,"title":"No end"}
    ])")
        .arg(pic);
}

TEST_F(VideoBoard, TheSelectedVideoShowsItsLineNoteInsightAndChapterTiles) {
    const QString pic = picture(QStringLiteral("slide.png"), QColor(0x30, 0x60, 0xA0), QSize(640, 360));
    storeBoard(vbLecture(pic), QStringLiteral(R"([{"id":"v1_story","title":"Summary of the first lecture","body":"b"}])"));
    ASSERT_TRUE(showVideos());
    EXPECT_EQ(textOf(QStringLiteral("rsVideoTitle")), "The first lecture");
    // The later end, 3725 seconds, is one hour, two minutes and five seconds. Of the two sources,
    // the line shows the first.
    EXPECT_EQ(textOf(QStringLiteral("rsVideoInfo")), "Length 1:02:05 · 2 parts · https://example.org/v1");
    EXPECT_EQ(textOf(QStringLiteral("rsVideoNote")), "Recorded in spring.");
    EXPECT_EQ(textOf(QStringLiteral("rsVideoBadge")), "Velmar 1");
    EXPECT_TRUE(visibleIn(QStringLiteral("rsVideoSummary")));
    QWidget* first = tile(1);
    QWidget* second = tile(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("rsChapterStart"))->text(), "00:00");
    // The stored end is 75.9 seconds; the fraction is cut, not rounded up to 01:16.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("rsChapterEnd"))->text(), vbU8("– 01:15"));
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("rsChapterDate"))->text(), "1863.4.21");
    auto* asr = first->findChild<QLabel*>(QStringLiteral("rsChapterAsr"));
    ASSERT_TRUE(asr);
    EXPECT_EQ(asr->toolTip(), "3 uncertain transcription items");
    EXPECT_FALSE(second->findChild<QLabel*>(QStringLiteral("rsChapterAsr"))) << "no uncertain words, no icon";
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("rsChapterEnd"))->text(), vbU8("– 1:02:05"));
    EXPECT_FALSE(first->findChild<QWidget*>(QStringLiteral("rsChapterDate")) == nullptr);
    EXPECT_FALSE(second->findChild<QWidget*>(QStringLiteral("rsChapterDate"))) << "no year, no date badge";
    EXPECT_TRUE(first->findChild<QToolButton*>(QStringLiteral("rsChapterPerson")));
    EXPECT_TRUE(first->findChild<QToolButton*>(QStringLiteral("rsChapterPlace")));
    // The insight buttons: the video and the second chapter have one.
    QStringList buttons;
    for (QToolButton* b : window->findChildren<QToolButton*>(QStringLiteral("rsInsEditButton")))
        if (b->isVisible()) buttons << b->text();
    // In order: the video, chapter c1 without an insight, and chapter c2 with one. The button is
    // there in both cases, and its text tells them apart.
    EXPECT_EQ(buttons, (QStringList{"Edit insight", "Add insight", "Edit insight"}));
    // The left pane: the count of parts and insights of each video.
    QStringList parts;
    for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("rsVideoEntryParts")))
        if (l->isVisible()) parts << l->text();
    EXPECT_EQ(parts, (QStringList{"2 parts", "1 parts", "0 parts"}));
    QStringList insights;
    for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("rsVideoEntryInsights")))
        if (l->isVisible()) insights << l->text();
    // The 2 adds the insight of v1 to that of its chapter c2. Videos with no insights show no
    // label at all, so the list has one entry for three videos.
    EXPECT_EQ(insights, QStringList{"2"});
    shot(QStringLiteral("video_board.png"));
}

TEST_F(VideoBoard, TapsOpenTheEditorTheViewerAndTheSummary) {
    const QString pic = picture(QStringLiteral("slide.png"), QColor(0x30, 0x60, 0xA0), QSize(640, 360));
    storeBoard(vbLecture(pic), QStringLiteral(R"([{"id":"v1_story","title":"Summary of the first lecture","body":"b"}])"));
    ASSERT_TRUE(showVideos());
    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsVideoEdit")), Qt::LeftButton);
    pageShellDrain();
    EXPECT_EQ(opened, QStringList{"v1"});
    QWidget* body = tile(2)->findChild<QWidget*>(QStringLiteral("rsChapterBody"));
    // Clicks 4 pixels in from the top right corner. Without a position the click would go to the
    // centre, where a child widget could take it.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(body->width() - 4, 4));
    pageShellDrain();
    EXPECT_EQ(opened, (QStringList{"v1", "c2"}));
    QTest::mouseClick(tile(2)->findChild<QToolButton*>(QStringLiteral("rsInsEditButton")), Qt::LeftButton);
    pageShellDrain();
    // One more c2, not two: the insight button opens the card by itself, and the click does not
    // also count as a tap on the tile body.
    EXPECT_EQ(opened, (QStringList{"v1", "c2", "c2"}));

    QWidget* image = tile(1)->findChild<QWidget*>(QStringLiteral("rsChapterImage"));
    ASSERT_TRUE(image);
    QTest::mouseClick(image, Qt::LeftButton);
    RsImageViewer* viewer = nullptr;
    // The viewer need not exist as soon as the click returns, so it is polled for up to 15
    // seconds, and the lambda stores the pointer it finds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (viewer = window->findChild<RsImageViewer*>()) != nullptr; }, 15000));
    EXPECT_EQ(viewer->pictures().value(viewer->index()), pic);
    EXPECT_EQ(opened.size(), 3) << "the picture does not open the chapter";
    // Closes the viewer first, because the next click is meant for the board behind it.
    viewer->reject();
    pageShellDrain();

    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsVideoSummary")), Qt::LeftButton);
    pageShellDrain();
    TavirResearchPage* page = window->findChild<TavirResearchPage*>();
    // The summary button leaves the video board: the page moves to view 1 with the story of the
    // selected video open.
    EXPECT_EQ(rsPage().view, 1);
    ASSERT_TRUE(page->_openStory());
    EXPECT_EQ(page->_openStory()->id, "v1_story");
}

TEST_F(VideoBoard, ChipsAndEntriesChangeTheSelectionAndTheShownTracks) {
    // The picture path leads nowhere; selection and track chips must work without the image.
    storeBoard(vbLecture(QStringLiteral("/nowhere.png")));
    ASSERT_TRUE(showVideos());
    // A reference into the live page, so each check below reads the state as the last click left
    // it.
    TavirResearchPageState& s = *window->findChild<TavirResearchPage*>()->state();
    auto entryOf = [this](const char* id) -> QWidget* {
        pageShellDrain();
        for (QWidget* e : window->findChildren<QWidget*>(QStringLiteral("rsVideoEntry")))
            if (e->isVisible() && e->property("cardId").toString() == QLatin1String(id)) return e;
        return nullptr;
    };
    QTest::mouseClick(entryOf("v2"), Qt::LeftButton);
    pageShellDrain();
    EXPECT_EQ(s._videoSel, QStringLiteral("v2"));
    EXPECT_EQ(textOf(QStringLiteral("rsVideoTitle")), "The second lecture");
    // c9 starts at 10 but has no end, so the length is left out instead of being shown as zero. v2
    // has no sources either, which leaves the count alone.
    EXPECT_EQ(textOf(QStringLiteral("rsVideoInfo")), "1 parts") << "chapters without an end: no length";
    EXPECT_TRUE(entryOf("v2")->property("selected").toBool());

    auto chipOf = [this](const char* track) -> QPushButton* {
        pageShellDrain();
        for (QPushButton* c : window->findChildren<QPushButton*>(QStringLiteral("rsVideoTrackChip")))
            if (c->isVisible() && c->property("track").toString() == QLatin1String(track)) return c;
        return nullptr;
    };
    QTest::mouseClick(chipOf("Velmar"), Qt::LeftButton);
    pageShellDrain();
    // Hiding the track changes this set and the video shown, but the stored selection stays v2.
    // That is why the All button further down brings back "The second lecture" and not the first
    // video.
    EXPECT_EQ(s._videoHidden, QSet<QString>{"Velmar"});
    EXPECT_EQ(textOf(QStringLiteral("rsVideoTitle")), "World overview");
    EXPECT_FALSE(entryOf("v1")) << "the switched-off group is gone";
    ASSERT_TRUE(chipOf("Velmar")) << "its chip stays";
    EXPECT_FALSE(chipOf("Velmar")->isChecked());
    EXPECT_FALSE(visibleIn<QPushButton>(QStringLiteral("rsVideoAll"))->isChecked());
    QTest::mouseClick(visibleIn<QPushButton>(QStringLiteral("rsVideoAll")), Qt::LeftButton);
    pageShellDrain();
    EXPECT_TRUE(s._videoHidden.isEmpty());
    EXPECT_EQ(textOf(QStringLiteral("rsVideoTitle")), "The second lecture");
    // The number counts the videos v1, v2 and w1, not the two tracks.
    EXPECT_EQ(visibleIn<QPushButton>(QStringLiteral("rsVideoAll"))->text(), "All  3");
}

TEST_F(VideoBoard, WithoutVideoCardsOnlyTheEmptyTextShows) {
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // A chapter whose video is missing and a plain card: the board has cards, but none of them
        // is a video, so the empty text takes the place of the chips.
        storeBoard(QStringLiteral(R"([{"id":"c","cardKind":"chapter","videoId":1},{"id":"e","title":"plain"}])"));
        ASSERT_TRUE(showVideos());
        EXPECT_TRUE(visibleIn(QStringLiteral("rsVideoEmpty")));
        EXPECT_FALSE(visibleIn(QStringLiteral("rsVideoAll")));
        EXPECT_FALSE(visibleIn(QStringLiteral("rsVideoTrackChip")));
        EXPECT_EQ(textOf(QStringLiteral("rsVideoEmptyText")),
                  lang[0] == 'k' ? vbU8("붙어 있는 리서치 DB 에 강의 영상 카드가 없습니다.\n(벨마르 DB 처럼 영상·장 카드가 든 DB 를 붙이면 여기 보입니다)")
                                 : QStringLiteral("No lecture-video cards in the attached research DBs."));
        shot(QStringLiteral("video_board_empty_%1.png").arg(QString::fromLatin1(lang)));
        // The window goes before the store it shows is reset. The next language then starts with a
        // new page that loads the stored board afresh.
        window.reset();
        researchStore()._reset();
    }
}

TEST_F(VideoBoard, KoreanTextsOfTheBoard) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    storeBoard(vbLecture(QStringLiteral("/nowhere.png")));
    ASSERT_TRUE(showVideos());
    EXPECT_EQ(textOf(QStringLiteral("rsVideoInfo")), vbU8("길이 1:02:05 · 장 2개 · https://example.org/v1"));
    EXPECT_EQ(tile(1)->findChild<QLabel*>(QStringLiteral("rsChapterAsr"))->toolTip(),
              vbU8("자동 받아쓰기 의심어 3개 (카드를 열면 보임)"));
    QStringList parts;
    for (QLabel* l : window->findChildren<QLabel*>(QStringLiteral("rsVideoEntryParts")))
        if (l->isVisible()) parts << l->text();
    EXPECT_EQ(parts.value(0), vbU8("장 2"));
    shot(QStringLiteral("video_board_ko.png"));
    // Changes the language while the board is open. The line is read again without showing the
    // view anew, so the open widgets must update themselves.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(textOf(QStringLiteral("rsVideoInfo")), "Length 1:02:05 · 2 parts · https://example.org/v1") << "the switch shows at once";
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The lecture cards as a research database holds them: one row per card, the card's JSON whole.
TEST_F(VideoBoard, TheLectureCardsOfAnAttachedResearchDatabaseShowByTrack) {
    // The hub needs its folder before it can import. No board is stored in this test; the cards
    // come from the database alone.
    ResearchDbHub& hub = ResearchDbHub::instance();
    hub.init(docs);
    // The values are put between single quotes without escaping, so the JSON passed in must not
    // contain a single quote. The title column stays empty, which means the titles checked below
    // come from the JSON.
    const auto row = [](const char* id, const char* track, const char* json) {
        return QStringLiteral("INSERT INTO rs_event (id, track, year, title, json, deleted) VALUES ('%1', '%2', '', '', '%3', 0);")
            .arg(QString::fromLatin1(id), QString::fromUtf8(track), QString::fromUtf8(json));
    };
    const QString more =
        row("vel_v1", "벨마르 강의", R"({"id":"vel_v1","track":"벨마르 강의","cardKind":"video","videoId":1,"title":"첫 강의"})") +
        row("vel_c1", "벨마르 강의",
            R"({"id":"vel_c1","track":"벨마르 강의","cardKind":"chapter","videoId":"1","timeStart":"90","timeEnd":"x","title":"여는 말"})") +
        row("vel_c2", "벨마르 강의",
            R"({"id":"vel_c2","track":"벨마르 강의","cardKind":"chapter","videoId":1,"timeStart":-1,"timeEnd":1e300,"title":"끝"})");
    // The file is created outside the documents folder, so its cards reach the board through the
    // import.
    const QString source = rdbpanel::researchFile(docs + QStringLiteral("/../outside/velmar.qrvr"), QStringLiteral("qrv-velmar"),
                                                  QStringLiteral("world"), more);
    // The import runs as a task and has to finish before the view opens.
    ASSERT_TRUE(awaitTask(hub.importFile(source), 60000));
    ASSERT_TRUE(showVideos());
    ASSERT_TRUE(researchStore().fromDb);
    EXPECT_EQ(textOf(QStringLiteral("rsVideoTitle")), vbU8("첫 강의"));
    // The end 1e300 is held at the largest whole second, while the end "x" of the other chapter
    // adds nothing. The cards have no sources, so the line stops after the count.
    EXPECT_EQ(textOf(QStringLiteral("rsVideoInfo")), "Length 2562047788015215:30:07 · 2 parts");
    QWidget* first = tile(1);
    QWidget* second = tile(2);
    ASSERT_TRUE(first && second);
    // The start -1 sorts before the text 90.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("rsChapterTitle"))->text(), vbU8("끝"));
    // The same floor modulo as in the clock test: one second before zero reads as 59:59, without
    // an hour or a sign.
    EXPECT_EQ(first->findChild<QLabel*>(QStringLiteral("rsChapterStart"))->text(), "59:59");
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("rsChapterStart"))->text(), "01:30");
    EXPECT_FALSE(second->findChild<QLabel*>(QStringLiteral("rsChapterEnd"))) << "an end that is no number shows none";
}

} // namespace
} // namespace zelvora::test
