/*
 * Tests the floating compose windows in two layers. The geometry cases call the frame state's
 * calculations directly with fractional rectangles, without showing a window. The others open
 * frames over a real main window, with a text field standing in for the compose, and drive them by
 * mouse. openOne() ties together what a test needs: the frame, the child, the completion callback
 * and the result of the wait. The list of open frames is shared by the whole program, so tests and
 * loops delete their frames before the next case starts.
 */
#include "mail/compose/compose_window_fixture.h"

#include "support/qstring_print.h"
#include "support/qtry.h"
#include "ui/mail/compose/mail_compose_window.h"
#include "ui/mail/compose/mail_recipient_chips.h"

#include <QCoro/QCoroTask>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace zelvora::test {

// Reaches the underscore members of the frame and its state, so the geometry can be checked with
// plain numbers instead of mouse events.
struct ComposeFrameProbe {
    static QRectF initial(QSizeF screen, int index) { return ComposeFrameState::_initial(screen, index); }
    static QRectF clamp(QRectF r, QSizeF screen) { return ComposeFrameState::_clamp(r, screen); }
    static void resize(ComposeFrameState& s, double dl, double dr, double db) { s._resize(dl, dr, db); }
    static void setRect(ComposeFrameState& s, QRectF r) { s._rect = r; }
    static ComposeFrameState& state(ComposeFrame* f) { return f->_state; }
};

namespace {

using P = ComposeFrameProbe;

void expectRect(QRectF got, QRectF want, const char* what) {
    // A tolerance is needed because values such as 75.6 and 928.8 have no exact form in a double.
    EXPECT_NEAR(got.left(), want.left(), 1e-6) << what;
    EXPECT_NEAR(got.top(), want.top(), 1e-6) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-6) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-6) << what;
}

TEST(ComposeFrameGeometry, InitialPlacesCascadeBy28FromTheCentre) {
    // The first window is centred: on 1920 x 1080 a size of 1380 x 928.8 leaves (1920 - 1380) / 2
    // = 270 and (1080 - 928.8) / 2 = 75.6. Index 1 adds 28 to both. Index 9 would add 252 and
    // reach 382, 301 on the 1000 x 700 screen, but stops at 1000 - 740 = 260 and 700 - 602 = 98.
    // On small screens 12 pixels stay free on each side, so 730 leaves a width of 706.
    struct Case {
        const char* what;
        QSizeF screen;
        int index;
        QRectF rect;
    } cases[] = {
        {"1920x1080 first", {1920, 1080}, 0, {270, 75.6, 1380, 928.8}},
        {"1920x1080 second", {1920, 1080}, 1, {298, 103.6, 1380, 928.8}},
        {"1000x700 first", {1000, 700}, 0, {130, 49, 740, 602}},
        {"730x700 first", {730, 700}, 0, {12, 49, 706, 602}},
        // Far down the cascade the window stops at the right and bottom edges.
        {"1000x700 tenth", {1000, 700}, 9, {260, 98, 740, 602}},
        {"tiny screen", {500, 400}, 0, {12, 12, 476, 376}},
    };
    for (const Case& c : cases) expectRect(P::initial(c.screen, c.index), c.rect, c.what);
    // Shown, the 706-wide window of the 730-wide screen keeps the minimum width.
    expectRect(P::clamp(P::initial({730, 700}, 0), {730, 700}), {12, 49, 720, 602}, "730 shown");
}

