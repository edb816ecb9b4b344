/*
 * Checks the table view of the research board: how cards and stories become ordered rows, what the
 * cells say, and how painting, clicks and scrolling treat them. Some tests call the row and text
 * functions directly, others show a real table in the fixture's window. An anchor row without
 * height marks a chosen year among the dated rows, so row numbers in the checks count it along
 * with the header.
 */
#include "hl_window_fixture.h"

#include "services/research/board/research_store.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/app_settings.h"
#include "support/qtry.h"
#include "ui/research/board/views/rs_table_view.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace zelvora::test {
namespace {

// The title is made from the id, so a cell's expected text follows from the id alone. The default
// track is a user's own column, not one of the built-in ones.
std::shared_ptr<ResearchEvent> tbEvent(const QString& id, const QString& year, const QString& track = QStringLiteral("My own column")) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->title = QStringLiteral("Event ") + id;
    e->year = year;
    return e;
}

std::shared_ptr<ResearchStory> tbStory(const QString& id, const QString& year) {
    auto s = std::make_shared<ResearchStory>(id);
    s->title = QStringLiteral("Story ") + id;
    s->year = year;
    return s;
}

// The kinds and ids of the rows, "H" for the header and "A" for the anchor row.
QStringList tbShape(const std::vector<RsTbRow>& rows) {
    QStringList out;
    for (const RsTbRow& r : rows) {
        switch (r.kind) {
        case RsTbRow::Header: out << QStringLiteral("H"); break;
        case RsTbRow::Anchor: out << QStringLiteral("A"); break;
        case RsTbRow::Story: out << QStringLiteral("s:") + r.story->id; break;
        case RsTbRow::Event: out << QStringLiteral("e:") + r.event->id; break;
        }
    }
    return out;
}

class TbTable : public HlWindowTest {
  protected:
    // Replaces any earlier table, so one test can show several boards in turn. The window must be
    // exposed and its events handled before rows are measured, grabbed or clicked.
    RsTableView* show(RsEventList events, RsStoryList stories = {}) {
        delete table;
        window->resize(900, 500);
        table = new RsTableView(nullptr, std::make_shared<const RsEventList>(std::move(events)),
                                std::make_shared<const RsStoryList>(std::move(stories)), window.get());
        table->setGeometry(window->rect());
        table->show();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QCoreApplication::processEvents();
        return table;
    }
    // The window is the table's parent and may delete it first. The guarded pointer then turns
    // null, so the delete in show() never meets a stale address.
    QPointer<RsTableView> table;
};

TEST_F(TbTable, RowsGoByDateWithStoriesFirstAndTheAnchorBeforeItsLabel) {
    // The input is out of order on purpose. The 1844 group puts its story before its events, and
    // the two events keep the order they were given in.
    show({tbEvent("late", "1900"), tbEvent("mid", "1844"), tbEvent("none", ""), tbEvent("early", "1800"),
          tbEvent("mid2", "1844")},
         {tbStory("st", "1844"), tbStory("old", "1700")});
    EXPECT_EQ(tbShape(table->rows()),
              (QStringList{"H", "s:old", "e:early", "A", "s:st", "e:mid", "e:mid2", "e:late", "e:none"}));
    EXPECT_EQ(table->anchorRow(), 3);
    // The anchor marks a position and takes no room, so it leaves no gap in the table.
    EXPECT_EQ(table->rowHeight(3), 0);
    // The no-year label sorts last and shows its text.
    EXPECT_EQ(table->cellTexts(8).front(), l10n().tr(QStringLiteral("rsNoYear")));
}

TEST_F(TbTable, AnchorRowStandsBeforeTheFirstOrTheLastLabel) {
    // The labels are passed in already sorted and the anchor year is an argument, so both ends can
    // be tried without a window.
    const QHash<QString, RsStoryList> noStories;
    QHash<QString, RsEventList> events;
    events.insert(QStringLiteral("1900"), {tbEvent("a", "1900")});
    events.insert(QStringLiteral("1950"), {tbEvent("b", "1950")});
    // All later than the anchor year: before the first label.
    EXPECT_EQ(tbShape(rsTbRows({"1900", "1950"}, noStories, events, 1844)), (QStringList{"H", "A", "e:a", "e:b"}));
    // All earlier: before the last.
    EXPECT_EQ(tbShape(rsTbRows({"1900", "1950"}, noStories, events, 2000)), (QStringList{"H", "e:a", "A", "e:b"}));
    // No cards: the header alone.
    EXPECT_EQ(tbShape(rsTbRows({}, noStories, {}, 1844)), QStringList{"H"});
}

