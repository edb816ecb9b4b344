/*
 * Checks the mind map on screen by building real widgets, sending them clicks and pinches, and
 * then comparing state, pixels and saved pictures. A map test starts from the fixture's three
 * events, changes the map through calls such as _tap, zoomAt and _dragBy or by writing state() and
 * calling build(), then looks nodes and rows up by key. The last two tests open the year picker,
 * whose mode and picks live in rsMindSubject(). Locale, cache, topic, year, era and subject are
 * shared between tests, so the fixture puts them back before each one.
 */
#include "mm_fixture.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/qtry.h"
#include "support/temp_home.h"
#include "ui/common/drop_picker.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/rs_mind_map.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/mind_map/rs_card_pictures.h"
#include "ui/research/orbit/rs_orbit_view.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsProxyWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

class MmScreenCases : public ::testing::Test {
  protected:
    // These objects outlive a test, so whatever an earlier one left in them would show here: a
    // cached map comes back with its old transform and open facets, and a leftover multi mode
    // changes how the picker opens.
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        rsMindCache().clear();
        rsMindTopic().setText(QString());
        TavirResearchPageState::rsMvMindYear().reset();
        TavirResearchPageState::rsMvMindEra().reset();
        rsMindSubject() = {};
    }
    // Runs even when an ASSERT ends a test early, so the Korean pass of the pictures test can't
    // leave its locale to tests that compare English text.
    void TearDown() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }

    // Two categories: "t" with people and places, "u" with neither.
    static RsEventList mmcEvents() {
        // Event c gives u an event but no person or place, which makes u|p and u|l the disabled
        // rows; a and b make t the track with two events.
        return {mmEvent(QStringLiteral("a"), QStringLiteral("t"), {QStringLiteral("Anna")}, {QStringLiteral("Akka")}),
                mmEvent(QStringLiteral("b"), QStringLiteral("t"), {QStringLiteral("Anna"), QStringLiteral("Badi")}),
                mmEvent(QStringLiteral("c"), QStringLiteral("u"))};
    }

    // The row of the panel as it stands now: a rebuild hands the old rows to deleteLater.
    static QWidget* facetRow(RsMindMap& map, const QString& facet) {
        // Plain processEvents() leaves deleteLater objects alive when no event loop is running
        // above it, so they are flushed by hand. Otherwise an old row with the same name and facet
        // could be found first. A row pointer is stale once the panel is rebuilt; call this again
        // after a click.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* w : map.findChildren<QWidget*>(QStringLiteral("mmFacet")))
            if (w->property("facet").toString() == facet) return w;
        return nullptr;
    }

    static void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    static QPointF middleScenePoint(RsMindMap& map) {
        QWidget* vp = map.plane()->viewport();
        return map.plane()->mapToScene(QPoint(vp->width() / 2, vp->height() / 2));
    }

    // Three rounds let work that one round posts, such as a repaint after a layout, be done before
    // the grab.
    static void mmcShot(QWidget& w, const QString& name) {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QDir(screenshotFolder()).filePath(name)));
    }
};

TEST_F(MmScreenCases, AFacetWithNothingInItIsGreyAndATapOnItChangesNothing) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    map.state()._tree = {QStringLiteral("t"), QStringLiteral("u")};
    map.build();
    struct Case {
        const char* facet;
        bool enabled;
    };
    for (const Case& c : {Case{"t|e", true}, Case{"t|p", true}, Case{"t|l", true}, Case{"u|e", true}, Case{"u|p", false},
                          Case{"u|l", false}}) {
        SCOPED_TRACE(c.facet);
        QWidget* row = facetRow(map, QString::fromLatin1(c.facet));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->isEnabled(), c.enabled);
        const QStringList before = map.state()._facets;
        click(row);
        if (c.enabled) {
            EXPECT_TRUE(map.state()._facets.contains(QString::fromLatin1(c.facet)));
            // Tapped again it closes, so the next case starts from the same map.
            click(facetRow(map, QString::fromLatin1(c.facet)));
        } else {
            EXPECT_EQ(map.state()._facets, before);
        }
    }
}