TEST(ComposeFrameGeometry, ClampKeeps120PixelsAndTheTitleBarOnScreen) {
    const QSizeF screen(1920, 1080);
    const QRectF r(270, 75.6, 1380, 928.8);
    // The left edge may run from 120 minus the width to the screen width minus 120, here from
    // -1260 to 1800. The top runs from 0 to the screen height minus 40, so a title bar's height
    // stays visible at the bottom but nothing goes above the top. Size is limited to the screen,
    // yet the minimum of 720 x 520 wins when the screen is smaller.
    struct Case {
        const char* what;
        QRectF in;
        QRectF out;
    } cases[] = {
        {"far left", r.translated(-5000, 0), {120 - 1380, 75.6, 1380, 928.8}},
        {"far right", r.translated(5000, 0), {1920 - 120, 75.6, 1380, 928.8}},
        {"up", r.translated(0, -500), {270, 0, 1380, 928.8}},
        {"down", r.translated(0, 5000), {270, 1040, 1380, 928.8}},
        {"too small", {10, 10, 100, 100}, {10, 10, 720, 520}},
        {"larger than the screen", {0, 0, 4000, 3000}, {0, 0, 1920, 1080}},
        {"screen under the minimum", {0, 0, 900, 900}, {0, 0, 720, 520}},
    };
    for (const Case& c : cases) {
        // The case is recognised by its label, so a change to that text must be made in both
        // places or the case runs on the large screen.
        const QSizeF s = QString::fromLatin1(c.what) == QLatin1String("screen under the minimum") ? QSizeF(600, 400) : screen;
        expectRect(P::clamp(c.in, s), c.out, c.what);
    }
}

TEST(ComposeFrameGeometry, ResizeStopsAtTheMinimumSize) {
    // The start rectangle spans 200 to 1280 across. Pulling its left edge in by 900 would leave a
    // width of 180, so it stops at 720 and the left side lands on 1280 - 720 = 560, with the right
    // side unmoved. Pulling the right edge in by 900 also stops at 720, but the left side stays at
    // 200. The top is not changed by a resize.
    struct Case {
        const char* what;
        double dl, dr, db;
        QRectF out;
    } cases[] = {
        {"left edge in", 900, 0, 0, {1000 + 280 - 720, 100, 720, 600}},
        {"right edge in", 0, -900, 0, {200, 100, 720, 600}},
        {"bottom edge up", 0, 0, -500, {200, 100, 1080, 520}},
        {"corner out", -50, 0, 40, {150, 100, 1130, 640}},
        {"right and bottom", 0, 30, 10, {200, 100, 1110, 610}},
    };
    for (const Case& c : cases) {
        ComposeFrameState s(0);
        P::setRect(s, {200, 100, 1080, 600});
        P::resize(s, c.dl, c.dr, c.db);
        expectRect(*s.rect(), c.out, c.what);
    }
}

class ComposeWindowTest : public Mc2Fixture {
  protected:
    void SetUp() override {
        Mc2Fixture::SetUp();
        // An index is the number of windows already open, so a frame left from another test would
        // shift the first place.
        for (ComposeFrame* f : MailComposeWindows::frames()) delete f;
    }
    void TearDown() override {
        for (ComposeFrame* f : MailComposeWindows::frames()) delete f;
        Mc2Fixture::TearDown();
    }
    struct Opened {
        // The outer optional fills once the wait ends; the inner one is the answer, empty when the
        // window ended without one.
        std::shared_ptr<std::optional<std::optional<bool>>> result = std::make_shared<std::optional<std::optional<bool>>>();
        MailComposeWindows::Complete complete;
        // Turns null when the field is deleted, which is how tests see whether the compose
        // survived. The frame below is a plain pointer and must not be used after its window has
        // closed.
        QPointer<QLineEdit> child;
        ComposeFrame* frame = nullptr;
    };
    // A window holding a stand-in compose: a text field.
    Opened openOne(const QString& title = QStringLiteral("Kim <kim@example.org>")) {
        Opened o;
        // Captures the local o by reference, which holds because the builder runs inside open(),
        // before this function returns.
        auto builder = [&o](const MailComposeWindows::Complete& complete) -> QWidget* {
            o.complete = complete;
            auto* edit = new QLineEdit;
            edit->setObjectName(QStringLiteral("stand-in-compose"));
            o.child = edit;
            return edit;
        };
        auto task = MailComposeWindows::open(host, builder, title);
        // The window is the context, so the result stops arriving once the window is deleted. A
        // test that deletes it needs a context of its own.
        QCoro::connect(std::move(task), window.get(), [r = o.result](std::optional<bool> v) { *r = v; });
        o.frame = MailComposeWindows::frames().last();
        return o;
    }
    QWidget* layer() const { return window->findChild<QWidget*>(QStringLiteral("mcw-layer")); }
    static QToolButton* button(ComposeFrame* f, const char* name) {
        // One name can belong to several buttons, for the different shapes of a frame; the one
        // visible within the frame is meant.
        for (QToolButton* b : f->findChildren<QToolButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(f)) return b;
        return nullptr;
    }
    static QWidget* titleOf(ComposeFrame* f) {
        for (QWidget* w : f->findChildren<QWidget*>(QStringLiteral("mcw-title")))
            if (w->isVisible()) return w;
        return nullptr;
    }
    static void drag(QWidget* w, QPoint from, QPoint by) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        // Built by hand so that the move reports the left button as held down, as in a real drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(from + by), w->mapToGlobal(QPointF(from + by)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(w, &move);
        QTest::mouseRelease(w, Qt::LeftButton, {}, from + by);
    }
};

