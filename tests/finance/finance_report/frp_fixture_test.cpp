// The builder and the cells against a store worked out by hand (report_store.json, the expected
// values in report_expected.json, the working in report_fixture.md).

#include "finance/finance_report/frp_store_env.h"
#include "services/finance/frp_builder.h"
#include "services/finance/frp_cells.h"

#include <QRegularExpression>

namespace zelvora::test {
namespace {

using FrpFixture = FrpStore;

// An unreadable file gives a null value, on which contains("cases") is false, so the test stops at
// its assertion instead of looping over nothing. Malformed JSON throws from parse.
nlohmann::json frpFixtureExpected() {
    QFile file(sourceDir() + QStringLiteral("/tests/finance/finance_report/report_expected.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return nlohmann::json::parse(file.readAll().toStdString());
}

// Texts of the rule labels, which live in the entry form's tables: "{rep:weekly}", "{origin:weekly}",
// "{noend}".
QString frpFixtureText(const std::string& raw) {
    // Tokens keep the fixture independent of the wording in the translation tables. "{rep:weekly}"
    // becomes the label of the weekly rule itself, and "{origin:weekly}" the frp_src_origin text
    // with that label filled in.
    QString text = QString::fromStdString(raw);
    static const QRegularExpression token(QStringLiteral("\\{(rep|origin):(\\w+)\\}"));
    QRegularExpressionMatch m;
    // Matching restarts on the changed text after every replacement, because a label's length
    // differs from its token's and old offsets would no longer fit. The loop ends as long as no
    // label contains such a token itself.
    while ((m = token.match(text)).hasMatch()) {
        const QString rule = frpRepeatLabel(m.captured(2));
        const QString value = m.captured(1) == QLatin1String("rep")
                                  ? rule
                                  : l10n().t(QStringLiteral("frp_src_origin"), {{QStringLiteral("r"), rule}});
        text.replace(m.capturedStart(), m.capturedLength(), value);
    }
    text.replace(QStringLiteral("{noend}"), l10n().tr(QStringLiteral("finRepeatNoEnd")));
    return text;
}

// Cells come in the order of the report's chosen columns, so a row in the expected file must list
// its cells in the order the case's options give.
QStringList frpRawRow(const FrpReport& r, const FrpGroup& g, const FrpLine& line) {
    QStringList out;
    for (const QString& id : r.options.columns) out.append(frpCell(r, g, line, id, true));
    return out;
}

// Every expected cell must be a JSON string, numbers included, as get<std::string> throws on other
// types.
QStringList frpWantRow(const nlohmann::json& cells) {
    QStringList out;
    for (const auto& c : cells) out.append(frpFixtureText(c.get<std::string>()));
    return out;
}

// The expected array holds label, income, expense, forecast, recurring, count and balance, in that
// order. The six numbers are compared as one vector, so a failure prints them side by side.
void frpCheckBucket(const FrpBucket& b, const nlohmann::json& want, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(b.label, QString::fromStdString(want[0].get<std::string>()));
    EXPECT_EQ((std::vector<qint64>{b.income, b.expense, b.forecast, b.recurring, b.count, b.balance}),
              (std::vector<qint64>{want[1], want[2], want[3], want[4], want[5], want[6]}));
}

// A JSON null demands that no value is present. That differs from 0: a report with a balance of 0
// does not satisfy null, nor the other way round.
void frpCheckOptional(const std::optional<qint64>& got, const nlohmann::json& want, const char* what) {
    if (want.is_null()) {
        EXPECT_EQ(got, std::nullopt) << what;
    }
    else EXPECT_EQ(got, std::optional<qint64>(want.get<qint64>())) << what;
}

// Compares just what a case mentions: a key missing from the JSON is not checked, so each case can
// concentrate on a few figures. A new kind of key has no effect until a branch here reads it. A
// failed ASSERT leaves this function but not the test, so the remaining cases still run.
void frpCheckCase(const FrpReport& r, const nlohmann::json& c) {
    const auto number = [&c](const char* key, qint64 got) {
        if (c.contains(key)) {
            EXPECT_EQ(got, c[key].get<qint64>()) << key;
        }
    };
    const auto text = [&c](const char* key, const QString& got) {
        if (c.contains(key)) {
            EXPECT_EQ(got, QString::fromStdString(c[key].get<std::string>())) << key;
        }
    };
    text("from", r.from);
    text("to", r.to);
    text("chartGran", r.chartGran);
    number("opening", r.opening);
    number("closing", r.closing);
    number("income", r.income);
    number("expense", r.expense);
    number("months", r.months);
    number("entryCount", r.entryCount);
    number("expenseCount", r.expenseCount);
    number("withReceipts", r.withReceipts);
    number("plannedCount", r.plannedCount);
    if (c.contains("plannedIncluded")) {
        EXPECT_EQ(r.plannedIncluded, c["plannedIncluded"].get<bool>());
    }
    if (c.contains("grouped")) {
        EXPECT_EQ(r.grouped, c["grouped"].get<bool>());
    }
    // There are three states: key absent means unchecked, null means the report must have no end
    // balance, and a number means exactly that balance.
    if (c.contains("endBalance")) frpCheckOptional(r.endBalance, c["endBalance"], "endBalance");

    if (c.contains("groups")) {
        const auto& groups = c["groups"];
        // The sizes are asserted before the loop because both lists are read by the same index;
        // the same holds for the lines of each group.
        ASSERT_EQ(r.groups.size(), qsizetype(groups.size()));
        for (qsizetype gi = 0; gi < r.groups.size(); ++gi) {
            const FrpGroup& g = r.groups[gi];
            const auto& want = groups[size_t(gi)];
            SCOPED_TRACE("group " + std::to_string(gi));
            EXPECT_EQ(g.key, QString::fromStdString(want["key"].get<std::string>()));
            EXPECT_EQ(frpGroupLabel(r, g), frpFixtureText(want["label"].get<std::string>()));
            if (want.contains("balance")) frpCheckOptional(g.balance, want["balance"], "group balance");
            const auto& lines = want["lines"];
            ASSERT_EQ(g.lines.size(), qsizetype(lines.size()));
            for (qsizetype li = 0; li < g.lines.size(); ++li)
                EXPECT_EQ(frpRawRow(r, g, g.lines[li]), frpWantRow(lines[size_t(li)])) << "line " << li;
        }
    }
    // Shorter alternative to "groups" that checks the keys in order and the number of lines in
    // each. A case with groupKeys must also have groupLineCounts, since the const operator[] of
    // nlohmann::json may not be used with a missing key.
    if (c.contains("groupKeys")) {
        QStringList keys;
        QList<qsizetype> counts;
        for (const FrpGroup& g : r.groups) {
            keys.append(g.key);
            counts.append(g.lines.size());
        }
        QStringList wantKeys;
        for (const auto& k : c["groupKeys"]) wantKeys.append(QString::fromStdString(k.get<std::string>()));
        EXPECT_EQ(keys, wantKeys);
        QList<qsizetype> wantCounts;
        for (const auto& n : c["groupLineCounts"]) wantCounts.append(n.get<qsizetype>());
        EXPECT_EQ(counts, wantCounts);
    }
    // Covers the positions that both lists have; the number of groups is a matter for the "groups"
    // and "groupKeys" branches.
    if (c.contains("groupBalances"))
        for (size_t i = 0; i < c["groupBalances"].size() && qsizetype(i) < r.groups.size(); ++i)
            frpCheckOptional(r.groups[qsizetype(i)].balance, c["groupBalances"][i], "group balance");
    if (c.contains("linesAt"))
        for (const auto& [at, cells] : c["linesAt"].items()) {
            // Keys have the form group/line, both counted from zero: "2/0" is the first line of
            // the third group. This picks out single rows of a long report.
            const auto slash = at.find('/');
            const qsizetype gi = std::stoi(at.substr(0, slash)), li = std::stoi(at.substr(slash + 1));
            ASSERT_LT(gi, r.groups.size()) << at;
            ASSERT_LT(li, r.groups[gi].lines.size()) << at;
            EXPECT_EQ(frpRawRow(r, r.groups[gi], r.groups[gi].lines[li]), frpWantRow(cells)) << at;
        }
    if (c.contains("totals"))
        for (const auto& [key, value] : c["totals"].items()) {
            // at() throws for a name not in this map, so a mistyped total fails the test instead
            // of passing unnoticed.
            const std::map<std::string, qint64> got = {
                {"count", r.totals.count},   {"income", r.totals.income}, {"expense", r.totals.expense},
                {"amount", r.totals.amount}, {"lastYear", r.totals.lastYear}, {"lines", r.totals.lines}};
            EXPECT_EQ(got.at(key), value.get<qint64>()) << "totals " << key;
        }
    // Compares the formatted text of the sum cells, not the numbers behind them. The grand total
    // passes true and no group; the group cells further down pass false and their own group.
    if (c.contains("grandCells")) {
        for (const auto& [id, want] : c["grandCells"].items()) {
            EXPECT_EQ(frpSumCell(r, QString::fromStdString(id), r.totals, true, nullptr),
                      QString::fromStdString(want.get<std::string>()))
                << "grand " << id;
        }
    }
    if (c.contains("groupCells"))
        for (const auto& [at, cells] : c["groupCells"].items()) {
            const FrpGroup& g = r.groups[std::stoi(at)];
            for (const auto& [id, want] : cells.items())
                EXPECT_EQ(frpSumCell(r, QString::fromStdString(id), g.totals, false, &g),
                          QString::fromStdString(want.get<std::string>()))
                    << "group " << at << " " << id;
        }
    if (c.contains("buckets")) {
        ASSERT_EQ(r.buckets.size(), qsizetype(c["buckets"].size()));
        for (qsizetype i = 0; i < r.buckets.size(); ++i)
            frpCheckBucket(r.buckets[i], c["buckets"][size_t(i)], "bucket " + std::to_string(i));
    }
    if (c.contains("bucketCount")) {
        EXPECT_EQ(r.buckets.size(), c["bucketCount"].get<qsizetype>());
    }
    // Checks chosen positions by index, for reports with too many buckets to write out;
    // bucketCount can fix the total beside it.
    if (c.contains("bucketsAt"))
        for (const auto& [at, want] : c["bucketsAt"].items()) {
            const int i = std::stoi(at);
            ASSERT_LT(i, r.buckets.size()) << at;
            frpCheckBucket(r.buckets[i], want, "bucket " + at);
        }
}

TEST_F(FrpFixture, EveryCaseWorkedByHand) {
    // The store is loaded once and every case builds its report from it, so cases differ by their
    // options alone.
    loadFixtureStore();
    const nlohmann::json expected = frpFixtureExpected();
    ASSERT_TRUE(expected.contains("cases"));
    // The time is passed in as a constant because the expected values were worked out for this
    // day; with the real clock, ranges and planned entries relative to today would shift.
    const QDateTime now(QDate(2026, 1, 15), QTime(9, 30));
    for (const auto& c : expected["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        const FrpOptions options = FrpOptions::fromJson(c["options"]);
        frpCheckCase(buildFinanceReport(store(), options, now), c);
    }
}

} // namespace
} // namespace zelvora::test
