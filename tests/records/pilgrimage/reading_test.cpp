/*
 * Checks how a reading, the text kept under a holy place's key, is decorated, edited, stored,
 * shown and filled from pick lists of gems, books and bookmarks. The first tests call the text and
 * row functions directly; those on `ReadingTest` drive real screens over a fresh session database.
 * There the path is the same each time: a screen starts a coroutine task, the panel or pick list
 * arrives by signal, the test acts on its widgets, and awaiting the task lets the flow finish
 * before the store is examined. The locale, the gem tray, the store's readings and the session
 * database are shared state, so a test sets or clears what it relies on.
 */
#include "records/pilgrimage/journal_fixture.h"
#include "services/writing/ref_tray_service.h"
#include "support/qtry.h"
#include "support/session_workspace.h"
#include "ui/browser/link_text.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/pilgrimage/reading_panel.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QPromise>
#include <QScrollBar>
#include <QWheelEvent>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

namespace zelvora::test {
namespace {

// Both marks carry their trailing space, so an expected string is the mark joined straight to the
// passage.
const QString kBm = QStringLiteral("\U0001F516 ");
const QString kGem = QStringLiteral("\U0001F48E ");

TEST(ReadingDecoration, MarksPassagesWhoseClosingLineHoldsABookLink) {
    const struct {
        QString in, out;
    } cases[] = {
        {"passage\n\u2014 Book \u00A71  qrvbook://B/1", kBm + "passage\n\u2014 Book \u00A71  qrvbook://B/1"},
        {"  indented\n  \u2014 qrvbook://B", kBm + "  indented\n  \u2014 qrvbook://B"},
        {kBm + "done\n\u2014 qrvbook://B", kBm + "done\n\u2014 qrvbook://B"},
        {"  \U0001F48E gem\n\u2014 qrvbook://B", "  \U0001F48E gem\n\u2014 qrvbook://B"},
        {"plain\n\u2014 a source without link\nnext\n\u2014 qrvbook://C", "plain\n\u2014 a source without link\n" + kBm + "next\n\u2014 qrvbook://C"},
        {"\u2014 qrvbook://A\n\u2014 qrvbook://B", "\u2014 qrvbook://A\n\u2014 qrvbook://B"},
        {"intro\n\npassage\n\u2014 qrvbook://B/2", kBm + "intro\n\npassage\n\u2014 qrvbook://B/2"},
        // U+0085 and U+3000 are white space before the dash and the marks.
        {QStringLiteral("x\n\u0085\u3000\u2014 qrvbook://B"), kBm + QStringLiteral("x\n\u0085\u3000\u2014 qrvbook://B")},
        {"no closing line qrvbook://B", "no closing line qrvbook://B"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(_decorateReading(c.in), c.out) << c.in.toStdString();
    // 18 characters a line times 60000 gives 1,080,000 characters, each line with a link and an
    // open bracket but none starting with a dash. No passage ever closes, so the text has to come
    // back unchanged, and the size makes a scan that restarts at every line show up as a very slow
    // test.
    const QString big = QString(QStringLiteral("line qrvbook://x(\n")).repeated(60000);
    EXPECT_EQ(_decorateReading(big), big) << "1 MB of link-like lines stays as it was";
}

TEST(ReadingPickRows, GemsBooksAndBookmarksAsTheyAreListedAndInserted) {
    // The row functions choose between English and Korean fields by the current locale, so it is
    // fixed before any row is built.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    RefCard withSource;
    withSource.text = QStringLiteral(" 한 구절 ");
    withSource.textEn = QStringLiteral("A verse");
    withSource.fullSource = QStringLiteral(" Book 1:2 ");
    RefCard bare;
    bare.text = QStringLiteral("no source");
    RefCard blank;
    blank.text = QStringLiteral("   ");
    // Three cards give two rows: the text of three spaces counts as empty. The order is reversed,
    // so `bare`, added after `withSource`, comes first.
    const QList<PickRow> gems = gemPickRows({withSource, bare, blank});
    ASSERT_EQ(gems.size(), 2);
    // The fields are title, subtitle, the text to insert and the text that searches look through.
    // Equality covers all four, including the leading space of the search text.
    EXPECT_EQ(gems[0], (PickRow{QStringLiteral("Gem"), QStringLiteral("no source"), kGem + QStringLiteral("no source"), QStringLiteral(" no source")}))
        << "newest first, a sourceless gem with no source line";
    // The English text is taken in the English locale, and " Book 1:2 " loses its outer spaces
    // before it becomes the closing line.
    EXPECT_EQ(gems[1].insert, kGem + QStringLiteral("A verse\n\u2014 Book 1:2"));

    const QList<PickRow> books = bookPickRows({{"C D/é", " The Book ", "책", "Auth"}, {"X", "", "", "a"}});
    ASSERT_EQ(books.size(), 1) << "a book without a title is left out";
    EXPECT_EQ(books[0].insert, QStringLiteral("\U0001F4D6 The Book  qrvbook://C%20D%2F%C3%A9"));
    EXPECT_EQ(books[0].subtitle, QStringLiteral("Auth"));

    // num, en, ko, fin, code, ten, tko, label
    const QList<PickRow> marks = bookmarkPickRows({{"12", "en text", "ko text", "my own", "K", "Book", "책", "lbl"},
                                                    {"", "", "only ko", "", "K", "Book", "책", ""},
                                                    {"3", "", "", "", "K", "Book", "책", ""}});
    ASSERT_EQ(marks.size(), 3) << "an empty passage stays listed";
    EXPECT_EQ(marks[0].title, QStringLiteral("Book \u00A712"));
    // In English the English passage is inserted although the row also holds a translation of the
    // user's own.
    EXPECT_EQ(marks[0].insert, kBm + QStringLiteral("en text\n\u2014 Book \u00A712  qrvbook://K/12"));
    EXPECT_EQ(marks[1].title, QStringLiteral("Book"));
    EXPECT_EQ(marks[1].insert, kBm + QStringLiteral("only ko\n\u2014 Book  qrvbook://K")) << "no number, no \u00A7";
    // Rows hold finished text, so `marks` stays English after this switch; only rows built from
    // here on follow the new locale.
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    const QList<PickRow> ko = bookmarkPickRows({{"12", "en text", "ko text", "my own", "K", "Book", "책", "lbl"}});
    EXPECT_EQ(ko[0].subtitle, QStringLiteral("my own")) << "the user's own translation first in Korean";
    EXPECT_EQ(ko[0].title, QStringLiteral("책 \u00A712"));

    EXPECT_EQ(pickMatches(marks, QStringLiteral("LBL")).size(), 1) << "case-insensitive, labels searched";
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QList<QStringList> raw{{"12", "en text", "ko text", "my own", "K", "Book", "책", "lbl"}, {"3", "other", "", "", "K", "Book", "책", ""}};
    // Passing a query while building has to give the same rows as building all of them and
    // filtering afterwards, so the two ways must change together.
    EXPECT_EQ(bookmarkPickRows(raw, QStringLiteral("EN TEXT")), pickMatches(bookmarkPickRows(raw), QStringLiteral("EN TEXT")));
    EXPECT_EQ(bookmarkPickRows(raw, QStringLiteral("EN TEXT")).size(), 1);
    // The author is searched as well as the titles: "solv" finds the book by Solvard.
    EXPECT_EQ(bookPickRows({{"C", "Kitab", "", "Solvard"}, {"D", "Other", "", ""}}, QStringLiteral("solv")).size(), 1);
    // A gem is also found by its source: "BOOK 1" occurs in " Book 1:2 " and not in the verse.
    EXPECT_EQ(gemPickRows({withSource, bare}, QStringLiteral("BOOK 1")).size(), 1);
    EXPECT_EQ(pickMatches(marks, QString()).size(), 3);
    EXPECT_TRUE(pickMatches(marks, QStringLiteral("zzz")).isEmpty());
}

// Gives each test a screen fixture with an empty library database and no stored readings.
// `fillLibrary` adds rows when a test needs them. `openPanel` and `waitPick` turn the asynchronous
// opening of panel and list into a plain wait, and both can return null after a timeout, so
// callers assert on the result before using it.
class ReadingTest : public Hp2Test {
  protected:
    void SetUp() override {
        Hp2Test::SetUp();
        db = openFreshSessionDatabase();
        // The table the workspace's extras service makes at its bind.
        db->sql().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
        store().reads.clear();
    }
    void TearDown() override {
        // The tray is a single instance for the whole process, so a gem added by one test would
        // otherwise be listed in the next.
        RefTrayService::instance().clear();
        store().reads.clear();
        setSessionDatabase(nullptr);
        Hp2Test::TearDown();
    }
    // The reading panel of `s`, once open and slid in.
    ReadingPanel* openPanel(HolyPlaceScreen* s, QCoro::Task<>& task) {
        QPointer<ReadingPanel> panel;
        QObject::connect(s, &HolyPlaceScreen::readingPanelShown, s, [&](ReadingPanel* p) { panel = p; });
        // Started after the connection is made, because the coroutine runs at once and may show
        // the panel within this call. The task goes back through the reference since the flow
        // lasts until the panel is closed: the caller has to keep it and await it after closing or
        // saving.
        task = s->_editReading();
        EXPECT_TRUE(QTest::qWaitFor([&] { return bool(panel); }, 5000));
        return panel;
    }
    PickList* waitPick(HolyPlaceScreen* s, QPointer<PickList>& list) {
        // `rows()` is an optional that is filled when a load has ended, so a finished load with no
        // rows ends this wait too. The caller's `pickListShown` connection has to set `list`; this
        // function only watches it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return list && list->rows(); }, 10000));
        Q_UNUSED(s);
        return list;
    }
    // Fills two books with a bookmarked paragraph each. Keys in `para_extras` are a kind and an
    // id: `bookcode:` takes a book's id, `bookmark:` and `userNote:` a paragraph's. Book 2 has the
    // code 'old' in its own table and 'PR' in the extras, and its paragraph has no number, which
    // covers both fallbacks.
    void fillLibrary() {
        auto& sql = db->sql();
        sql.exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko, author, order_index) VALUES (1, 'KIA', 'Kitab', '키타브', 'Solvard', 0)"));
        sql.exec(QStringLiteral("INSERT INTO books (id, code, title_en, title_ko, author, order_index) VALUES (2, 'old', 'Prayers', '기도문', '', 1)"));
        sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('bookcode:2', 'PR')"));
        sql.exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko, order_index) VALUES (10, 1, '5', 'In the beginning', '태초에', 0)"));
        sql.exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko, order_index) VALUES (11, 2, NULL, 'O Lord', '주여', 0)"));
        sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('bookmark:10', 'morning')"));
        sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('bookmark:11', '')"));
        sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('userNote:10', '나의 번역')"));
        // A bookmark whose paragraph is gone lists nothing.
        sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES ('bookmark:999', 'gone')"));
    }
    // Kept by the fixture so that tests can go on writing to the same database the store reads
    // from.
    std::shared_ptr<AppDatabase> db;
};

TEST_F(ReadingTest, TheStoreReadsBooksAndBookmarksOfTheLibrary) {
    fillLibrary();
    const QList<QStringList> books = awaitTask(PilgrimageStore::readingBooks());
    ASSERT_EQ(books.size(), 2);
    // Book 2 comes first although its `order_index` is 1 and the other's is 0, so this list does
    // not follow that column.
    EXPECT_EQ(books[0], (QStringList{"PR", "Prayers", "기도문", ""})) << "the book code from para_extras wins";
    const QList<QStringList> marks = awaitTask(PilgrimageStore::readingBookmarks());
    // Three bookmark rows are stored, but the one for paragraph 999 has no paragraph to join and
    // is dropped.
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0], (QStringList{"5", "In the beginning", "태초에", "나의 번역", "KIA", "Kitab", "키타브", "morning"}));
    EXPECT_EQ(marks[1][0], QString()) << "a paragraph without a number";
    // With no session database the read ends normally with an empty list and does not throw.
    setSessionDatabase(nullptr);
    EXPECT_TRUE(awaitTask(PilgrimageStore::readingBookmarks()).isEmpty());
}