TEST_F(TbTable, CellsShowTheCardsTextsAndCounts) {
    // Year 1844 with month 5 gives the date cell 1844.5. Two sources, one image and no links give
    // the counts text checked below.
    auto e = tbEvent("e", "1844", QStringLiteral(u"솔바르 생애"));
    e->mon = QStringLiteral("5");
    e->sources = {QStringLiteral("a"), QStringLiteral("b")};
    e->images = {QStringLiteral("p.png")};
    e->people = {QStringLiteral("Alice")};
    e->places = {QStringLiteral("Acre")};
    auto s = tbStory("s", "1850");
    s->title.clear();
    // An English title is set while the own title is empty, to show that the table does not fall
    // back to it.
    s->extra["title_en"] = "An English title";
    s->videos = {QStringLiteral("v")};
    s->bookIds = {1, 2};
    show({e}, {s});
    const int er = 2; // header, anchor, then the event
    ASSERT_EQ(table->rows()[size_t(er)].kind, RsTbRow::Event);
    EXPECT_EQ(table->cellTexts(er), (QStringList{"1844.5", tavirTrackLabel(e->track), "Event e", "Alice, Acre",
                                                 "Sources 2 · Images 1 · Links 0"}));
    // The story's 1850 comes after the event's 1844, so it stands in row 3, behind the header, the
    // anchor and the event.
    const QStringList story = table->cellTexts(3);
    EXPECT_EQ(story[1], "Story");
    // An empty own title shows the no-title text even with an English one.
    EXPECT_EQ(story[2], l10n().tr(QStringLiteral("rsNoTitle")));
    EXPECT_EQ(story[4], "Images 0 · Videos 1 · Books 2");
    EXPECT_EQ(table->cellTexts(0)[0], "Year");

    ui("ko");
    EXPECT_EQ(rsTbCounts(*e), QStringLiteral(u"근거 2 · 그림 1 · 링크 0"));
    EXPECT_EQ(rsTbCounts(*s), QStringLiteral(u"그림 0 · 영상 1 · 책 2"));
}

// Clears every glossary, not just the one a test adds, since other entries could change the
// English forms. The names are then reloaded to match.
void tbClearGlossaries() {
    AppSettings& s = appSettings();
    for (const QString& name : s.domainGlossaryNames()) s.removeDomainGlossary(name);
    TranslitNames::reload();
}

TEST_F(TbTable, NamesTheInterfaceCannotShowAreLeftOut) {
    tbClearGlossaries();
    // An English form that still holds Hangul cannot be shown outside Korean.
    appSettings().setDomainGlossary(QStringLiteral(u"타비르 음차 규칙"), QStringLiteral(u"이란 = 이란사람"));
    TranslitNames::reload();
    const QString hidden = QStringLiteral(u"이란사람");
    const QString romanised = QStringLiteral(u"런던");
    // The rest of the test rests on this name being unshowable, so it stops here if the glossary
    // did not take effect.
    ASSERT_FALSE(rsNameShowable(hidden));
    // The place is shown in its English form, the person whose form holds Hangul is left out.
    EXPECT_EQ(rsTbNames({QStringLiteral("Alice"), hidden}, {romanised}), QStringLiteral("Alice, ") + rsName(romanised));
    EXPECT_FALSE(rsName(romanised).contains(QStringLiteral(u"런")));
    ui("ko");
    // In the Korean interface the stored names are shown as they are, so none is left out.
    EXPECT_EQ(rsTbNames({QStringLiteral("Alice"), hidden}, {romanised}), QStringLiteral(u"Alice, 이란사람, 런던"));
    tbClearGlossaries();
}