TEST_F(MmScreenCases, APinchZoomsOnlyWhenItsScaleMovesByMoreThanAHundredth) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    QWidget* vp = map.plane()->viewport();
    const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
    // Sent straight to the viewport and handled before the call returns, so the scale can be read
    // right after.
    auto gesture = [&](Qt::NativeGestureType type, double value) {
        QNativeGestureEvent e(type, QPointingDevice::primaryPointingDevice(), 2, at, at, vp->mapToGlobal(at), value, QPointF());
        QApplication::sendEvent(vp, &e);
    };
    struct Case {
        double step;
        double scale; // after the step, from a fresh start at 1
    };
    // The step is added to 1 to give the zoom factor: 0.02 gives 1.02 and -0.5 gives 0.5. A step
    // of -1 would give factor 0 and NaN no usable factor, so both must leave the scale at 1.
    for (const Case& c : {Case{0.005, 1.0}, Case{0.0099, 1.0}, Case{0.02, 1.02}, Case{-0.5, 0.5},
                          Case{std::numeric_limits<double>::quiet_NaN(), 1.0}, Case{-1.0, 1.0}}) {
        SCOPED_TRACE(c.step);
        // zoomAt multiplies the current scale, so the inverse restores 1: after the 0.02 case,
        // 1.02 times 1/1.02.
        map.zoomAt(at, 1 / map.state()._scale());
        ASSERT_NEAR(map.state()._scale(), 1.0, 1e-9);
        // A new pinch must forget what the last one gathered: 0.005 then 0.0099 would together
        // make about 1.015 and zoom, yet the second case expects 1.
        gesture(Qt::BeginNativeGesture, 0);
        gesture(Qt::ZoomNativeGesture, c.step);
        EXPECT_NEAR(map.state()._scale(), c.scale, 1e-9);
        gesture(Qt::EndNativeGesture, 0);
    }
    // Small steps that add up past a hundredth zoom once they do.
    map.zoomAt(at, 1 / map.state()._scale());
    gesture(Qt::BeginNativeGesture, 0);
    gesture(Qt::ZoomNativeGesture, 0.006);
    EXPECT_NEAR(map.state()._scale(), 1.0, 1e-9);
    gesture(Qt::ZoomNativeGesture, 0.006);
    // Steps multiply rather than add: 1.006 times 1.006 is 1.012036, and the tolerance is tight
    // enough to tell that from 1.012. The first step is held back, not lost.
    EXPECT_NEAR(map.state()._scale(), 1.006 * 1.006, 1e-9);
}

TEST_F(MmScreenCases, ResizingKeepsTheMiddleMapPointInTheMiddle) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    map.zoomAt(QPointF(200, 150), 1.18);
    QApplication::processEvents();
    const QPointF before = middleScenePoint(map);
    // Each size is compared with the same first point, so small shifts that add up over the three
    // resizes fail too; the last size is the opening one.
    for (const QSize size : {QSize(1400, 900), QSize(700, 500), QSize(1000, 700)}) {
        map.resize(size);
        QApplication::processEvents();
        const QPointF after = middleScenePoint(map);
        EXPECT_NEAR(after.x(), before.x(), 2.0) << size.width();
        EXPECT_NEAR(after.y(), before.y(), 2.0) << size.width();
    }
}

TEST_F(MmScreenCases, ADraggedBranchShowsItsLinksWhereTheyLieAsTheMapAtRestDoes) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    map._tap(QStringLiteral("c:t"));
    RsMindPlane& plane = *map.plane();
    // A frame once the pictures it asks for are in.
    const auto frame = [&] {
        // The first grab makes the plane ask for its pictures and is thrown away; the second
        // paints with them in. One fixed format lets whole frames be compared and pixels be read
        // alike.
        plane.viewport()->grab();
        mmPicturesIn(plane);
        return plane.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    };
    const QImage before = frame();
    // The category with its two events is pressed and dragged, in steps of whole pixels, toward the
    // middle of the view.
    const QString key = QStringLiteral("c:t");
    map._dragStart(key);
    frame();
    for (const QPointF step : {QPointF(40, 160), QPointF(25, 30), QPointF(-10, 15)}) map._dragBy(key, step);
    // Must be taken before _dragEnd(), while the branch is still drawn as a dragged one; atRest
    // then shows the same positions drawn the usual way.
    const QImage dragged = frame();
    map._dragEnd();
    const QImage atRest = frame();
    EXPECT_NE(dragged, before) << "the drag moved nothing";
    // Links of the branch, the one to it and the still ones, each from its own picture, show as
    // the whole map's picture at rest shows them.
    int differing = 0;
    for (int y = 0; y < atRest.height(); ++y)
        for (int x = 0; x < atRest.width(); ++x) {
            // A channel may differ by up to 3 of 255, which leaves room for rounding where
            // separately drawn pictures are blended. Counting the pixels gives one failure with a
            // total rather than one per pixel.
            const QRgb a = dragged.pixel(x, y), b = atRest.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) > 3 || std::abs(qGreen(a) - qGreen(b)) > 3 || std::abs(qBlue(a) - qBlue(b)) > 3) ++differing;
        }
    EXPECT_EQ(differing, 0);
}