TEST_F(ReadingTest, BookmarkCellsReadAsEveryOtherReaderOfTheDatabaseGetsThem) {
    fillLibrary();
    // A leading byte-order mark (which Qt's decoder drops), an overlong form and an integer cell:
    // each the text SQLite's own conversion gives, as the database's other readers get it.
    auto& sql = db->sql();
    // The first value is the byte-order mark EF BB BF followed by ED 95 9C, which is 한. The second
    // is the letter A followed by C0 80, a two-byte form that UTF-8 does not allow.
    sql.exec(QStringLiteral("UPDATE paragraphs SET body_ko = CAST(X'EFBBBFED959C' AS TEXT), body_en = CAST(X'41C080' AS TEXT), "
                            "number = 7 WHERE id = 11"));
    const QList<QStringList> first = awaitTask(PilgrimageStore::readingBookmarks());
    ASSERT_EQ(first.size(), 2);
    // The expected text is read back through the database's ordinary query, so the test does not
    // have to spell out how the malformed bytes are replaced.
    const auto stored = sql.queryOne(QStringLiteral("SELECT number, body_en, body_ko FROM paragraphs WHERE id = 11"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(first[1][0], QStringLiteral("7"));
    EXPECT_EQ(first[1][1], stored->value(QStringLiteral("body_en")).toString());
    EXPECT_EQ(first[1][2], stored->value(QStringLiteral("body_ko")).toString());
    // Spelled out as well, because the comparison above would also pass if both readers dropped
    // the mark.
    EXPECT_EQ(first[1][2], QStringLiteral("\uFEFF한"));
    EXPECT_EQ(first[1][3], QString()) << "no own translation";
    EXPECT_EQ(first[0][3], QStringLiteral("나의 번역"));
    // A later read of more rows than the one before holds every row whole.
    sql.transaction([&] {
        // The new paragraphs get ids 100 to 399 and `order_index` 1 to 300 in book 1. They
        // therefore list after paragraph 10, whose index is 0, and before the paragraph of book 2.
        for (int i = 0; i < 300; ++i) {
            sql.exec(QStringLiteral("INSERT INTO paragraphs (id, book_id, number, body_en, body_ko, order_index) VALUES (?, 1, ?, ?, '', ?)"),
                     {100 + i, QString::number(100 + i), QStringLiteral("passage %1").arg(i), 1 + i});
            sql.exec(QStringLiteral("INSERT INTO para_extras (k, v) VALUES (?, ?)"), {QStringLiteral("bookmark:%1").arg(100 + i), QStringLiteral("l%1").arg(i)});
        }
    });
    const QList<QStringList> more = awaitTask(PilgrimageStore::readingBookmarks());
    // The 2 earlier bookmarks and 300 new ones. Row 300 is the last insert, i = 299 with number
    // 399, and the old second row has moved to 301.
    ASSERT_EQ(more.size(), 302);
    EXPECT_EQ(more[0], first[0]);
    EXPECT_EQ(more[300], (QStringList{"399", "passage 299", "", "", "KIA", "Kitab", "키타브", "l299"}));
    EXPECT_EQ(more[301], first[1]);
}
// The two rounds depend on their order. The first starts without a reading, so the panel opens in
// editing; the second finds the text just saved, opens to be read and needs the edit button.
// Trimming touches only the ends: the blank line and the space before "second" stay, while " \n\t
// " trims to nothing and takes the entry out of the store.
TEST_F(ReadingTest, SavingTrimsAndABlankSaveRemovesTheReading) {
    HolyPlaceScreen* s = open();
    const struct {
        QString typed;
        std::optional<QString> stored;
        bool opensEditing;
    } cases[] = {{"  first\n\n second  \n", QStringLiteral("first\n\n second"), true}, {" \n\t ", std::nullopt, false}};
    for (const auto& c : cases) {
        // An already finished task, there only to be replaced by the one `openPanel` assigns.
        QCoro::Task<> task = []() -> QCoro::Task<> { co_return; }();
        ReadingPanel* panel = openPanel(s, task);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->editing(), c.opensEditing);
        if (!panel->editing()) panel->findChild<QToolButton*>(QStringLiteral("readingEdit"))->click();
        panel->_c()->setPlainText(c.typed);
        panel->findChild<QPushButton*>(QStringLiteral("readingSave"))->click();
        // Saving goes on in the screen's coroutine after the click, so the store is compared only
        // once that has ended.
        awaitTask(std::move(task));
        if (c.stored)
            EXPECT_EQ(store().reads.value(QStringLiteral("a")), *c.stored);
        else
            EXPECT_FALSE(store().reads.contains(QStringLiteral("a")));
        // The next round works on whichever screen is on top after the save, which need not be the
        // one opened at first.
        s = top();
    }
    EXPECT_NE(s->findChild<QLabel*>(QStringLiteral("holyPlaceReadingHint")), nullptr) << "the card invites a reading again";
}

// Cancel has two meanings. With a saved reading it drops the typed text and returns to reading
// mode with the panel still open, so the first way needs its own `close()`. Without one there is
// nothing to go back to, and the last part shows that `cancel()` alone ends the task.
TEST_F(ReadingTest, ClosingOrCancellingLeavesTheReading) {
    store().reads.insert(QStringLiteral("a"), QStringLiteral("kept"));
    HolyPlaceScreen* s = open();
    for (int way = 0; way < 3; ++way) {
        QCoro::Task<> task = []() -> QCoro::Task<> { co_return; }();
        ReadingPanel* panel = openPanel(s, task);
        ASSERT_TRUE(panel);
        EXPECT_FALSE(panel->editing()) << "a saved reading opens to be read";
        if (way == 0) {
            panel->edit();
            panel->_c()->setPlainText(QStringLiteral("changed"));
            panel->cancel();
            EXPECT_FALSE(panel->editing());
            EXPECT_EQ(panel->_c()->toPlainText(), QStringLiteral("kept"));
            panel->close();
        } else if (way == 1) {
            panel->findChild<QToolButton*>(QStringLiteral("readingClose"))->click();
        } else {
            // The key goes to the overlay around the panel, not to the panel itself.
            QTest::keyClick(ModalOverlay::of(panel), Qt::Key_Escape);
        }
        awaitTask(std::move(task));
        EXPECT_EQ(store().reads.value(QStringLiteral("a")), QStringLiteral("kept")) << way;
    }
    store().reads.clear();
    QCoro::Task<> task = []() -> QCoro::Task<> { co_return; }();
    ReadingPanel* panel = openPanel(s, task);
    panel->_c()->setPlainText(QStringLiteral("typed"));
    panel->cancel();
    awaitTask(std::move(task));
    EXPECT_FALSE(store().reads.contains(QStringLiteral("a"))) << "Cancel without a reading closes without one";
}

TEST_F(ReadingTest, InsertsGoOnLinesOfTheirOwn) {
    // The panel stands alone here, with no screen and empty values for its last four arguments,
    // since inserting works on the text field only.
    ReadingPanel panel(store().builtIn[0], QString(), {}, {}, {}, {});
    const struct {
        QString before;
        int selStart, selEnd;
        QString after;
        int caret;
    } cases[] = {
        {"", -1, -1, "X\n", 2},
        {"ab", -1, -1, "ab\nX\n", 5},
        {"ab\n", -1, -1, "ab\nX\n", 5},
        {"hello world", 6, 11, "hello \nX\n", 9},
        {"line\nnext", 5, 5, "line\nX\nnext", 7},
    };
    // An insert replaces the selection, starts a new line unless the caret is already at the start
    // of one, and ends with a line break, behind which the caret lands. With "hello world" and 6
    // to 11 selected, "hello " remains; a break, X and another break follow, so the caret is at 6
    // + 3 = 9. In "line\nnext" at 5 no leading break is needed, and the caret ends at 7, before
    // "next".
    for (const auto& c : cases) {
        panel._c()->setPlainText(c.before);
        QTextCursor cur = panel._c()->textCursor();
        // A start of -1 stands for a plain caret at the end of the text.
        if (c.selStart < 0) {
            cur.movePosition(QTextCursor::End);
        } else {
            cur.setPosition(c.selStart);
            cur.setPosition(c.selEnd, QTextCursor::KeepAnchor);
        }
        // `textCursor()` hands out a copy, so the moved cursor has no effect on the field until it
        // is set back.
        panel._c()->setTextCursor(cur);
        panel._insert(QStringLiteral("X"));
        EXPECT_EQ(panel._c()->toPlainText(), c.after) << c.before.toStdString();
        EXPECT_EQ(panel._c()->textCursor().position(), c.caret) << c.before.toStdString();
        EXPECT_FALSE(panel._c()->textCursor().hasSelection());
    }
}

// The three picks go into one panel in turn, so each also checks that the text before it is left
// alone. "MORNING" finds the bookmark by its label, and "PRAYERS" finds the book by its English
// title although the Korean one is inserted. The bookmark's passage is the user's own translation,
// not the stored Korean text.
TEST_F(ReadingTest, PickedBookmarkGemAndBookGoIntoTheReading) {
    fillLibrary();
    RefCard gem;
    gem.text = QStringLiteral("빛나는 말");
    gem.fullSource = QStringLiteral("서한 3");
    RefTrayService::instance().add(gem);
    HolyPlaceScreen* s = open();
    QPointer<PickList> list;
    QObject::connect(s, &HolyPlaceScreen::pickListShown, s, [&](PickList* l) { list = l; });
    QCoro::Task<> task = []() -> QCoro::Task<> { co_return; }();
    ReadingPanel* panel = openPanel(s, task);
    ASSERT_TRUE(panel);
    const struct {
        const char* button;
        const char* query;
        QString inserted;
    } picks[] = {
        {"readingPickBookmarks", "MORNING", kBm + QStringLiteral("나의 번역\n\u2014 키타브 \u00A75  qrvbook://KIA/5")},
        {"readingPickGems", "", kGem + QStringLiteral("빛나는 말\n\u2014 서한 3")},
        {"readingPickBook", "PRAYERS", QStringLiteral("\U0001F4D6 기도문  qrvbook://PR")},
    };
    QString expected;
    for (const auto& p : picks) {
        // Forgets the previous list, or `waitPick` could return that one before the new list is
        // shown.
        list.clear();
        panel->findChild<QPushButton*>(QLatin1String(p.button))->click();
        ASSERT_TRUE(waitPick(s, list)) << p.button;
        if (*p.query) {
            // The spy has to exist before the text is set, since typing is what starts the load.
            QSignalSpy reloaded(list.data(), &PickList::reloaded);
            list->searchField()->setText(QString::fromUtf8(p.query) + QStringLiteral("  "));
            // A load may end inside the keystroke that started it.
            ASSERT_TRUE(reloaded.count() > 0 || reloaded.wait(10000));
            EXPECT_EQ(list->query(), QString::fromUtf8(p.query)) << "trimmed";
        }
        ASSERT_EQ(list->rows()->size(), 1) << p.button;
        list->choose(0);
        // An insert ends with a line break, so the next one begins on its own line and the
        // expected text is a plain concatenation.
        expected += p.inserted + QStringLiteral("\n");
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel->_c()->toPlainText() == expected; }, 5000))
            << panel->_c()->toPlainText().toStdString();
    }
    panel->save();
    awaitTask(std::move(task));
    // Saving trims, so the break after the last insert is not stored.
    EXPECT_EQ(store().reads.value(QStringLiteral("a")), expected.trimmed());
}

