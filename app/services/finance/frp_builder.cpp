#include "services/finance/frp_builder.h"

#include "repositories/biz_repository.h"
#include "services/calendar/tavir_era.h"
#include "services/finance/biz_format.h"
#include "services/finance/biz_sum.h"
#include "services/finance/frp_periods.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {

const QChar kFrpKeySep(0x0001);

QString frpKindOf(const FinanceEntry& e) {
    return frpIsIncome(e) ? QStringLiteral("income") : QStringLiteral("expense");
}

QSet<QString> frpSetOf(const QStringList& list) {
    return QSet<QString>(list.cbegin(), list.cend());
}

// Sets that each are in date order already, merged by date without turning their ties round.
FrpEntries frpMergeByDate(const FrpEntries& a, const FrpEntries& f, const FrpEntries& p) {
    FrpEntries out;
    out.reserve(a.size() + f.size() + p.size());
    out << a << f << p;
    std::stable_sort(out.begin(), out.end(),
                     [](const FinanceEntry* x, const FinanceEntry* y) { return x->date < y->date; });
    return out;
}

quint64 frpMagnitude(qint64 v) {
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

// The greater gross first, then the greater |last year|, then the greater |forecast + plans|, then the key.
bool frpByAmountDesc(const FrpLine& a, const FrpLine& b) {
    const qint64 ga = a.gross(), gb = b.gross();
    if (ga != gb) return ga > gb;
    const quint64 la = frpMagnitude(a.lastYear.value_or(0)), lb = frpMagnitude(b.lastYear.value_or(0));
    if (la != lb) return la > lb;
    const quint64 pa = frpMagnitude(bizAdd(a.forecast(), a.recurring()));
    const quint64 pb = frpMagnitude(bizAdd(b.forecast(), b.recurring()));
    if (pa != pb) return pa > pb;
    return a.key < b.key;
}

} // namespace

FrpSource FrpSource::of(const BizRepository& store, bool withPlans) {
    FrpSource s;
    s.entries = store.entries();
    s.openingBalance = store.openingBalance();
    s.fundAccounts = store.fundAccounts();
    if (withPlans) s.upcoming = store.recurringUpcoming();
    return s;
}

FrpReport buildFinanceReport(const BizRepository& store, const FrpOptions& options, const QDateTime& now) {
    const bool withPlans = options.includeRecurPlan || options.type == QLatin1String("forecast");
    return buildFinanceReport(FrpSource::of(store, withPlans), options, now);
}

