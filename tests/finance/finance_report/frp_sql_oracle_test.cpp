// A report's figures against plain SQL over the same database (the sqlite3 program), with rows
// whose date is no date among them, as sync and imports can leave them.

#include "finance/finance_report/frp_store_env.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"

#include <QProcess>

namespace zelvora::test {
namespace {

using FrpSqlOracle = FrpStore;

// One number from the sqlite3 program, reading the database file as it stands.
qint64 sqlNumber(const QString& dbPath, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), dbPath, sql});
    if (!p.waitForStarted(60000)) {
        ADD_FAILURE() << "sqlite3 does not start: " << p.errorString().toStdString();
        return 0;
    }
    p.waitForFinished(-1);
    const QString out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    bool ok = false;
    const qint64 v = out.toLongLong(&ok);
    EXPECT_TRUE(ok && p.exitCode() == 0) << sql.toStdString() << " gave " << out.toStdString() << " " << p.readAllStandardError().toStdString();
    return v;
}

// A day text that SQLite reads as that very day; anything else is no date to it. Going through
// the day number makes SQLite carry an impossible day over (2025-02-30 becomes 2025-03-02).
const char* const kDated = "coalesce(date(julianday(date)) = substr(date, 1, 10), 0)";

struct SqlFigures {
    qint64 opening, income, expense, undated;
};

SqlFigures sqlFigures(const QString& db, const QString& from, const QString& to) {
    const QString booked = QStringLiteral("source NOT IN ('forecast', 'recur_plan')");
    const QString signedAmount = QStringLiteral("CASE kind WHEN 'income' THEN amount ELSE -amount END");
    const QString dated = QString::fromLatin1(kDated);
    SqlFigures f;
    f.opening = sqlNumber(db, QStringLiteral("SELECT (SELECT CAST(value AS INTEGER) FROM biz_settings WHERE key = 'opening_balance') "
                                             "+ (SELECT coalesce(sum(%1), 0) FROM finance_entries WHERE %2 AND %3 AND date < '%4')")
                                  .arg(signedAmount, booked, dated, from));
    const QString inWindow = QStringLiteral("%1 AND %2 AND date >= '%3' AND date < '%4'").arg(booked, dated, from, to);
    f.income = sqlNumber(db, QStringLiteral("SELECT coalesce(sum(amount), 0) FROM finance_entries WHERE kind = 'income' AND ") + inWindow);
    f.expense = sqlNumber(db, QStringLiteral("SELECT coalesce(sum(amount), 0) FROM finance_entries WHERE kind <> 'income' AND ") + inWindow);
    f.undated = sqlNumber(db, QStringLiteral("SELECT count(*) FROM finance_entries WHERE NOT (%1) AND %2").arg(dated, booked));
    return f;
}

// A custom range names its last day; the report's end is the day after.
QString lastDay(const QString& endEx) {
    return QDate::fromString(endEx, Qt::ISODate).addDays(-1).toString(Qt::ISODate);
}

FrpOptions frpWindow(const char* type, const QString& from, const QString& to) {
    FrpOptions o;
    o.setType(QString::fromLatin1(type));
    o.range = QStringLiteral("custom");
    o.from = from;
    o.to = to;
    return o;
}