TEST_F(ReadingTest, AnEmptyLibraryListsNothingHere) {
    HolyPlaceScreen* s = open();
    QPointer<PickList> list;
    QObject::connect(s, &HolyPlaceScreen::pickListShown, s, [&](PickList* l) { list = l; });
    // The task stays pending while the list is open and yields the picked text, or nothing when
    // the list is closed without a choice, as here.
    auto picking = s->_pickBookmarkText(s);
    ASSERT_TRUE(waitPick(s, list));
    EXPECT_TRUE(list->rows()->isEmpty());
    EXPECT_NE(list->findChild<QLabel*>(QStringLiteral("pickListEmpty")), nullptr);
    list->findChild<QToolButton*>(QStringLiteral("pickListClose"))->click();
    EXPECT_FALSE(awaitTask(std::move(picking)));
}

// The answers are made to arrive in the reverse of the order they were asked for. Only the newest
// query may fill the list; if older answers were accepted, the rows for "a" or for the empty query
// would replace those for "ab".
TEST_F(ReadingTest, ALoadThatALaterOneOvertookShowsNothing) {
    // Each load waits for its own release, so the first query's answer can come last.
    QList<std::shared_ptr<QPromise<void>>> gates;
    int done = 0;
    PickList::Loader loader = [&gates, &done](QString query) -> QCoro::Task<QList<PickRow>> {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        gates << gate;
        QFuture<void> released = gate->future();
        co_await released;
        // Counted after the gate opens, so `done` tells when an overtaken loader has also run to
        // its end.
        ++done;
        co_return QList<PickRow>{PickRow{query, {}, query, query}};
    };
    PickList list(QStringLiteral("t"), loader);
    list.searchField()->setText(QStringLiteral("a"));
    list.searchField()->setText(QStringLiteral("ab"));
    // One load comes from building the list and one from each of the two text changes, so
    // `gates[2]` belongs to "ab".
    ASSERT_EQ(gates.size(), 3) << "every keystroke loads";
    QSignalSpy reloaded(&list, &PickList::reloaded);
    gates[2]->finish();
    ASSERT_TRUE(reloaded.wait(5000));
    EXPECT_EQ(list.rows()->first().title, QStringLiteral("ab"));
    gates[1]->finish();
    gates[0]->finish();
    // Without waiting for all three loaders, and then for pending events, the count below could be
    // taken before a late answer had its chance to show.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done == 3; }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(reloaded.count(), 1) << "the overtaken loads show nothing";
    EXPECT_EQ(list.rows()->first().title, QStringLiteral("ab"));
}

