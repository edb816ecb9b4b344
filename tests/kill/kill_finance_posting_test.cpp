#include "support/kill_harness.h"

#include "models/app_database.h"
#include "repositories/biz_repository.h"

#include <QDate>
#include <gtest/gtest.h>

namespace zelvora::test::kill {
namespace {

constexpr int kFinanceOccurrences = 300;

qint64 financeCount(const QString& sql) {
    return database().sql().scalar(sql).toLongLong();
}

// A weekly series long overdue, posted at the next reload in one go: a kill leaves the table as
// it was or with the whole posting, and the reload after it posts what is missing once.
TEST(KilledWrite, FinancePosting) {
    Scenario s;
    s.name = QStringLiteral("finance-posting");
    s.prepare = [] {
        openNewWorkspace(QStringLiteral("finance"));
        Database& db = database().sql();
        BizRepository::ensureTables(db);
        // The end keeps the count the same whichever day a later child starts on.
        const QDate start = QDate::currentDate().addDays(-7 * (kFinanceOccurrences + 10));
        db.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, amount, repeat_rule, repeat_until) "
                               "VALUES ('origin', ?, 'income', 25, 'weekly', ?)"),
                {BizRepository::_ymd(start), BizRepository::_ymd(start.addDays(7 * kFinanceOccurrences))});
        db.exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('kill_marker', 'kept')"));
    };
    s.write = [] {
        openWorkspaceTitled(QStringLiteral("finance"));
        BizRepository::instance().reload();
        reportStep(QStringLiteral("posted"));
    };
    s.verify = [](const Outcome& o) {
        openWorkspaceTitled(QStringLiteral("finance"));
        EXPECT_EQ(database().sql().scalar(QStringLiteral("SELECT value FROM biz_settings WHERE key = 'kill_marker'")).toString(),
                  QStringLiteral("kept"));
        const qint64 posted = financeCount(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE series_id = 'origin'"));
        EXPECT_TRUE(posted == 0 || posted == kFinanceOccurrences) << "a part of the posting survived: " << posted;
        if (o.reported(QStringLiteral("posted"))) {
            EXPECT_EQ(posted, kFinanceOccurrences);
        }
        BizRepository::instance().reload();
        BizRepository::instance().reload();
        EXPECT_EQ(financeCount(QStringLiteral("SELECT COUNT(*) FROM finance_entries WHERE series_id = 'origin'")),
                  kFinanceOccurrences);
        EXPECT_EQ(financeCount(QStringLiteral("SELECT COUNT(DISTINCT date) FROM finance_entries WHERE series_id = 'origin'")),
                  kFinanceOccurrences);
        EXPECT_EQ(BizRepository::instance().entries().size(), kFinanceOccurrences + 1);
    };
    run(s);
}

} // namespace
} // namespace zelvora::test::kill
