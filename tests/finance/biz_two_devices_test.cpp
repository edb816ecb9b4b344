/*
 * Runs the finance store on two devices that exchange their data over loopback and checks that
 * repeating entries neither double nor return after a deletion. Both devices share one process and
 * therefore one repository instance, which works on whichever database is bound as the session
 * database. Each step must bind the right device before it uses the store. An applied exchange
 * binds the receiving device itself and then runs the sync service's reloads.
 */
#include "sync/lan/sync_node_fixture.h"

#include "platform/preferences.h"
#include "repositories/biz_repository.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/sync/sync_service.h"

namespace zelvora::test {
namespace {

// Two devices, each a workspace of its own with a node on 127.0.0.1; an apply on either runs the
// sync service's reloads with that device's workspace as the session database.
class BizTwoDevices : public SyncNodeTest {
  protected:
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        appSettings().load();
        L10nService::instance().ensureLoaded();
    }
    void TearDown() override {
        BizRepository::instance().setTodayForTests(std::nullopt);
        setSessionDatabase(nullptr);
    }

    // Builds a device in a fixed order: workspace, finance table, journal, role, node, callbacks,
    // start. The clock and the apply callback are set before start(), so the node has both once it
    // runs.
    std::unique_ptr<NodeSide> financeNode(const QString& device, const QString& role) {
        auto side = std::make_unique<NodeSide>();
        // Fills just the StoreSide part of the NodeSide; the node and port are set further down.
        static_cast<StoreSide&>(*side) = makeStoreSide(device, false);
        // The finance store's own table, journaled from the start.
        side->sql().exec(QStringLiteral("DROP TABLE finance_entries"));
        // The table has to exist before install() below, which sets up the journal on it.
        BizRepository::ensureTables(side->sql());
        side->store->install(device);
        // An empty role leaves the key unwritten, as for the second device in the test.
        if (!role.isEmpty()) side->store->setMeta(QStringLiteral("role"), role);
        (void)side->store->epoch();
        side->node = std::make_unique<SyncNode>(device, QStringLiteral("name-") + device, groupId(), groupKeyA(), false,
                                                side->store);
        // Reads the fixture's time at each call, so advancing it in exchange() moves both nodes
        // together.
        side->node->clock = [this] { return now; };
        // Binds this device's database first, because the reload in afterApplied() would otherwise
        // work on the other device's data. The callback holds its own copy of the database handle.
        side->node->onApplied = [db = side->db](const QSet<QString>& tables) {
            setSessionDatabase(db);
            syncService().afterApplied(tables);
        };
        side->port = side->node->start();
        return side;
    }

    static void reloadOn(NodeSide& side) {
        setSessionDatabase(side.db);
        BizRepository::instance().reload();
    }
    // Reads the table directly, so the result depends neither on the bound session database nor on
    // what the store has loaded.
    static QStringList postedOn(NodeSide& side) {
        QStringList dates;
        for (const QVariantMap& row : side.sql().query(
                 QStringLiteral("SELECT date FROM finance_entries WHERE series_id = 'origin' ORDER BY date")))
            dates.append(row.value(QStringLiteral("date")).toString());
        return dates;
    }
    // Moves the time forward by 1000 before syncing, so changes of successive exchanges do not
    // share a time. A failed assertion leaves this helper but not the calling test, which goes on.
    void exchange(NodeSide& client, NodeSide& server) {
        now += 1000;
        const SyncPeerResult r = syncPair(client, server);
        ASSERT_EQ(r.status, QStringLiteral("ok")) << r.note.value_or(QString()).toStdString();
    }
};

TEST_F(BizTwoDevices, BothPostTheSameDaysAndKeepOneRowPerDayAndTheDeletedOneStaysAway) {
    auto a = financeNode(kA, QStringLiteral("owner"));
    auto b = financeNode(kB, QString());
    BizRepository& store = BizRepository::instance();
    // Today is the entry's own date, so saving it posts no further occurrence yet.
    store.setTodayForTests(QDate(2025, 1, 1));
    setSessionDatabase(a->db);
    FinanceEntry origin;
    origin.id = QStringLiteral("origin");
    origin.date = QStringLiteral("2025-01-01");
    origin.kind = QStringLiteral("income");
    origin.amount = 40;
    origin.source = QStringLiteral("manual");
    origin.repeat = QStringLiteral("weekly");
    store.saveEntry(origin);
    exchange(*b, *a);
    ASSERT_EQ(b->count(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE id = 'origin'")), 1);

    // Both devices reload past four of its weeks before they meet again.
    store.setTodayForTests(QDate(2025, 2, 1));
    // Weekly steps from 2025-01-01 give 8, 15, 22 and 29 January; the next, 5 February, lies after
    // the store's today of 1 February. The origin's own day is absent because postedOn() selects
    // by series id.
    const QStringList weeks{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-15"), QStringLiteral("2025-01-22"),
                            QStringLiteral("2025-01-29")};
    reloadOn(*a);
    reloadOn(*b);
    EXPECT_EQ(postedOn(*a), weeks);
    EXPECT_EQ(postedOn(*b), weeks);
    // One exchange in each direction, so that both devices have received the other's rows before
    // they are compared.
    exchange(*b, *a);
    exchange(*a, *b);
    for (NodeSide* side : {a.get(), b.get()}) {
        EXPECT_EQ(postedOn(*side), weeks) << side->device.toStdString();
        reloadOn(*side);
        // The origin and its four weeks make 5; rows doubled by the sync would give 9.
        EXPECT_EQ(store.entries().size(), 5) << "one row per day after sync on " << side->device.toStdString();
    }

    // An occurrence deleted on one device is gone on both, and no reload brings it back.
    reloadOn(*a);
    // The id is computed from the series and the day, so it can be named here without looking up
    // the row. Device a was bound again just before, as the loop above ended on b.
    store.deleteEntry(BizRepository::occurrenceId(QStringLiteral("origin"), QStringLiteral("2025-01-15")));
    exchange(*b, *a);
    const QStringList kept{QStringLiteral("2025-01-08"), QStringLiteral("2025-01-22"), QStringLiteral("2025-01-29")};
    EXPECT_EQ(postedOn(*b), kept) << "the sync service's reload after the apply did not post it again";
    reloadOn(*b);
    reloadOn(*a);
    exchange(*a, *b);
    EXPECT_EQ(postedOn(*a), kept);
    EXPECT_EQ(postedOn(*b), kept);

    // The next week falls due on the receiving device through the reload after an apply.
    store.setTodayForTests(QDate(2025, 2, 5));
    setSessionDatabase(a->db);
    // Gives a something new to send, since the reload on b is triggered by an applied change and
    // not by the date.
    store.setSetting(QStringLiteral("currency"), QStringLiteral("KRW"));
    exchange(*b, *a);
    EXPECT_EQ(postedOn(*b).last(), QStringLiteral("2025-02-05"));
    exchange(*a, *b);
    // Both devices may come to post 5 February by themselves, and it must still end up as a single
    // row.
    EXPECT_EQ(a->count(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE series_id = 'origin' AND date = '2025-02-05'")), 1);
}

} // namespace
} // namespace zelvora::test
