#include "sync/sync_pair/sync_pair_fixture.h"

#include "support/qstring_print.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

constexpr int kBoardRoundMs = 120000;

bool boardShows(const QString& shown, const QString& entry) {
    return shown.split(u',').contains(entry);
}

// Two devices of one user, paired on 127.0.0.1 with edit sync on, each keeping the research
// board in its synced list store.
TEST_F(SyncPair, TheResearchBoardGoesBothWaysAndADeletedCardStaysDeleted) {
    pair();
    const QString one = a->ask(QStringLiteral("board new made on A"));
    ASSERT_TRUE(one.startsWith(u'r')) << one.toStdString() << a->log().toStdString();
    const QString oneOnA = one + QStringLiteral("=made on A");
    EXPECT_TRUE(boardShows(b->askUntil(QStringLiteral("board show"), [&](const QString& s) { return boardShows(s, oneOnA); }, kBoardRoundMs),
                           oneOnA))
        << b->log().toStdString();

    const QString two = b->ask(QStringLiteral("board new made on B"));
    ASSERT_TRUE(two.startsWith(u'r')) << two.toStdString();
    const QString twoOnB = two + QStringLiteral("=made on B");
    EXPECT_TRUE(boardShows(a->askUntil(QStringLiteral("board show"), [&](const QString& s) { return boardShows(s, twoOnB); }, kBoardRoundMs),
                           twoOnB))
        << a->log().toStdString();

    // An edit on each side, a round apart: both reach both.
    ASSERT_EQ(a->ask(QStringLiteral("board edit ") + one + QStringLiteral(" edited on A")), QStringLiteral("ok"));
    const QString oneEdited = one + QStringLiteral("=edited on A");
    EXPECT_TRUE(boardShows(b->askUntil(QStringLiteral("board show"), [&](const QString& s) { return boardShows(s, oneEdited); }, kBoardRoundMs),
                           oneEdited));
    ASSERT_EQ(b->ask(QStringLiteral("board edit ") + two + QStringLiteral(" edited on B")), QStringLiteral("ok"));
    const QString both = oneEdited + u',' + two + QStringLiteral("=edited on B");
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("board show"), both, kBoardRoundMs), both) << a->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("board show")), both);

    // Deleted on A; B still holds it and saves another edit: it stays deleted on both.
    ASSERT_EQ(a->ask(QStringLiteral("board del ") + one), QStringLiteral("ok"));
    const QString onlyTwo = two + QStringLiteral("=edited on B");
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("board show"), onlyTwo, kBoardRoundMs), onlyTwo) << b->log().toStdString();
    ASSERT_EQ(b->ask(QStringLiteral("board edit ") + two + QStringLiteral(" again on B")), QStringLiteral("ok"));
    const QString after = two + QStringLiteral("=again on B");
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("board show"), after, kBoardRoundMs), after) << a->log().toStdString();
    EXPECT_EQ(b->ask(QStringLiteral("board show")), after);
}

// A column the user makes and the column order reach the other device; a column deleted there
// takes its cards with it for good. (The name list itself is merged as a union, so the other
// device keeps the empty column's name.)
TEST_F(SyncPair, UserColumnsAndTheColumnOrderReachTheOtherDeviceAndADeletedColumnsCardsStayDeleted) {
    pair();
    ASSERT_EQ(a->ask(QStringLiteral("board colnew 내칸")), QStringLiteral("ok"));
    const QString card = a->ask(QStringLiteral("board newin 내칸 in my column"));
    ASSERT_TRUE(card.startsWith(u'r')) << card.toStdString();
    ASSERT_EQ(a->ask(QStringLiteral("board order 세계 정치;내칸")), QStringLiteral("ok"));
    // The order's one-time move may put the writings' column first on the device that loads it.
    const auto colsArrived = [](const QString& s) {
        return s.startsWith(QStringLiteral("내칸|")) && s.endsWith(QStringLiteral("세계 정치;내칸"));
    };
    EXPECT_TRUE(colsArrived(b->askUntil(QStringLiteral("board cols"), colsArrived, kBoardRoundMs))) << b->log().toStdString();
    const QString held = card + QStringLiteral("=in my column");
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("board show"), held, kBoardRoundMs), held);

    // Deleted on B: gone on A, and a later save on A does not bring its card back.
    ASSERT_EQ(b->ask(QStringLiteral("board coldel 내칸")), QStringLiteral("ok"));
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("board show"), QStringLiteral("none"), kBoardRoundMs), QStringLiteral("none"))
        << a->log().toStdString();
    const QString other = a->ask(QStringLiteral("board new after the delete"));
    const QString onlyOther = other + QStringLiteral("=after the delete");
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("board show"), onlyOther, kBoardRoundMs), onlyOther) << b->log().toStdString();
    EXPECT_EQ(a->ask(QStringLiteral("board show")), onlyOther);
}

// Each side edits another card before any round: every card carries its change time, so the
// merge keeps the later edit of each card, not the whole newer document.
TEST_F(SyncPair, EditsOfDifferentCardsOnBothSidesBeforeARoundBothSurvive) {
    pair();
    const QString one = a->ask(QStringLiteral("board new one"));
    const QString two = a->ask(QStringLiteral("board new two"));
    const QString made = one + QStringLiteral("=one,") + two + QStringLiteral("=two");
    ASSERT_EQ(b->askUntilEqual(QStringLiteral("board show"), made, kBoardRoundMs), made);
    ASSERT_EQ(a->ask(QStringLiteral("board edit ") + one + QStringLiteral(" edited on A")), QStringLiteral("ok"));
    ASSERT_EQ(b->ask(QStringLiteral("board edit ") + two + QStringLiteral(" edited on B")), QStringLiteral("ok"));
    const QString both = one + QStringLiteral("=edited on A,") + two + QStringLiteral("=edited on B");
    EXPECT_EQ(a->askUntilEqual(QStringLiteral("board show"), both, kBoardRoundMs), both);
    EXPECT_EQ(b->askUntilEqual(QStringLiteral("board show"), both, kBoardRoundMs), both);
}

} // namespace
} // namespace zelvora::test
