/*
 * Arranges the research board's events into a grid of periods and tracks. RsCellCache::refresh
 * filters the events, groups them by period and track and sorts each group; sortedIn then only
 * looks a cell up, so refresh has to run first after a change. rsListDataKey tells whether the
 * data changed, and RsGradeCounts uses it for its totals too. The rsTl functions work out the
 * track columns and their order, merging built-in, user and event tracks with a saved order.
 */
#include "services/research/board/research_cells.h"

#include "services/research/board/card_pictures.h"
#include "services/research/board/research_col_order.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_tracks.h"
#include "services/research/hub/research_db_hub.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace zelvora {

// Returned by reference so that callers can flip it. RsCellCache does not read it: the value has
// to be passed in RsCellFilter::gradeSort.
bool& rsGradeSort() {
    static bool on = false;
    return on;
}

namespace {

RsYmd cellYmd(const ResearchEvent& e) {
    return rsYmd(e.year, e.mon, e.day);
}

// Sorts by keys made once per event: parsing the date texts in every comparison would cost more
// than the sort.
template <typename Key> void sortByKeys(RsEventList& list, Key keyOf) {
    using K = decltype(keyOf(*list.front(), 0));
    // Each event is dereferenced for its key, so the list must hold no null. The sort has to be
    // stable because DateKey carries no position to settle equal dates.
    std::vector<std::pair<K, std::shared_ptr<ResearchEvent>>> keyed;
    keyed.reserve(size_t(list.size()));
    for (qsizetype i = 0; i < list.size(); ++i) keyed.emplace_back(keyOf(*list[i], i), list[i]);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Only the pointers change places; the cards stay the same objects.
    for (qsizetype i = 0; i < list.size(); ++i) list[i] = std::move(keyed[size_t(i)].second);
}

struct DateKey {
    RsYmd d;
    bool operator<(const DateKey& o) const { return rsCmp(d, o.d) < 0; }
};

struct GradeKey {
    int rank;
    RsYmd d;
    qsizetype pos;
    // Grade outweighs date: a grade 1 event of 1900 comes before a grade 2 event of 1863. The
    // position decides only when grade and date are equal.
    bool operator<(const GradeKey& o) const {
        if (rank != o.rank) return rank < o.rank;
        if (const int c = rsCmp(d, o.d)) return c < 0;
        return pos < o.pos;
    }
};

// QSet iterates in no fixed order, so the element hashes are summed: equal sets then give equal
// results however they were filled.
size_t setHash(const QSet<int>& s) {
    size_t h = 0;
    for (int v : s) h += std::hash<int>()(v) * 31u + 7u;
    return h;
}

size_t setHash(const QSet<QString>& s) {
    size_t h = 0;
    for (const QString& v : s) h += size_t(qHash(v)) * 31u + 7u;
    return h;
}

// The result depends on the order of mixing, so the same values fed in another order normally give
// another key. Callers must keep one fixed order.
size_t mix(size_t seed, size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}

} // namespace

bool rsDateBefore(const ResearchEvent& a, const ResearchEvent& b) {
    return rsCmp(cellYmd(a), cellYmd(b)) < 0;
}

void rsSortByDate(RsEventList& list) {
    if (list.size() < 2) return;
    sortByKeys(list, [](const ResearchEvent& e, qsizetype) { return DateKey{cellYmd(e)}; });
}

void rsSortByGrade(RsEventList& list) {
    if (list.size() < 2) return;
    // The position by id: one card listed twice keeps the place of its last listing.
    QHash<QString, qsizetype> pos;
    pos.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) pos.insert(list[i]->id, i);
    sortByKeys(list, [&pos](const ResearchEvent& e, qsizetype) { return GradeKey{rsGradeRank(e), cellYmd(e), pos.value(e.id)}; });
}

bool rsIsFaithTrack(const QString& track) {
    return kRsLifeTracks().contains(track);
}

QStringList rsTlOrdered(const QStringList& columns, const QStringList& saved) {
    if (saved.isEmpty()) return columns;
    const QSet<QString> present(columns.begin(), columns.end());
    QStringList out;
    QSet<QString> taken;
    // With columns A, B, C and saved C, X, C, A the result is C, A, B: the unknown X and the
    // second C are skipped, and B follows as unsaved.
    for (const QString& name : saved)
        if (present.contains(name) && !taken.contains(name)) {
            out.append(name);
            taken.insert(name);
        }
    for (const QString& name : columns)
        if (!taken.contains(name)) out.append(name);
    return out;
}