// Rows of a pick list picked by the keys and by a tap, each answering what it inserts.
TEST_F(ReadingTest, ArrowsEnterAndATapPickARow) {
    // No row is current when a list opens. The first Down therefore goes to row 0 and a first Up
    // to the last row, and Return alone picks nothing. Movement stops at the end: four Downs give
    // 0, 1, 2, 2 and the Up then gives row 1, whereas wrapping round would end on another row.
    const QList<PickRow> rows{PickRow{"First", "one", "insert 0", "first"}, PickRow{"Second", "", "insert 1", "second"},
                              PickRow{"Third", "three", "insert 2", "third"}};
    HolyPlaceScreen* s = open();
    QPointer<PickList> list;
    QObject::connect(s, &HolyPlaceScreen::pickListShown, s, [&](PickList* l) { list = l; });
    const PickList::Loader loader = [rows](QString query) -> QCoro::Task<QList<PickRow>> { co_return pickMatches(rows, query); };
    const struct {
        QList<int> keys; // pressed in the search field; none: a tap on the last row
        Qt::MouseButton button;
        std::optional<QString> picked;
    } cases[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, Qt::LeftButton, QStringLiteral("insert 1")},
        {{Qt::Key_Up, Qt::Key_Enter}, Qt::LeftButton, QStringLiteral("insert 2")},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, Qt::LeftButton, QStringLiteral("insert 1")},
        {{}, Qt::LeftButton, QStringLiteral("insert 2")},
        {{}, Qt::RightButton, std::nullopt},
        {{Qt::Key_Return}, Qt::LeftButton, std::nullopt},
    };
    for (const auto& c : cases) {
        list.clear();
        auto picking = s->_rightPick(s, QStringLiteral("t"), loader);
        ASSERT_TRUE(waitPick(s, list));
        QListView* view = list->view();
        ASSERT_TRUE(view);
        EXPECT_EQ(view->model()->rowCount(), 3);
        EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), QStringLiteral("Third"));
        EXPECT_EQ(view->model()->index(2, 0).data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("three"));
        if (c.keys.isEmpty()) {
            // A row has no usable rectangle until the view is shown and laid out.
            QTRY_VERIFY(view->isVisible() && view->visualRect(view->model()->index(2, 0)).isValid());
            const QPoint at = view->visualRect(view->model()->index(2, 0)).center();
            // `visualRect` is in viewport coordinates, so the click has to go to the viewport and
            // not to the view.
            QTest::mouseClick(view->viewport(), c.button, {}, at);
        } else {
            for (int key : c.keys) QTest::keyClick(list->searchField(), Qt::Key(key));
        }
        QCoreApplication::processEvents();
        // When nothing was picked the list is still open and its task would never end, so it is
        // closed by hand.
        if (!c.picked && list) list->findChild<QToolButton*>(QStringLiteral("pickListClose"))->click();
        EXPECT_EQ(awaitTask(std::move(picking)), c.picked) << c.keys.size() << " keys";
        // The next round starts only once this list has been destroyed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list; }, 5000));
    }
}

