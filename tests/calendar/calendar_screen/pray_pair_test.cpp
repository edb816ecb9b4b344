// A prayer ticked on the calendar of one device shows on another of the same user after their
// sync: the page's synced text goes through two real peer programs and is read back by a page
// opened anew.
#include "calendar_screen_fixture.h"

#include "support/await_task.h"
#include "sync/sync_pair/sync_pair_fixture.h"

using namespace zelvora;
using namespace zelvora::test;

TEST_F(CalendarScreenTest, APrayerTickedOnOneDeviceShowsOnTheOtherAfterTheirSync) {
    PeerProcess a({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Desk")});
    PeerProcess b({QStringLiteral("--id"), kPairId, QStringLiteral("--name"), QStringLiteral("Laptop")});
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    for (PeerProcess* p : {&a, &b}) ASSERT_EQ(p->ask(QStringLiteral("edit 1")), QStringLiteral("ok"));
    QString aPort, aId, bId;
    pairPeers(a, b, aPort, aId, bId);
    ASSERT_FALSE(HasFatalFailure());

    // The desk's page ticks the morning prayer; its synced text is what the desk's store holds.
    auto s = open();
    awaitTask(s->_togglePray(QDate(2026, 6, 10), QStringLiteral("morning")));
    const std::optional<QString> written = ListDbSyncService::instance().get(TavirCalendarMobileScreen::kPrayKey);
    ASSERT_TRUE(written);
    ASSERT_FALSE(written->contains(QLatin1Char('\n'))) << "one mark, one line for the peer's command";
    s.reset();
    ASSERT_EQ(a.ask(QStringLiteral("put ") + TavirCalendarMobileScreen::kPrayKey + QLatin1Char(' ') + *written), QStringLiteral("ok"));
    const QString arrived = b.askUntilEqual(QStringLiteral("get ") + TavirCalendarMobileScreen::kPrayKey, *written, 120000);
    ASSERT_EQ(arrived, *written) << b.log().toStdString();

    // The laptop's page: no local marks of its own, the synced text as the laptop received it.
    Preferences::instance().remove(TavirCalendarMobileScreen::kPrayKey);
    ListDbSyncService::instance().put(TavirCalendarMobileScreen::kPrayKey, arrived);
    auto reopened = open();
    QTRY_COMPARE_WITH_TIMEOUT(chipTexts(*reopened, QStringLiteral("doneRow")), (QStringList{"Morning"}), 15000);
}
