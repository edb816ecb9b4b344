/*
 * Drives the reference panel, and the research tree that hosts it, with clicks and direct calls,
 * then checks labels, rows, widths and tray contents. The panel tests share a fixture whose card
 * list feeds the panel through a callback, so a test can change the board under a live panel and
 * decide when it reloads. Fixed cards give expected strings that can be worked out by hand, and
 * the visible tree is flattened to text for comparison. The last test covers the tree's toggles,
 * panel order and requests.
 */
#include "research/my_research_panels/panels_fixture.h"

#include "ui/study/hover_preview.h"
#include "ui/study/mr_ref_panel.h"
#include "ui/study/my_research_tree.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

// The texts follow from the arguments: id three, track Pics and year 1 give the title "Card three"
// and the dateTrack "Pics 1". The images callback holds its own copy of the list, so it can be
// called after the arguments are gone.
MrCard card(const QString& id, const QString& group, const QString& kind, const QString& track, int year = 0,
            const QStringList& people = {}, const QStringList& images = {}) {
    MrCard c;
    c.id = id;
    c.title = "Card " + id;
    c.note = "note of " + id;
    c.dateTrack = track + " " + QString::number(year);
    c.kind = kind;
    c.kindLabel = MrCard::kindLabelOf(kind);
    c.kindColor = MrCard::kindColorOf(kind);
    c.trackLabel = track;
    c.trackColor = QColor(0x3366AA);
    c.group = group;
    c.year = year;
    c.people = people;
    c.images = [images] { return images; };
    return c;
}

// Both groups, every kind and an unknown one, years 0 and many, repeated people.
QList<MrCard> board() {
    // The totals below lean on these seven cards. The filters find their targets here too: 1844
    // belongs to t1 and t2, 1914 to o1 and o3, and Ben to t2 alone.
    return {card("t1", "tavir", "story", "Dawn", 1844, {"Ann", "Ann"}), card("t2", "tavir", "event", "Dawn", 1844, {"Ben"}),
            card("t3", "tavir", "event", "Noon", 1863), card("t4", "tavir", "whatnot", "Dusk", 0, {"Ann"}),
            card("o1", "other", "photo", "World", 1914), card("o2", "other", "insight", "World", 1945, {" "}),
            card("o3", "other", "person", "World", 1914)};
}

// Puts two spaces per depth before the key, so nesting shows in the expected lists: a group stands
// at depth 0, a card at depth 3 with six spaces before its id.
QStringList lines(MrRefPanel* p) {
    QStringList out;
    for (const _MrRow& r : p->rows()) out << QString(r.depth * 2, ' ') + r.key;
    return out;
}

class RefPanel : public PanelsTest {
  protected:
    // The callback reads source at the time of the call, so a test edits source and then calls
    // reload(). closed may be null; otherwise it must still exist when the close button is
    // clicked.
    MrRefPanel* make(QList<MrCard> cards, bool* closed = nullptr) {
        source = std::move(cards);
        return place(new MrRefPanel([this] { return source; }, [closed] {
            if (closed) *closed = true;
        }), 0);
    }
    QList<MrCard> source;
};

TEST_F(RefPanel, AnEmptyBoardCountsNoneAndIs360Wide) {
    bool closed = false;
    MrRefPanel* p = make({}, &closed);
    EXPECT_EQ(shown<QLabel>("mrRefTitle")->text(), "Reference · 0/0");
    EXPECT_TRUE(p->rows().isEmpty());
    EXPECT_EQ(p->width(), 360);
    shot(p, "my_research_ref_empty.png");
    QTest::mouseClick(shown<QToolButton>("mrRefClose"), Qt::LeftButton);
    EXPECT_TRUE(closed);
}

