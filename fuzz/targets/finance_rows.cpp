// Finance rows and settings as a peer, a backup or an older build may have stored them: the
// input's lines are an amount, receipts_json, a date, a repeat rule, its end, and the values of
// fin_accounts_custom, custom_cat_income, a skip list and opening_balance. A reload must read
// every row, post at most the bound of occurrences, and every reader must keep to its defaults.
#include "support/fuzz_support.h"

#include "models/app_database.h"
#include "repositories/biz_repository.h"

#include <QDir>

using namespace zelvora;

namespace {

constexpr int kOccurrenceCap = 20;

std::shared_ptr<AppDatabase> financeDatabase() {
    static fuzz::InputFolder* folder = new fuzz::InputFolder;
    static const std::shared_ptr<AppDatabase> db = [] {
        auto d = AppDatabase::openForPath(QDir(folder->path()).filePath(QStringLiteral("db/tavir_scripture.sqlite")));
        d->sql().exec(QStringLiteral("PRAGMA synchronous = OFF"));
        setSessionDatabase(d);
        BizRepository::ensureTables(d->sql());
        BizRepository::instance().setTodayForTests(QDate(2025, 2, 1));
        // A small bound, through the store's own setting: an old origin reaches it within a
        // few rows, so the fuzzer meets the bound without posting thousands of rows per input.
        BizRepository::setOccurrenceCapForTests(kOccurrenceCap);
        return d;
    }();
    return db;
}

// The amount as SQLite would hold it from a careless writer: an integer, a real or a text.
QVariant storedAmount(const QString& text) {
    bool ok = false;
    const qint64 i = text.toLongLong(&ok);
    if (ok) return QVariant::fromValue<qint64>(i);
    const double d = text.toDouble(&ok);
    if (ok) return d;
    return text;
}

// The input's rows stored, read back by a reload, and every reader checked.
void checkReload(Database& sql, const QStringList& lines) {
    const auto line = [&lines](int i) { return lines.value(i); };
    sql.exec(QStringLiteral("INSERT INTO finance_entries (id, date, kind, amount, receipts_json, repeat_rule, repeat_until) "
                            "VALUES ('fz-origin', ?, '', ?, ?, ?, ?), ('fz-plain', '2025-01-01', 'income', 1, '[]', '', '')"),
              {line(2), storedAmount(line(0)), line(1), line(3), line(4)});
    sql.exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES ('fin_accounts_custom', ?), "
                            "('custom_cat_income', ?), ('recur_skip_fz-origin', ?), ('opening_balance', ?)"),
              {line(5), line(6), line(7), line(8)});

    BizRepository& store = BizRepository::instance();
    store.reload();
    const FinanceEntry* origin = nullptr;
    int posted = 0;
    for (const FinanceEntry& e : store.entries()) {
        if (e.id == u"fz-origin") origin = &e;
        if (e.seriesId == u"fz-origin") {
            ++posted;
            if (e.source != u"recur" || e.date > QStringLiteral("2025-02-01") || !e.repeat.isEmpty()) __builtin_trap();
        }
        if (e.kind.isEmpty() || e.source.isEmpty()) __builtin_trap();
    }
    if (!origin || store.entries().size() != 2 + posted || posted > kOccurrenceCap) __builtin_trap();
    if (origin->amount != BizRepository::_i(storedAmount(line(0)))) __builtin_trap();
    if (posted > 0 && !QDate::fromString(origin->date, Qt::ISODate).isValid()) __builtin_trap();

    (void)store.openingBalance();
    if (store.fundAccounts().size() < 3 || store.categoriesFor(QStringLiteral("income")).size() < 3) __builtin_trap();
    for (const FundAccount& a : store.customFundAccounts()) (void)a.toMap();
    const QList<FinanceEntry> plans = store.recurringUpcoming();
    for (int i = 0; i < plans.size(); ++i) {
        if (plans[i].date <= QStringLiteral("2025-02-01") || !plans[i].isRecurPlan()) __builtin_trap();
        if (i > 0 && plans[i - 1].date > plans[i].date) __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QStringList lines = QString::fromUtf8(fuzz::bytesOf(data, size)).split(QLatin1Char('\n'));
    const std::shared_ptr<AppDatabase> db = financeDatabase();
    Database& sql = db->sql();
    // The input's rows and all a reload posts from them live in one transaction that is rolled back
    // at the end: the next input meets the empty tables again without deleting thousands of rows.
    struct Undo {};
    try {
        sql.transaction([&] {
            checkReload(sql, lines);
            throw Undo{};
        });
    } catch (const Undo&) {
    }
    // The store still holds what this input posted; read again, it holds the empty tables, so the
    // next input starts from nothing kept by this one.
    BizRepository::instance().reload();
    return 0;
}