FrpReport buildFinanceReport(const FrpSource& src, const FrpOptions& o, const QDateTime& now) {
    const QDate today = now.date();
    FrpReport r;
    r.options = o.copy();
    r.storeEntries = std::make_shared<const QList<FinanceEntry>>(src.entries);

    const QString& type = o.type;
    const bool yoy = type == QLatin1String("yoy");
    const bool yoyCat = yoy && o.yoyBy == QLatin1String("category");
    const bool periodLike = type == QLatin1String("period") || type == QLatin1String("forecast") || (yoy && !yoyCat);
    const bool grossType = type == QLatin1String("category") || type == QLatin1String("cashflow") || yoyCat;
    const bool byYear = o.gran == QLatin1String("year");
    const QString measure = grossType ? QStringLiteral("gross")
                            : (o.kind == QLatin1String("income") || o.kind == QLatin1String("expense"))
                                ? o.kind
                                : QStringLiteral("net");

    // 1. The window and what is asked for.
    // Named copies, not a structured binding: clang before 16 cannot capture bindings in lambdas.
    const auto window = o.window(today);
    const auto winStart = window.first, winEnd = window.second;
    const bool wantForecast = o.includeForecast || type == QLatin1String("forecast");
    const bool wantPlans = o.includeRecurPlan || type == QLatin1String("forecast");
    r.plannedIncluded = wantForecast || wantPlans;

    const QSet<QString> cats = frpSetOf(o.categories), funds = frpSetOf(o.funds), accts = frpSetOf(o.accounts);
    const bool anyKind = o.kind == QLatin1String("both");
    const auto keep = [&](const FinanceEntry& e) {
        if (!anyKind && frpKindOf(e) != o.kind) return false;
        if (!cats.isEmpty() && !cats.contains(e.category)) return false;
        if (!funds.isEmpty() && !funds.contains(e.fundAccount)) return false;
        if (!accts.isEmpty() && !accts.contains(e.accountId)) return false;
        return true;
    };
    const auto inWin = [&](const FinanceEntry& e) {
        if (!winStart.isEmpty() && e.date < winStart) return false;
        return winEnd.isEmpty() || e.date < winEnd;
    };

    // 2–4. Kept entries; no forecast entries exist; the planned set when asked for. A row whose
    // date is no date (sync and imports can bring one) has no place in time: it would count in a
    // window by text but in no period and no opening balance, so the figures would not meet. It
    // counts nowhere, and the report names it.
    const auto dated = [](const FinanceEntry& e) {
        // The window and the last year compare day texts, so the text must begin with its day.
        const QDate d = frpParseDay(e.date);
        return d.isValid() && QStringView(e.date).left(10) == bizDate(d);
    };
    FrpEntries kept;
    kept.reserve(r.storeEntries->size());
    for (const FinanceEntry& e : *r.storeEntries) {
        if (e.isForecast() || !keep(e)) continue;
        (dated(e) ? kept : r.skipped).append(&e);
    }
    FrpEntries plannedKept;
    if (wantPlans) {
        r.planned = std::make_shared<const QList<FinanceEntry>>(src.upcoming);
        for (const FinanceEntry& e : *r.planned)
            if (keep(e) && dated(e)) plannedKept.append(&e);
    }

    // 5. Window sets.
    FrpEntries A, F, P;
    for (const FinanceEntry* e : kept)
        if (inWin(*e)) A.append(e);
    A = _byDate(A);
    for (const FinanceEntry* e : plannedKept)
        if (inWin(*e)) P.append(e);

    // 6. Open bounds are closed from the data.
    QString start = winStart, end = winEnd;
    if (start.isEmpty() || end.isEmpty()) {
        QDate least, greatest;
        for (const FrpEntries* set : {&A, &F, &P})
            for (const FinanceEntry* e : *set) {
                const QDate d = frpParseDay(e->date);
                if (!d.isValid()) continue;
                if (!least.isValid() || d < least) least = d;
                if (!greatest.isValid() || d > greatest) greatest = d;
            }
        const int y = teYearOf(today);
        if (start.isEmpty()) start = bizDate(least.isValid() ? least : teYearStart(y));
        if (end.isEmpty()) end = bizDate(greatest.isValid() ? greatest.addDays(1) : teYearStart(y + 1));
    }
    if (!(start < end)) end = _shiftDate(start, 1);
    r.from = start;
    r.to = end;

    // 7–8. Opening, the window's sums, closing.
    r.opening = src.openingBalance;
    for (const FinanceEntry* e : kept)
        if (e->date < start) r.opening = bizAdd(r.opening, _signed(*e));
    for (const FinanceEntry* e : A) {
        if (frpIsIncome(*e)) {
            r.income = bizAdd(r.income, e->amount);
        } else {
            r.expense = bizAdd(r.expense, e->amount);
            ++r.expenseCount;
            if (!e->receipts.isEmpty()) ++r.withReceipts;
        }
    }
    r.closing = bizAdd(bizAdd(r.opening, r.income), frpNeg(r.expense));
    r.entryCount = int(A.size());
    r.plannedCount = int(F.size() + P.size());

    // 9. Last year's window.
    const QString lyStart = _shiftDate(start, -1), lyEnd = _shiftDate(end, -1);
    FrpEntries lastYear;
    for (const FinanceEntry* e : kept)
        if (!(e->date < lyStart) && e->date < lyEnd) lastYear.append(e);

    QList<FrpLine> lines;
    QHash<QString, qint64> groupBalance;
    std::optional<qint64> endBalance;

    const auto aggregate = [&](const QString& dim, auto keyOf, auto groupOf, bool lastYearOnly) {
        QHash<QString, int> index;
        for (const FrpEntries* set : {&A, &F, &P})
            for (const FinanceEntry* e : *set) {
                const QString group = groupOf(*e), key = keyOf(*e);
                const QString mk = group + kFrpKeySep + key;
                auto it = index.constFind(mk);
                if (it == index.constEnd()) {
                    FrpLine line;
                    line.dim = dim;
                    line.group = group;
                    line.key = key;
                    line.measure = measure;
                    it = index.insert(mk, int(lines.size()));
                    lines.append(line);
                }
                lines[*it].place(e);
            }
        QHash<QString, FrpEntries> before;
        QList<std::pair<QString, QString>> beforeOrder;
        for (const FinanceEntry* e : lastYear) {
            const QString group = groupOf(*e), key = keyOf(*e);
            const QString mk = group + kFrpKeySep + key;
            auto it = before.find(mk);
            if (it == before.end()) {
                it = before.insert(mk, {});
                beforeOrder.append({group, key});
            }
            it->append(e);
        }
        if (lastYearOnly)
            for (const auto& [group, key] : beforeOrder) {
                const QString mk = group + kFrpKeySep + key;
                if (index.contains(mk)) continue;
                FrpLine line;
                line.dim = dim;
                line.group = group;
                line.key = key;
                line.measure = measure;
                index.insert(mk, int(lines.size()));
                lines.append(line);
            }
        for (FrpLine& line : lines)
            line.lastYear = frpMeasure(before.value(line.group + kFrpKeySep + line.key), measure);
    };

    if (periodLike) {
        // 10. One line per period of the window.
        const QList<IvrPeriodRange> ranges = ivrPeriodRanges(start, end, byYear ? QStringLiteral("year") : QStringLiteral("month"));
        QHash<QString, int> index;
        for (const IvrPeriodRange& range : ranges) {
            FrpLine line;
            line.dim = QStringLiteral("period");
            line.key = range.key;
            line.group = byYear ? QString() : range.key.left(4);
            line.measure = measure;
            index.insert(range.key, int(lines.size()));
            lines.append(line);
        }
        for (const FrpEntries* set : {&A, &F, &P})
            for (const FinanceEntry* e : *set) {
                const QDate d = frpParseDay(e->date);
                if (!d.isValid()) continue;
                const auto it = index.constFind(tePeriodKey(d, byYear));
                if (it != index.constEnd()) lines[*it].place(e);
            }
        if (!ranges.isEmpty()) {
            // Only entries of the periods one year before the lines can give a last-year value.
            const QString lyFirst = _shiftDate(ranges.first().first, -1), lyLast = _shiftDate(ranges.last().endEx, -1);
            QHash<QString, FrpEntries> before;
            for (const FinanceEntry* e : kept) {
                if (e->date < lyFirst || !(e->date < lyLast)) continue;
                const QDate d = frpParseDay(e->date);
                if (d.isValid()) before[tePeriodKey(d, byYear)].append(e);
            }
            for (FrpLine& line : lines) line.lastYear = frpMeasure(before.value(frpShiftPeriodKey(line.key, -1)), measure);
        }
        qint64 running = r.opening;
        const bool expected = type == QLatin1String("forecast");
        for (FrpLine& line : lines) {
            running = bizAdd(running, expected ? line.expected() : bizAdd(line.income(), frpNeg(line.expense())));
            line.balance = running;
            groupBalance.insert(line.group, running);
        }
        endBalance = running;
    } else if (type == QLatin1String("category") || yoyCat) {
        // 11.
        aggregate(QStringLiteral("category"), [](const FinanceEntry& e) { return e.category; }, frpKindOf, yoyCat);
    } else if (type == QLatin1String("cashflow")) {
        // 12.
        aggregate(
            QStringLiteral("category"), [](const FinanceEntry& e) { return e.category; },
            [](const FinanceEntry& e) { return frpIsIncome(e) ? QStringLiteral("in") : QStringLiteral("out"); }, false);
        for (const auto& [edge, value] : {std::pair{QStringLiteral("opening"), r.opening},
                                          std::pair{QStringLiteral("closing"), r.closing}}) {
            FrpLine line;
            line.dim = line.group = line.key = edge;
            line.measure = measure;
            line.balance = value;
            lines.append(line);
            groupBalance.insert(edge, value);
        }
        endBalance = r.closing;
    } else if (type == QLatin1String("fund")) {
        // 13.
        QHash<QString, QString> typeOf;
        for (const FundAccount& a : src.fundAccounts)
            if (!typeOf.contains(a.id)) typeOf.insert(a.id, a.type);
        aggregate(
            QStringLiteral("fund"), [](const FinanceEntry& e) { return e.fundAccount; },
            [&typeOf](const FinanceEntry& e) {
                if (e.fundAccount.isEmpty()) return QString();
                return typeOf.value(e.fundAccount, QStringLiteral("other"));
            },
            false);
    } else if (type == QLatin1String("receipts")) {
        // 14.
        for (const FinanceEntry* e : A)
            if (!frpIsIncome(*e))
                lines.append(FrpLine::ofEntry(*e, e->receipts.isEmpty() ? QStringLiteral("missing") : QStringLiteral("with")));
    } else if (type == QLatin1String("recurring")) {
        // 15. A series and its plans share the origin's id.
        for (const FinanceEntry* e : frpMergeByDate(A, {}, P)) {
            QString series = e->seriesId;
            if (series.isEmpty() && !e->repeat.isEmpty()) series = e->id;
            if (series.isEmpty()) continue;
            lines.append(FrpLine::ofEntry(*e, series));
        }
    } else {
        // 16. "detail" and any type the options do not know.
        qint64 running = r.opening;
        for (const FinanceEntry* e : frpMergeByDate(A, F, P)) {
            FrpLine line = FrpLine::ofEntry(*e, QString());
            if (!e->isForecast()) {
                running = bizAdd(running, _signed(*e));
                line.balance = running;
            }
            lines.append(line);
        }
        endBalance = running;
        groupBalance.insert(QString(), running);
    }

    // 18. Groups in the order of their first line.
    r.grouped = !(type == QLatin1String("detail") || (periodLike && byYear));
    if (!frpTypeIds().contains(type)) r.grouped = false;
    r.shareInGroup = r.grossSums = grossType;
    QHash<QString, int> groupIndex;
    for (FrpLine& line : lines) {
        if (o.hideZero && line.isZero()) continue;
        const QString key = r.grouped ? line.group : QString();
        auto it = groupIndex.constFind(key);
        if (it == groupIndex.constEnd()) {
            it = groupIndex.insert(key, int(r.groups.size()));
            FrpGroup g;
            g.key = key;
            r.groups.append(g);
        }
        r.groups[*it].lines.append(std::move(line));
    }

    // 19. Lines within each group.
    QHash<QString, int> fundPlace;
    for (const FundAccount& a : src.fundAccounts)
        if (!fundPlace.contains(a.id)) fundPlace.insert(a.id, int(fundPlace.size()));
    const auto fundRank = [&fundPlace](const QString& id) {
        if (id.isEmpty()) return int(fundPlace.size()) + 1;
        return fundPlace.value(id, int(fundPlace.size()));
    };
    for (FrpGroup& g : r.groups) {
        if (grossType) {
            std::stable_sort(g.lines.begin(), g.lines.end(), frpByAmountDesc);
        } else if (type == QLatin1String("fund")) {
            std::stable_sort(g.lines.begin(), g.lines.end(), [&](const FrpLine& a, const FrpLine& b) {
                const int ra = fundRank(a.key), rb = fundRank(b.key);
                return ra != rb ? ra < rb : a.key < b.key;
            });
        }
    }

    // 20–21. Totals and group balances.
    for (FrpGroup& g : r.groups) {
        for (const FrpLine& line : g.lines) {
            g.totals.add(line);
            r.totals.add(line);
        }
        const auto it = groupBalance.constFind(g.key);
        if (it != groupBalance.constEnd()) g.balance = *it;
        else if (!r.grouped) g.balance = endBalance;
    }

    // 22. Group order.
    const auto rankedSort = [&r](auto rank) {
        std::stable_sort(r.groups.begin(), r.groups.end(),
                         [&rank](const FrpGroup& a, const FrpGroup& b) { return rank(a.key) < rank(b.key); });
    };
    if (periodLike) {
        std::stable_sort(r.groups.begin(), r.groups.end(), [](const FrpGroup& a, const FrpGroup& b) { return a.key < b.key; });
    } else if (type == QLatin1String("category") || yoyCat) {
        rankedSort([](const QString& k) { return k == QLatin1String("income") ? 0 : 1; });
    } else if (type == QLatin1String("cashflow")) {
        static const QStringList order = {QStringLiteral("opening"), QStringLiteral("in"), QStringLiteral("out"),
                                          QStringLiteral("closing")};
        rankedSort([](const QString& k) { return order.indexOf(k); });
    } else if (type == QLatin1String("fund")) {
        static const QStringList order = {QStringLiteral("card"), QStringLiteral("loan"), QStringLiteral("bank"),
                                          QStringLiteral("cash"), QStringLiteral("other")};
        rankedSort([](const QString& k) {
            if (k.isEmpty()) return int(order.size()) + 1;
            const int i = int(order.indexOf(k));
            return i < 0 ? int(order.size()) : i;
        });
    } else if (type == QLatin1String("receipts")) {
        rankedSort([](const QString& k) { return k == QLatin1String("missing") ? 0 : 1; });
    } else if (type == QLatin1String("recurring")) {
        QHash<QString, QString> seriesDate;
        for (const FrpGroup& g : r.groups) seriesDate.insert(g.key, g.lines.isEmpty() ? QString() : g.lines.first().date());
        for (const FinanceEntry& e : *r.storeEntries) {
            const auto it = seriesDate.find(e.id);
            if (it != seriesDate.end()) *it = e.date;
        }
        std::stable_sort(r.groups.begin(), r.groups.end(), [&seriesDate](const FrpGroup& a, const FrpGroup& b) {
            const QString da = seriesDate.value(a.key);
            const QString db = seriesDate.value(b.key);
            return da != db ? da < db : a.key < b.key;
        });
    }

    // 23–24.
    const FrpChartBuckets chart = frpChartBuckets(start, end, o.gran, r.opening, A, F, P);
    r.buckets = chart.buckets;
    r.chartGran = chart.granularity;
    r.months = frpMonthCount(start, end, today);
    const bool noEnd = type == QLatin1String("category") || yoyCat || type == QLatin1String("fund") ||
                       type == QLatin1String("receipts") || type == QLatin1String("recurring");
    r.endBalance = noEnd ? std::nullopt : endBalance;
    r.entries = A;
    return r;
}

} // namespace zelvora