// A row's height follows the width its second line wraps to, and rows tile the list.
TEST(ReadingPickListRows, HeightsFollowTheWidth) {
    const QString passage = QStringLiteral("In the beginning was the Word, and the Word was with God, and the Word was God.");
    const QList<PickRow> rows{PickRow{"Long", passage, "a", "a"}, PickRow{"Short", "x", "b", "b"}, PickRow{"Bare", "", "c", "c"}};
    PickList list(QStringLiteral("t"), [rows](QString) -> QCoro::Task<QList<PickRow>> { co_return rows; });
    list.resize(700, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rows().has_value(); }, 5000));
    QListView* view = list.view();
    // Measured afresh at each call, since the layout changes with the width.
    const auto height = [&](int row) { return view->visualRect(view->model()->index(row, 0)).height(); };
    QTRY_VERIFY(height(0) > 0);
    const int wide = height(0);
    EXPECT_EQ(height(0), height(1)) << "one line each when wide";
    EXPECT_LT(height(2), height(1)) << "no second line, no room for it";
    list.resize(260, 600);
    QTRY_VERIFY(height(0) > wide);
    // `wide` is the height with a single second line, so a row whose text still fits keeps it at
    // 260 pixels.
    EXPECT_EQ(height(1), wide) << "a short line does not wrap";
    // `bottom()` of a QRect is the last pixel inside it, so the next row begins one below: no gap
    // and no overlap.
    for (int r = 1; r < 3; ++r)
        EXPECT_EQ(view->visualRect(view->model()->index(r, 0)).top(), view->visualRect(view->model()->index(r - 1, 0)).bottom() + 1) << r;
    // Widening again has to bring back the first height, so a height worked out for the narrow
    // list may not be kept.
    list.resize(700, 600);
    QTRY_COMPARE(height(0), wide);
}

