/*
 * Drives the scripture search screen in a window and checks how tags and topics act on its
 * results: the tag bar, the chips on the cards, the tag picker, the topic rows and the history.
 * The fixture writes one topic file, adds five paragraphs in two books and loads the tag store. A
 * test then prepares tags or history, calls open(), and works the screen by mouse through helpers
 * that find widgets by object name and property. Events are drained after a click, and then the
 * screen and the stores are read back. The width test at the end needs no window.
 */
#include "search_fixture.h"

#include "services/records/json_list_store.h"
#include "services/records/reflection_tag_service.h"
#include "support/fake_openers.h"
#include "support/desk_frame.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/reflect_tag_chips.h"
#include "ui/common/reflect_tag_picker.h"
#include "ui/search/scripture_search_screen.h"
#include "ui/search/search_history_strip.h"
#include "shell/ui_common/await_helpers.h"

#include <QAbstractItemView>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QDir>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace zelvora::test {
namespace {

// The first topic mixes Korean and English words and has no "en" name; the second has an English
// name but nothing except Korean words. The language tests rest on this: a Korean search of the
// first takes 빛, 강물 and 바다, an English one takes light and river, while the second has no English
// word to offer. 셋째 sits in a group of its own, so that folding 시험 can be seen to leave another
// group alone.
constexpr char kTopics[] = R"({"groups":[
  {"group":"시험","topics":[
    {"name":"물과 빛","words":["빛","강물","바다","light","river"]},
    {"name":"한글만","en":"Korean only","words":["바다","없음"]}]},
  {"group":"둘째","topics":[{"name":"셋째","words":["없음"]}]}]})";

class SearchTags : public SearchFixture {
  protected:
    void SetUp() override {
        SearchFixture::SetUp();
        // A static call, so what it clears is shared by the screens of this process; a search from
        // an earlier test could otherwise carry over into this one.
        ScriptureSearchScreen::forgetLastSearchForTests();
        docs = QDir(TempHome::current()->path()).filePath(QStringLiteral("docs"));
        ASSERT_TRUE(QDir().mkpath(docs + QStringLiteral("/topic_maps")));
        QFile f(docs + QStringLiteral("/topic_maps/test.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kTopics);
        f.close();
        shell.emplace();
        shell->onDocumentsFolder = [this]() -> std::optional<QString> { return docs; };

        b0 = book(QStringLiteral("b0"), QStringLiteral("Book 0"));
        b1 = book(QStringLiteral("b1"), QStringLiteral("Book 1"));
        // These bodies fix the counts used below. "light" stands in the English of b0 1, b0 3 and
        // b1 1, which makes 3 hits, and "river" in b0 2 alone. In Korean, 빛, 강물 and 바다 together
        // reach four paragraphs, and 없음 reaches the fifth, b0 4.
        para(b0, QStringLiteral("1"), QStringLiteral("light of dawn"), QStringLiteral("새벽의 빛"), 0);
        para(b0, QStringLiteral("2"), QStringLiteral("river of life"), QStringLiteral("생명의 강물"), 1);
        para(b0, QStringLiteral("3"), QStringLiteral("sea and light"), QStringLiteral("넓은 바다"), 2);
        para(b0, QStringLiteral("4"), QStringLiteral("nothing here"), QStringLiteral("아무것도 없음"), 3);
        para(b1, QStringLiteral("1"), QStringLiteral("light"), QStringLiteral("빛"), 0);
        reflectTags().load();
    }
    void TearDown() override {
        // The window goes first, and its remaining events run out while the fake shell still
        // stands, because the screen's topics depend on the folder the shell reports.
        window.reset();
        drainEvents();
        shell.reset();
    }
    std::optional<FakeShellOpener> shell;

    void open() {
        window.reset();
        drainEvents();
        home = new QWidget;
        nav = new DeskNavigator(home);
        window = showWindowed(nav, QSize(1000, 700), true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        screen = new ScriptureSearchScreen(std::nullopt, onOpenBook);
        (void)nav->push(screen);
        drainEvents();
    }
    void search(const QString& text) {
        screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(text);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchGo")), Qt::LeftButton);
        waitIdle();
    }
    // A search finishes some time after the click, so this polls for up to 15 seconds. Both
    // conditions are needed: before the first search an idle screen has no result yet, and during
    // a later one hits() may still hold the earlier result.
    void waitIdle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->hits().has_value() && !screen->busy(); }, 15000));
        drainEvents();
    }
    // isVisibleTo asks whether the widget would show along with the window. One that is hidden, or
    // sits under a hidden parent, is left out, but one that is merely scrolled out of view still
    // counts. Tests can therefore take the list's size as the number of cards, chips or buttons
    // present.
    template <typename W> QList<W*> visible(const char* name) const {
        QList<W*> out;
        for (W* w : window->findChildren<W*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(window.get())) out << w;
        return out;
    }
    // Null means that the tag has no chip in the bar, which is also an expected outcome in the
    // book filter test.
    QPushButton* barChip(const QString& id) const {
        for (QPushButton* b : visible<QPushButton>("tagBarChip"))
            if (b->property("tagId").toString() == id) return b;
        return nullptr;
    }
    // The property is compared as text, so one lookup serves both topic rows ("topic") and group
    // headers ("group").
    QPushButton* button(const char* name, const char* property, const QString& value) const {
        for (QPushButton* b : visible<QPushButton>(name))
            if (b->property(property).toString() == value) return b;
        return nullptr;
    }
    // The null check turns a failed lookup into a reported failure, so callers can pass a search
    // result straight in. Draining afterwards lets the work queued by the click finish before the
    // next check.
    void click(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        drainEvents();
    }
    QString field() const { return screen->findChild<QLineEdit*>(QStringLiteral("searchField"))->text(); }
    // Builds the key under which the tag store files a paragraph: key("b0", 1) gives "cell:b0|1".
    // It uses the book's code and the paragraph's number, not database ids.
    static QString key(const char* code, int num) { return QStringLiteral("cell:%1|%2").arg(QLatin1String(code)).arg(num); }

    QString docs;
    qint64 b0 = 0;
    qint64 b1 = 0;
    // Owns the widget tree that the lookups walk. The screen lies inside that tree, so its raw
    // pointer must not be used once window has been reset.
    std::unique_ptr<QWidget> window;
    QWidget* home = nullptr;
    DeskNavigator* nav = nullptr;
    ScriptureSearchScreen* screen = nullptr;
    // Handed to the screen's constructor in open(), so a test that wants to see books being opened
    // has to set it before that call.
    ScriptureSearchScreen::OpenBook onOpenBook;
};