TEST_F(TbTable, CoreLifeEventsAreHighlighted) {
    EXPECT_TRUE(rsTbHighlighted(QStringLiteral(u"솔바르 생애")));
    EXPECT_TRUE(rsTbHighlighted(QStringLiteral(u"솔바르의 저작")));
    EXPECT_FALSE(rsTbHighlighted(QStringLiteral(u"솔바르의 유배")));
    show({tbEvent("core", "1800", QStringLiteral(u"솔바르 생애")), tbEvent("plain", "1801", QStringLiteral(u"솔바르의 유배"))});
    const QImage shot = table->viewport()->grab().toImage();
    const int sy = table->verticalScrollBar()->value();
    // Row tops are positions in the whole table, so the scroll offset is taken off to get a
    // viewport position. The extra 2 pixels move the sample inside the row, off its top edge.
    const auto rowY = [&](int row) { return int(table->rowTop(row)) - sy + 2; };
    // In the people cell's empty padding: the row's fill; at its left edge: the gold border.
    const int peopleX = RsTableView::kMarginX + 84 + 96 + 260 + 150;
    // Both earlier than the anchor year: the anchor row stands before the last.
    const int core = 1, plain = 3;
    // The row numbers used for sampling hold only for this order, so it is checked before any
    // pixel is read.
    ASSERT_EQ(tbShape(table->rows()), (QStringList{"H", "e:core", "A", "e:plain"}));
    // The sample lies 84 + 96 + 260 = 440 pixels past the margin, beyond the three columns before
    // the names, then 150 into that cell. Neither event names anyone, so no text covers the fill.
    EXPECT_EQ(shot.pixelColor(peopleX, rowY(core)).rgb(), QColor::fromRgba(0xFFFFF1C4).rgb());
    EXPECT_EQ(shot.pixelColor(RsTableView::kMarginX + 1, rowY(core)).rgb(), QColor::fromRgba(0xFFE0B040).rgb());
    EXPECT_NE(shot.pixelColor(peopleX, rowY(plain)).rgb(), QColor::fromRgba(0xFFFFF1C4).rgb());
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-shots");
    // Saving an image does not create its folder, so the path is made first.
    QDir().mkpath(dir);
    ASSERT_TRUE(window->grab().save(dir + QStringLiteral("/tb_table.png")));
}

TEST_F(TbTable, ClicksOpenCardRowsOnlyAndTheAnchorJumpBringsItsRowUp) {
    RsEventList events;
    // One event a year from 1700 to 1899. The 144 events before 1844 follow the header, which puts
    // the anchor at row 145, far enough down that the jump has to scroll.
    for (int i = 0; i < 200; ++i) events << tbEvent(QString::number(i), QString::number(1700 + i));
    show(events);
    const int a = table->anchorRow();
    ASSERT_GT(a, 100);
    table->jumpToAnchor();
    EXPECT_EQ(table->verticalScrollBar()->value(), int(std::lround(table->rowTop(a))));
    // The row just after the anchor sits at the viewport's top: clicking there opens it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(200, 3));
    // The anchor has no height, so a click 3 pixels below the top passes it and hits the 1844
    // event after it.
    EXPECT_EQ(table->lastClicked(), a + 1);
    EXPECT_EQ(table->rows()[size_t(a + 1)].event->year, "1844");
    // The header opens nothing.
    table->verticalScrollBar()->setValue(0);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, QPoint(200, int(table->rowTop(0)) + 3));
    // The number from the earlier click is still there, which shows that the header click was
    // ignored.
    EXPECT_EQ(table->lastClicked(), a + 1);
    // Below the last row: nothing either.
    EXPECT_EQ(table->rowAt(QPoint(10, 100000)), -1);
}

TEST_F(TbTable, OddYearsNeverBreakTheTable) {
    show({tbEvent("c", "c. 1850"), tbEvent("neg", "-500"), tbEvent("long", "123456789012345678901234567890"),
          tbEvent("none", "")});
    // Four events plus header and anchor make six: a year that is no plain number still gets its
    // row.
    EXPECT_EQ(table->rows().size(), 6u);
    EXPECT_EQ(table->rows().front().kind, RsTbRow::Header);
    EXPECT_NE(table->anchorRow(), -1);
    // Measured rows are never shorter than one line.
    for (size_t i = 0; i < table->rows().size(); ++i)
        if (table->rows()[i].kind != RsTbRow::Anchor) {
            // The anchor is left out of this check because its height is zero by design.
            EXPECT_GT(table->rowHeight(int(i)), 10) << i;
        }
    show({});
    EXPECT_EQ(tbShape(table->rows()), QStringList{"H"});
    EXPECT_EQ(table->anchorRow(), -1);
    // With no cards there is no anchor row, and the jump must simply return; the test passes if
    // this call does not crash.
    table->jumpToAnchor();
}

} // namespace
} // namespace zelvora::test