TEST_F(MmScreenCases, NodesShownThroughAZoomAreNotDrawnAgainAtEachStep) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    map._tap(QStringLiteral("c:t"));
    QWidget* vp = map.plane()->viewport();
    const QPointF mid(vp->width() / 2.0, vp->height() / 2.0);
    // The first step draws each node once for the zoom.
    map.zoomAt(mid, 1.18);
    vp->grab();
    // Nodes painted on the UI thread from here on.
    struct Paints {
        // The member before is read when the struct is made, and is declared after pictures
        // because it is filled from it. Create it only after the first zoom step, or that step's
        // own painting is counted.
        const RsCardPictures& pictures;
        const int before = pictures.paintedHere();
        int n() const { return pictures.paintedHere() - before; }
    } paints{*map.cardPictures()};
    int nodes = 0;
    for (const QString& key : {QStringLiteral("y"), QStringLiteral("c:t"), QStringLiteral("c:u"), QStringLiteral("e:a"), QStringLiteral("e:b")})
        if (map.node(key)) ++nodes;
    // Proves that there are nodes that could have been painted; on an empty map the count of 0
    // below would mean nothing.
    ASSERT_EQ(nodes, 5);
    for (int step = 0; step < 6; ++step) {
        map.zoomAt(mid, step % 2 ? 1 / 1.18 : 1.18);
        // Each grab forces a paint at this step; without it the updates could merge and the
        // counter would have nothing to count.
        vp->grab();
    }
    EXPECT_EQ(paints.n(), 0) << "nodes were drawn anew during the zoom";
}

TEST_F(MmScreenCases, ADimmedNodeStaysDimmedWhenDraggedAndIsOpaqueWhileTheMouseIsOverIt) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    map._tap(QStringLiteral("c:t"));
    const QString other = QStringLiteral("c:u");
    ASSERT_TRUE(map.state().dimmed(other));
    MmNodeItem* node = map.node(other);
    ASSERT_TRUE(node);
    QTRY_COMPARE_WITH_TIMEOUT(node->opacity(), 0.14, 15000);
    const QPointF at = map.state()._pos.value(other);
    map._dragBy(other, QPointF(60, -30));
    EXPECT_NE(map.state()._pos.value(other), at);
    EXPECT_TRUE(map.state().dimmed(other));
    // Read at once and not polled, so a drag that started the fade over would fail. The node is
    // looked up by key again in case moving it made a new item.
    EXPECT_DOUBLE_EQ(map.node(other)->opacity(), 0.14);
    map._hoverSet(other, true);
    QTRY_COMPARE_WITH_TIMEOUT(map.node(other)->opacity(), 1.0, 15000);
    map._hoverSet(other, false);
    QTRY_COMPARE_WITH_TIMEOUT(map.node(other)->opacity(), 0.14, 15000);
}