TEST_F(SearchTags, TheBarCountsTwoTaggedHitsAndItsChipTogglesTheFilter) {
    const QString t = reflectTags().add(QStringLiteral("Dawn")).id;
    reflectTags().setTags(key("b0", 1), {t});
    reflectTags().setTags(key("b0", 3), {t});
    open();
    search(QStringLiteral("light"));
    ASSERT_EQ(screen->hits()->size(), 3);
    ASSERT_NE(barChip(t), nullptr);
    // b0 1 and b0 3 carry the tag and b1 1 does not, hence the 2 on the chip, and two tagged
    // buttons against one untagged among the three cards.
    EXPECT_EQ(barChip(t)->text(), QStringLiteral("# Dawn 2"));
    QList<bool> tagged;
    for (QToolButton* b : visible<QToolButton>("hitTagButton"))
        tagged << b->property("tagged").toBool();
    EXPECT_EQ(tagged.count(true), 2);
    EXPECT_EQ(tagged.count(false), 1);

    // The filter takes both shownHits() and the rows of the list's model from 3 to 2. The same
    // chip works as a switch: the second click lifts the filter and its button disappears.
    click(barChip(t));
    window->grab().save(screenshotFolder() + QStringLiteral("/search_tag_bar.png"));
    EXPECT_EQ(screen->tagFilter(), t);
    EXPECT_EQ(screen->shownHits().size(), 2);
    EXPECT_EQ(screen->findChild<QAbstractItemView*>(QStringLiteral("searchHits"))->model()->rowCount(), 2);
    ASSERT_EQ(visible<QPushButton>("tagBarFilter").size(), 1);
    EXPECT_TRUE(visible<QPushButton>("tagBarFilter")[0]->text().contains(QStringLiteral("Dawn")));

    click(barChip(t));
    EXPECT_FALSE(screen->tagFilter().has_value());
    EXPECT_EQ(screen->shownHits().size(), 3);
    EXPECT_TRUE(visible<QPushButton>("tagBarFilter").isEmpty());
}

