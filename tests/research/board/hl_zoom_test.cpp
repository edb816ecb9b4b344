#include "support/qtry.h"
#include "ui/research/board/views/rs_zoom.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>
#include <limits>

namespace zelvora::test {
namespace {

TEST(HlZoomBox, ChildIsOfferedTheBoxDividedByTheZoom) {
    const QSizeF room = RsZoom::childMax(QSizeF(800, 600), 2);
    EXPECT_DOUBLE_EQ(room.width(), 400);
    EXPECT_DOUBLE_EQ(room.height(), 300);
    // A child of that size fills the box again.
    const QSizeF box = RsZoom::boxSize(QSizeF(400, 300), 2, QSizeF(0, 0), QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(box.width(), 800);
    EXPECT_DOUBLE_EQ(box.height(), 600);
    // Too large a child is held to the box's bounds.
    const QSizeF held = RsZoom::boxSize(QSizeF(1000, 100), 2, QSizeF(0, 0), QSizeF(800, 600));
    EXPECT_DOUBLE_EQ(held.width(), 800);
    EXPECT_DOUBLE_EQ(held.height(), 200);
}

TEST(HlZoomBox, UnboundedSidesStayUnbounded) {
    const double inf = std::numeric_limits<double>::infinity();
    const QSizeF room = RsZoom::childMax(QSizeF(inf, 600), 2);
    EXPECT_TRUE(std::isinf(room.width()));
    EXPECT_DOUBLE_EQ(room.height(), 300);
    EXPECT_TRUE(std::isinf(RsZoom::childMax(QSizeF(std::nan(""), 10), 0.5).width()));
}

// A child that records where it was pressed, in its own units.
class HlZoomProbe : public QWidget {
  public:
    QPoint pressedAt{-1, -1};

  protected:
    void mousePressEvent(QMouseEvent* e) override { pressedAt = e->position().toPoint(); }
};

TEST(HlZoomBox, PointerInputIsMappedThroughTheInverseScale) {
    QWidget host;
    host.resize(800, 600);
    auto* probe = new HlZoomProbe;
    probe->setMinimumSize(10, 10);
    auto* box = new RsZoom(2, probe, &host);
    box->setGeometry(0, 0, 800, 600);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    // In units the child has half the box's size.
    QTRY_COMPARE_WITH_TIMEOUT(probe->size(), QSize(400, 300), 15000);
    EXPECT_EQ(box->_m(), QTransform::fromScale(2, 2));
    EXPECT_EQ(box->toChild(QPointF(600, 200)), QPointF(300, 100));
    EXPECT_EQ(box->fromChild(QPointF(300, 100)), QPointF(600, 200));

    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, QPoint(600, 200));
    QTRY_COMPARE_WITH_TIMEOUT(probe->pressedAt, QPoint(300, 100), 15000);

    // A new zoom lays the child out again; the same zoom changes nothing.
    box->setZoom(0.5);
    QTRY_COMPARE_WITH_TIMEOUT(probe->size(), QSize(1600, 1200), 15000);
    box->setZoom(0.5);
    EXPECT_EQ(probe->size(), QSize(1600, 1200));
    box->setZoom(std::nan(""));
    EXPECT_DOUBLE_EQ(box->zoom(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(probe->size(), QSize(800, 600), 15000);
}

// A child handed back may still be running the event that asked for it to go: it must come out
// alive, hidden, and not as a window of its own, and the box must be empty.
TEST(HlZoomBox, ATakenChildComesOutAliveHiddenAndOnItsOwn) {
    QWidget top;
    top.resize(400, 300);
    auto* box = new RsZoom(2, nullptr, &top);
    box->resize(400, 300);
    QPointer<QPushButton> child(new QPushButton(QStringLiteral("child")));
    box->setChild(child);
    top.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&top));
    EXPECT_TRUE(child->isVisible());
    QWidget* out = box->takeChild();
    EXPECT_EQ(out, child.data());
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->isVisible());
    EXPECT_EQ(child->parentWidget(), nullptr);
    EXPECT_EQ(box->child(), nullptr);
    EXPECT_EQ(box->sizeHint(), QSize(0, 0));
    EXPECT_EQ(box->takeChild(), nullptr);
    // The box takes a new child after that.
    auto* next = new QPushButton(QStringLiteral("next"));
    box->setChild(next);
    EXPECT_EQ(box->child(), next);
    delete out;
}

TEST(HlZoomBox, SizeHintIsTheChildsScaled) {
    auto* child = new QWidget;
    child->setFixedSize(300, 120);
    RsZoom box(0.5, child);
    EXPECT_EQ(box.sizeHint(), QSize(150, 60));
    box.setZoom(2);
    EXPECT_EQ(box.sizeHint(), QSize(600, 240));
    RsZoom empty(2, nullptr);
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
}

class HlModKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        RsModKeyPhysics::setModifierSource([this] { return held; });
    }
    void TearDown() override { RsModKeyPhysics::setModifierSource({}); }
    Qt::KeyboardModifiers held = Qt::NoModifier;
};

