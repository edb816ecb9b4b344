/*
 * Gives store tests the BizRepository singleton over a fresh database, with the date pinned. A
 * test fills the table through insertRows or loadFixtureStore and reads the result through
 * store(). Rows written straight into the table need a reload() before the store is read;
 * loadFixtureStore does that itself, insertRows leaves it to the caller.
 */
#pragma once

#include "finance/finance_report/frp_test_env.h"
#include "models/app_database.h"
#include "repositories/biz_repository.h"
#include "support/session_workspace.h"
#include "support/temp_home.h"

#include <QFile>
#include <nlohmann/json.hpp>

namespace zelvora::test {

// The finance store on a fresh workspace, with English texts and the store's today fixed.
class FrpStore : public FrpEnglish {
  protected:
    void SetUp() override {
        FrpEnglish::SetUp();
        db = openFreshSessionDatabase();
        // Pinned ahead of the reload, so that anything the load works out from today sees
        // 2026-01-15.
        store().setTodayForTests(QDate(2026, 1, 15));
        store().reload();
    }
    void TearDown() override {
        // The repository outlives the fixture, so a date left pinned would carry over into later
        // tests.
        store().setTodayForTests(std::nullopt);
        setSessionDatabase(nullptr);
    }
    static BizRepository& store() { return BizRepository::instance(); }

    // Rows as an older build or a peer leaves them, written straight into the table, in order.
    void insertRows(const nlohmann::json& entries) {
        Database& sql = db->sql();
        for (const auto& e : entries) {
            const auto text = [&e](const char* key) {
                // A missing key gives an empty text, but a value that is present and not a string
                // makes the JSON library throw.
                return QString::fromStdString(e.value(key, std::string()));
            };
            QStringList receipts;
            for (const auto& r : e.value("receipts", nlohmann::json::array()))
                receipts.append(QString::fromStdString(r.get<std::string>()));
            const QString receiptsJson = QString::fromStdString(e.value("receipts", nlohmann::json::array()).dump());
            // The bound values follow the order of the columns. A row without a source key becomes
            // manual, while an explicit empty source is written as empty.
            sql.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, category, amount, memo, account_id, "
                                    "source, fund_account, receipts_json, repeat_rule, repeat_until, series_id, "
                                    "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '2026-01-01 00:00:00')"),
                     {text("id"), text("date"), text("kind"), text("category"),
                      QVariant::fromValue<qint64>(e.value("amount", qint64(0))), text("memo"), text("account"),
                      e.contains("source") ? text("source") : QStringLiteral("manual"), text("fund"), receiptsJson,
                      text("repeat"), text("until"), text("series")});
        }
    }

    // The committed store of the hand-worked fixture: its settings, rows, and one posted
    // occurrence deleted by the user.
    void loadFixtureStore() {
        QFile file(sourceDir() + QStringLiteral("/tests/finance/finance_report/report_store.json"));
        // A failed ASSERT leaves only this function; the calling test runs on unless it checks for
        // the failure.
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const nlohmann::json fixture = nlohmann::json::parse(file.readAll().toStdString());
        for (const auto& [key, value] : fixture["settings"].items())
            store().setSetting(QString::fromStdString(key), QString::fromStdString(value.get<std::string>()));
        insertRows(fixture["entries"]);
        store().reload();
        const auto& del = fixture["deleteOccurrence"];
        const QString series = QString::fromStdString(del["series"].get<std::string>());
        const QString day = QString::fromStdString(del["date"].get<std::string>());
        QString posted;
        // The fixture names the occurrence by series and day, not by id. posted is a copy of the
        // id, so it stays valid when deleteEntry changes the list.
        for (const FinanceEntry& e : store().entries())
            if (e.seriesId == series && e.date == day) posted = e.id;
        ASSERT_FALSE(posted.isEmpty()) << "the occurrence to delete was posted";
        store().deleteEntry(posted);
    }

    std::shared_ptr<AppDatabase> db;
};

} // namespace zelvora::test