TEST_F(FrpSqlOracle, FiguresMeetPlainSqlAndUndatedRowsCountNowhere) {
    store().setSetting(QStringLiteral("opening_balance"), QStringLiteral("100000"));
    insertRows(nlohmann::json::parse(R"([
        {"id": "a", "date": "2024-04-02", "kind": "income", "category": "salary", "amount": 500000},
        {"id": "b", "date": "2024-11-30", "kind": "expense", "category": "rent", "amount": 320000},
        {"id": "c", "date": "2025-03-19", "kind": "expense", "category": "food", "amount": 12345},
        {"id": "d", "date": "2025-03-20", "kind": "income", "category": "gift", "amount": 70000},
        {"id": "e", "date": "2025-04-01T09:30:00", "kind": "expense", "category": "food", "amount": 999},
        {"id": "f", "date": "2025-12-31", "kind": "", "category": "rent", "amount": 250000},
        {"id": "x1", "date": "2025-1x-x", "kind": "expense", "category": "rent", "amount": 1, "memo": "from a peer"},
        {"id": "x2", "date": "2024-13-40", "kind": "income", "category": "gift", "amount": 40000},
        {"id": "x3", "date": "", "kind": "expense", "category": "food", "amount": 700},
        {"id": "x4", "date": "2025-3-5", "kind": "expense", "category": "food", "amount": 8000},
        {"id": "x5", "date": "2025-02-30", "kind": "expense", "category": "food", "amount": 6000},
        {"id": "x6", "date": "someday", "kind": "income", "category": "gift", "amount": 5}
    ])"));
    store().reload();
    const QString dbPath = db->path();

    // Faith years 181 and 182, each as its own window, and both together.
    const QString y181 = QStringLiteral("2024-03-20"), y182 = QStringLiteral("2025-03-20"), y183 = QStringLiteral("2026-03-20");
    for (const auto& [from, to] : {std::pair{y181, y182}, std::pair{y182, y183}, std::pair{y181, y183}}) {
        for (const char* type : {"period", "detail", "cashflow", "category"}) {
            SCOPED_TRACE(testing::Message() << type << " " << from.toStdString() << " to " << to.toStdString());
            const FrpReport r = buildFinanceReport(store(), frpWindow(type, from, lastDay(to)));
            ASSERT_EQ(std::pair(r.from, r.to), std::pair(from, to));
            const SqlFigures sql = sqlFigures(dbPath, r.from, r.to);
            EXPECT_EQ(r.opening, sql.opening);
            EXPECT_EQ(r.income, sql.income);
            EXPECT_EQ(r.expense, sql.expense);
            EXPECT_EQ(r.closing, sql.opening + sql.income - sql.expense);
            if (r.endBalance) {
                EXPECT_EQ(*r.endBalance, r.closing) << "the last line's balance is the closing";
            }
            EXPECT_EQ(r.totals.income, r.income);
            EXPECT_EQ(r.totals.expense, r.expense);
            EXPECT_EQ(r.skipped.size(), sql.undated);
            for (const FinanceEntry* e : r.entries) EXPECT_FALSE(e->id.startsWith(QLatin1Char('x'))) << e->id.toStdString();
        }
    }
    // One year closes at the figure the next opens.
    const FrpReport first = buildFinanceReport(store(), frpWindow("period", y181, lastDay(y182)));
    const FrpReport second = buildFinanceReport(store(), frpWindow("period", y182, lastDay(y183)));
    EXPECT_EQ(first.closing, second.opening);
    EXPECT_EQ(first.endBalance, std::optional<qint64>(second.opening));

    // The report names each skipped row once, by the date it holds.
    const std::optional<QString> note = frpSkippedNote(second, QStringLiteral("KRW"));
    ASSERT_TRUE(note);
    for (const char* date : {"“2025-1x-x”", "“2024-13-40”", "“”", "“2025-3-5”", "“2025-02-30”", "“someday”"})
        EXPECT_EQ(note->count(QString::fromUtf8(date)), 1) << date << " in " << note->toStdString();
    EXPECT_TRUE(note->contains(QStringLiteral("from a peer")));
    EXPECT_TRUE(note->startsWith(l10n().t(QStringLiteral("frp_noteSkipped"), {{QStringLiteral("n"), 6}, {QStringLiteral("list"), QString()}})))
        << note->toStdString();

    // A filter leaves out what it leaves out, undated rows too; a store without them has no note.
    FrpOptions incomeOnly = frpWindow("detail", y181, lastDay(y183));
    incomeOnly.kind = QStringLiteral("income");
    EXPECT_EQ(frpIds(buildFinanceReport(store(), incomeOnly).skipped), (QStringList{"x6", "x2"}));
    EXPECT_EQ(frpSkippedNote(buildFinanceReport(FrpSource{}, frpWindow("detail", y181, lastDay(y183))), QStringLiteral("KRW")),
              std::nullopt);
}

} // namespace
} // namespace zelvora::test