TEST_F(ComposeWindowTest, TwoWindowsCascadeAndMoveWhileThePageBelowStaysUsable) {
    openWindow(1920, 1080);
    auto* below = new QPushButton(QStringLiteral("below"), host);
    below->setGeometry(5, 5, 100, 30);
    int belowClicks = 0;
    QObject::connect(below, &QPushButton::clicked, [&belowClicks] { ++belowClicks; });
    below->show();

    Opened a = openOne();
    Opened b = openOne(QStringLiteral("Lee <lee@example.org>"));
    settle();
    EXPECT_EQ(a.frame->index(), 0);
    EXPECT_EQ(b.frame->index(), 1);
    // The widget is placed on whole pixels: 75.6 becomes 76 and 928.8 becomes 929. The state keeps
    // the fractions, which is why the moves below are checked against both.
    EXPECT_EQ(a.frame->geometry(), QRect(270, 76, 1380, 929));
    EXPECT_EQ(b.frame->geometry(), QRect(298, 104, 1380, 929));
    EXPECT_TRUE(a.child && a.child->isVisible());
    ASSERT_TRUE(layer());
    EXPECT_EQ(layer()->geometry(), window->rect());
    shot(window.get(), QStringLiteral("windows-stacked-en"));

    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(belowClicks, 1);

    // From 298, 103.6 the move leads to 198, 153.6, drawn at 154. The next two drags overshoot on
    // purpose and stop at the limits: top 0, then left -1260 and top 1040.
    drag(titleOf(b.frame), QPoint(60, 20), QPoint(-100, 50));
    expectRect(*b.frame->state().rect(), {198, 153.6, 1380, 928.8}, "moved");
    EXPECT_EQ(b.frame->geometry().topLeft(), QPoint(198, 154));
    drag(titleOf(b.frame), QPoint(60, 20), QPoint(0, -5000));
    EXPECT_EQ(b.frame->state().rect()->top(), 0);
    drag(titleOf(b.frame), QPoint(60, 20), QPoint(-5000, 5000));
    EXPECT_EQ(b.frame->state().rect()->left(), 120 - 1380);
    EXPECT_EQ(b.frame->state().rect()->top(), 1080 - 40);
}