// A notch of the wheel moves the rows as far as it moved the rows' widgets, whatever their height.
TEST(ReadingPickListRows, TheWheelStepsTwentyPixelsALine) {
    QList<PickRow> rows;
    // Enough rows to overflow the 500-pixel list by far, so the end of the scroll range cannot cut
    // the step short.
    for (int i = 0; i < 200; ++i) rows << PickRow{QStringLiteral("Row %1").arg(i), QStringLiteral("second line"), "a", "a"};
    PickList list(QStringLiteral("t"), [rows](QString) -> QCoro::Task<QList<PickRow>> { co_return rows; });
    list.resize(400, 500);
    list.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list.rows().has_value(); }, 5000));
    QScrollBar* bar = list.view()->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    const QPoint at = list.view()->viewport()->rect().center();
    // An angle of -120 is one notch downwards, and the empty pixel delta makes it an ordinary
    // wheel. With 3 scroll lines set in the system, the bar has to stand at 20 * 3 = 60.
    QWheelEvent notch(at, list.view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.view()->viewport(), &notch);
    EXPECT_EQ(bar->value(), 20 * QApplication::wheelScrollLines());
}

// `readOnce` wraps a costly read in a loader that filters kept rows. The reader throws once:
// `failures` is 1 at the first call, which fails, and 0 at the second, which succeeds. The failure
// reaches the caller and is not kept, and the eight queries that follow share the second read, so
// `reads` ends at 2.
TEST(ReadingPickLoader, KeystrokesFilterTheRowsReadAtTheFirstLoad) {
    const QList<PickRow> all{PickRow{"키타브 §5", "태초에", "a", "키타브 5 태초에 Morning"},
                             PickRow{"Prayers", "O Lord", "b", "Prayers  O LORD Ünïcode"},
                             PickRow{"Kitab", "", "c", "Kitab 12 morning star"}};
    int reads = 0;
    int failures = 1;
    PickList::Loader load = PickList::readOnce([&]() -> QCoro::Task<QList<PickRow>> {
        ++reads;
        if (failures-- > 0) throw std::runtime_error("disk gone");
        co_return all;
    });
    EXPECT_THROW(awaitTask(load(QString())), std::runtime_error);
    const struct {
        const char* query;
        QList<int> rows;
    } cases[] = {
        {"", {0, 1, 2}}, {"MORNING", {0, 2}}, {"o lord", {1}}, {"ÜNÏ", {1}}, {"태초", {0}}, {"12 MORNING", {2}}, {"  o", {1}}, {"zzz", {}},
    };
    for (const auto& c : cases) {
        QList<PickRow> expected;
        for (int i : c.rows) expected << all.at(i);
        // The loader gets the query as it stands: "  o" with its two spaces matches only the row
        // that has two spaces before "O LORD". "ÜNÏ" shows that ignoring case also covers letters
        // beyond ASCII.
        const QList<PickRow> got = awaitTask(load(QString::fromUtf8(c.query)));
        EXPECT_EQ(got, expected) << c.query;
        EXPECT_EQ(got, pickMatches(all, QString::fromUtf8(c.query))) << c.query;
    }
    EXPECT_EQ(reads, 2) << "a failed read is tried again, a good one is kept for every later keystroke";
}

