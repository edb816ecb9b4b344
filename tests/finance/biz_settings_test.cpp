/*
 * Checks how the finance store reads and writes what it keeps as key and value texts: currency,
 * opening balance, first revenue year, custom fund accounts and custom categories. The tests go
 * through the store's public calls and drop to SQL where a row has to be malformed or written
 * behind the store's back. Such rows count after reload(), while values written with setSetting()
 * are read back at once. Built-in accounts and categories come first in the combined lists, with
 * the custom ones appended.
 */
#include "finance/biz_store_fixture.h"

#include <QSignalSpy>

namespace zelvora::test {
namespace {

using BizSettings = BizStoreFixture;

// Keeps the order of the accounts, so comparing the result also checks the order in which the
// store lists them.
QStringList bizAccountIds(const QList<FundAccount>& accounts) {
    QStringList ids;
    for (const FundAccount& a : accounts) ids.append(a.id);
    return ids;
}

TEST_F(BizSettings, AnEmptyBookHasItsDefaults) {
    EXPECT_EQ(store().currency(), QStringLiteral("USD"));
    EXPECT_EQ(store().openingBalance(), 0);
    EXPECT_EQ(store().revenueStartYear(), 2026);
    EXPECT_EQ(bizAccountIds(store().fundAccounts()), (QStringList{QStringLiteral("card"), QStringLiteral("loan"), QStringLiteral("bank")}));
    // A built-in account has its id as its type and an empty name, so code that shows one must get
    // its label from the id.
    for (const FundAccount& a : store().fundAccounts()) {
        EXPECT_TRUE(a.isDefault());
        EXPECT_EQ(a.type, a.id);
        EXPECT_EQ(a.name, QString());
    }
    EXPECT_EQ(store().categoriesFor(QStringLiteral("income")),
              (QStringList{QStringLiteral("fundraising"), QStringLiteral("charity_event"), QStringLiteral("contribution_saving")}));
    // Just the exact text "income" selects the income list; an unknown or empty kind is answered
    // with the expense list, not with an empty one.
    for (const char* kind : {"expense", "", "gift"})
        EXPECT_EQ(store().categoriesFor(QString::fromLatin1(kind)),
                  (QStringList{QStringLiteral("feast_contribution"), QStringLiteral("huququllah")}))
            << kind;
}

TEST_F(BizSettings, StoredValuesOfWrongShapesFallBackToTheirDefaults) {
    // One key is stored per case, so the other expected column is that setting's default. A
    // fraction is not rounded: "12.5" gives 0, not 12. The twenty-digit number exceeds the qint64
    // maximum of 9223372036854775807 and gives 0 as well, not a clamped value.
    const struct {
        const char* key;
        const char* value;
        qint64 opening;
        int startYear;
    } cases[] = {
        {"opening_balance", "1500", 1500, 2026},
        {"opening_balance", "-20", -20, 2026},
        {"opening_balance", "12.5", 0, 2026},
        {"opening_balance", "lots", 0, 2026},
        {"opening_balance", "99999999999999999999", 0, 2026},
        {"revenue_start_year", "2019", 0, 2019},
        {"revenue_start_year", "soon", 0, 2026},
        {"revenue_start_year", "", 0, 2026},
    };
    for (const auto& c : cases) {
        // Without the delete, a key stored by an earlier case would still be there and the other
        // column would not show its default.
        sql().exec(QStringLiteral("DELETE FROM biz_settings"));
        sql().exec(QStringLiteral("INSERT INTO biz_settings (key, value) VALUES (?, ?)"),
                   {QString::fromLatin1(c.key), QString::fromLatin1(c.value)});
        // The rows were written past the store, which picks them up on a reload.
        store().reload();
        EXPECT_EQ(store().openingBalance(), c.opening) << c.key << "=" << c.value;
        EXPECT_EQ(store().revenueStartYear(), c.startYear) << c.key << "=" << c.value;
    }
}

TEST_F(BizSettings, CustomAccountsDecodeObjectsOnlyWithTypeOtherWhenMissing) {
    // The numbers and strings between the objects are skipped, not turned into accounts. A missing
    // type becomes "other", but a type that is present and null becomes empty, and the number 5 as
    // a name becomes "5". An object at the top level, cut-off JSON and an empty text give no
    // custom accounts.
    const struct {
        const char* stored;
        QList<FundAccount> custom;
    } cases[] = {
        {R"([{"id":"facc-1","name":"Cash box"},7,"x",{"id":"facc-2","name":"Visa","type":"card"}])",
         {{QStringLiteral("facc-1"), QStringLiteral("Cash box"), QStringLiteral("other")},
          {QStringLiteral("facc-2"), QStringLiteral("Visa"), QStringLiteral("card")}}},
        {R"([{"name":5,"type":null}])", {{QString(), QStringLiteral("5"), QString()}}},
        {R"({"id":"facc-1"})", {}},
        {R"([{"id":)", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        store().setSetting(QStringLiteral("fin_accounts_custom"), QString::fromUtf8(c.stored));
        EXPECT_EQ(store().customFundAccounts(), c.custom) << c.stored;
        // The three built-in accounts stay whatever the custom setting holds.
        EXPECT_EQ(store().fundAccounts().size(), 3 + c.custom.size()) << c.stored;
    }
    EXPECT_EQ(store().fundAccountById(QStringLiteral("loan"))->type, QStringLiteral("loan"));
    // The last case stored an empty text, so the account known from the first case must be gone
    // again.
    EXPECT_FALSE(store().fundAccountById(QStringLiteral("facc-1")).has_value());
}

TEST_F(BizSettings, AddingAndRemovingFundAccounts) {
    const QString visa = store().addFundAccount(QStringLiteral("  Visa "), QStringLiteral("card"));
    EXPECT_TRUE(visa.startsWith(QStringLiteral("facc-")));
    const QString cash = store().addFundAccount(QStringLiteral("Cash"), QStringLiteral("cash"));
    const QString stored = store().setting(QStringLiteral("fin_accounts_custom"));
    // Compares the beginning alone, because the second account follows with a generated id. Keys
    // stand in the order id, name, type, and the name is stored trimmed.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("[{\"id\":\"") + visa + QStringLiteral("\",\"name\":\"Visa\",\"type\":\"card\"}")))
        << stored.toStdString();

    // Created after the two additions, so the count covers just what follows.
    QSignalSpy changed(&store(), &BizRepository::changed);
    // "Visa  " trims to the existing name, so the existing id comes back. The differing type
    // "bank" is ignored, as the unchanged stored text shows.
    EXPECT_EQ(store().addFundAccount(QStringLiteral("Visa  "), QStringLiteral("bank")), visa);
    EXPECT_EQ(changed.count(), 0) << "an existing name writes nothing";
    EXPECT_EQ(store().setting(QStringLiteral("fin_accounts_custom")), stored);
    EXPECT_EQ(store().fundAccountById(visa)->name, QStringLiteral("Visa"));

    store().reload();
    EXPECT_EQ(bizAccountIds(store().customFundAccounts()), (QStringList{visa, cash})) << "kept in the database";
    store().removeFundAccount(visa);
    EXPECT_EQ(bizAccountIds(store().customFundAccounts()), QStringList{cash});
    store().removeFundAccount(QStringLiteral("card"));
    // Three built-in accounts and "Cash" make 4; the request to remove "card" had no effect.
    EXPECT_EQ(store().fundAccounts().size(), 4) << "a built-in account cannot be removed";
}

TEST_F(BizSettings, CustomCategoriesFollowTheirKind) {
    // The steps build on each other, with nothing cleared between them. Blank text, a repeated
    // name and a built-in name of the same kind add nothing. Comparison is case-sensitive, so
    // "book sales" joins "Book sales", and "fundraising" is accepted under expense because it is
    // built in for income alone.
    const struct {
        const char* kind;
        const char* text;
        QStringList customAfter;
    } steps[] = {
        {"income", "  Book sales ", {QStringLiteral("Book sales")}},
        {"income", "fundraising", {QStringLiteral("Book sales")}},
        {"income", "   ", {QStringLiteral("Book sales")}},
        {"income", "Book sales", {QStringLiteral("Book sales")}},
        {"income", "book sales", {QStringLiteral("Book sales"), QStringLiteral("book sales")}},
        {"expense", "fundraising", {QStringLiteral("fundraising")}},
    };
    for (const auto& s : steps) {
        store().addCustomCategory(QString::fromLatin1(s.kind), QString::fromLatin1(s.text));
        EXPECT_EQ(store().customCategories(QString::fromLatin1(s.kind)), s.customAfter) << s.kind << " " << s.text;
    }
    // Skips the three built-in income categories.
    EXPECT_EQ(store().categoriesFor(QStringLiteral("income")).mid(3),
              (QStringList{QStringLiteral("Book sales"), QStringLiteral("book sales")}));
    store().removeCustomCategory(QStringLiteral("income"), QStringLiteral("Book sales"));
    EXPECT_EQ(store().customCategories(QStringLiteral("income")), QStringList{QStringLiteral("book sales")});
    store().removeCustomCategory(QStringLiteral("gift"), QStringLiteral("none"));
    // Categories are stored under "custom_cat_" followed by the kind, and removing from a kind
    // that has none still writes an empty array.
    EXPECT_EQ(store().setting(QStringLiteral("custom_cat_gift")), QStringLiteral("[]")) << "stored even when nothing went";

    // Anything but a complete array reads as no categories. Elements that are not strings are kept
    // as their text, so null becomes "null" here, whereas a null account type reads as empty.
    const struct {
        const char* stored;
        QStringList read;
    } stored[] = {{"{\"a\":1}", {}}, {"[\"a\",", {}}, {"[1,null,\"b\"]", {QStringLiteral("1"), QStringLiteral("null"), QStringLiteral("b")}}};
    for (const auto& c : stored) {
        store().setSetting(QStringLiteral("custom_cat_expense"), QString::fromLatin1(c.stored));
        EXPECT_EQ(store().customCategories(QStringLiteral("expense")), c.read) << c.stored;
    }
}

} // namespace
} // namespace zelvora::test
