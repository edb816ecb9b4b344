/*
 * Runs the story board and the split view of one open story inside a real page window, from stored
 * data to widgets and back. A test puts stories in the store, opens the page with boardPage(),
 * opens a story with open(), acts through widgets or the page state's text objects, and then
 * checks three places: the widgets, the ResearchStory object in memory and the JSON in the store.
 * The JSON is written later than the object, so checks on it wait with a timeout. The filters in
 * rsSb() live outside the page, so they are reset after every test.
 */
#include "page_shell_fixture.h"
#include "story_test_stories.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"
#include "services/settings/app_settings.h"
#include "services/research/study/study_jump_bus.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "support/qtry.h"
#include "ui/research/board/views/rs_story_board.h"
#include "ui/research/board/views/rs_story_editor.h"
#include "ui/research/board/views/rs_story_split.h"
#include "ui/research/board/cards/rs_link_body.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QImage>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTest>
#include <QToolButton>
#include <nlohmann/json.hpp>
#include <algorithm>

namespace zelvora::test {
namespace {

// Shared set-up for the cases below. The order of calls matters: stories and names go in first
// where the page should find them on opening, then boardPage(), then open().
class StoryCases : public PageShellFixture {
  protected:
    void TearDown() override {
        // Search text and switched-off categories or eras would otherwise carry over into the next
        // test and hide its cards.
        rsSb() = RsSbVars{};
        PageShellFixture::TearDown();
    }
    static std::shared_ptr<ResearchStory> addStory(const QString& id, const QString& title, const QString& year = {},
                                                   const QString& body = {}) {
        return storyInStore(id, title, year, body);
    }
    // The view is chosen before openPage(), so the page comes up on the story board. Can be called
    // again in one test after window.reset(), as the looping cases do.
    TavirResearchPage* boardPage() {
        rsPage().view = 1;
        page = openPage();
        return page;
    }
    // Uses `page`, so boardPage() must have run. A failed ASSERT here ends this helper, not the
    // test that called it.
    void open(const std::shared_ptr<ResearchStory>& s) {
        page->_openDetail(s);
        pageShellDrain();
        ASSERT_NE(visibleIn("rsStorySplit"), nullptr);
    }
    // Hidden buttons are left out, so a strip that is built but not shown gives an empty list.
    QStringList chipTexts(const char* name) const {
        QStringList out;
        for (auto* b : window->findChildren<QToolButton*>(name))
            if (b->isVisible()) out << b->text();
        return out;
    }
    // Reads the story from the saved JSON and not from the objects in memory, which proves that a
    // save reached the store. Gives a null value when nothing is stored or the id is absent; the
    // delete test relies on that.
    static nlohmann::json storedStory(const QString& id) {
        const auto text = listDbSyncService().get(ResearchStore::kBoardKey);
        if (!text) return {};
        const auto doc = nlohmann::json::parse(text->toStdString());
        // A document without "stories" is read as an empty list.
        for (const auto& s : doc.value("stories", nlohmann::json::array()))
            if (s.value("id", std::string()) == id.toStdString()) return s;
        return {};
    }
    TavirResearchPage* page = nullptr;
};

// ---- the story board -------------------------------------------------------------------

TEST_F(StoryCases, AnEmptyStoreShowsTheInvitationAndAFilteredOutOneSaysNothingMatches) {
    boardPage();
    auto* text = visibleIn<QLabel>("rsSbEmptyText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), l10n().tr(QStringLiteral("rsStoryEmpty")));
    EXPECT_NE(visibleIn("rsSbNewStory"), nullptr) << "a new story can still be made";

    // The story is added with the page already open, so the page needs the rebuild below to take
    // in both it and the query.
    addStory("a", "Alpha", "1900");
    rsSb().query = QStringLiteral("zzz");
    page->rebuild();
    text = visibleIn<QLabel>("rsSbEmptyText");
    ASSERT_NE(text, nullptr);
    // With a story in the store but none matching "zzz", the same label has to carry another text
    // than for an empty store.
    EXPECT_NE(text->text(), l10n().tr(QStringLiteral("rsStoryEmpty")));
}

TEST_F(StoryCases, ClearAllHidesEveryCategoryAndSelectAllBringsThemBack) {
    addStory("a", "Alpha", "1900");
    addStory("b", "Beta", "1850");
    addStory("c", "Gamma");
    boardPage();
    // Gamma has no year and falls into the unknown era, so switching that era off leaves two of
    // the three cards.
    rsSb().eraOff.insert(kRsPhases()[kRsPhaseUnknown]);
    page->rebuild();
    EXPECT_EQ(visibleIn<RsStoryBoard>("rsStoryBoard")->cardsBuilt(), 2);
    visibleIn<QToolButton>("rsSbClearAll")->click();
    pageShellDrain();
    EXPECT_EQ(visibleIn<RsStoryBoard>("rsStoryBoard")->cardsBuilt(), 0);
    EXPECT_TRUE(chipTexts("rsSbCat").isEmpty()) << "the category chips hide";
    EXPECT_NE(visibleIn("rsSbEmptyText"), nullptr);
    visibleIn<QToolButton>("rsSbSelectAll")->click();
    pageShellDrain();
    // Gamma is back too: selecting all clears the era that was switched off by hand, not just the
    // categories that the other button had cleared.
    EXPECT_EQ(visibleIn<RsStoryBoard>("rsStoryBoard")->cardsBuilt(), 3) << "categories and eras are all on again";
    EXPECT_FALSE(chipTexts("rsSbCat").isEmpty());
    EXPECT_TRUE(rsSb().catOff.isEmpty());
    EXPECT_TRUE(rsSb().eraOff.isEmpty());
}

TEST_F(StoryCases, TheChipsCountTheWholeStoreUnderASearch) {
    addStory("a", "Alpha", "1900");
    addStory("b", "Beta", "1900");
    addStory("c", "Gamma");
    boardPage();
    // Taken before the search, as the texts the chips must still have after it.
    const QStringList cats = chipTexts("rsSbCat"), eras = chipTexts("rsSbEra");
    ASSERT_FALSE(cats.isEmpty());
    auto* search = visibleIn<QLineEdit>("rsSbSearch");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, QStringLiteral("alpha"));
    pageShellDrain();
    EXPECT_EQ(visibleIn<RsStoryBoard>("rsStoryBoard")->cardsBuilt(), 1);
    EXPECT_EQ(chipTexts("rsSbCat"), cats);
    EXPECT_EQ(chipTexts("rsSbEra"), eras);
    // One card matches the search, yet the eras still add up to three: two stories of 1900 and one
    // without a year, each counted once.
    int sum = 0;
    for (const RsSbCount& e : rsSbEraCounts()) sum += e.count;
    EXPECT_EQ(sum, 3);
}

TEST_F(StoryCases, ASearchFindsASavedTitleAtOnce) {
    auto s = addStory("a", "Alpha", "1900");
    addStory("b", "Beta", "1900");
    boardPage();
    rsSb().query = QStringLiteral("zebra");
    // This call comes before the edit on purpose. It makes the search read the old title, so
    // anything it keeps from that reading must be renewed by the save.
    EXPECT_TRUE(_sbList({}).isEmpty());
    open(s);
    page->state()->_stTitleCtl->setText(QStringLiteral("Zebra crossing"));
    visibleIn<QPushButton>("rsStBack")->click();
    pageShellDrain();
    // The list holds shared pointers, so this also checks that the save changed the same story
    // object and did not put another in its place.
    EXPECT_EQ(_sbList({}), RsStoryList{s}) << "the search must not keep the text from before the save";
}

// ---- the split view --------------------------------------------------------------------

TEST_F(StoryCases, SavingFillsABlankYearOnlyFromOneYearInChangedTexts) {
    struct Case {
        const char* body;
        const char* year; // the year field before saving
        const char* want;
    };
    // One year in the text fills the blank field, and the month and day come with it: 1952, 11 and
    // 12. Two years are ambiguous and fill nothing, a year already entered stays at 1900, and a
    // text without a year leaves the field blank.
    const Case cases[] = {
        {"1952년 11월 12일에 있었던 일", "", "1952"},
        {"1952년과 1960년의 일", "", ""},
        {"1952년의 일", "1900", "1900"},
        {"연도가 없는 글", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The id "y" is used again in each round, so the last round's story has to go first.
        researchStore().stories->clear();
        auto s = addStory("y", "t");
        boardPage();
        open(s);
        TavirResearchPageState* st = page->state();
        st->_stYearCtl->setText(QString::fromUtf8(c.year));
        st->_stBodyCtl->setText(QString::fromUtf8(c.body));
        visibleIn<QPushButton>("rsStSave")->click();
        pageShellDrain();
        EXPECT_EQ(s->year, QString::fromUtf8(c.want));
        EXPECT_EQ(s->body, QString::fromUtf8(c.body));
        EXPECT_NE(window->findChild<TimedSnackBar*>(), nullptr) << "the save button says so";
        // Just the first row ends in 1952, and its text is the one that names a month and a day.
        if (QString::fromUtf8(c.want) == u"1952") {
            EXPECT_EQ(s->mon, u"11");
            EXPECT_EQ(s->day, u"12");
        }
        // The object is changed by now, but the write to the store follows later.
        QTRY_VERIFY_WITH_TIMEOUT(storedStory("y").value("body", std::string()) == c.body, 15000);
        // Closes this round's window before the next one opens a page of its own.
        window.reset();
        pageShellDrain();
    }
    // An unchanged text with a blank year infers nothing: the user cleared the year on purpose.
    researchStore().stories->clear();
    // The body is given at creation, so the field opens already holding it and the save finds no
    // changed text.
    auto s = addStory("u", "t", {}, QStringLiteral("1952년의 일"));
    boardPage();
    open(s);
    visibleIn<QPushButton>("rsStSave")->click();
    pageShellDrain();
    EXPECT_TRUE(s->year.isEmpty());
}

TEST_F(StoryCases, ThePositionGroupStepsThroughTheBoardsOrderAndSavesQuietly) {
    // The years rise from a to c, which gives the order that the 1/3, 2/3 and 3/3 below count
    // through.
    auto a = addStory("a", "A", "1850");
    auto b = addStory("b", "B", "1900");
    auto c = addStory("c", "C", "1950");
    boardPage();
    open(a);
    EXPECT_EQ(visibleIn<QLabel>("rsStPos")->text(), u"1/3");
    // The ends do not wrap round: the first story has no previous one and the last has no next.
    EXPECT_FALSE(visibleIn<QToolButton>("rsStPrev")->isEnabled());
    EXPECT_TRUE(visibleIn<QToolButton>("rsStNext")->isEnabled());
    page->state()->_stBodyCtl->setText(QStringLiteral("changed a"));
    visibleIn<QToolButton>("rsStNext")->click();
    pageShellDrain();
    EXPECT_EQ(a->body, u"changed a") << "next saves the story it leaves";
    EXPECT_EQ(rsOpenStoryOf(page->state()), b);
    EXPECT_EQ(visibleIn<QLabel>("rsStPos")->text(), u"2/3");
    visibleIn<QToolButton>("rsStNext")->click();
    pageShellDrain();
    EXPECT_EQ(visibleIn<QLabel>("rsStPos")->text(), u"3/3");
    EXPECT_FALSE(visibleIn<QToolButton>("rsStNext")->isEnabled());
    page->state()->_stTitleCtl->setText(QStringLiteral("C2"));
    visibleIn<QToolButton>("rsStPrev")->click();
    pageShellDrain();
    EXPECT_EQ(c->title, u"C2") << "previous saves the story it leaves";
    EXPECT_EQ(rsOpenStoryOf(page->state()), b);
    // The save button shows a message, as tested above; stepping saves as well but must stay
    // silent.
    EXPECT_EQ(window->findChild<TimedSnackBar*>(), nullptr) << "no saved message";

    // A lone story has no position group.
    researchStore().stories->clear();
    // The page is still open here, so open() replaces the split of the three-story list with that
    // of a list of one.
    auto lone = addStory("l", "L");
    open(lone);
    EXPECT_EQ(visibleIn("rsStPos"), nullptr);
    EXPECT_EQ(visibleIn("rsStPrev"), nullptr);
}

TEST_F(StoryCases, BackAndBlurSaveTheOpenStoryWithoutAMessage) {
    auto s = addStory("a", "A", "1900");
    boardPage();
    open(s);
    auto* body = visibleIn<QPlainTextEdit>("rsStBody");
    ASSERT_NE(body, nullptr);
    body->setFocus();
    // The save under test is set off by losing focus, so the field must really have it before any
    // typing.
    QTRY_VERIFY_WITH_TIMEOUT(body->hasFocus(), 15000);
    QTest::keyClicks(body, QStringLiteral("typed"));
    EXPECT_TRUE(s->body.isEmpty()) << "typing alone changes nothing stored";
    // Moving the focus to the title is the blur that saves the body.
    visibleIn<QLineEdit>("rsStTitle")->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(s->body, QStringLiteral("typed"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(storedStory("a").value("body", std::string()) == "typed", 15000);

    // This change is left unsaved in the title, so the Back button has to do the saving itself.
    page->state()->_stTitleCtl->setText(QStringLiteral("A2"));
    visibleIn<QPushButton>("rsStBack")->click();
    pageShellDrain();
    EXPECT_EQ(s->title, u"A2");
    EXPECT_NE(visibleIn("rsStoryBoard"), nullptr);
    // Leaving the split must also clear the open story's id, not just show the board again.
    EXPECT_FALSE(page->state()->_openStoryId.has_value());
    EXPECT_EQ(window->findChild<TimedSnackBar*>(), nullptr) << "no saved message";
}

TEST_F(StoryCases, DeletingAsksAndOnlyYesRemovesTheStory) {
    // The round that cancels and the round that confirms start from the same two stories, so the
    // answer is the sole difference between them.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        researchStore().stories->clear();
        auto s = addStory("d1", "Doomed", "1900");
        addStory("d2", "Kept", "1900");
        boardPage();
        open(s);
        visibleIn<QToolButton>("rsStDelete")->click();
        QWidget* ask = nullptr;
        // The question may not be up at once, so the wait looks for it repeatedly and keeps the
        // widget it finds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (ask = visibleIn("rsStDeleteAsk")) != nullptr; }, 15000));
        EXPECT_EQ(researchStore().stories->size(), 2) << "nothing goes before the answer";
        QTest::mouseClick(ask->findChild<QPushButton*>(yes ? "rsStDeleteOk" : "rsStDeleteCancel"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(visibleIn("rsStDeleteAsk") == nullptr, 15000);
        pageShellDrain();
        EXPECT_EQ(researchStore().stories->size(), yes ? 1 : 2);
        // After a yes the deleted story has no split to show, so the board returns, and the store
        // loses d1 while d2 stays. After a cancel the split is still open.
        if (yes) {
            QTRY_VERIFY_WITH_TIMEOUT(visibleIn("rsStoryBoard") != nullptr, 15000);
            QTRY_VERIFY_WITH_TIMEOUT(storedStory("d1").is_null(), 15000);
            EXPECT_FALSE(storedStory("d2").is_null());
        } else {
            EXPECT_NE(visibleIn("rsStorySplit"), nullptr);
        }
        window.reset();
        pageShellDrain();
    }
}

TEST_F(StoryCases, AnUnknownBookChipShowsTheFallbackAndLeadsNowhere) {
    auto s = addStory("b", "B", "1900");
    // An id that stands for no known book: the chip still needs a label, and a press has nowhere
    // to go.
    s->bookIds = {987654};
    boardPage();
    open(s);
    auto* chip = visibleIn<QToolButton>("rsStBookLink");
    ASSERT_NE(chip, nullptr);
    EXPECT_FALSE(chip->property("label").toString().isEmpty());
    // Listens for requests to jump to another place; a press on this chip must send none.
    QSignalSpy jumps(&studyJumpRequest(), &StudyJumpBus::changed);
    // The press lands six pixels from the left edge at half height, and there it must neither jump
    // nor take the id off the story.
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(6, chip->height() / 2));
    pageShellDrain();
    EXPECT_EQ(jumps.count(), 0);
    EXPECT_NE(visibleIn("rsStorySplit"), nullptr) << "the page stays";
    EXPECT_EQ(s->bookIds, QList<qint64>{987654}) << "pressing is not removing";
}

// ---- bad input -------------------------------------------------------------------------

TEST_F(StoryCases, StrangeStoredStoriesLoadShowAndSaveUnharmed) {
    // A megabyte of text in lines of a hundred characters.
    std::string mb;
    while (mb.size() < (1u << 20)) mb += std::string(99, 'x') + '\n';
    nlohmann::ordered_json doc;
    doc["events"] = nlohmann::json::array();
    auto& st = doc["stories"];
    // The Korean word and its blank are seven bytes in UTF-8 in front of the ASCII lines. The size
    // check further down counts bytes, so it adds the same prefix.
    st.push_back({{"id", "big"}, {"title", "Big"}, {"year", "1900"}, {"body", "바울 " + mb}});
    st.push_back({{"id", "t1"}, {"title", "Tags number"}, {"tags", 5}});
    // These braces build an array of three: an object, the text "letters" and a null. The size
    // check at the end expects all three to be there still.
    st.push_back({{"id", "t2"}, {"title", "Tags objects"}, {"tags", {{{"a", 1}}, "letters", nullptr}}});
    st.push_back({{"id", "y1"}, {"title", "Long year"}, {"year", "123456789012345678901234567890"}});
    st.push_back({{"id", "y2"}, {"title", "Minus year"}, {"year", "-1850"}});
    st.push_back({{"id", "y3"}, {"title", "Plus year"}, {"year", "+1850"}});
    st.push_back({{"id", "v_story_story"}, {"title", "Twice"}, {"year", "1950"}});
    // Written as raw text before the page opens, so the stories pass through the real loading code
    // and not through addStory().
    putList(ResearchStore::kBoardKey, QString::fromStdString(doc.dump()));
    boardPage();
    ASSERT_EQ(researchStore().stories->size(), 7);
    auto* board = visibleIn<RsStoryBoard>("rsStoryBoard");
    ASSERT_NE(board, nullptr);
    // One card for each of the seven, so no odd value makes a story drop out.
    EXPECT_EQ(board->cardsBuilt(), 7);
    // Each query aims at another odd value. "letters" occurs nowhere but in the mixed tag list,
    // "x" is found in the megabyte body, "1850" in the signed years, and the thirty digits in the
    // overlong year.
    for (const char* q : {"letters", "x", "1850", "123456789012345678901234567890"}) {
        rsSb().query = QString::fromLatin1(q);
        EXPECT_FALSE(_sbList({}).isEmpty()) << q;
    }
    rsSb().query.clear();
    for (const auto& s : *researchStore().stories) {
        SCOPED_TRACE(s->id.toStdString());
        // Overlong, signed and missing years must all still land in some era.
        EXPECT_FALSE(rsStoryEra(*s).isEmpty());
    }
    // Returns the shared pointer from the store, or a null one for an unknown id, which the
    // ASSERTs after it catch.
    const auto find = [](const char* id) {
        for (const auto& s : *researchStore().stories)
            if (s->id == QLatin1String(id)) return s;
        return std::shared_ptr<ResearchStory>();
    };
    // The 1 MB body opens, and a saved edit of another field keeps it whole.
    auto big = find("big");
    ASSERT_NE(big, nullptr);
    open(big);
    page->state()->_stTitleCtl->setText(QStringLiteral("Big2"));
    visibleIn<QPushButton>("rsStSave")->click();
    pageShellDrain();
    QTRY_VERIFY_WITH_TIMEOUT(storedStory("big").value("title", std::string()) == "Big2", 15000);
    EXPECT_EQ(storedStory("big").value("body", std::string()).size(), mb.size() + std::string("바울 ").size());
    // The odd id stays as it was through a save.
    auto twice = find("v_story_story");
    ASSERT_NE(twice, nullptr);
    open(twice);
    page->state()->_stBodyCtl->setText(QStringLiteral("b"));
    visibleIn<QPushButton>("rsStSave")->click();
    pageShellDrain();
    QTRY_VERIFY_WITH_TIMEOUT(storedStory("v_story_story").value("body", std::string()) == "b", 15000);
    // The save must not put another object under the open page or lose track of the story through
    // its id.
    EXPECT_EQ(rsOpenStoryOf(page->state()), twice);
    // Tags that are no list of texts survive a save untouched.
    QTRY_VERIFY_WITH_TIMEOUT(storedStory("t1").value("tags", nlohmann::json()) == 5, 15000);
    EXPECT_EQ(storedStory("t2")["tags"].size(), 3u);
}

TEST_F(StoryCases, TenThousandNamesOpenInBatchesBehindMoreAndTheSuggestionsStayAtFourteen) {
    auto s = addStory("n", "Names", "1900");
    // Numbers are padded to five digits, so the names run from 사람00000 to 사람09999 and the first
    // and last chip of a batch can be told by name.
    for (int i = 0; i < 10000; ++i) s->people << QStringLiteral("사람%1").arg(i, 5, 10, QLatin1Char('0'));
    s->places = {QStringLiteral("아카"), QStringLiteral("하이파")};
    QString body;
    QStringList added;
    for (int i = 0; i < 30; ++i) {
        // Adding `i` to the first Hangul syllable gives thirty different names. All of them stand
        // in the body and none is among the story's people, so there are thirty candidates for
        // fourteen places.
        added << QStringLiteral("이름%1").arg(QChar(char16_t(0xAC00 + i)));
        body += added.last() + QLatin1Char(' ');
    }
    s->body = body;
    auto other = addStory("o", "Other", "1901");
    other->people = s->people;
    boardPage();
    // The names must be known before the story opens, since the suggestions come from matching
    // them with its body.
    for (const QString& n : added) TranslitNames::add(n);
    open(s);
    // Several strips have a button of the same name, so the "strip" property tells them apart. A
    // null result means that the strip has nothing more to show.
    const auto more = [this](const char* strip) -> QPushButton* {
        for (auto* b : window->findChildren<QPushButton*>("rsStMoreChips"))
            if (b->isVisible() && b->property("strip").toString() == QLatin1String(strip)) return b;
        return nullptr;
    };
    // Counts the viewer's people and places together: a first batch of people plus the two places.
    const auto viewChips = [this] { return int(window->findChildren<QWidget*>("rsStViewChip").size()); };
    EXPECT_EQ(chipTexts("rsStPersonChip").size(), kRsStChips);
    EXPECT_EQ(chipTexts("rsStPlaceChip").size(), 2) << "a short strip shows whole";
    EXPECT_EQ(more("places"), nullptr);
    EXPECT_EQ(viewChips(), kRsStChips + 2);
    ASSERT_NE(more("people"), nullptr);
    // 10000 names less a first batch of 100 leaves 9,900.
    EXPECT_EQ(more("people")->text(), QStringLiteral("+9,900 more"));
    ASSERT_NE(more("viewPeople"), nullptr);
    EXPECT_EQ(window->findChildren<QToolButton*>("rsStSuggestion").size(), 14);
    // The chips shown are the strip's first names in its order.
    EXPECT_TRUE(chipTexts("rsStPersonChip").first().startsWith(QStringLiteral("사람00000")));
    EXPECT_TRUE(chipTexts("rsStPersonChip").last().startsWith(QStringLiteral("사람00099")));

    more("people")->click();
    pageShellDrain();
    EXPECT_EQ(chipTexts("rsStPersonChip").size(), kRsStChips + kRsStChipsMore);
    EXPECT_EQ(viewChips(), kRsStChips + 2) << "each strip grows on its own";
    // The bound keeps a button that stays forever from hanging the test. The press before the loop
    // and at most thirty in it must bring out all 10000 names.
    for (int i = 0; i < 30 && more("people"); ++i) {
        more("people")->click();
        pageShellDrain();
    }
    EXPECT_EQ(more("people"), nullptr);
    EXPECT_EQ(chipTexts("rsStPersonChip").size(), 10000);
    EXPECT_EQ(s->people.size(), 10000) << "showing is not changing";

    // This story has the same ten thousand names, so a count carried over from the first story
    // would show here.
    open(other);
    EXPECT_EQ(chipTexts("rsStPersonChip").size(), kRsStChips) << "another story starts with the first batch";
}

// A strip of a hundred names is repainted whole with the split: each pill is one widget that
// paints its ground, edge, icon, name and English form, no framed labels inside a frame.
TEST_F(StoryCases, TheViewersNameChipsAreOnePaintedWidgetEach) {
    const QString glossary = QStringLiteral("타비르 음차 규칙");
    appSettings().setDomainGlossary(glossary, QStringLiteral("Tehran = 테헤란"));
    // Runs on any way out, including a failed ASSERT, so the glossary and the names read from it
    // do not leak into other tests.
    const auto forget = qScopeGuard([&glossary] {
        appSettings().removeDomainGlossary(glossary);
        TranslitNames::_reset();
    });
    // Reads the names again so that the glossary entry is in force before the page builds its
    // chips.
    TranslitNames::reload();
    auto s = addStory("c", "Chips", "1900", QStringLiteral("본문"));
    s->people = {QStringLiteral("아카")};
    s->places = {QStringLiteral("테헤란")};
    boardPage();
    open(s);
    QList<QWidget*> chips;
    for (QWidget* c : window->findChildren<QWidget*>("rsStViewChip"))
        if (c->isVisible()) chips << c;
    ASSERT_EQ(chips.size(), 2);
    // Sorting by name makes the indexes independent of the order in which the widgets were
    // created: 아카 comes before 테헤란, so the place is chips[1].
    std::sort(chips.begin(), chips.end(), [](QWidget* a, QWidget* b) { return a->accessibleName() < b->accessibleName(); });
    EXPECT_EQ(chips[0]->accessibleName(), QStringLiteral("아카"));
    EXPECT_EQ(chips[1]->accessibleName(), QStringLiteral("테헤란 Tehran")) << "the English form follows the name";
    for (QWidget* c : chips) {
        EXPECT_TRUE(c->findChildren<QWidget*>().isEmpty()) << "no sub-widgets";
        EXPECT_TRUE(c->styleSheet().isEmpty()) << "no style sheet to draw its border";
    }
    EXPECT_GT(chips[1]->width(), chips[1]->fontMetrics().horizontalAdvance(QStringLiteral("테헤란 Tehran"))) << "room for both texts";

    // The place pill in its orange: the edge at its left, the name and then the English form inked.
    const QImage pill = chips[1]->grab().toImage();
    // The checks below use widget measures as image coordinates, which holds only at one pixel per
    // unit.
    ASSERT_EQ(pill.devicePixelRatio(), 1.0);
    // A pixel counts as orange when red leads blue by more than 40 and is above green. For example
    // (230, 120, 40) passes, while white, with no lead at all, and a pale (255, 245, 235), with a
    // lead of 20, do not.
    const auto orange = [&](int x, int y) {
        const QColor c = pill.pixelColor(x, y);
        return c.red() - c.blue() > 40 && c.red() > c.green();
    };
    EXPECT_TRUE(orange(0, pill.height() / 2)) << "the edge";
    // The outer two samples lie half a pill's height in from the ends, clear of any rounding
    // there. Row 0 must be orange and row 1 not, so the edge is one pixel thick.
    for (const int x : {pill.height() / 2, pill.width() / 2, pill.width() - pill.height() / 2}) {
        EXPECT_TRUE(orange(x, 0)) << "the top edge at " << x;
        EXPECT_TRUE(orange(x, pill.height() - 1)) << "the bottom edge at " << x;
        EXPECT_FALSE(orange(x, 1)) << "the ground inside at " << x;
    }
    // The name is expected from x = 25. If it measures 40 pixels, the English form starts at 25 +
    // 40 + 4 = 69 and the name is counted from 25 up to 65, without the gap. A change to the
    // chip's layout has to be followed here.
    const int nameAt = 9 + 12 + 4;
    const int enAt = nameAt + chips[1]->fontMetrics().horizontalAdvance(QStringLiteral("테헤란")) + 4;
    // Counts the orange pixels in columns `from` up to but not including `to`. The two rows at the
    // top and bottom are skipped, or the edge would count as text.
    const auto inked = [&](int from, int to) {
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 2; y < pill.height() - 2; ++y) n += orange(x, y);
        return n;
    };
    EXPECT_GT(inked(nameAt, enAt - 4), 20) << "the name";
    EXPECT_GT(inked(enAt, pill.width() - 9), 10) << "the English form";
}

TEST_F(StoryCases, AMegabyteBodyOfOneLineOpensEditsAndIsSavedBackWhole) {
    // The phrase is 36 characters, so 30000 of them make 1,080,000, enough to be trimmed to
    // exactly 1,048,576.
    const QString line = QStringLiteral("순례자들이 사막을 건넜다 https://example.org/a ").repeated(30000).left(1 << 20);
    ASSERT_FALSE(line.contains(QLatin1Char('\n')));
    auto s = addStory("one", "One line", "1900", line);
    boardPage();
    open(s);
    auto* field = visibleIn<RsStBodyField>("rsStBody");
    ASSERT_NE(field, nullptr);
    // Blocks of at most kChunk characters need at least this quotient, and cutting at blanks
    // leaves blocks short of full, so there must be more.
    EXPECT_GT(field->document()->blockCount(), (1 << 20) / RsStBodyField::kChunk) << "held in short blocks";
    EXPECT_EQ(field->body(), line);
    EXPECT_NE(field->lineWrapMode(), QPlainTextEdit::NoWrap) << "the line wraps in the field";
    // The viewer shows the start and says how much more there is.
    auto* shown = visibleIn<RsLinkBody>("rsStViewBody");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->bodyText(), line.left(rsStViewCut(line)));
    EXPECT_LE(shown->bodyText().size(), kRsStViewChars);
    EXPECT_TRUE(line.startsWith(shown->bodyText()));
    auto* rest = visibleIn<QLabel>("rsStViewBodyCut");
    ASSERT_NE(rest, nullptr);
    // The number in the note is written with the locale's digit grouping, so the expected one is
    // formatted the same way.
    EXPECT_TRUE(rest->text().contains(QLocale().toString(qlonglong(line.size() - shown->bodyText().size())))) << rest->text().toStdString();

    // A letter typed at the end, then the field is left: the whole line and the letter are stored.
    field->setFocus(Qt::OtherFocusReason);
    QTextCursor end = field->textCursor();
    end.movePosition(QTextCursor::End);
    field->setTextCursor(end);
    QTest::keyClicks(field, QStringLiteral("!"));
    visibleIn<QLineEdit>("rsStTitle")->setFocus(Qt::OtherFocusReason);
    // Waits on the byte length, which is cheap to compare in each round; the full text is compared
    // once, right after.
    QTRY_VERIFY_WITH_TIMEOUT(storedStory("one").value("body", std::string()).size() == (line + u'!').toStdString().size(), 15000);
    EXPECT_EQ(QString::fromStdString(storedStory("one").value("body", std::string())), line + u'!');
    EXPECT_EQ(s->body, line + u'!');
    // Typing past the part the viewer shows keeps its body as it was; typing within it shows the change.
    QPointer<RsLinkBody> kept(shown);
    EXPECT_EQ(visibleIn<RsLinkBody>("rsStViewBody"), kept.data()) << "the viewer kept its laid-out body";
    // Replaces the whole text from the state's side, and after the rebuild both the viewer and the
    // field have to follow.
    page->state()->_stBodyCtl->setText(QStringLiteral("새 ") + line);
    page->rebuild();
    auto* changed = visibleIn<RsLinkBody>("rsStViewBody");
    ASSERT_NE(changed, nullptr);
    EXPECT_TRUE(changed->bodyText().startsWith(QStringLiteral("새 ")));
    EXPECT_EQ(visibleIn<RsStBodyField>("rsStBody")->body(), QStringLiteral("새 ") + line);
}

TEST_F(StoryCases, TypingInTheFieldsRebuildsNoPageAndShowsWhatARebuiltSplitShows) {
    auto s = addStory("t", "Typed", "1900", QStringLiteral("아카에서 떠났다"));
    s->people = {QStringLiteral("아카")};
    boardPage();
    // 아카 is already among the story's people, so it must not be suggested even though the body
    // names it. The other two turn up when a step types them.
    for (const char* n : {"하이파", "사막", "아카"})
        TranslitNames::add(QString::fromUtf8(n));
    open(s);
    auto* field = visibleIn<RsStBodyField>("rsStBody");
    ASSERT_NE(field, nullptr);
    // The steps go on using this split and the field above after each rebuild(), so a rebuild has
    // to keep both widgets and not make new ones.
    auto* split = visibleIn<RsStorySplit>("rsStorySplit");
    ASSERT_NE(split, nullptr);
    // What the split shows of the body: the viewer's body part, its note of the rest, the names
    // found, and the split's picture.
    struct Shown {
        // A widget that is not visible leaves its text empty, so a missing label and an expected
        // empty text compare as the same.
        QString date, title, period, body, rest, empty;
        QStringList found;
        QImage picture;
    };
    const auto shown = [&] {
        Shown out;
        if (auto* d = visibleIn<QLabel>("rsStViewDate")) out.date = d->text();
        if (auto* t = visibleIn<QLabel>("rsStViewTitle")) out.title = t->text();
        if (auto* p = visibleIn<QLabel>("rsStViewPeriod")) out.period = p->text();
        if (auto* b = visibleIn<RsLinkBody>("rsStViewBody")) out.body = b->bodyText();
        if (auto* r = visibleIn<QLabel>("rsStViewBodyCut")) out.rest = r->text();
        if (auto* e = visibleIn<QLabel>("rsStViewBodyEmpty")) out.empty = e->text();
        for (auto* b : window->findChildren<QToolButton*>("rsStSuggestion"))
            if (b->isVisible()) out.found << b->property("name").toString();
        out.picture = split->grab().toImage();
        return out;
    };
    const QString line = QStringLiteral("순례자들이 사막을 건넜다 ").repeated(400);
    ASSERT_GT(line.size(), kRsStViewChars);
    // Edits through a cursor of its own on the document, so the text changes as if typed while the
    // field's caret is not used.
    const auto atEnd = [field](const QString& text) {
        QTextCursor c(field->document());
        c.movePosition(QTextCursor::End);
        c.insertText(text);
    };
    struct Step {
        const char* what;
        std::function<void()> edit;
        std::function<void(const Shown&)> check;
    };
    // Returns the edit for later. The field is looked up when the edit runs, because a rebuild
    // between steps may have replaced it.
    const auto typeInto = [this](const char* field, const QString& text) {
        return [this, field, text] {
            auto* f = visibleIn<QLineEdit>(field);
            ASSERT_NE(f, nullptr) << field;
            QTest::keyClicks(f, text);
        };
    };
    // The steps build on one another and must stay in this order: each starts from the text and
    // fields that the one before left behind.
    const Step steps[] = {
        {"a title typed", typeInto("rsStTitle", QStringLiteral(" two")),
         [](const Shown& v) { EXPECT_EQ(v.title, QStringLiteral("Typed two")); }},
        {"a month and a period typed", [&] {
             typeInto("rsStMon", QStringLiteral("5"))();
             typeInto("rsStPeriod", QStringLiteral("Era 1"))();
         }, [](const Shown& v) {
             EXPECT_TRUE(v.date.contains(QStringLiteral("1900"))) << v.date.toStdString();
             EXPECT_EQ(v.period, QStringLiteral("◷ Era 1"));
         }},
        {"the year removed", [&] {
             // The month typed in the step before is still there, yet without a year no date is
             // shown.
             auto* y = visibleIn<QLineEdit>("rsStYear");
             y->selectAll();
             QTest::keyClick(y, Qt::Key_Backspace);
         }, [](const Shown& v) { EXPECT_TRUE(v.date.isEmpty()); }},
        {"a name typed at the end", [&] { atEnd(QStringLiteral(" 하이파로")); },
         [](const Shown& v) { EXPECT_EQ(v.found, QStringList{QStringLiteral("하이파")}); }},
        {"everything removed", [&] {
             // Also takes 하이파 out of the text, so its suggestion must go, and the label for an
             // empty body appears.
             QTextCursor c(field->document());
             c.select(QTextCursor::Document);
             c.removeSelectedText();
         }, [](const Shown& v) {
             EXPECT_FALSE(v.empty.isEmpty());
             EXPECT_TRUE(v.found.isEmpty());
         }},
        {"a long text pasted", [&] { atEnd(line); }, [&](const Shown& v) {
             EXPECT_EQ(v.body, line.left(rsStViewCut(line)));
             EXPECT_TRUE(v.rest.contains(QLocale().toString(qlonglong(line.size() - v.body.size())))) << v.rest.toStdString();
             EXPECT_EQ(v.found, QStringList{QStringLiteral("사막")});
         }},
        {"a letter past the part shown", [&] { atEnd(QStringLiteral("!")); }, [&](const Shown& v) {
             // The part shown stays the same and the text is one letter longer, so the number of
             // hidden characters goes up by one.
             EXPECT_TRUE(v.rest.contains(QLocale().toString(qlonglong(line.size() + 1 - v.body.size())))) << v.rest.toStdString();
         }},
        {"a letter at the start", [&] { QTextCursor(field->document()).insertText(QStringLiteral("새")); },
         [](const Shown& v) { EXPECT_TRUE(v.body.startsWith(QStringLiteral("새순례자들이"))); }},
        {"back under the cut", [&] {
             // Removes everything after the first 200 characters. That is below the limit, so the
             // whole body is shown and the note about the rest goes.
             QTextCursor c(field->document());
             c.setPosition(200);
             c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
             c.removeSelectedText();
         }, [](const Shown& v) {
             EXPECT_EQ(v.body.size(), 200);
             EXPECT_TRUE(v.rest.isEmpty());
         }},
    };
    QSignalSpy rebuilt(page->state(), &TavirResearchPageState::rebuilt);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        QPointer<RsLinkBody> before(visibleIn<RsLinkBody>("rsStViewBody"));
        // The rebuild at the end of the previous round was counted too and must not be blamed on
        // this edit.
        rebuilt.clear();
        step.edit();
        const Shown typed = shown();
        EXPECT_EQ(rebuilt.count(), 0) << "typing rebuilds no page";
        // The state's copy of the body must keep up with the field without a rebuild, since saving
        // and the viewer work while the page stands.
        EXPECT_EQ(page->state()->_stBodyCtl->text(), field->body());
        step.check(typed);
        if (step.what == std::string("a letter past the part shown")) {
            EXPECT_EQ(visibleIn<RsLinkBody>("rsStViewBody"), before.data()) << "the body shown was kept, not laid out again";
        }
        // Now the page is rebuilt from the same state. Whatever the typing updated in place must
        // match this, down to the pixels of the split, or the two ways of drawing it have drifted
        // apart.
        page->rebuild();
        const Shown again = shown();
        EXPECT_EQ(typed.date, again.date);
        EXPECT_EQ(typed.title, again.title);
        EXPECT_EQ(typed.period, again.period);
        EXPECT_EQ(typed.body, again.body);
        EXPECT_EQ(typed.rest, again.rest);
        EXPECT_EQ(typed.empty, again.empty);
        EXPECT_EQ(typed.found, again.found);
        EXPECT_TRUE(typed.picture == again.picture) << "the split looks as a rebuilt one does";
    }
    // No step saved or left the story, so the stored object still has its first title, year and
    // body.
    EXPECT_TRUE(s->body == QStringLiteral("아카에서 떠났다") && s->title == u"Typed" && s->year == u"1900")
        << "typing alone changes nothing stored";
}

TEST_F(StoryCases, TheViewerCutsALongBodyAtABlankAndKeepsAShortOneWhole) {
    const QString shortBody = QStringLiteral("짧은 본문");
    EXPECT_EQ(rsStViewCut(shortBody), shortBody.size());
    // A text of exactly the limit is still shown whole; cutting starts one character later.
    const QString exact(kRsStViewChars, QLatin1Char('a'));
    EXPECT_EQ(rsStViewCut(exact), exact.size());
    // The run of b's crosses the limit, so the cut goes back to the blank before it. If the limit
    // were 100, the blank would be at index 90 and the cut 90: the blank itself is not shown.
    QString spaced = QString(kRsStViewChars - 10, QLatin1Char('a')) + QStringLiteral(" bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_EQ(rsStViewCut(spaced), kRsStViewChars - 10) << "no word is split";
    // No blank near the limit: the cut never halves a surrogate pair.
    QString emoji;
    while (emoji.size() < kRsStViewChars + 10) emoji += QStringLiteral("😀");
    const qsizetype cut = rsStViewCut(emoji);
    EXPECT_LE(cut, kRsStViewChars);
    // Both sides of the cut are checked: the first hidden unit must not be the second half of a
    // pair, nor the last shown unit a first half.
    EXPECT_FALSE(emoji.at(cut).isLowSurrogate());
    EXPECT_FALSE(emoji.left(cut).back().isHighSurrogate());
}

} // namespace
} // namespace zelvora::test
