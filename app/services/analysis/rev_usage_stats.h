#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <utility>

namespace zelvora {

// Cost statistics of one model over the whole usage log.
struct RevCostStat {
    qint64 cells = 0;
    double usd = 0;
    qint64 outTok = 0;
    bool priced = true;
    bool operator==(const RevCostStat&) const = default;
};
using RevCostStats = QList<std::pair<QString, RevCostStat>>;

struct RevUsage;

// The running counters as one line ("Tokens: in 12.3K · …"); empty before the first answer.
QString revUsageLine();
// The same of given counters.
QString revUsageLine(const RevUsage& counters);
// Per model in order of first appearance; empty without a log. Reused while the file is unchanged.
QCoro::Task<RevCostStats> revCostStats();
// The same over the bytes of a log (header line included); never throws.
RevCostStats revCostStatsOf(const QByteArray& log);
// Moves finished partial run files of "revision_compare" to their final names, once per process.
QCoro::Task<> revFinalizePartials();
// Runs the pass again in the same process; tests use it.
void revForgetFinalizedForTests();

} // namespace zelvora