TEST_F(ComposeWindowTest, TheFirstWindowOnEachMainWindowSize) {
    // In the 730 case the second window starts at 12 + 28 = 40 but is held at 730 - 706 = 24, and
    // then widens to 720. At 640 x 480 both windows exceed the main window, because the minimum
    // size wins.
    struct Case {
        QSize window;
        QRect first, second;
    } cases[] = {
        {{1920, 1080}, {270, 76, 1380, 929}, {298, 104, 1380, 929}},
        {{1000, 700}, {130, 49, 740, 602}, {158, 77, 740, 602}},
        // 706 wide at first, shown at the minimum of 720.
        {{730, 700}, {12, 49, 720, 602}, {24, 77, 720, 602}},
        // Smaller than the minimum: 720 x 520 and the title bar inside.
        {{640, 480}, {12, 12, 720, 520}, {24, 24, 720, 520}},
    };
    for (const Case& c : cases) {
        openWindow(c.window.width(), c.window.height());
        Opened a = openOne();
        Opened b = openOne();
        settle();
        EXPECT_EQ(a.frame->geometry(), c.first) << c.window.width();
        EXPECT_EQ(b.frame->geometry(), c.second) << c.window.width();
        // Without this the next size would start at index 2 instead of 0.
        for (ComposeFrame* f : MailComposeWindows::frames()) delete f;
        window.reset();
    }
}

TEST_F(ComposeWindowTest, HandlesResizeAndPinAtTheMinimum) {
    openWindow(1920, 1080);
    Opened a = openOne();
    settle();
    auto* left = a.frame->findChild<QWidget*>(QStringLiteral("mcw-edge-left"));
    auto* right = a.frame->findChild<QWidget*>(QStringLiteral("mcw-edge-right"));
    auto* bottom = a.frame->findChild<QWidget*>(QStringLiteral("mcw-edge-bottom"));
    auto* corner = a.frame->findChild<QWidget*>(QStringLiteral("mcw-corner-br"));
    ASSERT_TRUE(left && right && bottom && corner);
    // The side handles leave 8 pixels free at both ends, so they do not reach into the corners.
    EXPECT_EQ(left->geometry(), QRect(0, 8, 6, a.frame->height() - 16));
    EXPECT_EQ(bottom->geometry(), QRect(8, a.frame->height() - 6, a.frame->width() - 16, 6));
    EXPECT_EQ(corner->size(), QSize(16, 16));
    EXPECT_EQ(left->cursor().shape(), Qt::SizeHorCursor);
    EXPECT_EQ(bottom->cursor().shape(), Qt::SizeVerCursor);

    // Taken before the drag, because pulling the left edge has to leave the right one where it was
    // even when the width stops at the minimum.
    const double rightEdge = a.frame->state().rect()->right();
    drag(left, QPoint(3, 100), QPoint(2000, 0));
    EXPECT_EQ(a.frame->state().rect()->width(), 720);
    EXPECT_EQ(a.frame->state().rect()->right(), rightEdge);
    drag(bottom, QPoint(50, 3), QPoint(0, -2000));
    EXPECT_EQ(a.frame->state().rect()->height(), 520);
    // The corner starts from the minimum reached above: 720 + 100 = 820 and 520 + 60 = 580.
    drag(corner, QPoint(8, 8), QPoint(100, 60));
    EXPECT_EQ(a.frame->state().rect()->width(), 820);
    EXPECT_EQ(a.frame->state().rect()->height(), 580);
    EXPECT_EQ(a.frame->size(), QSize(820, 580));
}

