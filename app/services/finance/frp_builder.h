#pragma once

#include "services/finance/frp_records.h"

#include <QDateTime>
#include <QList>

namespace zelvora {

class BizRepository;

// What a report is built from: the store's state at one moment.
struct FrpSource {
    QList<FinanceEntry> entries; // newest first, as the store lists them
    qint64 openingBalance = 0;
    QList<FundAccount> fundAccounts; // built-in ones first
    QList<FinanceEntry> upcoming;    // planned occurrences from today to one faith year ahead

    // The planned occurrences are worked out only when the report asks for them.
    static FrpSource of(const BizRepository& store, bool withPlans);
};

// A pure computation over the source; it changes nothing and never fails.
FrpReport buildFinanceReport(const FrpSource& source, const FrpOptions& options,
                             const QDateTime& now = QDateTime::currentDateTime());
FrpReport buildFinanceReport(const BizRepository& store, const FrpOptions& options,
                             const QDateTime& now = QDateTime::currentDateTime());

} // namespace zelvora