// A reading can hold whatever was typed elsewhere, so markup in it has to be escaped and shown as
// characters. If it were passed on as HTML, the image tag would take effect in the card.
TEST_F(ReadingTest, AReadingFromAnotherDeviceShowsAsPlainTextWithItsLinks) {
    store().reads.insert(QStringLiteral("a"), QStringLiteral("<b>bold</b> <img src=x> https://example.org"));
    HolyPlaceScreen* s = open();
    auto* card = s->findChild<LinkText*>(QStringLiteral("holyPlaceReadingText"));
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->shownHtml().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    EXPECT_FALSE(card->shownHtml().contains(QStringLiteral("<img")));
    QStringList links;
    for (const LinkSpan& span : card->spans())
        if (span.kind != LinkSpan::Kind::plain) links << span.link;
    EXPECT_EQ(links, QStringList{QStringLiteral("https://example.org")}) << "the web address stays a link";
}

TEST_F(ReadingTest, ABookLinkOpensTheBookAndComesBackToThePlace) {
    fillLibrary();
    shell->offer(ShellReach::bookPara);
    std::optional<std::pair<qint64, QString>> opened;
    // Stands in for the shell and only notes what it was asked to open.
    shell->onBookPara = [&](qint64 id, QString number) -> QCoro::Task<> {
        opened = {id, number};
        co_return;
    };
    store().reads.insert(QStringLiteral("a"), QStringLiteral("passage\n\u2014 키타브 \u00A75  qrvbook://KIA/5"));
    HolyPlaceScreen* s = open();
    auto* card = s->findChild<LinkText*>(QStringLiteral("holyPlaceReadingText"));
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->shownHtml().contains(QStringLiteral("책에서 열기")));
    ASSERT_FALSE(card->spans().isEmpty());
    const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    // The anchor is taken from the HTML the card shows, so the tap goes through the same value a
    // real click would deliver.
    const QString anchor = href.match(card->shownHtml()).captured(1);
    card->tapAnchor(anchor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(opened); }, 5000));
    // 1 is the database id of the book with the code KIA, so the link's code was looked up in the
    // library; the number 5 is passed on as text.
    EXPECT_EQ(opened->first, 1);
    EXPECT_EQ(opened->second, QStringLiteral("5"));
    EXPECT_EQ(ShellOpener::pendingReturnPlaceId(), QStringLiteral("a"));
    // This value lives outside the fixture and `TearDown` does not touch it, so it is reset here
    // for the tests that follow.
    ShellOpener::pendingReturnPlaceId().reset();
}

} // namespace
} // namespace zelvora::test

