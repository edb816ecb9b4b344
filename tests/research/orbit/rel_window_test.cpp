/*
 * Checks how events are linked by shared people and places, and how the window that lists the
 * links of the selected event behaves. The tests run from the text that explains a link, through
 * the neighbour lists, to the window and its cards, and end with the geometry and text scale
 * functions, which need only a state and no view. The selection is an index into the play
 * sequence, and after it or the playback progress is written into the state, build() must run
 * before the window shows the change.
 */
#include "bars_fixture.h"

#include "support/temp_home.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QDir>
#include <QLabel>
#include <QTest>
#include <cmath>

namespace zelvora::test {
namespace {

using OrbitRelated = OrbitTest;

// The id also serves as the title, and the track is the same for all, so events differ only in
// what a test passes in.
std::shared_ptr<ResearchEvent> relEv(const char* id, const char* year, QStringList people, QStringList places) {
    auto e = orbEv(id, "Research notes", year, id);
    e->people = std::move(people);
    e->places = std::move(places);
    return e;
}

TEST_F(OrbitRelated, WhyNamesBothPeopleAndThenTheFirstPlace) {
    ui("en");
    const auto a = relEv("a", "1820", {QStringLiteral(" Ada "), QStringLiteral("Bo"), QStringLiteral("Cy")},
                         {QStringLiteral("Rome"), QStringLiteral("Oslo")});
    const auto b = relEv("b", "1821", {QStringLiteral("Bo"), QStringLiteral("Ada")},
                         {QStringLiteral("Oslo "), QStringLiteral("Rome")});
    // Names are compared trimmed, and their order is that of the first argument: Ada before Bo
    // here, Bo before Ada when the arguments are swapped below. Oslo is shared too but left out,
    // as only the first shared place is named.
    EXPECT_EQ(rsWhy(*a, *b), QStringLiteral("Person Ada · Person Bo · Place Rome"));
    // Case and inner spacing must agree.
    const auto c = relEv("c", "1822", {QStringLiteral("ada"), QStringLiteral("B o")}, {});
    EXPECT_EQ(rsWhy(*a, *c), QString());
    ui("ko");
    EXPECT_EQ(rsWhy(*b, *a), QStringLiteral("인물 Bo · 인물 Ada · 장소 Oslo"));
}

// Three events joined by "Ada", one alone, and 41 sharing only "Crowd".
RsEventList relBoard() {
    RsEventList evs;
    evs.push_back(relEv("r1", "1820", {QStringLiteral("Ada")}, {}));
    evs.push_back(relEv("r2", "1830", {QStringLiteral("Ada")}, {QStringLiteral("Oslo")}));
    // r2 is the middle of a chain: Ada ties it to r1 and Oslo ties it to r3, while r1 and r3 share
    // nothing. The years rise through the whole list, so r1 to r4 take the indices 0 to 3 in the
    // play sequence and the crowd follows from 4 to 44.
    evs.push_back(relEv("r3", "1840", {}, {QStringLiteral("Oslo")}));
    evs.push_back(relEv("r4", "1850", {QStringLiteral("Nobody")}, {}));
    for (int i = 0; i < 41; ++i) {
        const QByteArray id = "c" + QByteArray::number(i);
        evs.push_back(relEv(id.constData(), QByteArray::number(1900 + i).constData(), {QStringLiteral("Crowd")}, {}));
    }
    return evs;
}

std::unique_ptr<RsOrbitView> relView(RsEventList evs) {
    auto view = barsShownView(std::move(evs));
    _setMode(view->state(), _OrbMode::universe);
    return view;
}

// Gives the index that sel3 and _nbrOf work with, or -1 when the id is not in the sequence.
int relIndexOf(const _RsOrbitViewState& s, const char* id) {
    for (int i = 0; i < s.seq.size(); ++i)
        if (s.seq[i]->event->id == QLatin1String(id)) return i;
    return -1;
}

TEST_F(OrbitRelated, NeighboursFollowLinksGroupCapAndPlayback) {
    auto view = relView(relBoard());
    _RsOrbitViewState& s = view->state();
    ASSERT_EQ(s.seq.size(), 45);
    const int r1 = relIndexOf(s, "r1"), r2 = relIndexOf(s, "r2"), r3 = relIndexOf(s, "r3"), r4 = relIndexOf(s, "r4");
    EXPECT_EQ(_nbrOf(s, r2), (QList<int>{r1, r3}));
    EXPECT_EQ(_nbrOf(s, r4), QList<int>{});
    // No selection is -1 and must give an empty list, not an access out of range.
    EXPECT_EQ(_nbrOf(s, -1), QList<int>{});
    // "Crowd" is held by 41 events: it links nothing.
    EXPECT_EQ(_nbrOf(s, relIndexOf(s, "c0")), QList<int>{});
    // During playback only events that appeared count.
    s.progress = 2.0 / 45;
    // Of 45 events a progress of 2/45 shows two, r1 and r2. r3 has index 2 and so joins the list
    // only at 3/45.
    EXPECT_EQ(_nbrOf(s, r2), QList<int>{r1});
    s.progress = 3.0 / 45;
    EXPECT_EQ(_nbrOf(s, r2), (QList<int>{r1, r3}));
}

TEST_F(OrbitRelated, WindowListsTheLinkedEventsAndOpensThem) {
    ui("en");
    auto view = relView(relBoard());
    view->show();
    _RsOrbitViewState& s = view->state();
    std::shared_ptr<ResearchEvent> opened;
    s.params.onOpen = [&](const std::shared_ptr<ResearchEvent>& e) { opened = e; };
    s.sel3 = relIndexOf(s, "r2");
    view->build();
    _OrbRelWindow* w = view->relWindow();
    ASSERT_TRUE(w && w->isVisible());
    // The header counts the links alone, while the card list also holds the main card in front: 2
    // links, 3 cards.
    EXPECT_EQ(w->header()->text(), QStringLiteral("Linked events 2"));
    const QList<QWidget*> cards = w->cards();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards[0]->objectName(), QStringLiteral("orbRelMainCard"));
    // The linked cards keep the order of the neighbour list, so card 1 is r1 and card 2 is r3.
    EXPECT_EQ(cards[1]->findChild<QLabel*>(QStringLiteral("orbRelWhy"))->text(),
              QStringLiteral("Linked by · Person Ada"));
    EXPECT_EQ(cards[2]->findChild<QLabel*>(QStringLiteral("orbRelWhy"))->text(),
              QStringLiteral("Linked by · Place Oslo"));
    QDir().mkpath(screenshotFolder());
    view->grab().save(QDir(screenshotFolder()).filePath(QStringLiteral("orbit_rel_selection_en.png")));

