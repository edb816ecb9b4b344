/*
 * Checks that the currency list and the rates passed to one saveFx call survive a kill as a pair.
 * Preparation saves two currencies with EUR at 0.9, and the write step saves three with EUR at
 * 0.95 and a rate for GBP. GBP occurs only in the second save, so finding it in the list or in the
 * rates tells which save that half came from.
 */
#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/biz_repository.h"

#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

// Saving the currency list and its rates: a kill leaves the old pair or the new pair, never a
// list naming a currency whose rate was not stored.
TEST(KilledWrite, FinanceExchangeRates) {
    Scenario s;
    s.name = QStringLiteral("finance-fx");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("finance-fx"));
        BizRepository::instance().reload();
        BizRepository::instance().saveFx({QStringLiteral("USD"), QStringLiteral("EUR")}, {{QStringLiteral("EUR"), 0.9}});
        database().sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('kill_marker', 'kept')"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("finance-fx"));
        BizRepository::instance().reload();
        BizRepository::instance().saveFx({QStringLiteral("USD"), QStringLiteral("EUR"), QStringLiteral("GBP")},
                                         {{QStringLiteral("EUR"), 0.95}, {QStringLiteral("GBP"), 0.8}});
        reportStep(QStringLiteral("saved"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("finance-fx"));
        BizRepository& store = BizRepository::instance();
        store.reload();
        EXPECT_EQ(store.setting(QStringLiteral("kill_marker")), QStringLiteral("kept"));
        const bool listed = store.fxCodes().contains(QStringLiteral("GBP"));
        const bool rated = store.fxManual().contains(QStringLiteral("GBP"));
        EXPECT_EQ(listed, rated) << "the list and the rates were stored apart";
        // EUR has a rate in both saves, so its value must fit the list: 0.95 when GBP is listed,
        // 0.9 when not. This catches a new GBP rate stored beside the old EUR one.
        EXPECT_EQ(store.fxManual().value(QStringLiteral("EUR")), listed ? 0.95 : 0.9);
        if (o.reported(QStringLiteral("saved"))) {
            EXPECT_TRUE(listed);
        }
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