QStringList rsTlColumns(const RsEventList& events, const QStringList& userTracks, const QStringList& saved) {
    QStringList cols;
    QSet<QString> seen;
    const auto add = [&](const QString& name) {
        if (seen.contains(name)) return;
        seen.insert(name);
        cols.append(name);
    };
    for (const QString& t : kRsTracks()) add(t);
    for (const QString& t : userTracks) add(t);
    // Blankness is tested on the trimmed name but the stored name is added, so that the column
    // matches the track part of rsCellKey exactly.
    for (const auto& e : events)
        if (!e->track.trimmed().isEmpty() && !rsIsBuiltinTrack(e->track)) add(e->track);
    const QStringList ordered = rsTlOrdered(cols, saved);
    QStringList out;
    // Two passes keep the saved order within each group, while a saved order that starts with
    // another track still shows the faith tracks first.
    for (const QString& t : ordered)
        if (rsIsFaithTrack(t)) out.append(t);
    for (const QString& t : ordered)
        if (!rsIsFaithTrack(t)) out.append(t);
    return out;
}

bool rsTlMove(QStringList& columns, const QString& dragged, const QString& target) {
    if (dragged == target) return false;
    const qsizetype to = columns.indexOf(target);
    const qsizetype from = columns.indexOf(dragged);
    if (to < 0 || from < 0) return false;
    columns.removeAt(from);
    // `to` was taken before the removal, so the dragged column ends at the target's old index: in
    // A, B, C, dragging A to C gives B, C, A, and dragging C to A gives C, A, B.
    columns.insert(std::min(to, columns.size()), dragged);
    return true;
}

std::optional<QStringList> rsTlDecode(const QByteArray& text) {
    nlohmann::ordered_json array;
    // A stored "[]" gives an empty list, not nullopt; rsTlOrdered treats that as no saved order.
    if (rsDecodeList(text, array) != RsStoredList::array) return std::nullopt;
    return rsListTexts(array);
}

QString rsCellKey(const QString& period, const QString& track) {
    // The separator keeps pairs such as "ab" + "c" and "a" + "bc" apart.
    return period + QChar(0x00A6) + track;
}

size_t rsListDataKey(const std::shared_ptr<const RsEventList>& events) {
    // The events' contents are not hashed: a card edited in place is noticed only when the store's
    // stamp or the hub's generation moves.
    size_t h = std::hash<const void*>()(events.get());
    h = mix(h, size_t(events ? events->size() : 0));
    h = mix(h, size_t(researchStore().lastRawStamp()));
    h = mix(h, size_t(ResearchDbHub::instance().generation()));
    return h;
}

bool RsCellCache::refresh(const std::shared_ptr<const RsEventList>& events, const RsCellFilter& filter) {
    size_t key = rsListDataKey(events);
    key = mix(key, filter.gradeSort ? 1u : 2u);
    key = mix(key, setHash(filter.gradeOn));
    key = mix(key, setHash(filter.kindOn));
    if (_key && *_key == key) return false;
    QHash<QString, RsEventList> cells;
    if (events) {
        for (const auto& e : *events) {
            // The two filters treat an empty set differently: no grades chosen lets every grade
            // through, no kinds chosen lets nothing through.
            if (!filter.gradeOn.isEmpty() && !filter.gradeOn.contains(rsGradeOf(*e))) continue;
            if (!filter.kindOn.contains(rsKindOf(*e))) continue;
            cells[rsCellKey(rsEraOf(*e), e->track)].append(e);
        }
    }
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        if (filter.gradeSort)
            rsSortByGrade(it.value());
        else
            rsSortByDate(it.value());
    }
    // This ends the life of lists handed out by sortedIn, so references to them must not be kept
    // across a refresh that returns true.
    _cells = std::move(cells);
    _key = key;
    return true;
}

const RsEventList& RsCellCache::sortedIn(const QString& period, const QString& track) const {
    // Static, so the reference returned for an empty cell stays valid.
    static const RsEventList none;
    const auto it = _cells.constFind(rsCellKey(period, track));
    return it == _cells.constEnd() ? none : it.value();
}

const std::array<int, 4>& RsGradeCounts::of(const std::shared_ptr<const RsEventList>& events) {
    const size_t key = rsListDataKey(events);
    if (_key && *_key == key) return _counts;
    _counts = {};
    if (events)
        for (const auto& e : *events) {
            const int g = rsGradeOf(*e);
            // The test also guards the array index; an event with any other grade is left out of
            // the counts.
            if (g >= 0 && g <= 3) ++_counts[size_t(g)];
        }
    _key = key;
    return _counts;
}

} // namespace zelvora
