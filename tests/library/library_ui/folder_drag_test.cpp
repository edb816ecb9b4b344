/*
 * Drives drags over folder rows in an exposed window with synthetic mouse events and checks what a
 * drag shows and what it leaves in the library tree. The fixture's build() must come first: it
 * lays out one drop target per id, wraps the draggable rows in sources and fills the two hashes
 * that the other helpers look rows up in. Press, move and release events go to the dragged row, so
 * at() turns a spot on another row into that row's coordinates. Zones and feedback are then read
 * from the widgets, and the outcome from repo() or the database.
 */
#include "library/library_ui/library_ui_fixture.h"
#include "ui/common/gestures/folder_reorder_drag.h"
#include "ui/common/feedback/timed_snack_bar.h"
#include "shell/ui_common/await_helpers.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QHash>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora::test {
namespace {

// A folder list as the library browser builds it: each row a drop target, every row but the
// trash's also a drag source, in a scrolling list. Built once; it does not follow the tree.
class FolderDrag : public LibraryUi {
  protected:
    void SetUp() override {
        LibraryUi::SetUp();
        addFolders();
        a2 = folder(a, QStringLiteral("A2"));
        a3 = folder(a, QStringLiteral("A3"));
    }
    void TearDown() override {
        // Deleting the window also deletes the list, the rows, the sources and the targets through
        // Qt parentage, so the pointers in the hashes must not be used after this. A test that
        // built nothing leaves window null, which delete accepts.
        delete window;
        drainEvents();
        LibraryOps::TearDown();
    }

    void build(const QStringList& ids, QSize size = QSize(360, 600)) {
        window = new QWidget;
        window->resize(size);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new QScrollArea(window);
        // The column follows the viewport's width, so rows need no width of their own and can grow
        // past the viewport in height, where the list scrolls.
        list->setWidgetResizable(true);
        auto* column = new QWidget;
        auto* rows = new QVBoxLayout(column);
        rows->setSpacing(2);
        for (const QString& id : ids) {
            auto* label = new QLabel(id);
            label->setFixedHeight(40);
            auto* target = new FolderReorderTarget(id, label, 8.0);
            targets.insert(id, target);
            // The trash gets no entry in sources, so its id works as the target in at() but must
            // not be passed as the dragged row: grip() would look up a null pointer.
            if (id == Repo::trashId) {
                rows->addWidget(target);
            } else {
                auto* source = new FolderDragSource(id, id, target);
                sources.insert(id, source);
                rows->addWidget(source);
            }
        }
        // The stretch takes the spare height, which keeps the rows at the top and leaves blank
        // space below a short list.
        rows->addStretch(1);
        list->setWidget(column);
        layout->addWidget(list);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }

    // Where a pointer at fraction `f` of the target row's height lies, in the dragged row's
    // coordinates (the row that holds the pointer while a drag runs).
    QPoint at(const QString& dragged, const QString& target, double f) const {
        // Both mappings use the positions at the time of the call, so a point has to be computed
        // again once the list has scrolled or the layout has changed.
        FolderReorderTarget* t = targets.value(target);
        const QPoint local(t->width() / 2, int(t->height() * f));
        return grip(dragged)->mapFromGlobal(t->mapToGlobal(local));
    }
    QWidget* grip(const QString& id) const { return sources.value(id)->row(); }

    // The press point is 30 pixels above the (10, 40) that the tests move to next, which is the
    // distance they use to start a drag.
    void press(const QString& dragged) { QTest::mousePress(grip(dragged), Qt::LeftButton, {}, QPoint(10, 10)); }
    void moveTo(const QString& dragged, QPoint p) { QTest::mouseMove(grip(dragged), p); }
    void release(const QString& dragged, QPoint p) { QTest::mouseRelease(grip(dragged), Qt::LeftButton, {}, p); }
    // Press, move past the drag distance, move onto the target at fraction f, drop there.
    void dragDrop(const QString& dragged, const QString& target, double f) {
        press(dragged);
        moveTo(dragged, QPoint(10, 40));
        moveTo(dragged, at(dragged, target, f));
        release(dragged, at(dragged, target, f));
    }