    QTest::mouseClick(cards[2], Qt::LeftButton, {}, QPoint(20, 10));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->id, QStringLiteral("r3"));
    // With the docked editor's switch set, that is where it goes.
    std::shared_ptr<ResearchEvent> switched;
    // The hook is global and its lambda refers to a local variable. It has to be reset before the
    // test ends, or a later click elsewhere would call into a dead frame.
    rsEditorGlobals()._rsDockEventHook = std::make_shared<std::function<void(std::shared_ptr<ResearchEvent>)>>(
        [&](std::shared_ptr<ResearchEvent> e) { switched = e; });
    // Cleared so that the check below tells whether this click, and not the earlier one, reached
    // onOpen.
    opened.reset();
    QTest::mouseClick(w->cards()[0], Qt::LeftButton, {}, QPoint(20, 10));
    rsEditorGlobals()._rsDockEventHook.reset();
    EXPECT_FALSE(opened);
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->id, QStringLiteral("r2"));

    // A lonely event: its card and the message.
    s.sel3 = relIndexOf(s, "r4");
    view->build();
    EXPECT_EQ(view->relWindow()->cards().size(), 1);
    EXPECT_TRUE(view->relWindow()->findChild<QLabel*>(QStringLiteral("orbRelNone")));
    // A selection beyond the shown count, and a mode switch, close the window.
    s.progress = 0.01;
    // At a progress of 0.01 fewer than four of the 45 events are out, so r4 at index 3 is not
    // shown yet.
    view->build();
    EXPECT_FALSE(view->relWindow()->isVisible());
    s.progress = 1;
    // The selection outlived the hidden window: with all events shown again a rebuild brings it
    // back without sel3 being set anew.
    view->build();
    EXPECT_TRUE(view->relWindow()->isVisible());
    _setMode(s, _OrbMode::galaxy);
    // The mode switch hides the window by itself, with no build() in between.
    EXPECT_FALSE(view->relWindow()->isVisible());
}

