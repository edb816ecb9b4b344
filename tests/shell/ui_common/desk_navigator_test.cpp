/*
 * Drives a page stack through real widgets and a running event loop: a push shows its page at once
 * and returns a task, and whatever takes the page away completes that task with a result or with
 * an invalid QVariant. Waiting coroutines resume from the event loop and closed pages are deleted
 * later, so the tests check the immediate state first, then call settle() or drainEvents() and
 * check the rest. Two companions are tested along the way: the guards that maybePop() asks before
 * closing a page, and the guard a coroutine holds to learn whether its widget is still on show.
 */
#include "await_helpers.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/still_shown_guard.h"

#include <QCoro/QCoroTimer>
#include <QLabel>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace zelvora;
using zelvora::test::drainEvents;
using zelvora::test::settle;

namespace {

// The window is the only member held by value. It owns the navigator through the layout, so
// destroying a Stack takes the navigator down too. The home label is made by its member
// initializer, before the constructor body hands it over.
struct Stack {
    QWidget window;
    DeskNavigator* nav;
    QWidget* home = new QLabel(QStringLiteral("home"));
    Stack() {
        nav = new DeskNavigator(home, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(nav);
        window.resize(400, 300);
    }
};

} // namespace

TEST(DeskNavigator, AwaitedPushCompletesWithThePoppedResult) {
    Stack s;
    // A QPointer turns null when its widget is destroyed, which is how the end of the test sees
    // the deferred delete happen.
    QPointer<QWidget> page = new QLabel(QStringLiteral("page"));
    auto task = s.nav->push(page);
    EXPECT_EQ(s.nav->top(), page.data()) << "shown before anyone awaits";
    // The home is not counted: one pushed page gives a depth of 1, the home alone 0.
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_FALSE(task.isReady());

    // True means a page was taken off. The 42 travels as a QVariant into the task that push()
    // returned.
    EXPECT_TRUE(s.nav->pop(QVariant(42)));
    EXPECT_EQ(s.nav->top(), s.home);
    // This has to be asked before the event loop runs, while the popped page still exists as an
    // object.
    EXPECT_TRUE(StillShownGuard::isClosed(page)) << "marked before its deferred delete";
    const auto result = settle(std::move(task));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->toInt(), 42);
    drainEvents();
    EXPECT_TRUE(page.isNull()) << "popped pages are deleted later";
    EXPECT_FALSE(s.nav->pop()) << "the home stays";
}

TEST(DeskNavigator, PushFromACoroutineReadsInOrder) {
    Stack s;
    QStringList steps;
    // Kept in a variable because a lambda coroutine reads its captures from the lambda object,
    // which must outlive the suspended coroutine.
    auto flow = [&]() -> QCoro::Task<QString> {
        steps << QStringLiteral("before");
        const QVariant picked = co_await s.nav->push(new QLabel(QStringLiteral("picker")));
        steps << QStringLiteral("after");
        co_return picked.toString();
    };
    // The call runs up to the first suspension, so "before" is noted and the page pushed by the
    // time it returns.
    auto task = flow();
    EXPECT_EQ(steps, QStringList{QStringLiteral("before")});
    EXPECT_EQ(s.nav->depth(), 1);
    s.nav->pop(QStringLiteral("chosen"));
    EXPECT_EQ(steps.size(), 1) << "the waiter never runs inside pop()";
    // If the task never completed, the empty string would stand in and fail the comparison, so no
    // separate check for a value is needed.
    EXPECT_EQ(settle(std::move(task)).value_or(QString()), QStringLiteral("chosen"));
    EXPECT_EQ(steps.last(), QStringLiteral("after"));
}