// Counts follow the book filter. Over both books Dawn is on b0 1 and b1 1, and Other on b1 1. With
// b0 chosen, Dawn drops to 1 and the chip for Other goes away instead of showing 0.
TEST_F(SearchTags, ATagOfAnotherBookIsNotCountedAndACardChipFilters) {
    const QString dawn = reflectTags().add(QStringLiteral("Dawn")).id;
    QTest::qWait(1);
    const QString other = reflectTags().add(QStringLiteral("Other")).id;
    reflectTags().setTags(key("b0", 1), {dawn});
    reflectTags().setTags(key("b1", 1), {other, dawn});
    open();
    search(QStringLiteral("light"));
    ASSERT_NE(barChip(other), nullptr);
    EXPECT_EQ(barChip(dawn)->text(), QStringLiteral("# Dawn 2"));
    EXPECT_EQ(barChip(other)->text(), QStringLiteral("# Other 1"));

    // The rows keep their book id under UserRole + 2. The click goes to the viewport because item
    // views receive mouse input there, and visualItemRect answers in viewport coordinates.
    QListWidget* booksList = screen->findChild<QListWidget*>(QStringLiteral("searchBooks"));
    for (int i = 0; i < booksList->count(); ++i)
        if (booksList->item(i)->data(Qt::UserRole + 2).toLongLong() == b0)
            QTest::mouseClick(booksList->viewport(), Qt::LeftButton, {},
                              booksList->visualItemRect(booksList->item(i)).center());
    drainEvents();
    ASSERT_EQ(screen->bookFilter(), b0);
    EXPECT_EQ(barChip(other), nullptr);
    ASSERT_NE(barChip(dawn), nullptr);
    EXPECT_EQ(barChip(dawn)->text(), QStringLiteral("# Dawn 1"));

    // Two hits are left in b0 and just paragraph 1 is tagged, so one card chip is visible.
    // Clicking it sets the same filter as a chip in the bar would.
    const QList<ReflectTagChip*> chips = visible<ReflectTagChip>("reflectTagChip");
    ASSERT_EQ(chips.size(), 1);
    EXPECT_EQ(chips[0]->tagId(), dawn);
    click(chips[0]);
    EXPECT_EQ(screen->tagFilter(), dawn);
    EXPECT_EQ(screen->shownHits().size(), 1);
}

TEST_F(SearchTags, AnAmpersandInATagNameIsShownNotTakenForAShortcut) {
    const QString t = reflectTags().add(QStringLiteral("Salt & Light")).id;
    reflectTags().setTags(key("b0", 1), {t});
    open();
    search(QStringLiteral("light"));
    // Qt shows "&&" as one "&"; a single one would underline the next letter and vanish.
    EXPECT_EQ(barChip(t)->text(), QStringLiteral("# Salt && Light 1"));
    // The filter button is a second place where the tag's name becomes button text, so the
    // ampersand has to be doubled there as well.
    click(barChip(t));
    ASSERT_EQ(visible<QPushButton>("tagBarFilter").size(), 1);
    EXPECT_TRUE(visible<QPushButton>("tagBarFilter")[0]->text().contains(QStringLiteral("Salt && Light")));
}

// Removing a tag does not lift a filter that is set on it. No hit carries the id any longer, so
// the list is empty, and the button shows a question mark where the name was. The button has to
// stay visible, since clicking it is how this test clears the filter and gets the 3 hits back.
// With neither a tag nor a filter left, the bar hides.
TEST_F(SearchTags, ADeletedFilterTagEmptiesTheListAndShowsAQuestionMark) {
    const QString t = reflectTags().add(QStringLiteral("Gone")).id;
    reflectTags().setTags(key("b0", 1), {t});
    open();
    search(QStringLiteral("light"));
    click(barChip(t));
    reflectTags().remove(t);
    drainEvents();
    EXPECT_TRUE(screen->shownHits().isEmpty());
    ASSERT_EQ(visible<QPushButton>("tagBarFilter").size(), 1);
    EXPECT_TRUE(visible<QPushButton>("tagBarFilter")[0]->text().contains(QStringLiteral(": ?")));
    click(visible<QPushButton>("tagBarFilter")[0]);
    EXPECT_EQ(screen->shownHits().size(), 3);
    EXPECT_TRUE(visible<QWidget>("searchTagBar").isEmpty());
}