TEST_F(OrbitRelated, CardsShowTheNoteOnlyWhenStoredAndAPictureBoxEvenWhenItFails) {
    ui("en");
    _RsOrbitViewState s(orbParams({}));
    auto e = relEv("p1", "1820", {}, {});
    e->setNoteEn(QStringLiteral("Only in English"));
    s.relScale = 1.5;
    // The card is made without a parent, so the test owns it and must delete it.
    std::unique_ptr<QWidget> bare(card(s, e, QColor(0xFF1565C0)));
    // A note in another language alone shows no note line.
    EXPECT_FALSE(bare->findChild<QLabel*>(QStringLiteral("orbRelNote")));
    EXPECT_FALSE(bare->findChild<QWidget*>(QStringLiteral("orbRelPicture")));
    e->note = QStringLiteral("  Stored note  ");
    e->images = {QStringLiteral("/nonexistent/picture.png")};
    std::unique_ptr<QWidget> full(card(s, e, QColor(0xFF1565C0), false, QStringLiteral("Person Ada")));
    ASSERT_TRUE(full->findChild<QLabel*>(QStringLiteral("orbRelNote")));
    auto* pic = full->findChild<QWidget*>(QStringLiteral("orbRelPicture"));
    ASSERT_TRUE(pic);
    // The height is the one at the text scale of 1.5 set above.
    EXPECT_EQ(pic->height(), 180);
    full->resize(340, 400);
    full->show();
    // The failed decode leaves the box in place.
    QCoreApplication::processEvents();
    EXPECT_EQ(pic->height(), 180);
}

TEST_F(OrbitRelated, WindowPlaceSizeAndScaleKeepTheirBounds) {
    _RsOrbitViewState s(orbParams({}));
    const QSizeF area(1000, 700);
    _OrbRelGeom g = _relWindowGeom(s, area);
    // The default place is 12 px from the right edge: 1000 - 360 - 12 = 628.
    EXPECT_EQ(g.shown, QRectF(1000 - 360 - 12, 104, 360, 560));
    // Moved far out: shown within reach, stored as moved.
    _relMove(s, QPointF(900, -500), area);
    g = _relWindowGeom(s, area);
    EXPECT_EQ(*s.relPos, QPointF(628 + 900, 104 - 500));
    // The stored x of 1528 is shown at 920, which keeps 80 px of the window inside the 1000 px
    // area. The stored y of -396 is shown at 0, so the top edge stays in the area.
    EXPECT_EQ(g.shown.topLeft(), QPointF(920, 0));
    _relMove(s, QPointF(-1000, 700), area);
    // A move adds to the stored place, not to the shown one: 1528 - 1000 = 528 and -396 + 700 =
    // 304. Starting from the shown corner would give -80 and 700.
    EXPECT_EQ(*s.relPos, QPointF(528, 304));
    // Resizes stop at the bounds.
    _relResize(s, QPointF(-1000, -1000), area);
    EXPECT_EQ(*s.relSize, QSizeF(260, 220));
    _relResize(s, QPointF(5000, 5000), area);
    // The upper bound is fixed and does not follow the area: 1400 is twice the area's height.
    EXPECT_EQ(*s.relSize, QSizeF(900, 1400));
    // Stored sizes beyond the bounds or not numbers.
    const std::pair<QSizeF, QSizeF> stored[] = {{QSizeF(10, 10), QSizeF(260, 220)},
                                                {QSizeF(1e9, 1e9), QSizeF(900, 1400)},
                                                {QSizeF(std::nan(""), 300), QSizeF(360, 560)}};
    for (const auto& [in, out] : stored) {
        s.relSize = in;
        // Sizes that are numbers are clamped side by side, but one NaN side discards the whole
        // size: the valid height of 300 gives way to the default 560.
        EXPECT_EQ(_relWindowGeom(s, area).size, out);
    }
    s.relPos = QPointF(std::nan(""), 5);
    // A NaN would pass through plain comparisons and end up in the window's geometry, so a stored
    // place has to be checked for it.
    EXPECT_TRUE(std::isfinite(_relWindowGeom(s, area).shown.x()));
    // Text scale: five steps up give 2.011…, the sixth stops at 2.2.
    s.relScale = 1;
    for (int i = 0; i < 5; ++i) _relScaleStep(s, true);
    EXPECT_NEAR(s.relScale, std::pow(1.15, 5), 1e-12);
    _relScaleStep(s, true);
    // A sixth full step would give about 2.313. The exact comparison holds because the result is
    // the bound itself, not a product.
    EXPECT_EQ(s.relScale, 2.2);
    for (int i = 0; i < 20; ++i) _relScaleStep(s, false);
    EXPECT_EQ(s.relScale, 0.6);
}

} // namespace
} // namespace zelvora::test
