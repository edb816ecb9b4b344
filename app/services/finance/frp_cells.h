#pragma once

#include "services/finance/frp_records.h"

#include <QString>
#include <optional>

namespace zelvora {

// The 14 number columns; the other seven are text columns.
bool frpIsNumberColumn(const QString& id);
// The ten money columns, whose headers name the currency.
bool frpIsMoneyColumn(const QString& id);

QString frpColumnLabel(const QString& id, const QString& currency);
// One cell of a line: "—" where there is nothing to show, or, raw (for CSV), empty text and plain numbers.
QString frpCell(const FrpReport& report, const FrpGroup& group, const FrpLine& line, const QString& id,
                bool raw = false);
// The columns by their ids, for callers that ask for many cells of one column.
enum class FrpColumn {
    date, period, kind, category, fundAccount, memo, source, count, income, expense, net, amount, share, lastYear, change,
    changePct, forecast, recurring, expected, balance, receipts, none
};
// `none` for an id that names no column.
FrpColumn frpColumnOf(const QString& id);
// The same cell by the column's value: no cell for `none`.
QString frpCell(const FrpReport& report, const FrpGroup& group, const FrpLine& line, FrpColumn column, bool raw = false);
// One cell of a subtotal row (grand false, with its group) or of the grand total (no group).
QString frpSumCell(const FrpReport& report, const QString& id, const FrpTotals& totals, bool grand,
                   const FrpGroup* group);
bool frpSumNegative(const FrpReport& report, const QString& id, const FrpTotals& totals, bool grand,
                    const FrpGroup* group);
std::optional<double> frpShare(const FrpReport& report, qint64 amount, const FrpTotals& groupTotals);
QString frpChangePct(qint64 a, qint64 b, bool raw = false);
QString _pct(double x, bool raw = false);

QString frpEdgeLabel(const FrpLine& line);
QString frpEntryKind(const FinanceEntry& entry);
QString frpSourceLabel(const FinanceEntry& entry);
QString frpRepeatLabel(const QString& rule);
QString frpGroupMeta(const FrpGroup& group);
QString frpGroupLabel(const FrpReport& report, const FrpGroup& group);
// The note naming the entries the report left out because their date is no date; none when
// there are none.
std::optional<QString> frpSkippedNote(const FrpReport& report, const QString& currency);
// Below 0 when a sorts first: empty texts last, the rest by their lower-cased form.
int _cmpTextEmptyLast(const QString& a, const QString& b);

} // namespace zelvora