// Of the topic's five words the three Korean ones go into the field, separated by spaces, and a
// paragraph matches when it holds any one of them. That gives 4 hits: b0 1, 2 and 3, and b1 1.
TEST_F(SearchTags, AKoreanTopicSearchUsesItsKoreanWordsAndIsRecorded) {
    open();
    ASSERT_EQ(screen->lang(), QStringLiteral("ko"));
    click(button("topicRow", "topic", QStringLiteral("물과 빛")));
    waitIdle();
    EXPECT_EQ(field(), QStringLiteral("빛 강물 바다"));
    ASSERT_EQ(screen->hits()->size(), 4);
    for (const auto& h : *screen->hits())
        EXPECT_TRUE(h.ko.contains(QStringLiteral("빛")) || h.ko.contains(QStringLiteral("강물")) ||
                    h.ko.contains(QStringLiteral("바다")))
            << h.ko.toStdString();
    // The history keeps the topic's name and the mode "topic" rather than the words that were
    // searched, so that the entry can be run as a topic again.
    ASSERT_EQ(searchHistory().items().size(), 1u);
    EXPECT_EQ(searchHistory().items()[0]["mode"], "topic");
    EXPECT_EQ(searchHistory().items()[0]["q"], "물과 빛");
    EXPECT_TRUE(screen->wordMode());
}

// English rows carry English names. 물과 빛 has none of its own and is listed under its first English
// word, light. 한글만 is listed as Korean only, and as it has no English word, its Korean ones are
// searched instead: 바다 finds b0 3 and 없음 finds b0 4, which makes 2 hits.
TEST_F(SearchTags, AnEnglishSearchOfAnAllKoreanTopicUsesAllItsWords) {
    open();
    click(screen->findChild<QPushButton*>(QStringLiteral("searchLangEn")));
    EXPECT_EQ(button("topicRow", "topic", QStringLiteral("물과 빛")), nullptr);
    click(button("topicRow", "topic", QStringLiteral("Korean only")));
    waitIdle();
    EXPECT_EQ(field(), QStringLiteral("바다 없음"));
    EXPECT_EQ(screen->hits()->size(), 2);
    EXPECT_EQ(searchHistory().items()[0]["lang"], "en");

    // The second search starts from a reset screen, so the field's text must come from the topic
    // just clicked: light and river, without its three Korean words.
    QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("searchReset")), Qt::LeftButton);
    drainEvents();
    click(button("topicRow", "topic", QStringLiteral("light")));
    waitIdle();
    EXPECT_EQ(field(), QStringLiteral("light river"));
}

// The 2 after the group's name counts 물과 빛 and 한글만, and it stays while they are hidden. Folding is
// kept per group, so 셋째 in the other group remains visible.
TEST_F(SearchTags, CollapsingAGroupHidesItsTopicsButKeepsItsCount) {
    open();
    QPushButton* header = button("topicGroup", "group", QStringLiteral("시험"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->text().endsWith(QStringLiteral(" 2")));
    window->grab().save(screenshotFolder() + QStringLiteral("/search_topics.png"));
    click(header);
    EXPECT_TRUE(screen->foldedGroups().contains(QStringLiteral("시험")));
    EXPECT_EQ(button("topicRow", "topic", QStringLiteral("물과 빛")), nullptr);
    EXPECT_NE(button("topicRow", "topic", QStringLiteral("셋째")), nullptr);
    // Looked up again instead of reusing the pointer, so the test holds even if folding replaces
    // the header button.
    header = button("topicGroup", "group", QStringLiteral("시험"));
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->text().startsWith(QStringLiteral("▸")));
    EXPECT_TRUE(header->text().endsWith(QStringLiteral(" 2")));
    click(header);
    EXPECT_NE(button("topicRow", "topic", QStringLiteral("물과 빛")), nullptr);
}

