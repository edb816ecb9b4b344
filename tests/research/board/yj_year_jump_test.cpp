/*
 * Drives the year jump of the research page: the list of years on offer, the picker window, and
 * the moves of the views to the chosen year. Tests that need particular years store a board before
 * they open the page, then press the button and look for the picker among the top-level windows.
 * Counting functions are put into _anchorMovers to see how often a view is told to move. Much of
 * this happens after the call returns, hence the waits and drains.
 */
#include "page_shell_fixture.h"

#include "support/qtry.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/views/rs_year_jump.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

class YearJump : public PageShellFixture {
  protected:
    // A board whose events carry these year texts, one event each.
    void boardOfYears(const QStringList& years) {
        QString events;
        for (int i = 0; i < years.size(); ++i) {
            if (i) events += QLatin1Char(',');
            // The dumped JSON string brings its own quotes and escapes, so %2 stands bare and any
            // year text keeps the board valid. The years "1850" and "1851" give the ids y0 and y1.
            events += QStringLiteral(R"({"id":"y%1","title":"t","track":"T1","year":%2})")
                          .arg(i)
                          .arg(QString::fromStdString(nlohmann::json(years[i].toStdString()).dump()));
        }
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QStringLiteral(R"({"stories":[],"events":[%1]})").arg(events));
    }
    // Waits up to 15 seconds for a visible picker and returns null if none comes. Hidden pickers
    // are passed over, as a closed one may still exist.
    static RsYearPicker* openPicker() {
        RsYearPicker* found = nullptr;
        (void)QTest::qWaitFor([&found] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* p = qobject_cast<RsYearPicker*>(w); p && p->isVisible()) found = p;
            return found != nullptr;
        }, 15000);
        return found;
    }
    // Null when the button or the picker is not found, so callers check the result before use.
    RsYearPicker* pressJump() {
        auto* button = visibleIn<QToolButton>(QStringLiteral("rsYjButton"));
        EXPECT_TRUE(button);
        if (!button) return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        return openPicker();
    }
    QString jumpLabel() {
        auto* button = visibleIn<QToolButton>(QStringLiteral("rsYjButton"));
        // text() returns a copy, so cutting the arrow off leaves the button itself unchanged.
        return button ? button->text().remove(QStringLiteral("  ▾")) : QString();
    }
};

TEST_F(YearJump, TheOfferedYearsAreTheFirstNumberOfEachYearTextWith1844) {
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    researchStore().events = std::make_shared<RsEventList>();
    // 1844 is on offer even when the board has no events.
    EXPECT_EQ(page->state()->_yjYears(), QList<int>{1844});
    auto list = std::make_shared<RsEventList>();
    for (const char* y : {"1852", " 1863 ", "c. 1892?", "-500", "", "abc", "123456789012345678901234567890", "1852"}) {
        auto e = std::make_shared<ResearchEvent>(QStringLiteral("e"), QString(), QStringLiteral("T1"));
        e->year = QString::fromLatin1(y);
        list->append(e);
    }
    researchStore().events = list;
    // The minus sign is kept, "c. 1892?" gives 1892 and the second 1852 adds nothing. The empty
    // text, "abc" and the 30-digit number give no year. The result is in ascending order.
    EXPECT_EQ(page->state()->_yjYears(), (QList<int>{-500, 1844, 1852, 1863, 1892}));
    EXPECT_EQ(rsYjLabel(-500), "500 BC");
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(rsYjLabel(-500), QStringLiteral("기원전 500"));
    // The language belongs to a shared service, so it is set back before the English label is
    // checked.
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    EXPECT_EQ(rsYjLabel(1844), "1844");
}

TEST_F(YearJump, ThePickerOpensWithTheCurrentYearThirdFromTheTop) {
    QStringList years = {"1817", "1850"};
    for (int y = 1851; y < 1870; ++y) years.append(QString::number(y));
    boardOfYears(years);
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    struct Case {
        int anchor;
        int index;
        // Two rows stay above the current one where possible. 1853 has index 5, so 5 - 2 = 3 rows
        // are scrolled away, 102 in all or 34 a row. 1844 has index 1, too near the top to scroll.
        int offset;
    };
    // 1817, 1844, 1850, 1851, 1852, 1853, ...
    for (const Case c : {Case{1844, 1, 0}, Case{1853, 5, 102}, Case{1700, 1, 0}}) {
        page->state()->_anchorYear = c.anchor;
        RsYearPicker* picker = pressJump();
        ASSERT_TRUE(picker);
        // 1700 is not among the years, and the picker then takes 1844 as the current row.
        const int current = c.anchor == 1700 ? 1844 : c.anchor;
        EXPECT_EQ(picker->years().indexOf(current), c.index);
        EXPECT_EQ(picker->list()->verticalScrollBar()->value(), c.offset) << c.anchor;
        QTest::keyClick(picker, Qt::Key_Escape);
        // The old picker has to be gone before the next round, or openPicker() could return it
        // instead of a new one.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), 15000);
        EXPECT_EQ(page->state()->_anchorYear, c.anchor) << "closed without a choice";
    }
}

