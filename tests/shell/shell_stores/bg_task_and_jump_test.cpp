/*
 * Checks two shared channels: a background task list that returns a handle for each entry, and two
 * jump buses that announce posted requests. The tests reach the same objects through instance()
 * and the request functions, so state carries over between them, and the checks on revisions and
 * first values rely on nothing earlier in the process having used them. The last test covers the
 * parser that takes a reference number out of a line of text.
 */
#include "services/shell/bg_task_manager.h"
#include "services/research/study/study_jump_bus.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

namespace zelvora {
namespace {

QStringList labels() {
    QStringList out;
    for (const auto& t : BgTaskManager::instance().tasks())
        out << t->label;
    return out;
}

TEST(BgTaskList, EntriesKeepCallOrderAndRemoveOnlyThemselves) {
    auto& mgr = BgTaskManager::instance();
    QSignalSpy spy(&mgr, &BgTaskManager::revChanged);
    int cancelled = 0;
    const BgTaskHandle first =
        showBgTaskOverlay(QStringLiteral("job one"), QStringLiteral("Cancel"), [&] { ++cancelled; });
    const BgTaskHandle second = showBgTaskOverlay(QStringLiteral("job two"), QStringLiteral("Cancel"), {});
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("job one"), QStringLiteral("job two")}));
    // The revision is compared as an absolute number: two additions bring it from 0 to 2.
    EXPECT_EQ(mgr.rev(), 2);

    // Cancelling only runs the callback. The revision goes from 2 to 3 at the remove below, so the
    // entry stays listed until its handle removes it.
    first.task().onCancel();
    EXPECT_EQ(cancelled, 1);

    first.remove();
    EXPECT_EQ(labels(), QStringList{QStringLiteral("job two")});
    EXPECT_EQ(mgr.rev(), 3);

    // A second remove finds nothing but still moves the revision on.
    first.remove();
    EXPECT_EQ(labels(), QStringList{QStringLiteral("job two")});
    EXPECT_EQ(mgr.rev(), 4);
    EXPECT_EQ(spy.count(), 4);
    EXPECT_EQ(spy.last().at(0).toInt(), 4);

    // The list is shared, and the next test expects exactly one entry after its own remove, so
    // this one must leave it empty.
    second.remove();
    EXPECT_TRUE(mgr.tasks().isEmpty());
}

TEST(BgTaskList, EqualLabelsAreStillSeparateEntries) {
    const BgTaskHandle a = showBgTaskOverlay(QStringLiteral("same"), QStringLiteral("x"), {});
    const BgTaskHandle b = showBgTaskOverlay(QStringLiteral("same"), QStringLiteral("x"), {});
    b.remove();
    ASSERT_EQ(BgTaskManager::instance().tasks().size(), 1);
    // Identity is compared by address, because equal labels cannot show which entry was removed.
    EXPECT_EQ(BgTaskManager::instance().tasks().first().get(), &a.task());
}

TEST(StudyJumpBus, EveryPostNotifiesEvenWhenEqual) {
    auto& bus = studyJumpRequest();
    EXPECT_FALSE(bus.value());
    QSignalSpy spy(&bus, &StudyJumpBus::changed);
    bus.post(StudyJump{QStringLiteral("12")});
    bus.post(StudyJump{QStringLiteral("12")});
    EXPECT_EQ(spy.count(), 2);
    ASSERT_TRUE(bus.value());
    EXPECT_EQ(bus.value()->refNumber, QStringLiteral("12"));

    // An empty StudyJump is still a request: the bus holds a value whose refNumber is unset,
    // unlike the bus before its first post, which holds no value.
    bus.post(StudyJump{});
    EXPECT_EQ(spy.count(), 3);
    EXPECT_FALSE(bus.value()->refNumber);
}

TEST(StudyJumpBus, TavirRequestsNotifyListeners) {
    auto& bus = tavirStudyJumpRequest();
    EXPECT_FALSE(bus.value());
    QSignalSpy spy(&bus, &TavirStudyJumpBus::changed);
    bus.post({});
    bus.post({});
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(bus.value());
}

TEST(StudyJump, ReferenceNumberFromTheLine) {
    struct Case {
        QString line;
        std::optional<QString> want;
    };
    // The result is the digit run directly after the first # that has one. In "# 9 and #10" the
    // space rules out the first #, so the answer is 10.
    const Case cases[] = {
        {QStringLiteral("Chapter 3 #42 — the gate"), QStringLiteral("42")},
        {QStringLiteral("#7 then #8"), QStringLiteral("7")},
        {QStringLiteral("# 9 and #10"), QStringLiteral("10")},
        {QStringLiteral("no number here"), std::nullopt},
        {QStringLiteral("#"), std::nullopt},
        // Only ASCII digits count as a reference number.
        {QStringLiteral("#\u0663\u0664"), std::nullopt},
        {QStringLiteral("#\uFF11\uFF12"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StudyJump::fromReferenceLine(c.line).refNumber, c.want) << c.line.toStdString();
}

} // namespace
} // namespace zelvora