// The entry holds the topic's name, not its words. Running q as plain text would leave 물과 빛 in the
// field; the word list expected here shows that the name was resolved through the topic map.
TEST_F(SearchTags, AHistoryTopicEntryRunsItsTopicSearch) {
    JsonListStore::Json entry{{"id", "topic|물과 빛"}, {"q", "물과 빛"}, {"mode", "topic"}, {"lang", "ko"}};
    searchHistory().upsert(entry);
    open();
    // If no chip has this tooltip the pointer stays null and click() reports it.
    QPushButton* chip = nullptr;
    for (auto* b : screen->findChildren<QPushButton*>(QStringLiteral("searchHistoryChipButton")))
        if (b->toolTip() == QStringLiteral("물과 빛")) chip = b;
    click(chip);
    waitIdle();
    EXPECT_EQ(field(), QStringLiteral("빛 강물 바다"));
    EXPECT_EQ(screen->hits()->size(), 4);
}

// The picker works on a draft: choosing a chip changes nothing in the store until Save, and
// closing the panel throws the choice away. Making a new tag is different. It enters the store on
// Add, and just its link to the paragraph waits for Save.
TEST_F(SearchTags, ThePickerStoresTheChosenTagsOnlyWhenSaved) {
    const QString t = reflectTags().add(QStringLiteral("Dawn")).id;
    open();
    search(QStringLiteral("river"));
    ASSERT_EQ(screen->hits()->size(), 1);
    const QString k = key("b0", 2);

    // value(0) gives null on an empty list, so a missing button fails in click() instead of
    // reading past the end. The panel counts as open once its Save button is visible.
    auto openPicker = [&] {
        click(visible<QToolButton>("hitTagButton").value(0));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QPushButton>("tagPanelSave").isEmpty(); }, 15000));
    };
    auto pickerChip = [&](const QString& id) -> ReflectTagChip* {
        for (ReflectTagChip* c : visible<ReflectTagChip>("tagPanelChip"))
            if (c->tagId() == id) return c;
        return nullptr;
    };

    openPicker();
    click(pickerChip(t));
    click(window->findChild<QToolButton*>(QStringLiteral("tagPanelClose")));
    EXPECT_TRUE(reflectTags().tagsOf(k).isEmpty());

    openPicker();
    click(pickerChip(t));
    auto* name = visible<QLineEdit>("tagPanelNew").value(0);
    ASSERT_NE(name, nullptr);
    // Names are compared trimmed and without regard to case, so this one meets the existing Dawn.
    // No second tag is made, and Dawn, chosen before, stays selected, as the saved list shows.
    name->setText(QStringLiteral("  dawn "));
    click(visible<QPushButton>("tagPanelAdd").value(0));
    EXPECT_EQ(reflectTags().tags().size(), 1) << "the same name in another case is the same topic";
    // A name that is new is stored trimmed, and it is selected without a click on its chip: the
    // saved list holds it after Dawn.
    name->setText(QStringLiteral(" Rivers "));
    click(visible<QPushButton>("tagPanelAdd").value(0));
    ASSERT_EQ(reflectTags().tags().size(), 2);
    const QString rivers = reflectTags().tags()[1].id;
    EXPECT_EQ(reflectTags().tags()[1].name, QStringLiteral("Rivers"));
    click(visible<QPushButton>("tagPanelSave").value(0));
    EXPECT_EQ(reflectTags().tagsOf(k), (QStringList{t, rivers}));
    EXPECT_TRUE(visible<QPushButton>("tagPanelSave").isEmpty());
    ASSERT_EQ(visible<QToolButton>("hitTagButton").size(), 1);
    EXPECT_TRUE(visible<QToolButton>("hitTagButton")[0]->property("tagged").toBool());
    EXPECT_EQ(visible<ReflectTagChip>("reflectTagChip").size(), 2);
}