TEST_F(YearJump, ATypedYearJumpsEvenWhenNoEventHasItAndTextWithoutANumberKeepsThePickerOpen) {
    boardOfYears({"1850"});
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    int moves = 0;
    // Replaces the mover under this name with a counter that refers to a local variable, so the
    // movers are cleared before the test ends.
    page->state()->_anchorMovers[QStringLiteral("spectrum")] = [&moves] { ++moves; };
    RsYearPicker* picker = pressJump();
    ASSERT_TRUE(picker);
    QTest::keyClicks(picker->field(), QStringLiteral("about then"));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    // Lets pending work run first, so that a picker about to close would be caught.
    pageShellDrain();
    EXPECT_TRUE(picker->isVisible()) << "no number: the picker stays";
    // No event has 2001; the blank before it and the 년 after it do not matter.
    picker->field()->setText(QStringLiteral(" 2001년"));
    QTest::keyClick(picker->field(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(page->state()->_anchorYear, 2001, 15000);
    EXPECT_EQ(jumpLabel(), "2001");
    QTRY_COMPARE_WITH_TIMEOUT(moves, 1, 15000);

    // A row picks its year.
    picker = pressJump();
    ASSERT_TRUE(picker);
    QListWidgetItem* row = picker->list()->item(int(picker->years().indexOf(1850)));
    ASSERT_TRUE(row);
    // The click below is aimed at the row's place in the viewport, so the row must be scrolled
    // into view first.
    picker->list()->scrollToItem(row);
    QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->visualItemRect(row).center());
    QTRY_COMPARE_WITH_TIMEOUT(page->state()->_anchorYear, 1850, 15000);
    EXPECT_EQ(jumpLabel(), "1850");
    QTRY_COMPARE_WITH_TIMEOUT(moves, 2, 15000);

    // "Center 1844" empties the label and moves every shown view.
    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsYjCenter")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(moves, 3, 15000);
    EXPECT_EQ(page->state()->_anchorYear, 1844);
    EXPECT_EQ(jumpLabel(), "Go to year");
    page->state()->_anchorMovers.clear();
}

TEST_F(YearJump, EachViewJumpsOnceInAPagesLifeAndAgainOnlyWhenTheYearIsSet) {
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    TavirResearchPageState* s = page->state();
    QHash<QString, int> moves;
    for (const char* v : {"board", "timeline"}) {
        const QString name = QString::fromLatin1(v);
        s->_anchorMovers[name] = [&moves, name] { ++moves[name]; };
    }
    s->_anchorOnce(QStringLiteral("timeline"));
    s->_anchorOnce(QStringLiteral("timeline"));
    QTRY_COMPARE_WITH_TIMEOUT(moves.value("timeline"), 1, 15000);
    // The wait above ends as soon as the count is 1. Only after the drain would a late second move
    // show.
    pageShellDrain();
    EXPECT_EQ(moves.value("timeline"), 1) << "a second build does not jump again";
    s->_anchorOnce(QStringLiteral("timeline"));
    pageShellDrain();
    EXPECT_EQ(moves.value("timeline"), 1);
    // Unlike _anchorOnce, this moves a view that has already jumped: timeline goes from 1 to 2.
    s->_goAnchor();
    QTRY_COMPARE_WITH_TIMEOUT(moves.value("board"), 2, 15000);
    EXPECT_EQ(moves.value("timeline"), 2);
    s->_anchorMovers.clear();

    // A new page starts again: its views jump once more, and its anchor is 1844.
    window.reset();
    pageShellDrain();
    page = openPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->state()->_anchorYear, 1844);
    int again = 0;
    page->state()->_anchorMovers[QStringLiteral("timeline")] = [&again] { ++again; };
    page->state()->_anchorOnce(QStringLiteral("timeline"));
    QTRY_COMPARE_WITH_TIMEOUT(again, 1, 15000);
    page->state()->_anchorMovers.clear();
}

TEST_F(YearJump, ThePickerOpensBelowItsControlOrAtAFixedPointWithoutOne) {
    boardOfYears({"1850"});
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    RsYearPicker* picker = pressJump();
    ASSERT_TRUE(picker);
    auto* button = visibleIn<QToolButton>(QStringLiteral("rsYjButton"));
    // Four pixels under the lower left corner of the button, in screen coordinates.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height() + 4));
    EXPECT_EQ(picker->pos(), below);
    QTest::keyClick(picker, Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!picker->isVisible(), 15000);

    // An only-list from a column's button and no laid-out control.
    auto* hidden = new QWidget;
    (void)page->state()->_pickYear(hidden, QList<int>{1900, 1800});
    picker = openPicker();
    ASSERT_TRUE(picker);
    // The given list takes the place of the board's years, so 1850 is absent. It is sorted, and
    // 1844 is added.
    EXPECT_EQ(picker->years(), (QList<int>{1800, 1844, 1900}));
    EXPECT_EQ(picker->pos(), QPoint(200, 120));
    picker->choose(1900);
    QTRY_COMPARE_WITH_TIMEOUT(page->state()->_anchorYear, 1900, 15000);
    // The widget has no parent, so the test deletes it, after the choice has come through.
    delete hidden;
}

} // namespace
} // namespace zelvora::test
