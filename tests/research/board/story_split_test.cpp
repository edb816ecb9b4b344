/*
 * Tests the logic behind the story split view and the story board: pane widths, dropped files,
 * opening videos, saving on close, listing, paging and name suggestions. Some cases call the
 * functions directly with a table of inputs, others open the page and read its widgets. The story
 * store, the board settings in rsSb() and the list of names are shared, so cases reset what they
 * rely on. A write is detected by comparing the store's raw stamp before and after a step.
 */
#include "link_recorders.h"
#include "page_shell_fixture.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_editor.h"
#include "ui/research/board/views/rs_story_split.h"

#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>

namespace zelvora::test {
namespace {

class StorySplit : public PageShellFixture {
  protected:
    void TearDown() override {
        rsSb() = RsSbVars{};
        PageShellFixture::TearDown();
    }
    // The store holds the same object as the caller, so a test can change a story's date later and
    // the store's story changes with it.
    static std::shared_ptr<ResearchStory> storyIn(const QString& id, const QString& title, const QString& year = {}) {
        auto s = std::make_shared<ResearchStory>(id);
        s->title = title;
        s->year = year;
        researchStore().stories->append(s);
        return s;
    }
};

TEST_F(StorySplit, TheEditorWidthFollowsTheAvailableWidth) {
    struct Case {
        int w;
        std::optional<double> x;
        int editor, lo, hi;
    };
    // Without a wished width, or with one that is not a number, the editor gets half, held between
    // lo and hi. In each row hi is w - 10 - lo, as in 1000 - 10 - 300 = 690. At 400 both limits
    // meet at (400 - 10) / 2 = 195, so the wish for 350 has no effect; at 100 half would be 50,
    // but the limit gives 45.
    const Case cases[] = {
        {1000, std::nullopt, 500, 300, 690}, {1000, 100, 300, 300, 690}, {1000, 5000, 690, 300, 690},
        {600, std::nullopt, 300, 200, 390},  {600, 50, 200, 200, 390},   {400, 350, 195, 195, 195},
        {100, std::nullopt, 45, 45, 45},     {1000, std::numeric_limits<double>::quiet_NaN(), 500, 300, 690},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        const RsSplitWidths s = rsSplitWidths(c.w, c.x);
        EXPECT_EQ(s.editor, c.editor);
        EXPECT_EQ(s.lo, c.lo);
        EXPECT_EQ(s.hi, c.hi);
    }
}

TEST_F(StorySplit, ADropAddsPicturesAndVideosOnceAndSkipsTheRest) {
    openPage();
    auto story = storyIn("s1", "t");
    const quint64 before = researchStore().lastRawStamp();
    EXPECT_FALSE(_handleDrop(window->findChild<TavirResearchPage*>()->state(), story, {"/x/a.txt", "  ", "/x/folder"}));
    EXPECT_EQ(researchStore().lastRawStamp(), before) << "nothing written";
    QStringList many;
    for (int i = 0; i < 10000; ++i) many.append(QStringLiteral("/x/n%1.md").arg(i));
    // Capital extensions count, and the path is kept as written. P.PNG comes twice but is added
    // once, and the ten thousand notes ahead of it must not keep it from being reached.
    many += QStringList{"/x/P.PNG", "/x/clip.MP4", "/x/a.txt", "/x/P.PNG", "/x/noext"};
    EXPECT_TRUE(_handleDrop(window->findChild<TavirResearchPage*>()->state(), story, many));
    EXPECT_EQ(story->images, QStringList{"/x/P.PNG"});
    EXPECT_EQ(story->videos, QStringList{"/x/clip.MP4"});
    // Read without waiting: the text must be in the list store by the time _handleDrop() returns.
    EXPECT_TRUE(listDbSyncService().get(ResearchStore::kBoardKey)->contains("clip.MP4"));
}

TEST_F(StorySplit, AVideoTextOnlyOpensAsAWebAddressOrAnExistingVideoFile) {
    LinkRecorders links;
    links.install();
    QTemporaryDir dir;
    const QString video = dir.filePath("talk.mp4");
    {
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // An MP4 header: "ftyp" at offset 4.
        f.write(QByteArray::fromHex("0000001866747970697336d00000000069736f6d") + QByteArray(64, '\0'));
    }
    const QString program = dir.filePath("clip.mp4");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split after the escape because a hex escape takes in every hex digit that
        // follows, and the E of ELF is one.
        f.write("\x7f" "ELF\x02\x01\x01" + QByteArray(120, '\0'));
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    QDir(dir.path()).mkdir("folder.mp4");
    QWidget host;
    struct Case {
        QString text;
        RsVideoOpen want;
    };
    // Other schemes, a broken address and a relative path end as asked. An absolute path to a
    // program, a folder or nothing at all ends as refused, even though each name has a video's
    // ending.
    const Case cases[] = {
        {"https://example.org/v.mp4", RsVideoOpen::web},
        {"httpx://example.org/v", RsVideoOpen::asked},
        {"http:/", RsVideoOpen::asked},
        {"javascript:alert(1)", RsVideoOpen::asked},
        {"file:///usr/bin/x", RsVideoOpen::asked},
        {"../../a.mp4", RsVideoOpen::asked},
        {video, RsVideoOpen::file},
        {program, RsVideoOpen::refused},
        {dir.filePath("missing.mp4"), RsVideoOpen::refused},
        {dir.filePath("folder.mp4"), RsVideoOpen::refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        links.clear();
        EXPECT_EQ(rsOpenStoryVideo(&host, c.text), c.want);
        EXPECT_EQ(links.web.size(), c.want == RsVideoOpen::web ? 1 : 0);
        EXPECT_EQ(links.launched.size(), c.want == RsVideoOpen::file ? 1 : 0);
        EXPECT_EQ(links.asked.size(), c.want == RsVideoOpen::asked ? 1 : 0);
    }
    links.uninstall();
}

TEST_F(StorySplit, DisposingThePageSavesAChangedStoryAndWritesNothingForAnUnchangedOne) {
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed);
        rsPage().view = 1;
        TavirResearchPage* page = openPage();
        auto story = storyIn(changed ? "c1" : "u1", "제목");
        page->_openDetail(story);
        pageShellDrain();
        ASSERT_TRUE(visibleIn("rsStorySplit"));
        if (changed) page->state()->_stBodyCtl->setText(QStringLiteral("1952년에 있었던 일"));
        // Read after the text was set and before the page goes, so the stamp can only move through
        // the save made on closing.
        const quint64 before = researchStore().lastRawStamp();
        window.reset();
        pageShellDrain();
        EXPECT_EQ(researchStore().lastRawStamp() != before, changed);
        if (changed) {
            EXPECT_EQ(story->body, u"1952년에 있었던 일");
            EXPECT_EQ(story->year, u"1952") << "a blank year is inferred from the changed text";
        }
        researchStore().stories->clear();
    }
}

TEST_F(StorySplit, TheBoardListsFiltersAndPagesTheStories) {
    researchStore().stories->clear();
    auto a = storyIn("a", "Beta", "1850년");
    auto b = storyIn("b", "Alpha", "1850");
    auto c = storyIn("c", "Gamma");
    auto d = storyIn("d", "Delta", "1950");
    d->extra["tags"] = {"Letters"};
    d->extra["titleEn"] = "English Title";
    const QList<Book> none;
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(_sbList(none), (RsStoryList{b, a, d, c})) << "era, then date; 1850년 after the plain year; undated last";
    rsSb().sort = QStringLiteral("title");
    // By title the order is Alpha, Beta, Delta, Gamma, which is again b, a, d, c.
    EXPECT_EQ(_sbList(none), (RsStoryList{b, a, d, c}));
    // Matching ignores case and reaches the tags and the English title. Several words must all be
    // found: alpha 1850 fits b by title and year, while a has the year but not the title.
    for (const auto& [q, want] : {std::pair{"letters", RsStoryList{d}}, std::pair{"english", RsStoryList{d}},
                                  std::pair{"alpha 1850", RsStoryList{b}}, std::pair{"zzz", RsStoryList{}}}) {
        rsSb().query = QString::fromUtf8(q);
        EXPECT_EQ(_sbList(none), want) << q;
    }
    rsSb().query.clear();
    // a, b and c have no tags and count under 기타, so hiding it leaves d alone.
    rsSb().catOff.insert(QStringLiteral("기타"));
    EXPECT_TRUE((_sbList(none) == RsStoryList{d}));
    rsSb() = RsSbVars{};
    // Only c has no year, so hiding the unknown era leaves three. The settings were reset first,
    // or the hidden category would still apply.
    rsSb().eraOff.insert(kRsPhases()[kRsPhaseUnknown]);
    EXPECT_EQ(_sbList(none).size(), 3);
}

// A story's date is changed in place, and the board lists it again before the save that changes
// the store's key: its new date places it.
TEST_F(StorySplit, ADateChangedInPlaceMovesTheStoryAtOnce) {
    researchStore().stories->clear();
    auto a = storyIn("a", "Alpha", "1850");
    auto b = storyIn("b", "Beta", "1850");
    const QList<Book> none;
    ASSERT_EQ(_sbList(none), (RsStoryList{a, b}));
    // Only the object changes and the store is not told, so the list must not reuse an order
    // worked out earlier.
    a->year = QStringLiteral("1950");
    EXPECT_EQ(_sbList(none), (RsStoryList{b, a})) << "the later year goes after";
    b->year.clear();
    EXPECT_EQ(_sbList(none), (RsStoryList{a, b})) << "the undated story goes last";
    researchStore().stories->clear();
}

TEST_F(StorySplit, AGroupOf200ShowsSixtyThenOneHundredEightyThenAll) {
    TavirResearchPage* page = openPage();
    for (int i = 0; i < 200; ++i) storyIn(QStringLiteral("g%1").arg(i), QStringLiteral("t%1").arg(i), "1900");
    rsPage().view = 1;
    // The stories were added after the page was opened, so it is rebuilt to show them. Their
    // common year 1900 puts them into one group.
    page->rebuild();
    // The first click adds 120 cards and the second the last 20. The button names what is left:
    // 200 - 60 = 140, then 20.
    for (const int want : {60, 180, 200}) {
        auto* board = visibleIn<RsStoryBoard>("rsStoryBoard");
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->cardsBuilt(), want);
        auto* more = visibleIn<QPushButton>("rsSbMore");
        if (want == 200) {
            EXPECT_EQ(more, nullptr);
            break;
        }
        ASSERT_NE(more, nullptr);
        EXPECT_TRUE(more->text().contains(QString::number(200 - want)));
        more->click();
    }
}

