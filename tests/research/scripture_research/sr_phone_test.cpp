/*
 * Drives the scripture page in a real window and checks its narrow layout: the card list, its
 * chips, the sheets, the menu and the switch to the wide grid. Most tests go the same way: book()
 * fills the database and the research file, open() shows the page and waits for its start to end,
 * and the test then clicks widgets or edits the page's cells and filters directly. Such direct
 * edits reach the widgets through rebuild(), so a test that changes a cell calls it before looking
 * at a card. Results that depend on the event loop are polled with a time limit.
 */
#include "sr_fixture.h"

#include "platform/preferences.h"
#include "support/qtry.h"
#include "ui/common/paragraph_list_view.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/research/scripture/scripture_research_page.h"
#include "ui/research/scripture/sr_col_body.h"
#include "ui/research/scripture/sr_phone.h"
#include "ui/research/scripture/sr_text.h"
#include "ui/research/scripture/sr_toc.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>
#include <QClipboard>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvora;
using namespace zelvora::test::sr;

namespace {

// Milliseconds, as an upper bound: the polling macros go on as soon as their condition holds, so a
// long limit costs time only when a test fails.
constexpr int kPhoneWait = 20000;

// book() has to run before open(), because the page reads the book and the remembered place while
// it starts.
class SrPhoneTest : public ScriptureFixture {
  protected:
    // Locale, remembered place and stored column visibility live in process-wide objects, so what
    // one test leaves there would reach the next. English is set because the tests compare English
    // labels.
    void SetUp() override {
        ScriptureFixture::SetUp();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        srRememberedPlace() = {};
        Preferences::instance().remove(QStringLiteral("sr_col_vis_v1"));
    }
    void TearDown() override {
        // The window goes first and takes the page with it, so no widget is left when the base
        // fixture tears down what the page was using.
        window.reset();
        ScriptureFixture::TearDown();
    }

