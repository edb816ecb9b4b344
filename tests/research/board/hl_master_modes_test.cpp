#include "page_shell_fixture.h"

#include "support/qtry.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_hscroll_view.h"
#include "ui/research/board/views/rs_master_view.h"
#include "ui/research/board/views/rs_table_view.h"
#include "ui/research/board/views/rs_year_line_view.h"
#include "ui/research/event_editor/event_editor.h"

#include <QApplication>
#include <QScrollBar>
#include <QToolButton>

namespace zelvora::test {
namespace {

const char* kHlModesBoard = R"({"stories":[{"id":"s1","title":"Walk","year":"1850"}],
 "events":[{"id":"e1","title":"Alpha","year":"1800","track":"T1"},
 {"id":"e2","title":"Beta","year":"1863","track":"T2"},
 {"id":"e3","title":"Gamma","year":"1870","track":"T2"}]})";

class HlMasterModes : public PageShellFixture {
  protected:
    void SetUp() override {
        PageShellFixture::SetUp();
        putList(QString::fromLatin1(ResearchStore::kBoardKey), QString::fromUtf8(kHlModesBoard));
    }
};

TEST_F(HlMasterModes, TheModeButtonsShowTheYearLineAndTheTableWhichJumpToTheAnchorOnce) {
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    RsMasterView* mv = page->masterView();
    ASSERT_TRUE(mv);
    TavirResearchPageState* state = page->state();

    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-hline")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mv->bodyKind(), QString("hline"), 15000);
    RsYearLineView* line = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((line = visibleIn<RsYearLineView>(QStringLiteral("rsYearLine"))) != nullptr, 15000);
    EXPECT_EQ(line->labels().size(), 4);
    EXPECT_TRUE(state->_anchorMovers.contains(QStringLiteral("hline")));
    EXPECT_TRUE(state->_anchoredViews.contains(QStringLiteral("hline")));
    // The first build jumps to the anchor column: 1850 is the first label at or after 1844.
    QTRY_COMPARE_WITH_TIMEOUT(line->hlCtl()->offset(), std::min(300, line->hlCtl()->maxExtent()), 15000);
    // The zoom lives with the page: a new year line starts at it.
    line->_setHlZoom(0.5);
    EXPECT_DOUBLE_EQ(state->_hlZoom, 0.5);

    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-table")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mv->bodyKind(), QString("table"), 15000);
    RsTableView* table = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((table = visibleIn<RsTableView>(QStringLiteral("rsTable"))) != nullptr, 15000);
    EXPECT_TRUE(state->_anchorMovers.contains(QStringLiteral("table")));
    QTRY_VERIFY_WITH_TIMEOUT(!state->_anchorMovers.contains(QStringLiteral("hline")), 15000);
    ASSERT_EQ(table->anchorRow(), 2);
    EXPECT_EQ(table->rows()[3].story->id, "s1");

    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-hline")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(mv->bodyKind(), QString("hline"), 15000);
    QTRY_VERIFY_WITH_TIMEOUT((line = visibleIn<RsYearLineView>(QStringLiteral("rsYearLine"))) != nullptr, 15000);
    EXPECT_DOUBLE_EQ(line->zoom(), 0.5);
}

TEST_F(HlMasterModes, ATappedTableRowOpensTheEditorOnItsOwnCard) {
    TavirResearchPage* page = openPage();
    ASSERT_TRUE(page);
    page->_connectEventEditor();
    RsMasterView* mv = page->masterView();
    ASSERT_TRUE(mv);
    QTest::mouseClick(visibleIn<QToolButton>(QStringLiteral("rsMvMode-table")), Qt::LeftButton);
    RsTableView* table = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((table = visibleIn<RsTableView>(QStringLiteral("rsTable"))) != nullptr, 15000);
    const auto shownEditor = [] {
        for (QWidget* w : QApplication::allWidgets())
            if (auto* e = qobject_cast<RsEventEditor*>(w); e && e->isVisible()) return e;
        return static_cast<RsEventEditor*>(nullptr);
    };
    int row = -1;
    for (size_t i = 0; i < table->rows().size(); ++i)
        if (table->rows()[i].kind == RsTbRow::Event && table->rows()[i].event->id == "e2") row = int(i);
    ASSERT_GE(row, 0);
    table->verticalScrollBar()->setValue(0);
    const QPoint at(200, int(table->rowTop(row) + table->rowHeight(row) / 2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownEditor() != nullptr; }, 15000));
    // The row points at the card; the editor gets the store's own shared card.
    ASSERT_TRUE(shownEditor()->working().event);
    EXPECT_EQ(shownEditor()->working().event.get(), table->rows()[size_t(row)].event);
    EXPECT_EQ(shownEditor()->working().event->id, "e2");
    shownEditor()->close();
}

} // namespace
} // namespace zelvora::test