// Each case gets a stack of its own, so a page kept by one refusal cannot affect the next. An
// exception outweighs the answer: the last case has allow set, yet counts as a refusal.
TEST(DeskNavigator, GuardsDecideBackRequests) {
    struct Case {
        const char* name;
        bool async;
        bool allow;
        bool throws;
    };
    const Case cases[] = {
        {"sync refuses", false, false, false},
        {"sync allows", false, true, false},
        {"async refuses", true, false, false},
        {"async allows", true, true, false},
        {"throwing guard keeps the page", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        QPointer<QWidget> page = new QLabel(QStringLiteral("editor"));
        auto pushed = s.nav->push(page);
        int asked = 0;
        PagePopGuard* guard = nullptr;
        if (c.async) {
            // The check suspends on a timer, so maybePop() cannot know the answer when it is
            // called and has to finish from the event loop.
            guard = PagePopGuard::install(page, PagePopGuard::AsyncCheck([&]() -> QCoro::Task<bool> {
                                              ++asked;
                                              QTimer timer;
                                              timer.start(10);
                                              co_await timer;
                                              co_return c.allow;
                                          }));
        } else {
            guard = PagePopGuard::install(page, PagePopGuard::Check([&]() -> bool {
                                              ++asked;
                                              if (c.throws) throw std::runtime_error("broken guard");
                                              return c.allow;
                                          }));
        }
        // The spy records only what is emitted after it is made, so it comes before the back
        // request.
        QSignalSpy refused(guard, &PagePopGuard::refused);
        const auto popped = settle(s.nav->maybePop(QVariant(7)));
        ASSERT_TRUE(popped.has_value());
        EXPECT_EQ(asked, 1);
        // For the throwing case this is true && !true, so the page is expected to stay.
        const bool expectClosed = c.allow && !c.throws;
        EXPECT_EQ(*popped, expectClosed);
        if (expectClosed) {
            EXPECT_EQ(s.nav->top(), s.home);
            EXPECT_EQ(settle(std::move(pushed)).value_or(QVariant()).toInt(), 7);
        } else {
            EXPECT_EQ(s.nav->top(), page.data());
            // A refusal leaves the push pending; its awaiter goes on waiting for the page's real
            // end.
            EXPECT_FALSE(pushed.isReady());
            EXPECT_EQ(refused.count(), 1);
        }
    }
}

// The back request waits 30 ms for its guard while a direct pop(), which asks no guard, takes the
// second page. The depth goes from 2 to 1 and must stay there: the late yes was meant for a page
// that is gone.
TEST(DeskNavigator, AsyncGuardAnsweringAfterThePageLeftPopsNothingElse) {
    Stack s;
    QWidget* first = new QLabel(QStringLiteral("first"));
    QWidget* second = new QLabel(QStringLiteral("second"));
    s.nav->push(first);
    s.nav->push(second);
    PagePopGuard::install(second, PagePopGuard::AsyncCheck([]() -> QCoro::Task<bool> {
                              QTimer timer;
                              timer.start(30);
                              co_await timer;
                              co_return true;
                          }));
    auto back = s.nav->maybePop();
    s.nav->pop(); // the page closes itself meanwhile
    EXPECT_EQ(s.nav->top(), first);
    // The fallback is true so that a request that never finishes fails here too.
    EXPECT_FALSE(settle(std::move(back)).value_or(true));
    EXPECT_EQ(s.nav->top(), first) << "the late answer must not close the page below";
}

TEST(DeskNavigator, PopToFirstClosesEveryPageWithNoResult) {
    Stack s;
    std::vector<QCoro::Task<QVariant>> tasks;
    QList<QPointer<QWidget>> pages;
    for (int i = 0; i < 3; ++i) {
        pages << QPointer<QWidget>(new QLabel(QString::number(i)));
        // Every page refuses, so any guard that was asked would stop the way home and show up in
        // the count of 3.
        PagePopGuard::install(pages.last(), PagePopGuard::Check([] { return false; }));
        tasks.push_back(s.nav->push(pages.last()));
    }
    // Made after the pushes, so it sees only the signals of popToFirst(): one for the whole move,
    // not one per page.
    QSignalSpy top(s.nav, &DeskNavigator::topChanged);
    EXPECT_EQ(s.nav->popToFirst(), 3) << "guards are for back requests, not for going home";
    EXPECT_EQ(s.nav->top(), s.home);
    EXPECT_EQ(s.nav->depth(), 0);
    EXPECT_EQ(top.count(), 1);
    for (auto& task : tasks) {
        const auto r = settle(std::move(task));
        ASSERT_TRUE(r.has_value());
        // Two levels are told apart: the optional says the task completed, the invalid QVariant
        // says the page closed without a result.
        EXPECT_FALSE(r->isValid());
    }
    drainEvents();
    for (const auto& p : pages)
        EXPECT_TRUE(p.isNull());
    EXPECT_EQ(s.nav->popToFirst(), 0);
}

TEST(DeskNavigator, AwaitingAPageWhoseNavigatorDiesCompletes) {
    // On the heap so that the test can destroy window and navigator while the coroutine is still
    // waiting.
    auto s = std::make_unique<Stack>();
    bool resumed = false;
    // Starts out valid, so finding it invalid at the end proves that the await delivered a value.
    QVariant seen(QStringLiteral("unset"));
    auto flow = [&](DeskNavigator* nav) -> QCoro::Task<> {
        seen = co_await nav->push(new QLabel(QStringLiteral("page")));
        resumed = true;
    };
    auto task = flow(s->nav);
    s.reset();
    EXPECT_FALSE(resumed) << "not inside the destructor";
    (void)QTest::qWaitFor([&] { return resumed; }, 3000);
    EXPECT_TRUE(resumed);
    EXPECT_FALSE(seen.isValid());
}

TEST(DeskNavigator, APageDeletedWhileOnTheStackCompletesAndLeavesIt) {
    Stack s;
    QWidget* lower = new QLabel(QStringLiteral("lower"));
    s.nav->push(lower);
    QWidget* upper = new QLabel(QStringLiteral("upper"));
    auto task = s.nav->push(upper);
    // Deleting the page directly goes round pop(). The navigator has to notice by itself, drop the
    // entry (depth 2 to 1) and complete the task.
    delete upper;
    EXPECT_EQ(s.nav->depth(), 1);
    EXPECT_EQ(s.nav->top(), lower);
    const auto r = settle(std::move(task));
    ASSERT_TRUE(r.has_value());
    EXPECT_FALSE(r->isValid());
    EXPECT_TRUE(s.nav->pop());
    EXPECT_EQ(s.nav->top(), s.home);
}

// There is no page to wait for in either case, so an awaiter would hang for good if the task
// stayed open. Nothing may be added to the stack either.
TEST(DeskNavigator, PushingNothingOrTheHomeCompletesAtOnce) {
    Stack s;
    EXPECT_TRUE(settle(s.nav->push(nullptr)).has_value());
    EXPECT_TRUE(settle(s.nav->push(s.home)).has_value());
    EXPECT_EQ(s.nav->depth(), 0);
}

TEST(DeskNavigator, KeyFindsTheNavigatorAndPagesFindTheirEntry) {
    Stack s;
    vqDeskNavKey().attach(s.nav);
    EXPECT_EQ(vqDeskNavKey().currentNavigator(), s.nav);
    auto* page = new QWidget();
    auto* inner = new QLabel(QStringLiteral("inner"), page);
    s.nav->push(page);
    EXPECT_EQ(DeskNavigator::of(inner), s.nav);
    // Asked from a nested label, the answer is the widget that was pushed, not the label or its
    // direct parent as such.
    EXPECT_EQ(DeskNavigator::pageOf(inner), page);
    EXPECT_EQ(DeskNavigator::pageOf(&s.window), nullptr);
}

// Follows one page through being on top, covered, uncovered and popped. Covering ends shown() but
// not alive(); popping ends both, even before the widget is deleted.
TEST(StillShownGuard, TracksTopAliveAndClosed) {
    Stack s;
    s.window.show();
    auto* page = new QWidget();
    auto* inner = new QLabel(QStringLiteral("inner"), page);
    s.nav->push(page);
    StillShownGuard guard(inner);
    StillShownGuard homeGuard(s.home);
    EXPECT_TRUE(guard);
    EXPECT_FALSE(homeGuard.shown()) << "covered by the pushed page";
    EXPECT_TRUE(homeGuard.alive());

    auto* cover = new QWidget();
    s.nav->push(cover);
    EXPECT_FALSE(guard.shown());
    EXPECT_TRUE(guard.alive());
    s.nav->pop();
    EXPECT_TRUE(guard.shown());

    s.nav->pop();
    EXPECT_FALSE(guard.alive()) << "a popped page waiting for its delete is gone already";
    EXPECT_FALSE(guard);
    drainEvents();
    EXPECT_EQ(guard.page(), nullptr);
    EXPECT_TRUE(homeGuard.shown());

    QWidget loose;
    StillShownGuard looseGuard(&loose);
    EXPECT_FALSE(looseGuard.shown()) << "outside a navigator: shown means visible";
    loose.show();
    EXPECT_TRUE(looseGuard.shown());
}

TEST(StillShownGuard, ACoroutineSkipsItsStepsOnceThePageIsClosed) {
    Stack s;
    auto* page = new QLabel(QStringLiteral("page"));
    s.nav->push(page);
    int applied = 0;
    auto load = [&](QLabel* target) -> QCoro::Task<> {
        // Made before the first suspension and kept in the coroutine's frame, so it watches the
        // page for the whole wait.
        StillShownGuard shown(target);
        QTimer timer;
        timer.start(20);
        co_await timer;
        // The check must come before the label is touched: after a pop the target may already be
        // destroyed, and setText() would reach a dead widget.
        if (!shown) co_return;
        ++applied;
        target->setText(QStringLiteral("loaded"));
    };
    auto first = load(page);
    s.nav->pop();
    // Carries out the deferred delete, so the first run resumes with its target gone.
    drainEvents();
    (void)QTest::qWaitFor([&] { return first.isReady(); }, 2000);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(applied, 0);

    auto* second = new QLabel(QStringLiteral("again"));
    s.nav->push(second);
    auto task = load(second);
    (void)QTest::qWaitFor([&] { return task.isReady(); }, 2000);
    // The counterpart to the first run: the page stayed, so the steps ran. The window was never
    // shown, so inside a navigator being on top is enough.
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(second->text(), QStringLiteral("loaded"));
}

namespace zelvora::test {
namespace {

// A view deep inside the page that holds back requests for itself (as the orbit does while
// immersive) keeps the page; once it lets go, the page's own guard decides.
TEST(DeskNavigator, AGuardOfAViewInsideThePageIsAskedBeforeThePagesOwn) {
    Stack s;
    QPointer<QWidget> page = new QWidget;
    // The holder puts the view two levels below the page, so its guard is found only by looking
    // deeper than the page's direct children.
    auto* holder = new QWidget(page);
    auto* view = new QLabel(QStringLiteral("orbit"), holder);
    bool viewHolds = true;
    int pageAsked = 0;
    PagePopGuard* inner = PagePopGuard::install(view, PagePopGuard::Check([&] { return !viewHolds; }));
    // Being refused is what makes the view let go. The first request finds viewHolds true and
    // stops there; the second finds it false and moves on to the page's guard.
    QObject::connect(inner, &PagePopGuard::refused, [&] { viewHolds = false; });
    PagePopGuard::install(page, PagePopGuard::Check([&] {
                              ++pageAsked;
                              return true;
                          }));
    auto pushed = s.nav->push(page);
    // Compared as an optional, so a request that never answers does not pass for a refusal.
    EXPECT_EQ(settle(s.nav->maybePop(QVariant())), std::optional<bool>(false));
    EXPECT_EQ(s.nav->top(), page.data()) << "the first back only lets the view go";
    EXPECT_EQ(pageAsked, 0);
    EXPECT_EQ(settle(s.nav->maybePop(QVariant())), std::optional<bool>(true));
    EXPECT_EQ(pageAsked, 1);
    EXPECT_EQ(s.nav->top(), s.home);
}

} // namespace
} // namespace zelvora::test