    QStringList childIds(const QString& parent) const {
        QStringList out;
        for (const LibraryNode& n : repo().childrenOf(parent))
            out.append(n.id);
        return out;
    }
    // Gives the message of the first visible bar, or an empty string if no bar is visible. Bars
    // that exist but are hidden do not count.
    QString shownMessage() const {
        const auto bars = window->findChildren<TimedSnackBar*>();
        for (TimedSnackBar* bar : bars)
            if (bar->isVisible()) return bar->message();
        return {};
    }

    QString a2, a3;
    QWidget* window = nullptr;
    QScrollArea* list = nullptr;
    QHash<QString, FolderReorderTarget*> targets;
    QHash<QString, FolderDragSource*> sources;
};

TEST_F(FolderDrag, DroppingInTheUpperQuarterOfASiblingPutsTheFolderRightBeforeIt) {
    build({a1, a2, a3});
    press(a3);
    moveTo(a3, QPoint(10, 40));
    ASSERT_TRUE(sources[a3]->dragging());
    moveTo(a3, at(a3, a1, 0.1));
    EXPECT_EQ(targets[a1]->zone(), FolderDropZone::before);
    auto* indicator = window->findChild<QWidget*>(QStringLiteral("folderDropZoneIndicator"));
    ASSERT_TRUE(indicator);
    EXPECT_TRUE(indicator->isVisible());
    EXPECT_TRUE(indicator->testAttribute(Qt::WA_TransparentForMouseEvents));
    // While dragging, the row stays in place, faded, and a label follows the pointer.
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(grip(a3)->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_DOUBLE_EQ(fade->opacity(), FolderDragSource::kDraggingOpacity);
    QWidget* label = sources[a3]->feedback();
    ASSERT_TRUE(label);
    // The label's top left corner sits exactly at the pointer, compared in global coordinates
    // because the label and the row have different origins.
    EXPECT_EQ(label->mapToGlobal(QPoint(0, 0)), grip(a3)->mapToGlobal(at(a3, a1, 0.1)));

    // Moving on to the next row clears the first row's zone.
    moveTo(a3, at(a3, a2, 0.9));
    // zone() is an optional, so this checks that there is no zone at all, not that it has some
    // particular value.
    EXPECT_FALSE(targets[a1]->zone());
    EXPECT_EQ(targets[a2]->zone(), FolderDropZone::after);

    // The pointer goes back to A1 so that the drop means "before A1": A1, A2, A3 becomes A3, A1,
    // A2.
    moveTo(a3, at(a3, a1, 0.1));
    release(a3, at(a3, a1, 0.1));
    EXPECT_EQ(childIds(a), (QStringList{a3, a1, a2}));
    // The stored index must equal the position in the list, so the siblings are numbered 0, 1, 2
    // without gaps.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(count(QStringLiteral("SELECT order_index FROM library_nodes WHERE id = ?"), {childIds(a)[i]}), i);
    EXPECT_FALSE(sources[a3]->dragging());
    EXPECT_FALSE(sources[a3]->feedback());
    EXPECT_FALSE(grip(a3)->graphicsEffect());
    EXPECT_FALSE(targets[a1]->zone());
    EXPECT_EQ(shownMessage(), QString()) << "a reorder shows nothing";
}

TEST_F(FolderDrag, ZonesFollowWhatTheTreeAllows) {
    build({Repo::inboxId, Repo::defaultId, a, a1, a2, b, Repo::trashId});
    using Z = std::optional<FolderDropZone>;
    // The default-constructed optional stands for a row that takes no drop.
    const Z before = FolderDropZone::before, into = FolderDropZone::into, after = FolderDropZone::after, none;
    struct Case {
        const char* what;
        QString dragged, target;
        double f;
        Z zone;
    };
    // Where a folder may go into the target, the quarters at the top and bottom mean before and
    // after, and the middle means into. Where it may go beside the target but not into it, the row
    // is split at half its height: 0.45 gives before, 0.55 gives after. The trash answers into
    // even at 0.1 and 0.9, since nothing may be placed next to it.
    const Case cases[] = {
        {"upper quarter", a1, a2, 0.10, before},
        {"middle", a1, a2, 0.50, into},
        {"lower quarter", a1, a2, 0.90, after},
        {"a fixed folder over a sibling's middle, upper half", Repo::inboxId, Repo::defaultId, 0.45, before},
        {"a fixed folder over a sibling's middle, lower half", Repo::inboxId, Repo::defaultId, 0.55, after},
        {"a fixed folder onto a folder of another branch", Repo::inboxId, a1, 0.5, none},
        {"onto the row of its own parent, upper half", a1, a, 0.40, before},
        {"onto the row of its own parent, lower half", a1, a, 0.60, after},
        {"onto its own child", a, a1, 0.5, none},
        {"before its own child", a, a1, 0.1, none},
        {"the trash's upper quarter", b, Repo::trashId, 0.1, into},
        {"the trash's lower quarter", a1, Repo::trashId, 0.9, into},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(targets[c.target]->zoneFor(c.dragged, QPointF(5, targets[c.target]->height() * c.f)), c.zone)
            << c.what;
    }
    // What a live drag shows is the same.
    press(a);
    moveTo(a, QPoint(10, 40));
    moveTo(a, at(a, a1, 0.5));
    EXPECT_FALSE(targets[a1]->zone());
    moveTo(a, at(a, b, 0.5));
    EXPECT_EQ(targets[b]->zone(), FolderDropZone::into);
    // The release is over A's own child, after B had shown a zone. B's earlier zone must not be
    // used for the drop, and it must be cleared.
    release(a, at(a, a1, 0.5));
    EXPECT_EQ(repo().nodeById(a)->parentId, Repo::rootId) << "a drop with no zone does nothing";
    EXPECT_FALSE(targets[b]->zone());
}

TEST_F(FolderDrag, AFolderDroppedOnTheTrashGoesIntoItAndTheMoveIsReported) {
    build({a1, a2, Repo::trashId});
    // At 0.05 an ordinary sibling would give before; the trash has to take the folder in.
    dragDrop(a2, Repo::trashId, 0.05);
    EXPECT_EQ(repo().nodeById(a2)->parentId, Repo::trashId);
    // The origin row keeps the parent the folder had before it went into the trash.
    EXPECT_EQ(originRow(QStringLiteral("folder"), a2), a);
    EXPECT_EQ(shownMessage(), text("wqmFolderMoved"));
}

TEST_F(FolderDrag, AFolderDroppedOnAnotherGoesToTheEndOfItsFolders) {
    // B needs a child already, or the end of its folders could not be told from the beginning.
    const QString b1 = folder(b, QStringLiteral("B1"));
    build({a1, a2, b});
    dragDrop(a1, b, 0.5);
    EXPECT_EQ(childIds(b), (QStringList{b1, a1}));
    EXPECT_EQ(childIds(a), (QStringList{a2, a3}));
    EXPECT_EQ(shownMessage(), text("wqmFolderMoved"));
}

TEST_F(FolderDrag, ACancelledDragLeavesEverythingAsItWas) {
    build({a1, a2});
    press(a1);
    moveTo(a1, QPoint(10, 40));
    moveTo(a1, at(a1, a2, 0.5));
    ASSERT_EQ(targets[a2]->zone(), FolderDropZone::into);
    sources[a1]->cancelDrag();
    EXPECT_FALSE(sources[a1]->dragging());
    EXPECT_FALSE(sources[a1]->feedback());
    EXPECT_FALSE(targets[a2]->zone());
    // The button is still down after the cancel, so its release arrives later and must not drop
    // the folder into A2.
    release(a1, at(a1, a2, 0.5));
    EXPECT_EQ(repo().nodeById(a1)->parentId, a);
}

TEST_F(FolderDrag, ADropTheTreeNoLongerAllowsIsRefusedWithAMessage) {
    build({a, b, a1});
    press(a);
    moveTo(a, QPoint(10, 40));
    moveTo(a, at(a, b, 0.5));
    ASSERT_EQ(targets[b]->zone(), FolderDropZone::into);
    // Meanwhile B went into A's subtree: the shown zone serves, and the move is refused.
    ASSERT_TRUE(repo().moveFolder(b, a1));
    release(a, at(a, b, 0.5));
    EXPECT_EQ(repo().nodeById(a)->parentId, Repo::rootId);
    EXPECT_EQ(repo().nodeById(b)->parentId, a1);
    EXPECT_EQ(shownMessage(), text("wqmMoveNotAllowed"));
}

TEST_F(FolderDrag, AReleaseOutsideEveryRowEndsTheDragWithoutAMove) {
    build({a1, a2});
    const QStringList order = childIds(a);
    press(a1);
    moveTo(a1, QPoint(10, 40));
    ASSERT_TRUE(sources[a1]->dragging());
    // Two rows with labels 40 pixels high end far above the bottom of a 600 pixel window, so a
    // point 5 pixels above that edge lies over the stretch and on no row.
    const QPoint outside = grip(a1)->mapFromGlobal(window->mapToGlobal(QPoint(window->width() / 2, window->height() - 5)));
    moveTo(a1, outside);
    release(a1, outside);
    EXPECT_FALSE(sources[a1]->dragging());
    EXPECT_FALSE(sources[a1]->feedback());
    EXPECT_FALSE(grip(a1)->graphicsEffect());
    EXPECT_EQ(childIds(a), order);
}

TEST_F(FolderDrag, AScrollStepGrowsWithTheDepthIntoTheEdgeBand) {
    struct Case {
        int y, step;
    };
    // A list box from 100 to 400: bands 100..148 and 352..400.
    const Case cases[] = {{250, 0}, {149, 0}, {147, -4}, {140, -8}, {110, -24}, {90, -24},
                          {351, 0}, {353, 4},  {360, 8},  {390, 24},  {420, 24}};
    for (const Case& c : cases)
        EXPECT_EQ(FolderDragSource::autoScrollStep(c.y, 100, 400), c.step) << c.y;
}

TEST_F(FolderDrag, DraggingNearTheBottomScrollsTheListDownUntilItsEnd) {
    QStringList ids;
    for (int i = 0; i < 30; ++i)
        ids.append(folder(b, QStringLiteral("F%1").arg(i, 2, 10, QLatin1Char('0'))));
    build(ids, QSize(360, 300));
    QScrollBar* bar = list->verticalScrollBar();
    // Thirty labels of 40 pixels with gaps of 2 need at least 1258 pixels in a window of 300,
    // which leaves enough range for the exact steps below.
    ASSERT_GT(bar->maximum(), 200);
    ASSERT_EQ(bar->value(), 0);
    const QString d = ids.first();
    press(d);
    moveTo(d, QPoint(10, 40));
    EXPECT_EQ(sources[d]->scrollList(), list);
    QWidget* port = list->viewport();
    // Takes a height in the viewport and maps it anew on each call, because the dragged row moves
    // with the content while the viewport stays put.
    const auto pointer = [&](int yInPort) { return grip(d)->mapFromGlobal(port->mapToGlobal(QPoint(50, yInPort))); };

    moveTo(d, pointer(port->height() - 40)); // 8 into the band
    EXPECT_EQ(bar->value(), 8);
    moveTo(d, pointer(port->height() - 2)); // deep in: the step is capped
    EXPECT_EQ(bar->value(), 8 + 24);
    // A hundred steps of 24 ask for 2400 pixels, more than the list has left, so the bar has to
    // stop at its maximum.
    for (int i = 0; i < 100; ++i)
        moveTo(d, pointer(port->height() - 2));
    EXPECT_EQ(bar->value(), bar->maximum()) << "stops at the end";
    // Ten pixels below the top is 38 into the upper band, so one capped step of 24 goes back up.
    moveTo(d, pointer(10));
    EXPECT_EQ(bar->value(), bar->maximum() - 24);
    moveTo(d, pointer(port->height() / 2));
    EXPECT_EQ(bar->value(), bar->maximum() - 24) << "no scrolling away from the edges";
    release(d, pointer(port->height() / 2));
    EXPECT_FALSE(sources[d]->scrollList());
}

} // namespace
} // namespace zelvora::test