TEST_F(ComposeWindowTest, MaximiseAndMinimiseKeepThePlaceAndTheCompose) {
    openWindow(1000, 700);
    Opened a = openOne();
    Opened b = openOne();
    settle();
    const QRect placeA = a.frame->geometry();
    a.child->setText(QStringLiteral("half a sentence"));

    QTest::mouseClick(button(a.frame, "mcw-maximize"), Qt::LeftButton);
    // A margin of 8 on each side: 1000 - 16 = 984 and 700 - 16 = 684.
    EXPECT_EQ(a.frame->geometry(), QRect(8, 8, 984, 684));
    EXPECT_EQ(button(a.frame, "mcw-maximize")->toolTip(), QStringLiteral("Restore"));
    EXPECT_TRUE(a.frame->findChild<QWidget*>(QStringLiteral("mcw-edge-left"))->isHidden());
    MailComposeWindows::bringToFront(a.frame);
    shot(window.get(), QStringLiteral("window-maximized-en"));
    // Dragging the title of a maximised window moves nothing; a double tap restores it.
    drag(titleOf(a.frame), QPoint(60, 20), QPoint(50, 50));
    EXPECT_EQ(a.frame->geometry(), QRect(8, 8, 984, 684));
    // The place held before maximising has to come back exactly, so the ignored drag above must
    // not have changed it either.
    QTest::mouseDClick(titleOf(a.frame), Qt::LeftButton, {}, QPoint(60, 20));
    EXPECT_EQ(a.frame->geometry(), placeA);

    QTest::mouseClick(button(a.frame, "mcw-minimize"), Qt::LeftButton);
    QTest::mouseClick(button(b.frame, "mcw-minimize"), Qt::LeftButton);
    // Pills stack from the lower right corner. The first lies at 644, 644; the second is 12
    // further left and 48 further up, at 632, 596, which leaves 8 pixels between two pills 40
    // high.
    EXPECT_EQ(a.frame->geometry(), QRect(1000 - 16 - 340, 700 - 16 - 40, 340, 40));
    EXPECT_EQ(b.frame->geometry(), QRect(1000 - 28 - 340, 700 - 64 - 40, 340, 40));
    // Minimising hides the compose but must not delete it, or the text typed so far would be lost.
    EXPECT_TRUE(a.child);
    EXPECT_FALSE(a.child->isVisible());
    EXPECT_EQ(button(a.frame, "mcw-restore")->toolTip(), QStringLiteral("Restore"));
    EXPECT_EQ(titleOf(a.frame)->toolTip(), QStringLiteral("Mail being written"));
    EXPECT_EQ(titleOf(a.frame)->cursor().shape(), Qt::PointingHandCursor);
    shot(window.get(), QStringLiteral("window-pills-en"));

    // A tap on the pill's title restores the window as it was.
    QTest::mouseClick(titleOf(a.frame), Qt::LeftButton, {}, QPoint(30, 20));
    EXPECT_EQ(a.frame->geometry(), placeA);
    EXPECT_TRUE(a.child->isVisible());
    EXPECT_EQ(a.child->text(), QStringLiteral("half a sentence"));
    QTest::mouseClick(button(b.frame, "mcw-restore"), Qt::LeftButton);
    EXPECT_EQ(b.frame->geometry().size(), QSize(740, 602));
}