TEST_F(MmScreenCases, HoveringAnEventShowsTheBoardCardAboveEveryNodeAndLeavingTakesItAway) {
    RsMindMapParams p = mmParams(mmcEvents());
    // Declared before the map because the callback holds a reference to it, so it has to live at
    // least as long.
    int cards = 0;
    p.cardOf = [&cards](const std::shared_ptr<ResearchEvent>& e) -> QWidget* {
        ++cards;
        auto* card = new QLabel(QStringLiteral("Board card of ") + e->id);
        card->setObjectName(QStringLiteral("mmcBoardCard"));
        return card;
    };
    RsMindMap map(std::move(p));
    map.resize(1000, 700);
    map.show();
    map._tap(QStringLiteral("c:t"));
    const QString key = QStringLiteral("e:a");
    ASSERT_TRUE(map.node(key));
    EXPECT_FALSE(map.node(key)->boardCard());
    map._hoverSet(key, true);
    ASSERT_TRUE(map.node(key)->boardCard());
    // Exactly one call so far, counting the build and the tap as well: cards are made on hover,
    // not ahead of it.
    EXPECT_EQ(cards, 1);
    QWidget* card = map.node(key)->boardCard();
    EXPECT_TRUE(card->objectName() == QStringLiteral("mmcBoardCard") || card->findChild<QLabel*>(QStringLiteral("mmcBoardCard")));
    for (const QString& k : {QStringLiteral("c:t"), QStringLiteral("c:u"), QStringLiteral("e:b")})
        if (map.node(k)) { EXPECT_GT(map.node(key)->zValue(), map.node(k)->zValue()) << k.toStdString(); }
    map._hoverSet(key, false);
    EXPECT_FALSE(map.node(key)->boardCard() && map.node(key)->boardCard()->isVisible());
}

TEST_F(MmScreenCases, OpeningAFacetWhileTheOrbitShowsStartsAFreshOrbitOfTheOpenTracks) {
    RsMindMap map(mmParams(mmcEvents()));
    map.resize(1000, 700);
    map.show();
    map.state()._orbit = true;
    map.state()._tree = {QStringLiteral("t")};
    map.build();
    ASSERT_TRUE(map.orbitView());
    // Kept as the sign of the first orbit: a new key after the click means a fresh orbit, not the
    // old one updated in place.
    const QString firstKey = map.orbitKey();
    QWidget* row = facetRow(map, QStringLiteral("t|e"));
    ASSERT_TRUE(row);
    click(row);
    ASSERT_TRUE(map.orbitView());
    EXPECT_NE(map.orbitKey(), firstKey);
    EXPECT_TRUE(map.orbitKey().startsWith(QStringLiteral("mmorb_")));
    ASSERT_TRUE(map.orbitView()->state().params.events);
    EXPECT_EQ(map.orbitView()->state().params.events->size(), 2) << "only the events of the open track";
}

