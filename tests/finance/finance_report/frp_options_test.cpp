/*
 * Pins down how FrpOptions holds the settings of a finance report: which columns each type starts
 * with, how stored JSON is read, how setters change the columns, and which dates window returns.
 * Two rules run through the tests: columns stay in the order of frpColumnIds, and unknown input
 * falls back or is ignored rather than reported. Changed columns survive a switch of type, while
 * untouched defaults follow it. The window test does not depend on the clock, since today is
 * passed in.
 */
#include "services/finance/frp_options.h"
#include "support/qstring_print.h"

#include <QDate>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

QStringList frpOptList(std::initializer_list<const char*> ids) {
    QStringList out;
    for (const char* id : ids) out.append(QString::fromLatin1(id));
    return out;
}

// parse throws on malformed text, so the rows below can only use well-formed JSON with unsuitable
// contents.
FrpOptions frpOptRead(const char* text) {
    return FrpOptions::fromJson(nlohmann::json::parse(text));
}

TEST(FrpOptionsTest, DefaultsAndDefaultColumnsOfEveryType) {
    const FrpOptions o;
    EXPECT_EQ(o.type, QStringLiteral("category"));
    EXPECT_EQ(o.columns, frpOptList({"category", "count", "income", "expense", "share"}));
    EXPECT_EQ(o.range, QStringLiteral("thisYear"));
    struct Case {
        const char *type, *basis;
        QStringList want;
    };
    // The basis selects between two column sets for yoy; a yoy basis that is neither period nor
    // category gets the same columns as an unknown type.
    const Case cases[] = {
        {"period", "period", frpOptList({"period", "count", "income", "expense", "net", "balance"})},
        {"fund", "period", frpOptList({"fundAccount", "count", "income", "expense", "net", "share"})},
        {"yoy", "period", frpOptList({"period", "income", "expense", "amount", "lastYear", "change", "changePct"})},
        {"yoy", "category", frpOptList({"category", "amount", "lastYear", "change", "changePct"})},
        {"yoy", "odd", frpOptList({"category", "count", "income", "expense", "share"})},
        {"cashflow", "period", frpOptList({"category", "count", "income", "expense", "share", "balance"})},
        {"forecast", "period", frpOptList({"period", "income", "recurring", "expected", "balance"})},
        {"receipts", "period", frpOptList({"date", "category", "fundAccount", "memo", "expense", "receipts"})},
        {"recurring", "period", frpOptList({"date", "category", "memo", "source", "income", "expense", "recurring"})},
        {"detail", "period",
         frpOptList({"date", "kind", "category", "fundAccount", "memo", "income", "expense", "balance", "receipts"})},
        {"nonsense", "period", frpOptList({"category", "count", "income", "expense", "share"})},
    };
    for (const Case& c : cases) {
        const QStringList got = frpDefaultColumnsFor(QString::fromLatin1(c.type), QString::fromLatin1(c.basis));
        EXPECT_EQ(got, c.want) << c.type << " " << c.basis;
        // Every row is in canonical order.
        qsizetype last = -1;
        for (const QString& id : got) {
            // indexOf gives -1 for an unknown id, so starting from -1 with a strict comparison
            // also catches unknown and repeated columns.
            EXPECT_GT(frpColumnIds().indexOf(id), last) << c.type << " " << id.toStdString();
            last = frpColumnIds().indexOf(id);
        }
    }
}