TEST_F(SearchTags, ThePickersItemRowsNameTheHitsAndOpenTheirBookInTheReader) {
    const QString t = reflectTags().add(QStringLiteral("Dawn")).id;
    reflectTags().setTags(key("b0", 1), {t});
    reflectTags().setTags(key("b1", 1), {t});
    QStringList openedBooks;
    onOpenBook = [&](const Book& b, std::optional<qint64>) { openedBooks << b.code; };
    open();
    search(QStringLiteral("light"));
    ASSERT_EQ(screen->hits()->size(), 3);
    click(visible<QToolButton>("hitTagButton").value(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QWidget>("tagCardItems").isEmpty(); }, 15000));
    QWidget* rows = visible<QWidget>("tagCardItems")[0];
    // The widget publishes its rows as list properties, which is why the test reads those and
    // later clicks by position. The rows are the paragraphs that carry Dawn, from both books; the
    // untagged hit b0 3 is not among them.
    EXPECT_EQ(rows->property("texts").toStringList(),
              (QStringList{QStringLiteral("🔍 Book 0 §1"), QStringLiteral("🔍 Book 1 §1")}));
    EXPECT_EQ(rows->property("openable").toList(), (QVariantList{true, true}));
    // The second row, below the first.
    QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(5, rows->height() - 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !openedBooks.isEmpty(); }, 15000));
    EXPECT_EQ(openedBooks, QStringList{QStringLiteral("b1")});
    EXPECT_TRUE(visible<QPushButton>("tagPanelSave").isEmpty()) << "the panel closed first";
}

// Once confirmed, deletion takes effect at once and does not wait for Save. It also takes the tag
// off paragraphs outside the current hits, here b1 1. The open picker has to drop the tag from its
// draft too, or Save would write the deleted id back to b0 2.
TEST_F(SearchTags, DeletingATopicInThePickerAsksFirstAndDropsItFromTheSelection) {
    const QString keep = reflectTags().add(QStringLiteral("Keep")).id;
    QTest::qWait(1);
    const QString gone = reflectTags().add(QStringLiteral("Gone")).id;
    reflectTags().setTags(key("b0", 2), {keep, gone});
    reflectTags().setTags(key("b1", 1), {gone});
    open();
    search(QStringLiteral("river"));
    click(visible<QToolButton>("hitTagButton").value(0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QPushButton>("tagPanelSave").isEmpty(); }, 15000));
    ASSERT_EQ(visible<QLabel>("tagPanelBadge").size(), 1);
    // Two tags and two tagged paragraphs, b0 2 and b1 1. There are three links between them, but
    // b0 2 counts once although it carries both tags.
    EXPECT_EQ(visible<QLabel>("tagPanelBadge")[0]->text(), QStringLiteral("태그 2 · 걸린 글 2"));
    auto deleteButton = [&]() -> QToolButton* {
        for (QToolButton* b : visible<QToolButton>("tagPanelDelete"))
            if (b->property("tagId").toString() == gone) return b;
        return nullptr;
    };

    click(deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QPushButton>("tagDeleteCancel").isEmpty(); }, 15000));
    EXPECT_TRUE(visible<QWidget>("tagDeleteAsk")[0]->findChild<QLabel*>()->text().contains(QStringLiteral("Gone")));
    click(visible<QPushButton>("tagDeleteCancel")[0]);
    EXPECT_NE(reflectTags().byId(gone), nullptr);

    click(deleteButton());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !visible<QPushButton>("tagDeleteYes").isEmpty(); }, 15000));
    click(visible<QPushButton>("tagDeleteYes")[0]);
    EXPECT_EQ(reflectTags().byId(gone), nullptr);
    EXPECT_TRUE(reflectTags().tagsOf(key("b1", 1)).isEmpty());
    click(visible<QPushButton>("tagPanelSave").value(0));
    EXPECT_EQ(reflectTags().tagsOf(key("b0", 2)), QStringList{keep});
}

// At 1280 the width is 560, well below 88 percent of the screen (1126.4), while at 899 it is that
// 88 percent, 791.12. At 300 the same share would be 264, yet 276 comes out, which is 92 percent.
// On a screen of 1000, 92 percent is also what holds the 2000 given as second argument down to
// 920.
TEST(PickerWidth, FollowsTheScreenWithinItsBounds) {
    EXPECT_EQ(ReflectTagPicker::widthFor(1280, std::nullopt), 560);
    EXPECT_DOUBLE_EQ(ReflectTagPicker::widthFor(899, std::nullopt), 0.88 * 899);
    EXPECT_EQ(ReflectTagPicker::widthFor(300, std::nullopt), 276);
    EXPECT_EQ(ReflectTagPicker::widthFor(1000, 2000.0), 920);
}

} // namespace
} // namespace zelvora::test
