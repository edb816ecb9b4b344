#include "ui/mail/mail_unified_merge.h"
#include "ui/mail/mail_page_parts.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zelvora {

MailUnifiedMerge::MailUnifiedMerge(qsizetype accounts) : _parts(size_t(std::max<qsizetype>(accounts, 0))) {}

MailUnifiedMerge::Age MailUnifiedMerge::_ageOf(const MailHeaderItem& h) {
    // Newest first, undated after dated: the order of mailMergeNewestFirst before its ties. An
    // invalid date compares below every valid one and equal to another invalid one.
    if (!h.d) return {2, 0};
    if (!h.d->isValid()) return {1, 0};
    return {0, h.d->toMSecsSinceEpoch()};
}

bool MailUnifiedMerge::_before(const Place& a, const Place& b) const {
    const Age& x = _parts[size_t(a.account)].ages[size_t(a.at)];
    const Age& y = _parts[size_t(b.account)].ages[size_t(b.at)];
    if (_newer(x, y)) return true;
    if (_newer(y, x)) return false;
    // Ties go in the accounts' order, then in each account's own, as a stable sort of the lists
    // one after the other leaves them: never in the order the answers came.
    return a.account != b.account ? a.account < b.account : a.at < b.at;
}

QList<MailHeaderRef> MailUnifiedMerge::_shownOf(const QList<MailHeaderRef>& shown, const QString& accountId) {
    // A row of another account is never equal to one of this account's.
    QList<MailHeaderRef> mine;
    for (const MailHeaderRef& h : shown)
        if (h->acc && *h->acc == accountId) mine << h;
    return mine;
}

void MailUnifiedMerge::add(qsizetype index, const QString& accountId, const QList<MailHeaderItem>& rows,
                           const QList<MailHeaderRef>& shown) {
    if (index < 0 || size_t(index) >= _parts.size() || _parts[size_t(index)].in) return;
    Part& part = _parts[size_t(index)];
    part.id = accountId;
    part.rows = rows;
    part.matchedAgainst = shown;
    part.in = true;
    const int account = int(index);

    part.ages.reserve(size_t(rows.size()));
    for (const MailHeaderItem& h : part.rows) part.ages.push_back(_ageOf(h));
    std::vector<int> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return _newer(part.ages[size_t(a)], part.ages[size_t(b)]); });
    std::vector<const MailHeaderItem*> sorted;
    sorted.reserve(order.size());
    for (const int at : order) sorted.push_back(&part.rows[at]);
    const QList<MailHeaderRef> refs = mpRefs(sorted, _shownOf(shown, accountId));

    // The rows so far and the new ones, both in order, merged: the rows so far are moved.
    std::vector<Place> places;
    places.reserve(_places.size() + order.size());
    QList<MailHeaderRef> mergedRefs;
    mergedRefs.reserve(_refs.size() + refs.size());
    QList<MailHeaderItem> mergedRows;
    mergedRows.reserve(_rows.size() + rows.size());
    size_t old = 0, fresh = 0;
    while (old < _places.size() || fresh < order.size()) {
        const bool takeOld = fresh == order.size() ||
                             (old < _places.size() && _before(_places[old], Place{account, order[fresh]}));
        if (takeOld) {
            places.push_back(_places[old]);
            mergedRefs << std::move(_refs[qsizetype(old)]);
            mergedRows << std::move(_rows[qsizetype(old)]);
            ++old;
        } else {
            places.push_back(Place{account, order[fresh]});
            mergedRefs << refs[qsizetype(fresh)];
            mergedRows << *sorted[fresh];
            ++fresh;
        }
    }
    _places = std::move(places);
    _refs = std::move(mergedRefs);
    _rows = std::move(mergedRows);
}

void MailUnifiedMerge::rematch(const QList<MailHeaderRef>& shown) {
    for (size_t k = 0; k < _parts.size(); ++k) {
        Part& part = _parts[k];
        if (!part.in || part.matchedAgainst == shown) continue;
        std::vector<qsizetype> at;
        std::vector<const MailHeaderItem*> sorted;
        for (size_t i = 0; i < _places.size(); ++i)
            if (_places[i].account == int(k)) {
                at.push_back(qsizetype(i));
                sorted.push_back(&_item(_places[i]));
            }
        const QList<MailHeaderRef> refs = mpRefs(sorted, _shownOf(shown, part.id));
        for (size_t j = 0; j < at.size(); ++j) _refs[at[j]] = refs[qsizetype(j)];
        part.matchedAgainst = shown;
    }
}

} // namespace zelvora