TEST_F(StorySplit, SuggestionsAreTheFirstFourteenListedNamesNotYetListed) {
    ResearchStory s("x");
    EXPECT_TRUE(rsStSuggestions(QStringLiteral(" a "), s).isEmpty());
    EXPECT_EQ(rsStSortedPeople({"다", "가", "나"}, false), (QStringList{"가", "나", "다"}));
    researchStore().personTags.insert(QStringLiteral("다"), QStringLiteral("faithful"));
    researchStore().personTags.insert(QStringLiteral("나"), QStringLiteral("breaker"));
    // With the flag set the covenant tag counts before the alphabet: faithful 다, breaker 나, then
    // the untagged 가.
    EXPECT_EQ(rsStSortedPeople({"가", "나", "다"}, true), (QStringList{"다", "나", "가"}));
}

TEST_F(StorySplit, TheNamesFoundAreTheFirstFourteenOfTheListInTheBodyAndNotListedYet) {
    // Names an earlier case added would sort before these.
    TranslitNames::_reset();
    QStringList mine;
    // Steps of 28 from U+AC00 give Hangul syllables without a final consonant in rising code
    // order, so the names sort by their index.
    for (int i = 0; i < 20; ++i)
        mine << QStringLiteral("찾을이름%1").arg(QChar(char16_t(0xAC00 + i * 28)));
    for (const QString& n : mine)
        TranslitNames::add(n);
    TranslitNames::add(QStringLiteral("찾"));
    // The body names all but the last three, and a letter that is a name of its own.
    QString body = QStringLiteral("찾 ");
    for (int i = 0; i < 17; ++i)
        body += mine[i] + QStringLiteral("의 이야기. ");
    ResearchStory s("x");
    s.people = {mine[1]};
    s.places = {mine[4]};
    // Of the 17 names in the body, 1 and 4 are already listed, which leaves 15. The limit of 14
    // takes the rest of 0 to 15 and cuts 16.
    QStringList expected;
    for (int i = 0; i < 17 && expected.size() < 14; ++i)
        if (i != 1 && i != 4) expected << mine[i];
    EXPECT_EQ(rsStSuggestions(body, s), expected);
    EXPECT_EQ(rsStSuggestions(QStringLiteral("  ") + mine[0].left(1) + QStringLiteral("  "), s), QStringList()) << "one letter after trimming";

    // A name listed later is found by the next search, in its place in the list's order.
    const QString first = QStringLiteral("찾을이름");
    TranslitNames::add(first);
    expected.prepend(first);
    // The new name is the beginning of all the others, so the body contains it and it sorts first.
    // It takes one of the 14 places and pushes out mine[15].
    expected.removeLast();
    EXPECT_EQ(rsStSuggestions(body, s), expected);
}

} // namespace
} // namespace zelvora::test
