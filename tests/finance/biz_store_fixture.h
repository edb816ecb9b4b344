/*
 * Gives finance tests a known starting state and short access to the store and its database. The
 * repository is a single instance shared by the whole process, so whatever SetUp or a test changes
 * on it has to be undone in TearDown. The static helpers build entries and look them up in the
 * store as it was last loaded.
 */
#pragma once

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/biz_repository.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "support/session_workspace.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// A fresh workspace database bound as the session database, the finance store reloaded on it,
// and the store's today fixed.
class BizStoreFixture : public ::testing::Test {
  protected:
    // The order matters: the database must be bound and the day fixed before reload(), which reads
    // the session database and posts repeating entries that are due by the store's today.
    void SetUp() override {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
        db = openFreshSessionDatabase();
        store().setTodayForTests(QDate(2025, 2, 1));
        store().reload();
    }
    void TearDown() override {
        // The override sits in the shared instance and would otherwise carry over into the next
        // test.
        store().setTodayForTests(std::nullopt);
        store().setDuringReloadForTests({});
        setSessionDatabase(nullptr);
    }

    static BizRepository& store() { return BizRepository::instance(); }
    Database& sql() { return db->sql(); }

    static FinanceEntry entry(const QString& id, const QString& date, qint64 amount = 100, const QString& repeat = {},
                              const QString& until = {}) {
        FinanceEntry e;
        e.id = id;
        e.date = date;
        e.kind = QStringLiteral("expense");
        e.category = QStringLiteral("huququllah");
        e.amount = amount;
        e.source = QStringLiteral("manual");
        e.repeat = repeat;
        e.repeatUntil = until;
        return e;
    }
    // Entries of the store that belong to a series, as their dates in ascending order.
    static QStringList postedDates(const QString& seriesId) {
        QStringList out;
        for (const FinanceEntry& e : store().entries())
            if (e.seriesId == seriesId) out.append(e.date);
        // Sorting as text gives date order because the dates are written year first with zero
        // padding.
        out.sort();
        return out;
    }
    // Returns nullptr when no loaded entry has the id, so check the result before using it.
    static const FinanceEntry* find(const QString& id) {
        for (const FinanceEntry& e : store().entries())
            if (e.id == id) return &e;
        return nullptr;
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