TEST_F(HlModKeys, MetaOrControlStopsUserOffsets) {
    const RsModKeyPhysics physics;
    const RsModKeyPhysics::Position mid{50, 0, 100};
    const RsModKeyPhysics::Position stuck{0, 0, 0};
    struct Case {
        Qt::KeyboardModifiers held;
        RsModKeyPhysics::Position at;
        bool accepted;
    };
    const Case cases[] = {
        {Qt::NoModifier, mid, true},
        {Qt::ShiftModifier, mid, true},
        {Qt::MetaModifier, mid, false},
        {Qt::ControlModifier, mid, false},
        {Qt::ControlModifier | Qt::ShiftModifier, mid, false},
        // Nothing to scroll and standing at 0: refused without a parent.
        {Qt::NoModifier, stuck, false},
    };
    for (const Case& c : cases) {
        held = c.held;
        EXPECT_EQ(physics.shouldAcceptUserOffset(c.at), c.accepted) << int(c.held) << " at " << c.at.pixels;
    }
}

TEST_F(HlModKeys, CombinedBehaviourKeepsTheKeyTestAndAsksTheAncestor) {
    int asked = 0;
    auto ancestor = RsModKeyPhysics::plain([&asked](const RsModKeyPhysics::Position&) {
        ++asked;
        return false;
    });
    const RsModKeyPhysics ours;
    const auto combined = ours.applyTo(ancestor);
    ASSERT_TRUE(combined->modKeyAware());
    // Without keys held the ancestor answers.
    EXPECT_FALSE(combined->shouldAcceptUserOffset({50, 0, 100}));
    EXPECT_EQ(asked, 1);
    // With Meta held the key test answers before the ancestor is asked.
    held = Qt::MetaModifier;
    EXPECT_FALSE(combined->shouldAcceptUserOffset({50, 0, 100}));
    EXPECT_EQ(asked, 1);
    // Combined once more, it is still ours on top and the ancestor below.
    held = Qt::NoModifier;
    const auto twice = combined->applyTo(RsModKeyPhysics::plain([](const RsModKeyPhysics::Position&) { return true; }));
    EXPECT_TRUE(twice->modKeyAware());
    EXPECT_FALSE(twice->shouldAcceptUserOffset({50, 0, 100}));
    EXPECT_EQ(asked, 2);
}

QWheelEvent hlWheel(QWidget* w, int dy, Qt::KeyboardModifiers mods) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    return QWheelEvent(at, w->mapToGlobal(at), QPoint(), QPoint(0, dy), Qt::NoButton, mods, Qt::NoScrollPhase, false);
}

// Records the wheels that reach it past the list.
class HlWheelSink : public QWidget {
  public:
    int wheels = 0;
    Qt::KeyboardModifiers lastMods;

  protected:
    void wheelEvent(QWheelEvent* e) override {
        ++wheels;
        lastMods = e->modifiers();
        e->accept();
    }
};

TEST_F(HlModKeys, InstalledListStandsStillUnderModifiedWheelButMovesByProgram) {
    HlWheelSink sink;
    sink.resize(200, 200);
    auto* list = new QListWidget(&sink);
    list->setGeometry(0, 0, 200, 200);
    for (int i = 0; i < 200; ++i) list->addItem(QStringLiteral("row %1").arg(i));
    RsModKeyPhysics::install(list);
    sink.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sink));
    QScrollBar* bar = list->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);

    for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::MetaModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        QWheelEvent e = hlWheel(list->viewport(), -120, mods);
        QApplication::sendEvent(list->viewport(), &e);
        EXPECT_EQ(bar->value(), 0);
        EXPECT_EQ(sink.lastMods, mods);
    }
    EXPECT_EQ(sink.wheels, 2);

    // Held on the keyboard though the event carries none: still standing.
    held = Qt::MetaModifier;
    QWheelEvent keyHeld = hlWheel(list->viewport(), -120, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &keyHeld);
    EXPECT_EQ(bar->value(), 0);

    held = Qt::NoModifier;
    QWheelEvent plain = hlWheel(list->viewport(), -120, Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &plain);
    EXPECT_GT(bar->value(), 0);

    // A zero turn moves nothing and breaks nothing.
    const int before = bar->value();
    QWheelEvent zero = hlWheel(list->viewport(), 0, Qt::MetaModifier);
    QApplication::sendEvent(list->viewport(), &zero);
    EXPECT_EQ(bar->value(), before);

    held = Qt::ControlModifier;
    list->scrollToItem(list->item(150));
    EXPECT_GT(bar->value(), before);
}

} // namespace
} // namespace zelvora::test