namespace zelvora::test {
namespace {

// The reading card, the panel in both modes and each pick list, in both languages.
TEST_F(ReadingTest, Screenshots) {
    // The pictures are saved and not compared with anything; the test fails only if a panel or
    // list does not open, a list is empty or a list does not go away. Each language gives four
    // pictures, one of the panel in reading mode and one for each pick list.
    fillLibrary();
    RefCard gem;
    gem.text = QStringLiteral("빛나는 말");
    gem.textEn = QStringLiteral("Shining words");
    gem.fullSource = QStringLiteral("서한 3");
    RefTrayService::instance().add(gem);
    // Saving a picture does not create missing folders.
    QDir().mkpath(screenshotFolder());
    for (const char* lang : {"ko", "en"}) {
        // Set before the screen is opened, so that its texts are built in this language.
        L10nService::instance().setLocaleByCode(QLatin1String(lang));
        store().reads.insert(QStringLiteral("a"), QStringLiteral("O Lord\n\u2014 Prayers  qrvbook://PR\n\nhttps://example.org"));
        HolyPlaceScreen* s = open();
        QPointer<PickList> list;
        QObject::connect(s, &HolyPlaceScreen::pickListShown, s, [&](PickList* l) { list = l; });
        QCoro::Task<> task = []() -> QCoro::Task<> { co_return; }();
        ReadingPanel* panel = openPanel(s, task);
        ASSERT_TRUE(panel);
        QCoreApplication::processEvents();
        nav->window()->grab().save(screenshotFolder() + QStringLiteral("/hp2_reading_view_%1.png").arg(QLatin1String(lang)));
        panel->edit();
        for (const char* button : {"readingPickBookmarks", "readingPickGems", "readingPickBook"}) {
            list.clear();
            panel->findChild<QPushButton*>(QLatin1String(button))->click();
            ASSERT_TRUE(waitPick(s, list));
            ASSERT_FALSE(list->rows()->isEmpty()) << button;
            // Rows made after the pane showed are shown on the next turn.
            QCoreApplication::processEvents();
            nav->window()->grab().save(screenshotFolder() + QStringLiteral("/hp2_reading_%1_%2.png").arg(QLatin1String(button), QLatin1String(lang)));
            // Closed without a choice, so the reading stays the same behind the next list.
            list->findChild<QToolButton*>(QStringLiteral("pickListClose"))->click();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !list; }, 5000));
        }
        panel->close();
        awaitTask(std::move(task));
        // Leaves the screen, so the next language opens a new one.
        nav->popToFirst();
    }
}

} // namespace
} // namespace zelvora::test