    // `n` cards "p0".."p<n-1>" over `chapters` chapters, each joined to a library paragraph.
    void book(int n, int chapters = 2) {
        // The library knows the book by this numeric id, the research file by 'bkPh'; the mapping
        // on the next line ties the two together.
        const qint64 b = addBook(QStringLiteral("ph"), QStringLiteral("Phone Book"), QStringLiteral("폰 책"));
        mapUid(QStringLiteral("book"), b, QStringLiteral("bkPh"));
        for (int c = 1; c <= chapters; ++c)
            db->sql().insert(QStringLiteral("INSERT INTO chapters (book_id, code, order_index, title_en, title_ko) VALUES "
                                            "(?, ?, ?, ?, ?)"),
                             {b, QStringLiteral("c%1").arg(c), c, QStringLiteral("Part %1").arg(c), QStringLiteral("제%1부").arg(c)});
        // Numbers start at 1 and order at 0, in step with the cells below: "p8" is the card
        // numbered 9.
        for (int i = 0; i < n; ++i)
            addPara(b, QVariant(), QString::number(i + 1), QStringLiteral("English %1").arg(i + 1),
                    QStringLiteral("한국어 %1").arg(i + 1), i);
        // The recursion gives i = 0 to n - 1, and its first row comes whatever the bound, so n
        // must be at least 1. Chapters are split by integer division: with 6 cards and 2 chapters,
        // i * 2 / 6 + 1 puts p0 to p2 in c1 and p3 to p5 in c2. A cell starts with one keyword and
        // no themes, which later tests count on.
        attach(researchFile(QStringLiteral("scripture_v4.sql"),
                            QStringLiteral("INSERT INTO sr_book VALUES ('bkPh', 'ph', 'Phone Book', '폰 책');\n"
                                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)\n"
                                           "INSERT INTO sr_cell (para_uid, book_uid, ch, num, pos, keywords_en, themes_en) "
                                           "SELECT 'p' || i, 'bkPh', 'c' || (i * %3 / %2 + 1), CAST(i + 1 AS TEXT), i, "
                                           "'[\"light\"]', NULL FROM n;\n")
                                .arg(n - 1)
                                .arg(n)
                                .arg(chapters)));
        srRememberedPlace().bookUid = QStringLiteral("bkPh");
    }
    // The default width lies below the 700 pixels at which the grid takes over, so a plain open()
    // gives the phone layout.
    void open(int w = 600, int h = 800) {
        // On a second call this assignment destroys the earlier window with its page, so pointers
        // taken from that page are no longer valid.
        window = std::make_unique<QWidget>();
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        page = new ScriptureResearchPage([this] { closed = true; });
        // Connected before the window shows, so that a start that ends early is still counted.
        QSignalSpy ended(page, &ScriptureResearchPage::initEnded);
        col->addWidget(page);
        window->resize(w, h);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // wait() reports only a signal that arrives after it was called, so one that came while
        // the window was being exposed has to be read from the count. The waits for sheetClosed
        // below follow the same pattern.
        ASSERT_TRUE(ended.count() > 0 || ended.wait(kPhoneWait));
        phone = page->phone();
        ASSERT_TRUE(phone);
    }
    // Gives write access to the page's own cell, not to a copy. The uid must name a card the page
    // holds, as the result is dereferenced untested; the widgets show a change after rebuild().
    SrCell& cell(const QString& uid) { return *const_cast<SrCell*>(page->cellOfUid(uid)); }
    // Pending layout and paint events run first so that they are in the picture. The image is
    // saved for people to look at and compared with nothing.
    void shot(const QString& name) {
        QApplication::processEvents();
        window->grab().save(test::screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    // Rows made before a rebuild go at the next turn of the loop.
    void settle() {
        // processEvents() alone may leave deleteLater() objects alive, and an old card has the
        // same object name as its replacement, so cardOf() could return the one about to go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    // Null while the card has no widget, so callers poll for it after a rebuild.
    QWidget* cardOf(const QString& uid) { return page->findChild<QWidget*>(QStringLiteral("srPhoneCard:") + uid); }
    // Searched from the top-level window, because a sheet lies over the page and need not be its
    // child.
    SrCellSheet* sheet() { return page->window()->findChild<SrCellSheet*>(); }

    // Owns the page through the layout's parenting; the two pointers below own nothing and last as
    // long as this window.
    std::unique_ptr<QWidget> window;
    ScriptureResearchPage* page = nullptr;
    SrPhone* phone = nullptr;
    // Set by the callback given to the page's constructor, which is how a test sees that the page
    // asked to be closed.
    bool closed = false;
};

} // namespace

TEST(SrPhoneFling, VelocityCountsTheLast100MsOnly) {
    struct Case {
        const char* what;
        // Horizontal position in pixels and time in milliseconds. The first pair is the press, the
        // others are moves.
        QList<std::pair<double, qint64>> moves;
        qint64 releaseAt;
        bool fling;
    };
    // For "old moves forgotten", the whole path from 900 to 290 in 380 ms would be about -1605
    // px/s and a fling. Counting from 280 ms on leaves 299 to 290 in 80 ms, about -112 px/s, which
    // is none.
    const Case cases[] = {
        {"quick to the left", {{300, 0}, {260, 40}, {200, 80}}, 80, true},          // -1250 px/s
        {"slow to the left", {{300, 0}, {290, 40}, {280, 80}}, 80, false},          // -250 px/s
        {"just above the line", {{300, 0}, {265, 100}}, 100, false},                // -350 px/s is no fling
        {"just past the line", {{300, 0}, {264, 100}}, 100, true},
        {"to the right", {{100, 0}, {200, 50}}, 50, false},
        {"stopped before letting go", {{300, 0}, {100, 50}}, 400, false},
        {"old moves forgotten", {{900, 0}, {300, 20}, {299, 300}, {290, 380}}, 380, false},
        {"a press only", {{300, 0}}, 0, false},
    };
    for (const Case& c : cases) {
        SrFling f;
        f.start(c.moves.first().first, c.moves.first().second);
        for (qsizetype i = 1; i < c.moves.size(); ++i) f.move(c.moves[i].first, c.moves[i].second);
        // The comparison is signed and strict: 100 to 200 in 50 ms is +2000 px/s and no fling
        // however fast, while 36 pixels to the left in 100 ms is -360 px/s and just enough.
        EXPECT_EQ(f.velocity(c.releaseAt) < -SrFling::kThreshold, c.fling) << c.what << " v=" << f.velocity(c.releaseAt);
    }
}

TEST_F(SrPhoneTest, SectionCountsFollowTheColumnContents) {
    SrCell c;
    c.keywordsEn = {QStringLiteral("a")};
    // With one English and three Korean keywords column 2 must give 3, neither the English count
    // nor the sum of 4.
    c.keywordsKo = {QStringLiteral("가"), QStringLiteral("나"), QStringLiteral("다")};
    // Blank lines and lines of spaces do not count, so this text holds two entries for column 3.
    c.termMap = QStringLiteral("\n  a = b \n\n c = d\n   \n");
    c.themesEn = {QStringLiteral("t")};
    // Spaces alone are no meaning, so column 5 stays at 0 until the English meaning is set further
    // down.
    c.meaningKo = QStringLiteral("  ");
    c.people = {SrPerson{}, SrPerson{}};
    c.crossrefs = {SrRef{}};
    struct Case {
        int col;
        int want;
    };
    for (const Case& k : {Case{0, 0}, Case{1, 0}, Case{2, 3}, Case{3, 2}, Case{4, 1}, Case{5, 0}, Case{6, 2}, Case{7, 1},
                          Case{8, 0}, Case{13, 0}, Case{14, 0}})
        EXPECT_EQ(srColCount(c, k.col), k.want) << k.col;
    c.terms = {SrTerm{}};
    c.meaningEn = QStringLiteral("m");
    // Column 13 counts the join to a library paragraph: 0 while the cell has no paragraph id, 1
    // once it has one.
    c.pid = 4;
    EXPECT_EQ(srColCount(c, 2), 1) << "keyword details count over keywords";
    EXPECT_EQ(srColCount(c, 5), 1);
    EXPECT_EQ(srColCount(c, 13), 1) << "a local card";
}

TEST_F(SrPhoneTest, BelowSevenHundredTheCardsShowAsAListWithChips) {
    book(6);
    // One pixel under the limit; the resize to 700 at the end tests the other side of it.
    open(699);
    ASSERT_TRUE(page->_phone);
    QTRY_VERIFY_WITH_TIMEOUT(phone->area()->isVisible(), kPhoneWait);
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srGrid"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srStatus"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srNumField"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("srTitle"))->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srPhoneBack"))->isVisible());
    EXPECT_TRUE(phone->menuButton()->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srShade"))->isVisible());
    EXPECT_EQ(phone->chapterBar()->text(), QStringLiteral("☰  All chapters   ·   6 cells  ⌄"));

    // One keyword: the bare name; three: the name and the count. The proposal is never a chip.
    cell(QStringLiteral("p0")).keywordsEn = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // The theme is there, so only the hidden column 4 can keep its chip away in the check below.
    cell(QStringLiteral("p0")).themesEn = {QStringLiteral("t")};
    // Without a paragraph id section 13 is empty, and with the keywords gone too the card has
    // nothing left to make a chip of.
    cell(QStringLiteral("p1")).pid = 0;
    cell(QStringLiteral("p1")).keywordsEn.clear();
    page->_cols.vis[4] = false;
    page->rebuild();
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(cardOf(QStringLiteral("p0")) && cardOf(QStringLiteral("p1")), kPhoneWait);
    // Column 13 comes before 2: chips follow the order of the columns on the page, not their
    // numbers.
    EXPECT_EQ(phone->chipsOf(cell(QStringLiteral("p0"))), (QList<int>{13, 2})) << "hidden themes make no chip";
    EXPECT_TRUE(phone->chipsOf(cell(QStringLiteral("p1"))).isEmpty()) << "no local paragraph, no keywords";
    auto* kw = cardOf(QStringLiteral("p0"))->findChild<SrChip*>(QStringLiteral("srPhoneChip2"));
    ASSERT_TRUE(kw);
    EXPECT_TRUE(kw->text().contains(QStringLiteral("Keywords 3"))) << kw->text().toStdString();
    // p2 was not edited and still has the single keyword from book(), which is the case of a name
    // without a count.
    auto* kw2 = cardOf(QStringLiteral("p2"))->findChild<SrChip*>(QStringLiteral("srPhoneChip2"));
    ASSERT_TRUE(kw2);
    EXPECT_FALSE(kw2->text().contains(QStringLiteral("Keywords 1")));
    EXPECT_TRUE(kw2->text().contains(QStringLiteral("Keywords")));
    // A tap on a chip opens the card's sheet at that section.
    QTest::mouseClick(kw2, Qt::LeftButton);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(phone->_sheetUid, QStringLiteral("p2"));
    EXPECT_EQ(phone->_sheetCol, 2);
    sheet()->closeSheet();
    EXPECT_FALSE(cardOf(QStringLiteral("p1"))->findChild<QToolButton*>(QStringLiteral("srPhoneNum"))->isEnabled())
        << "no reader for a card without a library paragraph";
    EXPECT_TRUE(page->findChildren<QLabel*>(QStringLiteral("srPhoneHeading")).size() >= 1);
    shot(QStringLiteral("sr_phone_list"));

    // The same page object changes its layout here, so the wide widgets found below are hidden
    // ones shown again, and the change is polled because it follows the resize.
    window->resize(700, 800);
    QTRY_VERIFY_WITH_TIMEOUT(!page->_phone, kPhoneWait);
    EXPECT_FALSE(phone->area()->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srGrid"))->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srStatus"))->isVisible());
    EXPECT_TRUE(page->findChild<QWidget*>(QStringLiteral("srNumField"))->isVisible());
    EXPECT_FALSE(phone->menuButton()->isVisible());
}