// One panel goes through the cases in order, and each case starts from the filters and open
// branches left by the one before. Reordering or dropping a case changes what later ones expect.
TEST_F(RefPanel, LevelsSearchAndFiltersOpenTheTreeAsFar) {
    MrRefPanel* p = make(board());
    struct Case {
        const char* name;
        std::function<void()> act;
        QStringList want;
    };
    // Kinds stand in alphabetical order within their group, so event precedes story although the
    // first card is a story. The unknown kind still gets its own row.
    const QStringList level1 = {"tavir", "  tavir|event", "  tavir|story", "  tavir|whatnot", "other", "  other|insight", "  other|person", "  other|photo"};
    // The two years keep t1, t2, o1 and o3 and open the tree down to them. Once the years are
    // cleared those branches stay open, while Noon, whatnot and insight, which had no match, come
    // back shut even though _level(3) was called under the filter.
    const Case cases[] = {
        {"created: groups and kinds", [] {}, level1},
        {"level 2 adds tracks", [&] { p->_level(2); },
         {"tavir", "  tavir|event", "    tavir|event|Dawn", "    tavir|event|Noon", "  tavir|story", "    tavir|story|Dawn", "  tavir|whatnot",
          "    tavir|whatnot|Dusk", "other", "  other|insight", "    other|insight|World", "  other|person", "    other|person|World", "  other|photo",
          "    other|photo|World"}},
        {"a search opens every match", [&] { p->search()->setText("  CARD T2 "); },
         {"tavir", "  tavir|event", "    tavir|event|Dawn", "      t2"}},
        {"clearing returns to level 2", [&] { p->search()->clear(); p->_level(1); }, level1},
        {"two years", [&] { p->setYears({1914, 1844}); },
         {"tavir", "  tavir|event", "    tavir|event|Dawn", "      t2", "  tavir|story", "    tavir|story|Dawn", "      t1", "other", "  other|person",
          "    other|person|World", "      o3", "  other|photo", "    other|photo|World", "      o1"}},
        {"level 3 while filtered keeps the others shut", [&] { p->_level(3); }, {}},
        {"years cleared", [&] { p->setYears({}); },
         {"tavir", "  tavir|event", "    tavir|event|Dawn", "      t2", "    tavir|event|Noon", "  tavir|story", "    tavir|story|Dawn", "      t1",
          "  tavir|whatnot", "other", "  other|insight", "  other|person", "    other|person|World", "      o3", "  other|photo",
          "    other|photo|World", "      o1"}},
        {"a person matched by exact name", [&] { p->_level(1); p->setPeople({"Ben"}); },
         {"tavir", "  tavir|event", "    tavir|event|Dawn", "      t2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // An empty list means no check here, not an empty tree. The level 3 case uses it, and its
        // effect shows in the case that follows.
        if (!c.want.isEmpty()) {
            EXPECT_EQ(lines(p), c.want);
        }
    }
    EXPECT_EQ(shown<QLabel>("mrRefTitle")->text(), "Reference · 1/7");
    EXPECT_EQ(shown<QPushButton>("mrRefPeopleChip")->text(), "People 1");
    shot(p, "my_research_ref_filtered.png");
}

// The question depends on how many cards are still to be added, not on the length of the list
// passed in: 301 new cards ask, the same 301 with one already in the tray go straight in.
TEST_F(RefPanel, TheTrayTakesACardOnceAndATrackOver300AfterAQuestion) {
    QList<MrCard> cards;
    for (int i = 0; i < 301; ++i) cards << card(QString("c%1").arg(i), "tavir", "event", "Long", 1900);
    cards << card("three", "other", "photo", "Pics", 1, {}, {"/nonexistent/a.png", "/nonexistent/b.png", "/nonexistent/c.png"});
    MrRefPanel* p = make(cards);
    // A reference into the panel's own list, as are the pointers collected in track. A reload
    // could leave them dangling, so none may happen in this test.
    const MrCard& three = p->all().last();
    p->_add(three);
    p->_add(three);
    const QString full = "Deep Research · Pics 1 · Card three #three";
    EXPECT_EQ(trayFullSources(), QStringList({full, full, full})) << "one text card and two image cards, added once";
    EXPECT_EQ(MrRefPanel::_item(three).imagePaths, QStringList({"/nonexistent/a.png", "/nonexistent/b.png"}));
    EXPECT_TRUE(p->_inTray(three));

    QList<const MrCard*> track;
    for (int i = 0; i < 301; ++i) track << &p->all()[i];
    // 301 asks; cancel adds nothing.
    p->_addAll(track);
    EXPECT_EQ(shown<QLabel>("mrRefAskText")->text(), "Put 301 cards into the 💎 tray? (They stay until you clear the tray)");
    shot(p, "my_research_ref_ask_301.png");
    QTest::mouseClick(shown<QPushButton>("mrRefAskCancel"), Qt::LeftButton);
    drain();
    EXPECT_EQ(trayFullSources().size(), 3);
    // One already in: 300 left, no question.
    p->_add(*track[0]);
    p->_addAll(track);
    drain();
    EXPECT_FALSE(shown<QLabel>("mrRefAskText"));
    // Three entries come from the first card, one from track[0] and 300 from the batch, as a card
    // without images gives one entry: 3 + 1 + 300 = 304.
    EXPECT_EQ(trayFullSources().size(), 304);
    for (const MrCard* c : track) EXPECT_TRUE(p->_inTray(*c));
}

// Opening a card doubles the width from 360 to 720, and closing the pane brings it back. The card
// removed from the board is the one on show, so the pane can't depend on the list still holding
// it.
TEST_F(RefPanel, TheDetailPaneWidensThePanelAndKeepsItsCardOverAReload) {
    QList<MrCard> cards = board();
    // Makes 8 × 20,000 = 160,000 characters of markup. The tags have to show literally, and so
    // long a title must not push the panel past 720.
    cards[0].title = QString("<b>x</b>").repeated(20000);
    cards[0].sources = {"<a href='http://x'>link</a>"};
    MrRefPanel* p = make(cards);
    p->select(p->all()[0]);
    drain();
    EXPECT_EQ(p->width(), 720);
    auto* title = shown<QLabel>("mrRefDetailTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textFormat(), Qt::PlainText);
    EXPECT_EQ(shown<QLabel>("mrRefDetailSource")->text(), "· <a href='http://x'>link</a>");
    QTest::mouseClick(shown<QPushButton>("mrRefDetailAdd"), Qt::LeftButton);
    drain();
    EXPECT_FALSE(shown<QPushButton>("mrRefDetailAdd")->isEnabled());
    EXPECT_EQ(shown<QPushButton>("mrRefDetailAdd")->text(), "Added");
    shot(p, "my_research_ref_detail.png");
    source.removeFirst();
    EXPECT_EQ(p->all().size(), 7) << "the list follows the board only on Reload";
    p->reload();
    EXPECT_EQ(p->all().size(), 6);
    ASSERT_TRUE(p->selected());
    EXPECT_EQ(p->selected()->id, "t1") << "the pane stays when its card left the list";
    QTest::mouseClick(shown<QToolButton>("mrRefDetailClose"), Qt::LeftButton);
    drain();
    EXPECT_EQ(p->width(), 360);
}

class TreePanels : public PanelsTest {};

// The panels open in the order mind map, reference, send box, yet stand as reference, send box,
// mind map, so a panel's place doesn't depend on when it was opened. A request for "sr" opens a
// closed panel, while one for "ref" leaves a closed reference panel shut.
TEST_F(TreePanels, TogglesCountTheBoxAndPanelsComeInOrderAndRequestsOnlyOpen) {
    auto* tree = new MyResearchTree([] { return board(); });
    window = showWindowed(tree, QSize(1600, 900), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    MyResearchGo::instance().request("sr");
    // The wish to show the panel is kept apart from the panel itself: showSr() is already true
    // while srPanel() is null, and the panel appears once a root has been saved to the store.
    EXPECT_TRUE(tree->showSr());
    EXPECT_FALSE(tree->srPanel()) << "hidden while the store is empty";
    store().roots.append(std::make_shared<MrNode>(mrNewId(), "Main"));
    awaitTask(store().save());
    ASSERT_TRUE(tree->srPanel());
    EXPECT_EQ(tree->srToggle()->text(), "Scripture");
    SrSendBox::instance().load();
    for (const char* id : {"a", "b", "c"}) SrSendBox::instance().add(sent(id, id, ""));
    EXPECT_EQ(tree->srToggle()->text(), "Scripture 3");
    tree->toggleSr();
    EXPECT_FALSE(tree->srPanel());
    tree->toggleMind();
    MyResearchGo::instance().request("ref");
    EXPECT_FALSE(tree->showRef()) << "no request opens the reference panel";
    QTest::mouseClick(tree->refToggle(), Qt::LeftButton);
    EXPECT_EQ(tree->refToggle()->text(), "Reference");
    MyResearchGo::instance().request("sr");
    MyResearchGo::instance().request("ref");
    drain();
    ASSERT_TRUE(tree->refPanel() && tree->srPanel() && tree->mindPanel());
    // Middle, then the reference, send-box and mind-map panels, each after a divider.
    QStringList order;
    QHBoxLayout* row = tree->editorRow();
    // widget() is null for spacers and nested layouts, which are skipped. A widget without an
    // object name, here a divider, is written as a bar.
    for (int i = 0; i < row->count(); ++i)
        if (QWidget* w = row->itemAt(i)->widget()) order << (w->objectName().isEmpty() ? QString("|") : w->objectName());
    EXPECT_EQ(order, QStringList({"mrOutline", "mrHandle", "mrMiddle", "|", "mrRefPanel", "|", "mrSrPanel", "|", "mrMindPanel"}));
    EXPECT_EQ(tree->refPanel()->width(), 360);
    EXPECT_EQ(tree->srPanel()->width(), 340);
    EXPECT_EQ(tree->mindPanel()->width(), 340);
    shot(tree, "my_research_all_panels.png");
    MyResearchGo::instance().request("sr");
    EXPECT_TRUE(tree->srPanel()) << "a request never closes";
}

} // namespace
} // namespace zelvora::test
