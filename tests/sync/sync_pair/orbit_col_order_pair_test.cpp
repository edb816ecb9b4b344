#include "sync/sync_pair/sync_pair_fixture.h"

#include "models/app_database.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_tracks.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "support/qstring_print.h"
#include "ui/research/orbit/orbit_pick.h"

#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

constexpr int kOrderRoundMs = 120000;

// A column dragged in the orbit's pick panel: the order it makes, with a saved column that is not
// shown kept at the end, is stored under the board's key on one device and reaches the other.
TEST_F(SyncPair, AColumnOrderMadeByDraggingInTheOrbitReachesTheOtherDevice) {
    // The drop itself, in this process's own list store.
    auto db = std::make_unique<AppDatabase>(Database::openInMemory());
    listDbSyncService().ensureTableAndReload(*db);
    rsUserTracks() = {QStringLiteral("내칸"), QStringLiteral("둘째 칸"), QStringLiteral("셋째:칸|끝")};
    rsColOrder() = {QStringLiteral("안 보이는 칸"), QStringLiteral("내칸"), QStringLiteral("둘째 칸"), QStringLiteral("셋째:칸|끝")};
    RsOrbitViewParams params;
    params.pickable = true;
    _RsOrbitViewState state(params);
    _OrbitPickUi pick{state};
    const QStringList main = pick.mainCols();
    ASSERT_EQ(main, QStringList({QStringLiteral("내칸"), QStringLiteral("둘째 칸"), QStringLiteral("셋째:칸|끝")}));
    pick._pickReorder(main, 0, 99);
    const QStringList order = rsColOrder();
    ASSERT_EQ(order, QStringList({QStringLiteral("둘째 칸"), QStringLiteral("셋째:칸|끝"), QStringLiteral("내칸"),
                                  QStringLiteral("안 보이는 칸")}));
    const std::optional<QString> stored = listDbSyncService().get(QString::fromLatin1(kRsColOrderKey));
    ASSERT_TRUE(stored);
    rsUserTracks().clear();
    rsColOrder().clear();

    // The same order saved on A arrives on B as the same text under the same key, and loads there.
    pair();
    ASSERT_EQ(a->ask(QStringLiteral("board order ") + order.join(u';')), QStringLiteral("ok"));
    EXPECT_EQ(a->ask(QStringLiteral("get ") + QString::fromLatin1(kRsColOrderKey)), *stored);
    const QString got = QStringLiteral("get ") + QString::fromLatin1(kRsColOrderKey);
    EXPECT_EQ(b->askUntilEqual(got, *stored, kOrderRoundMs), *stored) << b->log().toStdString();
    // The order's one-time move may put the writings' column first on the device that loads it.
    const QString cols = b->ask(QStringLiteral("board cols"));
    EXPECT_TRUE(cols.endsWith(u'|' + order.join(u';')) || cols.endsWith(u';' + order.join(u';'))) << cols.toStdString();
}

} // namespace
} // namespace zelvora::test