TEST_F(ComposeWindowTest, APressBringsAWindowBehindToTheFront) {
    openWindow(1920, 1080);
    Opened a = openOne();
    Opened b = openOne();
    settle();
    auto stack = [this] {
        QList<ComposeFrame*> order;
        // Child widgets are listed from bottom to top, so this order is what is seen on screen. It
        // is compared with frames() because the list and the widgets have to agree.
        for (QObject* o : layer()->children())
            if (auto* f = qobject_cast<ComposeFrame*>(o); f && !f->isHidden()) order << f;
        return order;
    };
    EXPECT_EQ(stack(), (QList<ComposeFrame*>{a.frame, b.frame}));
    // A press on b, on top already, changes nothing.
    QTest::mouseClick(b.child, Qt::LeftButton);
    EXPECT_EQ(MailComposeWindows::frames(), (QList<ComposeFrame*>{a.frame, b.frame}));
    // A press inside a, on a part b does not cover, brings it up.
    QTest::mouseClick(a.child, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(MailComposeWindows::frames(), (QList<ComposeFrame*>{b.frame, a.frame}));
    EXPECT_EQ(stack(), (QList<ComposeFrame*>{b.frame, a.frame}));
}

TEST_F(ComposeWindowTest, TheFutureTellsHowTheWindowClosed) {
    openWindow(1920, 1080);
    Opened closed = openOne();
    Opened sent = openOne();
    Opened twice = openOne();
    QTest::mouseClick(button(closed.frame, "mcw-close"), Qt::LeftButton);
    sent.complete(true);
    // The first completion decides; the later true must not replace the empty answer.
    twice.complete(std::nullopt);
    twice.complete(true);
    QTRY_VERIFY_WITH_TIMEOUT(closed.result->has_value() && sent.result->has_value() && twice.result->has_value(), 10000);
    EXPECT_EQ(**closed.result, std::optional<bool>(false));
    EXPECT_EQ(**sent.result, std::optional<bool>(true));
    EXPECT_EQ(**twice.result, std::nullopt);
    // The results are there before the windows are necessarily gone, so the list is waited for
    // separately.
    QTRY_VERIFY_WITH_TIMEOUT(MailComposeWindows::frames().isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!closed.child, 10000); // the compose inside went with its window
    EXPECT_TRUE(layer()->isHidden());

    // Indexes are the count of open windows, never renumbered.
    Opened first = openOne();
    Opened second = openOne();
    first.complete(false);
    QTRY_VERIFY_WITH_TIMEOUT(MailComposeWindows::frames().size() == 1, 10000);
    // One window is still open here, so the third gets index 1, the same as the second, and starts
    // at the same place in the cascade.
    Opened third = openOne();
    EXPECT_EQ(second.frame->index(), 1);
    EXPECT_EQ(third.frame->index(), 1);
}

TEST_F(ComposeWindowTest, AWindowThatGoesWithTheProgramStillEndsItsWait) {
    openWindow(1000, 700);
    Opened a = openOne();
    auto result = a.result;
    // The task's context is the window: hold the result through a context that outlives it.
    QObject keeper;
    // Opened directly rather than through openOne(), whose result depends on the window that is
    // about to be deleted.
    auto task = MailComposeWindows::open(host, [](const MailComposeWindows::Complete&) { return new QLineEdit; }, QStringLiteral("x"));
    auto late = std::make_shared<std::optional<std::optional<bool>>>();
    QCoro::connect(std::move(task), &keeper, [late](std::optional<bool> v) { *late = v; });
    // Deleting the main window takes the frames along. The wait has to end with nullopt, which
    // keeps this apart from the false of the close button.
    window.reset();
    QTRY_VERIFY_WITH_TIMEOUT(late->has_value(), 10000);
    EXPECT_EQ(**late, std::nullopt);
    EXPECT_TRUE(MailComposeWindows::frames().isEmpty());
}

TEST_F(ComposeWindowTest, AComposeThatCannotBeMadeLeavesNoWindow) {
    openWindow(1000, 700);
    auto task = MailComposeWindows::open(host, [](const MailComposeWindows::Complete&) -> QWidget* {
        throw std::runtime_error("no compose");
    }, QStringLiteral("x"));
    auto error = std::make_shared<QString>();
    // An exception from the builder is stored in the task and thrown again at the co_await, so it
    // has to be caught inside a coroutine.
    auto run = [](QCoro::Task<std::optional<bool>> t, std::shared_ptr<QString> into) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            *into = QString::fromUtf8(e.what());
        }
    };
    auto runner = run(std::move(task), error);
    QTRY_COMPARE_WITH_TIMEOUT(*error, QStringLiteral("no compose"), 10000);
    EXPECT_TRUE(MailComposeWindows::frames().isEmpty());
    // Checks the widgets as well as the list, so that a half-built frame cannot stay behind in the
    // window.
    EXPECT_TRUE(window->findChildren<ComposeFrame*>().isEmpty());
}