TEST_F(SrPhoneTest, TheCellSheetStepsThroughTheListAsItIsAtTheTap) {
    book(5);
    open();
    SrCellSheet* s = phone->_openCellSheet(QStringLiteral("p0"), 2);
    ASSERT_TRUE(s);
    QTRY_VERIFY_WITH_TIMEOUT(s->isVisible(), kPhoneWait);
    EXPECT_EQ(s->title()->text(), QStringLiteral("Keywords · § 1"));
    EXPECT_EQ(s->position()->text(), QStringLiteral("1/5"));
    EXPECT_FALSE(s->prevButton()->isEnabled()) << "first card";
    EXPECT_TRUE(s->nextButton()->isEnabled());
    // The sheet moves into place, so the picture waits until it rests at the window's corner.
    QTRY_VERIFY_WITH_TIMEOUT(s->pos() == QPoint(0, 0), kPhoneWait);
    shot(QStringLiteral("sr_phone_cell_sheet"));

    // A card filtered out meanwhile: next goes to the next card listed now.
    page->_q = QStringLiteral("English");
    // The search text no longer matches p1, which leaves p0, p2, p3 and p4: the next card after p0
    // is p2, at place 2 of 4.
    cell(QStringLiteral("p1")).en = QStringLiteral("hidden");
    page->rebuild();
    QTest::mouseClick(s->nextButton(), Qt::LeftButton);
    EXPECT_EQ(phone->_sheetUid, QStringLiteral("p2"));
    EXPECT_EQ(s->position()->text(), QStringLiteral("2/4"));
    EXPECT_EQ(phone->_sheetCol, 2) << "the section stays";
    QTest::mouseClick(s->nextButton(), Qt::LeftButton);
    QTest::mouseClick(s->nextButton(), Qt::LeftButton);
    EXPECT_EQ(phone->_sheetUid, QStringLiteral("p4"));
    EXPECT_FALSE(s->nextButton()->isEnabled()) << "last card";
    // A click on a disabled button does nothing, so the sheet neither wraps round to the first
    // card nor closes.
    QTest::mouseClick(s->nextButton(), Qt::LeftButton);
    EXPECT_EQ(phone->_sheetUid, QStringLiteral("p4"));

    // A section the card lacks: the full column name.
    cell(QStringLiteral("p4")).keywordsEn.clear();
    // The open sheet is redrawn by the rebuild and stays at section 2 although p4 has lost its
    // only keyword; it does not move to a section with content.
    page->rebuild();
    auto* empty = s->body()->findChild<QLabel*>(QStringLiteral("srCellSheetEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("No “Keywords · notes” in this cell"));

    // Closing after moving on scrolls the list to the card seen last.
    QSignalSpy done(phone, &SrPhone::sheetClosed);
    QTest::mouseClick(s->findChild<QToolButton*>(QStringLiteral("srCellSheetClose")), Qt::LeftButton);
    ASSERT_TRUE(done.count() > 0 || done.wait(kPhoneWait));
    EXPECT_EQ(done.first().first().toString(), QStringLiteral("p4"));
    EXPECT_FALSE(phone->_sheetUid);
    EXPECT_EQ(page->_targetUid, QStringLiteral("p4"));
    // The hold is still on when the close is reported and ends by itself later, hence a direct
    // check here and a polled one below.
    EXPECT_TRUE(phone->_sheetHold);
    QTRY_VERIFY_WITH_TIMEOUT(!phone->_sheetHold, kPhoneWait);
}

TEST_F(SrPhoneTest, ACardRemovedMeanwhileClosesTheSheet) {
    book(4);
    open();
    // The sheet can learn of the loss in two ways: when the user steps on while the list is still
    // the old one, or when the page rebuilds.
    for (const bool byTap : {true, false}) {
        SCOPED_TRACE(byTap ? "at the tap" : "at the rebuild");
        SrCellSheet* s = phone->_openCellSheet(QStringLiteral("p1"), std::nullopt);
        ASSERT_TRUE(s);
        QSignalSpy done(phone, &SrPhone::sheetClosed);
        // The index is kept so that the card goes back to its own place and the second round
        // starts from the same four cards.
        const qsizetype at = page->_cells.indexOf(cell(QStringLiteral("p1")));
        const SrCell kept = page->_cells.takeAt(at);
        if (byTap) QTest::mouseClick(s->nextButton(), Qt::LeftButton);
        else page->rebuild();
        ASSERT_TRUE(done.count() > 0 || done.wait(kPhoneWait));
        EXPECT_FALSE(phone->_sheetUid);
        page->_cells.insert(at, kept);
        page->rebuild();
    }
}

TEST_F(SrPhoneTest, ClosingOnTheCardItOpenedWithDoesNotScroll) {
    book(4);
    open();
    // Emptied so that a target set by closing the sheet would show.
    page->_targetUid.clear();
    SrCellSheet* s = phone->_openCellSheet(QStringLiteral("p2"), std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_EQ(phone->_sheetCol, 13) << "the first section in column order with content";
    QSignalSpy done(phone, &SrPhone::sheetClosed);
    s->closeSheet();
    ASSERT_TRUE(done.count() > 0 || done.wait(kPhoneWait));
    EXPECT_TRUE(page->_targetUid.isEmpty());
    EXPECT_FALSE(phone->_sheetHold);
}

TEST_F(SrPhoneTest, TheMenuRunsTheScreensActions) {
    book(3);
    open();
    auto* menu = phone->menuButton()->menu();
    ASSERT_TRUE(menu);
    QStringList values;
    // An action's data is the key that runMenu() takes, so this list fixes both the entries and
    // their order.
    for (QAction* a : menu->actions()) values << a->data().toString();
    EXPECT_EQ(values, (QStringList{"view", "num", "all", "reset", "close"}));
    // iconText() drops a single & as a shortcut mark and keeps one of a doubled pair, so the &
    // seen here shows that the menu text escapes it.
    EXPECT_EQ(menu->actions().at(3)->iconText(), QStringLiteral("Reset font & size")) << "no shortcut letter eaten";
    // popup() returns at once, where exec() would block the test until the menu closed.
    menu->popup(phone->menuButton()->mapToGlobal(QPoint(0, phone->menuButton()->height())));
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kPhoneWait);
    menu->grab().save(test::screenshotFolder() + QStringLiteral("/sr_phone_menu.png"));
    menu->hide();

    page->_q.clear();
    phone->runMenu(QStringLiteral("all"));
    EXPECT_TRUE(page->_allMode) << "on with an empty search text";
    phone->runMenu(QStringLiteral("all"));
    EXPECT_FALSE(page->_allMode);

    phone->_openViewSheet();
    QWidget* view = nullptr;
    // The sheet is looked up anew at each try, since it may not exist yet at the first one.
    QTRY_VERIFY_WITH_TIMEOUT((view = page->window()->findChild<QWidget*>(QStringLiteral("srViewSheet"))) && view->isVisible(),
                             kPhoneWait);
    auto* checks = view->findChild<QCheckBox*>(QStringLiteral("srViewSwitch14"));
    ASSERT_TRUE(checks);
    EXPECT_FALSE(checks->isChecked());
    EXPECT_FALSE(view->findChild<QCheckBox*>(QStringLiteral("srViewSwitch1"))) << "the text is no section";
    shot(QStringLiteral("sr_phone_sections_sheet"));
    // The switch takes effect at once, on the page and in the stored preference. Column 14 is the
    // last entry of the stored list, so its value stands right before the closing bracket.
    checks->click();
    EXPECT_TRUE(page->_cols.vis[14]);
    EXPECT_TRUE(Preferences::instance().getString(QStringLiteral("sr_col_vis_v1"))->endsWith(QStringLiteral("true]")));
    ModalOverlay::finishFrom(view, {});

    phone->runMenu(QStringLiteral("close"));
    EXPECT_TRUE(closed);
}

TEST_F(SrPhoneTest, TheChapterBarOpensTheContentsAndAnEntryClosesThem) {
    book(6);
    open();
    QTest::mouseClick(phone->chapterBar(), Qt::LeftButton);
    SrTocPanel* toc = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((toc = page->window()->findChild<SrTocPanel*>(QStringLiteral("srTocSheet"))) && toc->isVisible(),
                             kPhoneWait);
    EXPECT_FALSE(toc->collapseButton()->isVisible());
    QListWidget* entries = toc->list();
    // One entry for all chapters and one for each of the two, so row 2 is the second chapter.
    ASSERT_EQ(entries->count(), 3);
    const QRect r = entries->visualItemRect(entries->item(2));
    // visualItemRect() is in viewport coordinates, and item views take mouse events there, so the
    // click goes to the viewport.
    QTest::mouseClick(entries->viewport(), Qt::LeftButton, {}, r.center());
    QTRY_VERIFY_WITH_TIMEOUT(!page->window()->findChild<SrTocPanel*>(QStringLiteral("srTocSheet")) ||
                                 !page->window()->findChild<SrTocPanel*>(QStringLiteral("srTocSheet"))->isVisible(),
                             kPhoneWait);
    EXPECT_EQ(page->_chFilter, QStringLiteral("c2"));
    // Six cards over two chapters leave p3, p4 and p5 in the second one.
    EXPECT_EQ(phone->chapterBar()->text(), QStringLiteral("☰  Part 2   ·   3 cells  ⌄"));
}

TEST_F(SrPhoneTest, TheSheetFollowsTheScrolledList) {
    book(60);
    // Sixty cards in a low window make sure that the list overflows and has somewhere to scroll.
    open(600, 500);
    SrCellSheet* s = phone->_openCellSheet(QStringLiteral("p0"), 2);
    ASSERT_TRUE(s);
    s->hide(); // the list under it is what scrolls here
    ParagraphListView* list = phone->list();
    QTRY_VERIFY_WITH_TIMEOUT(list->maxScrollOffset() > 0, kPhoneWait);
    list->setScrollOffset(list->maxScrollOffset() / 2);
    QTRY_VERIFY_WITH_TIMEOUT(phone->_sheetUid != QStringLiteral("p0"), kPhoneWait);
    const int first = list->firstVisibleRow();
    EXPECT_GE(first, 0);
    EXPECT_NE(phone->_sheetUid, QStringLiteral("p0"));
    s->closeSheet();
}

TEST_F(SrPhoneTest, TheCopyIsPlainTextAndBlankTextCopiesNothing) {
    book(2);
    open();
    // A known text tells a clipboard left alone from one that was emptied.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    cell(QStringLiteral("p0")).ko = QStringLiteral("  ");
    cell(QStringLiteral("p0")).en = QStringLiteral("<b>English</b> 1 ");
    cell(QStringLiteral("p1")).en.clear();
    cell(QStringLiteral("p1")).ko = QStringLiteral(" ");
    page->rebuild();
    settle();
    QTRY_VERIFY_WITH_TIMEOUT(cardOf(QStringLiteral("p0")) && cardOf(QStringLiteral("p1")), kPhoneWait);
    // The blank card is tried first, because copying p0 would replace the marker text.
    QTest::mouseClick(cardOf(QStringLiteral("p1"))->findChild<QToolButton*>(QStringLiteral("srPhoneCopy")), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    QTest::mouseClick(cardOf(QStringLiteral("p0"))->findChild<QToolButton*>(QStringLiteral("srPhoneCopy")), Qt::LeftButton);
    // The tags stay as typed characters and the space at the end is cut.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("<b>English</b> 1"));
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasHtml());
}

TEST_F(SrPhoneTest, TheChosenContentsEntryGlidesToTheMiddle) {
    book(80, 40);
    // Wide enough for the grid layout, where the contents stand beside the cards and not in a
    // sheet.
    open(1200, 500);
    QListWidget* entries = page->toc()->list();
    QTRY_VERIFY_WITH_TIMEOUT(entries->count() == 41 && entries->isVisible(), kPhoneWait);
    QTRY_VERIFY_WITH_TIMEOUT(entries->verticalScrollBar()->maximum() > 0, kPhoneWait);
    // An entry counts as centred when its middle is within one row height of the viewport's
    // middle, as the exact pixel depends on row height and scroll steps.
    auto centred = [&](int row) {
        const QRect r = entries->visualItemRect(entries->item(row));
        return std::abs(r.center().y() - entries->viewport()->height() / 2) <= r.height();
    };
    entries->setFocus();
    entries->setCurrentRow(0);
    // Row 0 is the entry for all chapters, so twenty presses end at row 20, which is chapter c20.
    for (int i = 0; i < 20; ++i) QTest::keyClick(entries, Qt::Key_Down);
    EXPECT_EQ(entries->currentRow(), 20);
    EXPECT_EQ(page->_chFilter, QStringLiteral("c20"));
    QTRY_VERIFY_WITH_TIMEOUT(centred(20), kPhoneWait);
    // The chapter buttons with all chapters shown bring the new chapter's entry to the middle too.
    page->_setChFilter(std::nullopt);
    // Back to the top, so that entry 30 can reach the middle only by a new scroll.
    entries->verticalScrollBar()->setValue(0);
    page->_goChapter(QStringLiteral("c30"));
    QTRY_VERIFY_WITH_TIMEOUT(centred(30), kPhoneWait);
}

TEST_F(SrPhoneTest, TheNumberDialogGoesToTheNumberAndIgnoresABlankEntry) {
    book(12);
    open();
    struct Case {
        QString typed;
        bool accept;
        QString target;
    };
    // Blank text that is accepted and a number that is cancelled must both leave the page where it
    // is. " §009 " loses its spaces, sign and leading zeros and becomes 9, the number of card p8.
    for (const Case& c : {Case{QStringLiteral("   "), true, {}}, Case{QStringLiteral("9"), false, {}},
                          Case{QStringLiteral(" §009 "), true, QStringLiteral("p8")}}) {
        page->_targetUid.clear();
        // Queued before runMenu() so that it runs from the event loop once the dialog is up, even
        // if that call returns only after the dialog closes.
        QTimer::singleShot(0, page, [&] {
            QDialog* dialog = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("srNumDialog")) dialog = qobject_cast<QDialog*>(w);
            ASSERT_TRUE(dialog);
            dialog->findChild<QLineEdit*>(QStringLiteral("srNumDialogField"))->setText(c.typed);
            if (c.accept) dialog->accept();
            else dialog->reject();
        });
        phone->runMenu(QStringLiteral("num"));
        if (c.target.isEmpty()) {
            // That nothing happens cannot be polled for, so one turn of the loop gives a late jump
            // the chance to show.
            QApplication::processEvents();
            EXPECT_TRUE(page->_targetUid.isEmpty()) << c.typed.toStdString();
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(page->_targetUid, c.target, kPhoneWait);
        }
    }
}

TEST_F(SrPhoneTest, TheFlipSwitchIsKoreanOnlyAndServesBothLayouts) {
    book(2);
    for (const char* lang : {"en", "ko"}) {
        SCOPED_TRACE(lang);
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // Set before open(), so that the page starts with the switch off and the click below turns
        // it on.
        Preferences::instance().setBool(QStringLiteral("sr_flip_on"), false);
        open();
        QWidget* card = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((card = cardOf(QStringLiteral("p0"))) != nullptr, kPhoneWait);
        auto* flip = card->findChild<QToolButton*>(QStringLiteral("srPhoneFlip"));
        if (QLatin1String(lang) == QLatin1String("en")) {
            EXPECT_FALSE(flip);
            continue;
        }
        ASSERT_TRUE(flip);
        QTest::mouseClick(flip, Qt::LeftButton);
        EXPECT_TRUE(page->_flipOn);
        EXPECT_EQ(Preferences::instance().getBool(QStringLiteral("sr_flip_on")), true);
        // The state set in the phone layout has to carry over: the same page, made wide, shows the
        // flip card without another click.
        window->resize(1200, 800);
        QTRY_VERIFY_WITH_TIMEOUT(!page->_phone, kPhoneWait);
        QTRY_VERIFY_WITH_TIMEOUT(page->findChild<SrFlipCard*>(QStringLiteral("flip:p0")) &&
                                     page->findChild<SrFlipCard*>(QStringLiteral("flip:p0"))->isVisible(),
                                 kPhoneWait);
    }
    // The locale is process-wide and would otherwise stay Korean after this test.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}
