/*
 * Drives the strip of past searches on the search page through real clicks and compares the chips
 * and captions it shows with the entries in the history store. Tests usually write entries first
 * and then call open(), which builds a new window, navigator and page and looks up the strip. The
 * history is a singleton loaded in SetUp, so it outlives each page, and some tests open the page
 * twice to see what carries over.
 */
#include "search_fixture.h"

#include "services/records/json_list_store.h"
#include "services/reading/search_history.h"
#include "support/desk_frame.h"
#include "support/temp_home.h"
#include "ui/desk/desk_navigator.h"
#include "ui/search/scripture_search_screen.h"
#include "ui/search/search_history_strip.h"
#include "shell/ui_common/await_helpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {
namespace {

using Json = JsonListStore::Json;

class HistoryStrip : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        // The page restores its last search when it opens, so a search left by an earlier test has
        // to be dropped first.
        ScriptureSearchScreen::forgetLastSearchForTests();
        searchHistory().load();
        // Both paragraphs hold "river" but just the first holds "light river". The phrase and
        // any-word searches below are told apart by this, with 1 hit against 2.
        const qint64 b = book(QStringLiteral("okeb"), QStringLiteral("Okeb"));
        para(b, QStringLiteral("1"), QStringLiteral("light river"), QStringLiteral("빛 강"));
        para(b, QStringLiteral("2"), QStringLiteral("river only"), QStringLiteral("강"));
    }
    void TearDown() override {
        window.reset();
        drainEvents();
    }
    // Writes an entry straight into the store, without running a search. Keys in extra replace the
    // defaults: {"count", 10} gives an entry like the others but with a count of 10. The id is
    // built from q, so two calls with the same q address the same entry.
    static void entry(const std::string& q, Json extra = Json::object()) {
        Json e{{"id", "word|" + q}, {"q", q}, {"mode", "word"}, {"lang", "ko"}, {"at", "2026-01-01T00:00:00"},
               {"count", 1}};
        for (auto& [k, v] : extra.items()) e[k] = v;
        searchHistory().upsert(e);
    }
    // Can be called again within a test. The old window goes first and its pending events are
    // drained before the new page is built; nav, screen and strip are then set anew, so pointers
    // taken from the earlier page must not be used afterwards.
    void open() {
        window.reset();
        drainEvents();
        auto* home = new QWidget;
        nav = new DeskNavigator(home);
        window = showWindowed(nav, QSize(900, 700), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new ScriptureSearchScreen(std::nullopt, {});
        (void)nav->push(screen);
        drainEvents();
        strip = screen->findChild<SearchHistoryStrip*>();
        ASSERT_NE(strip, nullptr);
    }
    // Lists the chips by tooltip, which holds the query the tests compare with, in the order
    // findChildren returns them.
    QStringList chips() const {
        QStringList out;
        for (auto* b : strip->findChildren<QPushButton*>(QStringLiteral("searchHistoryChipButton"))) out << b->toolTip();
        return out;
    }
    // Gives null when the strip has no such child, which the tests also use to show that a button
    // is gone.
    template <class T> T* child(const char* name) const { return strip->findChild<T*>(QString::fromLatin1(name)); }
    void click(QAbstractButton* b) {
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        drainEvents();
    }

    std::unique_ptr<QWidget> window;
    DeskNavigator* nav = nullptr;
    ScriptureSearchScreen* screen = nullptr;
    SearchHistoryStrip* strip = nullptr;
};

// With 75 entries, 60 chips are shown and the button offers the remaining 15, while the fold
// header counts all 75. One click shows the rest and removes the button.
TEST_F(HistoryStrip, ShowsSixtyChipsUntilMore) {
    for (int i = 0; i < 75; ++i) entry("q" + std::to_string(i));
    open();
    EXPECT_EQ(chips().size(), 60);
    EXPECT_TRUE(child<QToolButton>("searchHistoryFold")->text().endsWith(QStringLiteral("75")));
    auto* more = child<QToolButton>("searchHistoryMore");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->text().contains(QStringLiteral("15")));
    click(more);
    EXPECT_EQ(chips().size(), 75);
    EXPECT_EQ(child<QToolButton>("searchHistoryMore"), nullptr);
}

TEST_F(HistoryStrip, PinnedComesFirstWhateverTheOrder) {
    entry("often", {{"count", 10}});
    entry("pinned", {{"pin", true}});
    entry("b-later", {{"at", "2026-05-01T00:00:00"}});
    open();
    // This order puts "often" with its count of 10 ahead of "b-later" with 1. The pinned entry
    // also has a count of 1 and still leads.
    click(child<QPushButton>("searchHistorySort2"));
    EXPECT_EQ(chips().mid(0, 2), (QStringList{QStringLiteral("pinned"), QStringLiteral("often")}));
    // The two remaining orders both give "b-later" before "often", which agrees with its later
    // date as well as its place in the alphabet.
    click(child<QPushButton>("searchHistorySort1"));
    EXPECT_EQ(chips(), (QStringList{QStringLiteral("pinned"), QStringLiteral("b-later"), QStringLiteral("often")}));
    click(child<QPushButton>("searchHistorySort0"));
    EXPECT_EQ(chips(), (QStringList{QStringLiteral("pinned"), QStringLiteral("b-later"), QStringLiteral("often")}));
}

