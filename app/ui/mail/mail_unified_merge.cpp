/*
 * Builds one newest-first list out of several accounts' answers, one answer at a time. `prepare`
 * sorts an answer on its own; `add` matches it to the rows on screen and merges it with what is
 * there; `rematch` renews the matches when the shown list has changed since. The merged places,
 * refs and row values are parallel lists: one index means the same row in all three.
 */
#include "ui/mail/mail_unified_merge.h"
#include "ui/mail/mail_page_parts.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace zelvora {

// A negative count becomes zero; cast to size_t as it is, it would ask for an enormous vector.
MailUnifiedMerge::MailUnifiedMerge(qsizetype accounts) : _parts(size_t(std::max<qsizetype>(accounts, 0))) {}

// With `_newer`, {0, 2000} comes before {0, 1000}, then {1, 0}, then {2, 0}.
MailUnifiedMerge::Age MailUnifiedMerge::_ageOf(const MailHeaderItem& h) {
    // Newest first, undated after dated: the order of mailMergeNewestFirst before its ties. An
    // invalid date compares below every valid one and equal to another invalid one.
    if (!h.d) return {2, 0};
    if (!h.d->isValid()) return {1, 0};
    return {0, h.d->toMSecsSinceEpoch()};
}

// Reads the ages stored in the parts, so an account's ages must be in its part before its places
// are compared. With equal ages, account 0's row 5 goes before account 1's row 0.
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

// Sorts indices rather than rows, so each row is copied once, into its final place. Dates of 10,
// 30 and 30 ms give the order 1, 2, 0: the stable sort keeps the server's order among equals.
MailUnifiedMerge::Prepared MailUnifiedMerge::prepare(QList<MailHeaderItem> rows) {
    Prepared out;
    std::vector<Age> ages;
    ages.reserve(size_t(rows.size()));
    for (const MailHeaderItem& h : rows) ages.push_back(_ageOf(h));
    std::vector<int> order(size_t(rows.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return _newer(ages[size_t(a)], ages[size_t(b)]); });
    out.sorted.reserve(rows.size());
    out.ages.reserve(order.size());
    for (const int at : order) {
        out.sorted << rows[at];
        out.ages.push_back(ages[size_t(at)]);
    }
    out.rows = std::move(rows);
    return out;
}

void MailUnifiedMerge::add(qsizetype index, const QString& accountId, const QList<MailHeaderItem>& rows,
                           const QList<MailHeaderRef>& shown) {
    add(index, accountId, prepare(rows), shown);
}

void MailUnifiedMerge::add(qsizetype index, const QString& accountId, Prepared prepared, const QList<MailHeaderRef>& shown) {
    // An index out of range or a second answer leaves the merge untouched.
    if (index < 0 || size_t(index) >= _parts.size() || _parts[size_t(index)].in) return;
    Part& part = _parts[size_t(index)];
    part.id = accountId;
    part.rows = std::move(prepared.rows);
    part.ages = std::move(prepared.ages);
    part.matchedAgainst = shown;
    part.in = true;
    const int account = int(index);
    QList<MailHeaderItem>& sorted = prepared.sorted;
    // These pointers lead into `sorted`, so the matching must be done before the merge below moves
    // its rows away.
    std::vector<const MailHeaderItem*> at;
    at.reserve(size_t(sorted.size()));
    for (const MailHeaderItem& h : std::as_const(sorted)) at.push_back(&h);
    const QList<MailHeaderRef> refs = mpRefs(at, _shownOf(shown, accountId));

    // The rows so far and the new ones, both in order, merged: both are moved.
    std::vector<Place> places;
    places.reserve(_places.size() + size_t(sorted.size()));
    QList<MailHeaderRef> mergedRefs;
    mergedRefs.reserve(_refs.size() + refs.size());
    QList<MailHeaderItem> mergedRows;
    mergedRows.reserve(_rows.size() + sorted.size());
    size_t old = 0, fresh = 0;
    const size_t count = size_t(sorted.size());
    while (old < _places.size() || fresh < count) {
        // An old row is taken when the new ones have run out or when it comes first: old dates 30
        // and 10 with a new 20 give 30, 20, 10. The old rows are read from `_rows` by place, so
        // once rows are merged no further `add` may follow `takeRows`.
        const bool takeOld = fresh == count || (old < _places.size() && _before(_places[old], Place{account, int(fresh)}));
        if (takeOld) {
            places.push_back(_places[old]);
            mergedRefs << std::move(_refs[qsizetype(old)]);
            mergedRows << std::move(_rows[qsizetype(old)]);
            ++old;
        } else {
            places.push_back(Place{account, int(fresh)});
            mergedRefs << refs[qsizetype(fresh)];
            mergedRows << std::move(sorted[qsizetype(fresh)]);
            ++fresh;
        }
    }
    _places = std::move(places);
    _refs = std::move(mergedRefs);
    _rows = std::move(mergedRows);
}

// Replaces refs only; the places and row values keep their order. It reads `_rows`, so it too must
// come before `takeRows`.
void MailUnifiedMerge::rematch(const QList<MailHeaderRef>& shown) {
    for (size_t k = 0; k < _parts.size(); ++k) {
        Part& part = _parts[k];
        if (!part.in || part.matchedAgainst == shown) continue;
        std::vector<qsizetype> at;
        std::vector<const MailHeaderItem*> sorted;
        // Collects the account's rows in merged order along with their positions. If the places
        // belong to accounts 0, 1, 0, account 0 gets positions 0 and 2, and its two new refs go
        // back there.
        for (size_t i = 0; i < _places.size(); ++i)
            if (_places[i].account == int(k)) {
                at.push_back(qsizetype(i));
                sorted.push_back(&_rows[qsizetype(i)]);
            }
        const QList<MailHeaderRef> refs = mpRefs(sorted, _shownOf(shown, part.id));
        for (size_t j = 0; j < at.size(); ++j) _refs[at[j]] = refs[qsizetype(j)];
        part.matchedAgainst = shown;
    }
}

} // namespace zelvora