TEST(FrpOptionsTest, StoredOptionsFromAnotherDeviceOrABrokenFileFallBack) {
    struct Case {
        const char* name;
        const char* json;
        void (*check)(const FrpOptions&);
    };
    const Case cases[] = {
        {"unknown type, no columns", R"({"type":"pie"})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.type, QStringLiteral("category"));
             EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("category"), QStringLiteral("period")));
         }},
        {"unknown type keeps valid columns", R"({"type":"pie","cols":["memo","date"]})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.type, QStringLiteral("category"));
             // The type falls back but the columns are kept, sorted from memo, date into date,
             // memo.
             EXPECT_EQ(o.columns, frpOptList({"date", "memo"}));
         }},
        {"no known column gives the defaults of the type read", R"({"type":"detail","cols":["x","y"]})",
         [](const FrpOptions& o) { EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("detail"), {})); }},
        {"columns scrambled and repeated", R"({"cols":["share","count","share","date",7,"count"]})",
         [](const FrpOptions& o) { EXPECT_EQ(o.columns, frpOptList({"date", "count", "share"})); }},
        {"columns not a list", R"({"type":"yoy","yoyBy":"category","cols":"date"})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.yoyBy, QStringLiteral("category"));
             // A text in place of the list counts as no columns, and the defaults follow the type
             // and basis just read.
             EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("yoy"), QStringLiteral("category")));
         }},
        {"basis unknown", R"({"type":"yoy","yoyBy":"fund"})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.yoyBy, QStringLiteral("period"));
             // The defaults follow the corrected basis, so the basis has to be settled before the
             // columns.
             EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("yoy"), QStringLiteral("period")));
         }},
        {"range, gran and kind unknown", R"({"range":"decade","gran":"quarter","kind":"gift"})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.range, QStringLiteral("thisYear"));
             EXPECT_EQ(o.gran, QStringLiteral("month"));
             EXPECT_EQ(o.kind, QStringLiteral("both"));
         }},
        {"dates that do not parse", R"({"range":"custom","from":"2025-02-30","to":"soon"})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.range, QStringLiteral("custom"));
             // 30 February does not exist, so both ends are dropped while the range stays custom;
             // window then leaves both sides open.
             EXPECT_EQ(o.from, QString());
             EXPECT_EQ(o.to, QString());
         }},
        {"a date-time is a date", R"({"from":"2025-04-01T10:00:00","to":"2025-05-01"})",
         [](const FrpOptions& o) {
             // The text is kept whole, time included, not cut down to its date.
             EXPECT_EQ(o.from, QStringLiteral("2025-04-01T10:00:00"));
             EXPECT_EQ(o.to, QStringLiteral("2025-05-01"));
         }},
        {"flags that are not booleans", R"({"fc":1,"plan":"true","zero":null,"rcpt":true})",
         [](const FrpOptions& o) {
             // Only a JSON true switches a flag on: 1, "true" and null all read as false.
             EXPECT_FALSE(o.includeForecast);
             EXPECT_FALSE(o.includeRecurPlan);
             EXPECT_FALSE(o.hideZero);
             EXPECT_TRUE(o.attachReceipts);
         }},
        {"numbers where texts belong", R"({"type":7,"range":2025,"kind":1.5})",
         [](const FrpOptions& o) {
             EXPECT_EQ(o.type, QStringLiteral("category"));
             EXPECT_EQ(o.range, QStringLiteral("thisYear"));
             EXPECT_EQ(o.kind, QStringLiteral("both"));
         }},
        {"sets from mixed lists, repeats collapse", R"({"cats":["rent",3,"rent",true],"funds":"bank","accts":{}})",
         [](const FrpOptions& o) {
             // Members of a list are turned into text, so 3 becomes "3" and true becomes "true",
             // unlike the single fields above, where a number is refused. The second rent is
             // dropped.
             EXPECT_EQ(o.categories, frpOptList({"rent", "3", "true"}));
             EXPECT_TRUE(o.funds.isEmpty());
             EXPECT_TRUE(o.accounts.isEmpty());
         }},
        {"not an object", R"([1,2,3])", [](const FrpOptions& o) { EXPECT_EQ(o, FrpOptions()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(frpOptRead(c.json));
    }
}

TEST(FrpOptionsTest, StoredFormRoundTripsInItsKeyOrder) {
    FrpOptions o;
    // setType runs first so that source joins the detail defaults; it lands between memo and
    // income, not at the end.
    o.setType(QStringLiteral("detail"));
    o.toggleColumn(QStringLiteral("source"), true);
    o.range = QStringLiteral("custom");
    o.from = QStringLiteral("2025-04-01");
    o.to = QStringLiteral("2025-06-30");
    o.gran = QStringLiteral("year");
    o.kind = QStringLiteral("expense");
    o.includeRecurPlan = true;
    o.hideZero = true;
    o.categories = frpOptList({"rent", "food"});
    o.funds = frpOptList({"facc-b", "bank"});
    o.accounts = frpOptList({"a2"});
    // ordered_json keeps the order of insertion; a plain json object would sort its keys and the
    // comparison below would fail.
    const nlohmann::ordered_json j = o.toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    // yoyBy, fc and rcpt are written although nothing here sets them, so untouched settings are
    // stored too.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "yoyBy", "cols", "range", "from", "to", "gran", "kind", "fc",
                                              "plan", "zero", "rcpt", "cats", "funds", "accts"}));
    EXPECT_EQ(j["cols"].dump(),
              R"(["date","kind","category","fundAccount","memo","source","income","expense","balance","receipts"])");
    EXPECT_EQ(j["funds"].dump(), R"(["facc-b","bank"])");
    EXPECT_EQ(FrpOptions::fromJson(j), o);
    // Through its text too, as the preferences keep it.
    EXPECT_EQ(FrpOptions::fromJson(nlohmann::json::parse(j.dump())), o);
}

TEST(FrpOptionsTest, TheLastColumnStaysAndColumnsKeepCanonicalOrder) {
    FrpOptions o;
    o.columns = frpOptList({"share"});
    // Removing the only column is ignored, which keeps the table from ending up without any.
    o.toggleColumn(QStringLiteral("share"), false);
    EXPECT_EQ(o.columns, frpOptList({"share"}));
    // Added second, yet placed first: toggleColumn puts a column at its canonical place. The
    // unknown bogus is ignored.
    o.toggleColumn(QStringLiteral("date"), true);
    o.toggleColumn(QStringLiteral("bogus"), true);
    EXPECT_EQ(o.columns, frpOptList({"date", "share"}));
    o.toggleColumn(QStringLiteral("share"), false);
    EXPECT_EQ(o.columns, frpOptList({"date"}));
}