TEST_F(HistoryStrip, CategoriesAreCaptionedInOrderWithTheUncategorizedLast) {
    entry("a", {{"cat", "zeta"}});
    // The blanks around this name must not create a group of its own: it is counted together with
    // "alpha" from the last entry, giving "alpha  2".
    entry("b", {{"cat", " alpha "}});
    entry("c");
    entry("d", {{"cat", "alpha"}});
    open();
    QStringList captions;
    for (auto* l : strip->findChildren<QLabel*>(QStringLiteral("searchHistoryGroup"))) captions << l->text();
    // Entries were added with zeta first, so the expected order comes from the names and not from
    // insertion. The entry without a category goes under its own caption after the named groups.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("alpha  2"), QStringLiteral("zeta  1"), QStringLiteral("분류 없음  1")}));
    window->grab().save(screenshotFolder() + QStringLiteral("/search_history_strip.png"));
}

TEST_F(HistoryStrip, AResearchEntrySearchesAsAPhraseAndATopicWithoutRecord) {
    Json researchEntry{{"id", "research|light river"}, {"q", "light river"}, {"mode", "research"}};
    Json topicEntry{{"id", "topic|river sea"}, {"q", "river sea"}, {"mode", "topic"}};
    searchHistory().upsert(researchEntry);
    searchHistory().upsert(topicEntry);
    open();
    QPushButton* research = nullptr;
    QPushButton* topic = nullptr;
    // The conditional picks which of the two pointers is assigned. Every chip that is not "light
    // river" counts as the topic, which works because the store holds exactly these two entries.
    for (auto* b : strip->findChildren<QPushButton*>(QStringLiteral("searchHistoryChipButton")))
        (b->toolTip() == QStringLiteral("light river") ? research : topic) = b;
    click(research);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hits().has_value(); }, 15000));
    EXPECT_FALSE(screen->wordMode());
    EXPECT_EQ(screen->hits()->size(), 1);
    // Clicking the research chip records a new phrase entry at the end of the list and does not
    // reuse the research id. The number of entries is taken after this, so that the topic search
    // can be shown to add nothing.
    EXPECT_EQ(searchHistory().items().back()["id"], "phrase|light river");
    const size_t recorded = searchHistory().items().size();

    // Clears the first result before the second search. With those hits still in place, the wait
    // for hits further down could end at once and check the wrong list.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchReset")), Qt::LeftButton);
    drainEvents();
    // The strip and the topic chip are looked up again because the page has been through a search
    // and a reset since the first lookup.
    strip = screen->findChild<SearchHistoryStrip*>();
    for (auto* b : strip->findChildren<QPushButton*>(QStringLiteral("searchHistoryChipButton")))
        if (b->toolTip() == QStringLiteral("river sea")) topic = b;
    click(topic);
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hits().has_value(); }, 15000));
    // "sea" occurs in neither paragraph, so a search for all the words would give 0; "river" alone
    // brings both.
    EXPECT_EQ(screen->hits()->size(), 2) << "any of the words";
    EXPECT_EQ(searchHistory().items().size(), recorded);
}

TEST_F(HistoryStrip, ClearingKeepsThePinnedAndTheFoldOutlivesThePage) {
    entry("a", {{"pin", true}});
    entry("b");
    open();
    // Clearing takes three clicks: open the sheet, press clear, then confirm. The sheet and the
    // confirm button are searched from the window, not from the strip.
    click(child<QToolButton>("searchHistoryAll"));
    auto* sheet = window->findChild<QWidget*>(QStringLiteral("searchHistorySheet"));
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->findChild<QToolButton*>(QStringLiteral("searchHistoryClear")), Qt::LeftButton);
    drainEvents();
    auto* confirm = window->findChild<QPushButton*>(QStringLiteral("searchHistoryClearConfirm"));
    ASSERT_NE(confirm, nullptr);
    QTest::mouseClick(confirm, Qt::LeftButton);
    drainEvents();
    ASSERT_EQ(searchHistory().items().size(), 1u);
    EXPECT_EQ(searchHistory().items()[0]["q"], "a");

    click(child<QToolButton>("searchHistoryFold"));
    EXPECT_TRUE(strip->folded());
    // A second page starts folded although its strip is a new object, so the state is kept outside
    // the widget. A folded strip has no chip buttons at all.
    open();
    EXPECT_TRUE(strip->folded());
    EXPECT_TRUE(chips().isEmpty());
}

} // namespace
} // namespace zelvora::test