TEST_F(ComposeWindowTest, ShrinkingTheMainWindowKeepsEveryTitleBarReachable) {
    struct Case {
        QSize to;
    } cases[] = {{{1000, 700}}, {{730, 600}}, {{640, 480}}};
    for (const Case& c : cases) {
        openWindow(1920, 1080);
        Opened a = openOne();
        Opened b = openOne();
        settle();
        // Puts the window near the lower edge: the top would reach 1103.6 and stops at 1040. That
        // lies below each of the smaller sizes, so shrinking has to pull it back, to 660 at most
        // for a height of 700.
        drag(titleOf(b.frame), QPoint(60, 20), QPoint(500, 1000));
        window->resize(c.to);
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(layer()->size(), c.to, 10000);
        for (ComposeFrame* f : {a.frame, b.frame}) {
            const QRect g = f->geometry();
            EXPECT_GE(g.width(), 720);
            EXPECT_GE(g.height(), 520);
            EXPECT_GE(g.top(), 0);
            EXPECT_LE(g.top(), std::max(0, c.to.height() - 40));
            // QRect::right() is left + width - 1, hence the 119 for a strip of 120 visible pixels.
            EXPECT_GE(g.right(), 120 - 1);
            EXPECT_LE(g.left(), c.to.width() - 120);
            // The stored place is clamped too, not only the drawing.
            EXPECT_LE(f->state().rect()->top(), std::max(0, c.to.height() - 40));
        }
        for (ComposeFrame* f : MailComposeWindows::frames()) delete f;
        window.reset();
    }
}

TEST_F(ComposeWindowTest, SuggestionsOfAFieldInAWindowShowAboveIt) {
    store().insertContact(mk(QStringLiteral("Bora Lee"), {QStringLiteral("bora@home.net")}));
    openWindow(1400, 900);
    QPointer<ContactsAutocomplete> field;
    auto builder = [&field](const MailComposeWindows::Complete&) -> QWidget* {
        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        field = new ContactsAutocomplete(QStringLiteral("To"), {}, form);
        column->addWidget(field);
        column->addStretch(1);
        return form;
    };
    auto task = MailComposeWindows::open(host, builder, QStringLiteral("Kim <kim@example.org>"));
    settle();
    ASSERT_TRUE(field);
    // The list opens from typing, so the field needs the focus first; bo matches the Bora Lee
    // inserted above.
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), QStringLiteral("bo"));
    QWidget* list = field->optionList();
    ASSERT_TRUE(list);
    // The window laid out again (a move, a resize) comes up on its layer; the list stays above.
    MailComposeWindows::frames().last()->relayout();
    const QPoint centre = list->mapTo(window.get(), list->rect().center());
    // childAt() gives the topmost widget at that point, so the list itself comes back if no frame
    // covers it.
    EXPECT_EQ(window->childAt(centre), list);
    shot(window.get(), QStringLiteral("window-autocomplete-en"));
}

TEST_F(ComposeWindowTest, PicturesInKorean) {
    // The shared fixture's teardown sets the language back to English, so later tests do not see
    // Korean texts.
    setLanguage("ko");
    openWindow(1400, 900);
    Opened a = openOne(QString::fromUtf8("김하늘 <kim@example.org>"));
    Opened b = openOne();
    settle();
    // The tooltip puts the text for a new mail in front of the title that was passed in.
    EXPECT_TRUE(titleOf(a.frame)->toolTip().startsWith(QString::fromUtf8("새 메일  ·  김하늘")));
    shot(window.get(), QStringLiteral("windows-stacked-ko"));
    QTest::mouseClick(button(b.frame, "mcw-minimize"), Qt::LeftButton);
    QTest::mouseClick(button(a.frame, "mcw-maximize"), Qt::LeftButton);
    // The maximised window covers the corner where the pill lies, so the pill has to be raised for
    // the picture.
    MailComposeWindows::bringToFront(b.frame);
    EXPECT_EQ(button(b.frame, "mcw-restore")->toolTip(), QString::fromUtf8("복원"));
    shot(window.get(), QStringLiteral("window-maximized-pill-ko"));
}

} // namespace
} // namespace zelvora::test