// A switch of type or basis replaces the columns only while they equal the defaults of the old
// type and basis. Once a toggle has made them differ, the list stays as it is until resetColumns.
TEST(FrpOptionsTest, TypeAndBasisSwitchesKeepChangedColumns) {
    FrpOptions o;
    o.setType(QStringLiteral("period"));
    EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("period"), {}));
    o.setType(QStringLiteral("pie"));
    EXPECT_EQ(o.type, QStringLiteral("period")) << "an unknown type changes nothing";
    o.toggleColumn(QStringLiteral("memo"), true);
    const QStringList mine = o.columns;
    o.setType(QStringLiteral("fund"));
    EXPECT_EQ(o.type, QStringLiteral("fund"));
    EXPECT_EQ(o.columns, mine);
    // Back to the defaults of fund, so the next setType may replace them again.
    o.resetColumns();
    o.setType(QStringLiteral("yoy"));
    EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("yoy"), QStringLiteral("period")));
    o.setYoyBy(QStringLiteral("category"));
    EXPECT_EQ(o.columns, frpDefaultColumnsFor(QStringLiteral("yoy"), QStringLiteral("category")));
    // fund is a report type but no basis, so yoyBy stays category.
    o.setYoyBy(QStringLiteral("fund"));
    EXPECT_EQ(o.yoyBy, QStringLiteral("category"));
    o.toggleColumn(QStringLiteral("date"), true);
    const QStringList changed = o.columns;
    o.setYoyBy(QStringLiteral("period"));
    EXPECT_EQ(o.yoyBy, QStringLiteral("period"));
    EXPECT_EQ(o.columns, changed);
}

TEST(FrpOptionsTest, WindowOfEveryRange) {
    // 2026-01-15 is in faith year 182, month 16.
    const QDate today(2026, 1, 15);
    // wantStart is the first day inside, wantEnd the first day outside, and an empty text leaves
    // that side open.
    struct Case {
        const char *range, *from, *to, *wantStart, *wantEnd;
    };
    // A custom end is the last day to include, so 31 May gives 1 June. Reversed dates are swapped,
    // blanks around them trimmed, and an unreadable date counts as missing; all ignores stored
    // dates. last12m covers whole faith months: month 16 starts 15 x 19 = 285 days after 20 March,
    // on 30 December, and ends before 18 January, so the window runs from that start a year
    // earlier to 18 January.
    const Case cases[] = {
        {"thisYear", "", "", "2025-03-20", "2026-03-20"},
        {"lastYear", "", "", "2024-03-20", "2025-03-20"},
        {"last12m", "", "", "2024-12-30", "2026-01-18"},
        {"all", "2025-01-01", "2025-02-01", "", ""},
        {"whatever", "", "", "", ""},
        {"custom", "2025-04-01", "2025-05-31", "2025-04-01", "2025-06-01"},
        {"custom", " 2025-05-31 ", "2025-04-01", "2025-04-01", "2025-06-01"},
        {"custom", "2025-04-01", "", "2025-04-01", ""},
        {"custom", "2025-04-01", "not a date", "2025-04-01", ""},
        {"custom", "", "", "", ""},
        {"custom", "", "2025-05-31", "", "2025-06-01"},
        // The last day of a faith year: its entries stay inside.
        {"custom", "2025-03-20", "2026-03-19", "2025-03-20", "2026-03-20"},
    };
    for (const Case& c : cases) {
        FrpOptions o;
        o.range = QString::fromLatin1(c.range);
        o.from = QString::fromLatin1(c.from);
        o.to = QString::fromLatin1(c.to);
        const auto [start, end] = o.window(today);
        EXPECT_EQ(start, QString::fromLatin1(c.wantStart)) << c.range << " " << c.from << ".." << c.to;
        EXPECT_EQ(end, QString::fromLatin1(c.wantEnd)) << c.range << " " << c.from << ".." << c.to;
    }
}

TEST(FrpOptionsTest, CopiesOwnTheirListsAndSameListComparesPlaces) {
    FrpOptions a;
    a.categories = frpOptList({"rent"});
    // Changes to the copy, whether direct or through toggleColumn, must not show up in the source.
    FrpOptions b = a.copy();
    b.categories.append(QStringLiteral("food"));
    b.toggleColumn(QStringLiteral("date"), true);
    EXPECT_EQ(a.categories, frpOptList({"rent"}));
    EXPECT_EQ(a.columns, a.defaultColumns());
    // Order and length both matter: the lists are compared place by place, not as sets.
    EXPECT_TRUE(_sameList(frpOptList({"a", "b"}), frpOptList({"a", "b"})));
    EXPECT_FALSE(_sameList(frpOptList({"a", "b"}), frpOptList({"b", "a"})));
    EXPECT_FALSE(_sameList(frpOptList({"a"}), frpOptList({"a", "a"})));
}

} // namespace
} // namespace zelvora::test