// Pictures for a look: the map with open facets and a focus, the hover bar, the orbit picture and
// the year picker, single and multi, in both languages.
TEST_F(MmScreenCases, ShotsOfTheMapTheOrbitPictureAndThePicker) {
    for (const char* lang : {"en", "ko"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        // A cached map would carry the English pass's zoom and open facets into the Korean
        // pictures.
        rsMindCache().clear();
        const QString suffix = QStringLiteral("_") + QString::fromLatin1(lang) + QStringLiteral(".png");
        {
            RsMindMap map(mmParams(mmcEvents()));
            map.resize(1280, 800);
            map.show();
            map.state()._tree = {QStringLiteral("t")};
            map._tap(QStringLiteral("c:t"));
            QWidget* people = facetRow(map, QStringLiteral("t|p"));
            ASSERT_TRUE(people);
            click(people);
            QWidget* vp = map.plane()->viewport();
            map.zoomAt(QPointF(vp->width() / 2.0, vp->height() / 2.0), 1 / 1.6);
            map._hoverSet(QStringLiteral("e:a"), true);
            ASSERT_TRUE(map.node(QStringLiteral("e:a")));
            EXPECT_TRUE(map.node(QStringLiteral("e:a"))->hoverBar()->isVisibleTo(map.node(QStringLiteral("e:a"))->widget()));
            mmcShot(map, QStringLiteral("mm_map_focus_hover") + suffix);
            map.state()._orbit = true;
            map.build();
            ASSERT_TRUE(map.orbitView());
            mmcShot(map, QStringLiteral("mm_orbit_picture") + suffix);
        }
        QWidget window;
        window.resize(1280, 800);
        auto* layout = new QVBoxLayout(&window);
        auto* anchor = new QPushButton(QStringLiteral("1844"));
        layout->addWidget(anchor, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        window.show();
        RsEventList years;
        for (int y = 1840; y < 1870; ++y) years.append(mmEvent(QStringLiteral("y%1").arg(y), QStringLiteral("t"), {}, {}, QString::number(y)));
        for (bool multi : {false, true}) {
            // The picker takes no mode argument, so the mode has to be in the shared subject
            // before it opens.
            rsMindSubject().multi = multi;
            DropPicker* picker = _YearPickUi::_pickMindYearX(&window, anchor, years);
            ASSERT_TRUE(picker);
            ASSERT_TRUE(QTest::qWaitFor([&] { return picker->findChild<QWidget*>(QStringLiteral("mmPick")) != nullptr; }, 15000));
            if (multi) { EXPECT_TRUE(picker->findChild<QWidget*>(QStringLiteral("mmGo"))); }
            // The panel fades in through an effect that goes when it is fully shown.
            QTRY_VERIFY_WITH_TIMEOUT(picker->graphicsEffect() == nullptr, 15000);
            mmcShot(window, QString::fromLatin1(multi ? "mm_picker_multi" : "mm_picker_single") + suffix);
            picker->dismiss();
            // A dismissed picker may linger hidden until it is deleted, so either end counts.
            // Waiting keeps the old one out of the next picture.
            QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<DropPicker*>().isEmpty() ||
                                         !window.findChildren<DropPicker*>().first()->isVisible(),
                                     15000);
        }
        rsMindSubject() = {};
    }
}

// The year chips' looks: 1844 filled in the single mode, the map's own year heavy, a picked year
// checked and heavy in the multi mode, the others plain.
TEST_F(MmScreenCases, YearChipsAreFilledHeavyOrPlainByTheirYear) {
    QWidget window;
    window.resize(1280, 800);
    auto* layout = new QVBoxLayout(&window);
    auto* anchor = new QPushButton(QStringLiteral("1844"));
    layout->addWidget(anchor, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    window.show();
    RsEventList years;
    for (int y = 1840; y < 1850; ++y) years.append(mmEvent(QStringLiteral("y%1").arg(y), QStringLiteral("t"), {}, {}, QString::number(y)));
    TavirResearchPageState::rsMvMindYear() = 1846;
    for (const bool multi : {false, true}) {
        rsMindSubject().multi = multi;
        // Drops picks of an earlier pass, so 1847 is the one year picked after the click below.
        rsMindSubject().yearSet.reset();
        DropPicker* picker = _YearPickUi::_pickMindYearX(&window, anchor, years);
        ASSERT_TRUE(picker);
        MmYearList* list = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return (list = picker->findChild<MmYearList*>()) != nullptr; }, 15000));
        // Gives nullptr for a year the list doesn't hold. Its pointers go into the list's items,
        // so take them again after anything that may remake those.
        auto chipOf = [&](int y) -> const MmYearItem* {
            const int i = list->indexOfYear(y);
            return i < 0 ? nullptr : &list->items()[i];
        };
        if (multi) {
            ASSERT_TRUE(chipOf(1847));
            // Only in the multi mode does a tap mark the year and keep the picker open; in the
            // single mode it would close it.
            QTest::mouseClick(list, Qt::LeftButton, {}, chipOf(1847)->rect.center());
        }
        const MmYearItem *first = chipOf(1844), *own = chipOf(1846), *plain = chipOf(1848), *picked = chipOf(1847);
        ASSERT_TRUE(first && own && plain && picked);
        // The ground a chip paints in its middle, away from its text.
        const QImage painted = list->grab().toImage();
        auto ground = [&](const MmYearItem* c) { return painted.pixelColor(c->rect.left() + 3, c->rect.center().y()); };
        if (!multi) {
            EXPECT_EQ(ground(first), QColor(0xE0, 0xF2, 0xF1));
            EXPECT_NE(ground(plain), QColor(0xE0, 0xF2, 0xF1));
            EXPECT_TRUE(own->heavy);
            EXPECT_FALSE(plain->heavy);
        } else {
            EXPECT_TRUE(picked->checked);
            EXPECT_TRUE(picked->heavy);
            EXPECT_NE(ground(picked), ground(plain));
            // No year is filled as 1844 is in the single mode.
            EXPECT_EQ(ground(first), ground(plain));
        }
        picker->dismiss();
        QTRY_VERIFY_WITH_TIMEOUT(window.findChildren<DropPicker*>().isEmpty() ||
                                     !window.findChildren<DropPicker*>().first()->isVisible(),
                                 15000);
    }
    // MmScreen clears neither the year nor the subject in its SetUp, so they are put back here.
    TavirResearchPageState::rsMvMindYear().reset();
    rsMindSubject() = {};
}

} // namespace
} // namespace zelvora::test
