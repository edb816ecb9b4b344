/*
 * Decides which chronology events the list shows and which group chips stand above it. The owner
 * fills the public fields first: the event lists, journey groups, user categories and saved chip
 * order. _shown then turns the choices into journey keys and track names, tests the events against
 * them and merges in the journey events. The chips come from _groupKeys, which passes its keys
 * through _ordered, while _moveChip starts from that same order to build a new one. _chipCnt
 * counts a chip's events without regard to era or search.
 */
#include "services/records/chronology_filter.h"

#include "services/records/chrono_era.h"
#include "services/records/chronology_docs.h"

#include <QHashFunctions>

namespace zelvora {

namespace {

const QString kGpbMark = QStringLiteral("__gpb__");
const QString kRvsMark = QStringLiteral("__rvs__");

// An empty set matches nothing here, so callers must treat "all" before they ask.
bool trackMatches(const QSet<QString>& tracks, const Ev& e) {
    if (tracks.contains(e.track())) return true;
    if (tracks.contains(kGpbMark) && ChronologyFilter::inBook(e, QStringLiteral("gpb"))) return true;
    return tracks.contains(kRvsMark) && ChronologyFilter::inBook(e, QStringLiteral("rvs"));
}

} // namespace

const QList<std::pair<QString, QSet<QString>>>& ChronologyFilter::groupTracks() {
    static const QList<std::pair<QString, QSet<QString>>> table = {
        {all, {}},
        {QStringLiteral("중심인물 · 신앙의 영웅"),
         {QStringLiteral("오케브 생애"), QStringLiteral("솔바르 생애"), QStringLiteral("메로넬 생애"),
          QStringLiteral("단노르 생애"), QStringLiteral("신앙의 영웅")}},
        {QStringLiteral("솔바르의 계시 경전"), {QStringLiteral("솔바르의 저작"), QStringLiteral("솔바르의 경전 — 계시된 곳과 때")}},
        {QStringLiteral("세계 타비르"), {QStringLiteral("세계 타비르 역사")}},
        {koreaGroup, {QStringLiteral("한국 타비르 역사")}},
        {QStringLiteral("솔바르의 계시"), {kRvsMark}},
        {QStringLiteral("오케브의 생애"), {QStringLiteral("오케브 생애"), QStringLiteral("오케브의 일대기")}},
        {QStringLiteral("솔바르의 생애"), {QStringLiteral("솔바르 생애"), QStringLiteral("솔바르의 유배")}},
        {QStringLiteral("메로넬의 생애"), {QStringLiteral("메로넬 생애")}},
        {QStringLiteral("단노르의 생애"), {QStringLiteral("단노르 생애")}},
    };
    return table;
}

const QHash<QString, QString>& ChronologyFilter::groupLabelsEn() {
    static const QHash<QString, QString> labels = {
        {all, QStringLiteral("All")},
        {QStringLiteral("중심인물 · 신앙의 영웅"), QStringLiteral("Central Figures · Heroes of the Faith")},
        {QStringLiteral("솔바르의 계시 경전"), QStringLiteral("Solvard's Revealed Writings")},
        {QStringLiteral("세계 타비르"), QStringLiteral("World Tavir")},
        {koreaGroup, QStringLiteral("Tavirs of Korea")},
        {QStringLiteral("솔바르의 계시"), QStringLiteral("Revelation of Solvard")},
        {QStringLiteral("오케브의 생애"), QStringLiteral("Life of Okeb")},
        {QStringLiteral("솔바르의 생애"), QStringLiteral("Life of Solvard")},
        {QStringLiteral("메로넬의 생애"), QStringLiteral("Life of Meronel")},
        {QStringLiteral("단노르의 생애"), QStringLiteral("Life of Dannor")},
    };
    return labels;
}

const QSet<QString>& ChronologyFilter::journeysInGroups() {
    static const QSet<QString> keys = {QStringLiteral("오케브의 일대기"), QStringLiteral("솔바르의 유배"),
                                       QStringLiteral("솔바르의 경전 — 계시된 곳과 때")};
    return keys;
}

// Only a real boolean counts as the mark; the type test also keeps get<bool>() from throwing on
// another kind. For code "gpb" the id "gpb_7" matches, "gpbx7" does not.
bool ChronologyFilter::inBook(const Ev& e, const QString& code) {
    const auto it = e.map().find(code.toStdString());
    if (it != e.map().end() && it->is_boolean() && it->get<bool>()) return true;
    return e.id().startsWith(code + QLatin1Char('_'));
}

int ChronologyFilter::eraOfYear(qint64 year) {
    // The result -1 equals no era that can be chosen, so undated events drop out once an era is
    // picked.
    if (year == ChronoLite::undatedYear) return -1;
    return ChronoEra::indexOf(year);
}

// Multi mode with nothing ticked means everything, not an empty list.
QSet<QString> ChronologyFilter::_dSet(const ChronoChoices& c) const {
    if (c.multiMode) return c.multiGroups.isEmpty() ? QSet<QString>{all} : c.multiGroups;
    return {c.singleGroup};
}

QStringList ChronologyFilter::_groupKeys() const {
    QStringList keys;
    for (const auto& [key, tracks] : groupTracks())
        if (key != koreaGroup || _koShow()) keys << key;
    for (const QString& g : journeyGroups)
        if (!journeysInGroups().contains(g)) keys << g;
    keys << userCats;
    return _ordered(keys);
}

QStringList ChronologyFilter::_ordered(const QStringList& keys) const {
    if (chipOrder.isEmpty()) return keys;
    QHash<QString, int> saved;
    // Backwards, so that the first place wins when a key was saved twice: a later insert
    // overwrites.
    for (int i = chipOrder.size() - 1; i >= 0; --i)
        saved.insert(chipOrder[i], i);
    QList<std::pair<int, QString>> ranked;
    ranked.reserve(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        const QString& k = keys[i];
        // Saved keys rank by their place, unsaved ones from 10000 up in their given order. With
        // the saved order B, A the keys all, A, C, B rank -1, 1, 10002, 0 and come out as all, B,
        // A, C.
        ranked.append({k == all ? -1 : saved.value(k, 10000 + i), k});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList out;
    for (const auto& r : ranked)
        out << r.second;
    return out;
}

QSet<QString> ChronologyFilter::_tracksOf(const QString& group) const {
    for (const auto& [key, tracks] : groupTracks())
        if (key == group) return tracks;
    // A journey key or user category is no built-in group, so it serves as its own track name.
    return {group};
}

// `q` must come trimmed and lower-cased, because the search text is lower-case; a negative
// `eraIndex` lets every era pass.
bool ChronologyFilter::_ok(const Ev& e, int eraIndex, const QString& q) const {
    if (!ko && e.track() == ChronologyDocs::koreaTrack()) return false;
    if (eraIndex >= 0 && eraOfYear(e.year()) != eraIndex) return false;
    if (q.isEmpty()) return true;
    return e.searchText().contains(q);
}

QList<EvPtr> ChronologyFilter::_shown(ChronoChoices& c) const {
    if (!_koShow()) {
        if (c.singleGroup == koreaGroup) c.singleGroup = all;
        c.multiGroups.remove(koreaGroup);
    }
    const QSet<QString> d = _dSet(c);
    QSet<QString> j;
    QSet<QString> g;
    // With "all" chosen both sets stay empty, which lets every track through below and adds no
    // journey events.
    if (!d.contains(all)) {
        const QSet<QString> journeys(journeyGroups.cbegin(), journeyGroups.cend());
        for (const QString& k : d)
            (journeys.contains(k) ? j : g).insert(k);
    }
    // Without this test a choice of journeys alone would leave `t` empty, and the loop would take
    // that for "all".
    const bool onlyJourneys = g.isEmpty() && !j.isEmpty();
    QSet<QString> t;
    for (const QString& k : std::as_const(g))
        t.unite(_tracksOf(k));
    const QString q = c.query.trimmed().toLower();

    QList<EvPtr> out;
    if (!onlyJourneys) {
        for (const EvPtr& e : *events) {
            if (!t.isEmpty() && !trackMatches(t, *e)) continue;
            if (_ok(*e, c.eraIndex, q)) out << e;
        }
    }
    // A built-in group may list a journey key among its tracks; choosing the group then brings in
    // that journey's events as well.
    QSet<QString> jt = j;
    const QSet<QString> journeys(journeyGroups.cbegin(), journeyGroups.cend());
    for (const QString& track : std::as_const(t))
        if (journeys.contains(track)) jt.insert(track);
    // Without journeys the result keeps the order of `events`; only the appended ones make sorting
    // necessary.
    if (jt.isEmpty()) return out;
    for (const EvPtr& e : *journeyEvents)
        if (jt.contains(e->track()) && _ok(*e, c.eraIndex, q)) out << e;
    chronoSort(out);
    return out;
}

int ChronologyFilter::_chipCnt(const QString& group) {
    // The counts hold for one pair of lists and one language. A newly published list or a switch
    // of `ko` changes the key and empties the cache.
    const quint64 key = qHashMulti(0, quintptr(events.get()), events->size(), quintptr(journeyEvents.get()),
                                   journeyEvents->size(), ko);
    if (key != _cntKey) {
        _cnt.clear();
        _cntKey = key;
    }
    if (const auto it = _cnt.constFind(group); it != _cnt.cend()) return *it;
    int n = 0;
    if (group == all) {
        for (const EvPtr& e : *events)
            if (ko || e->track() != ChronologyDocs::koreaTrack()) ++n;
    } else {
        const QSet<QString> t = _tracksOf(group);
        for (const EvPtr& e : *events)
            if (trackMatches(t, *e)) ++n;
        for (const EvPtr& e : *journeyEvents)
            if (t.contains(e->track()) || e->track() == group) ++n;
    }
    _cnt.insert(group, n);
    return n;
}

std::optional<QStringList> ChronologyFilter::_moveChip(const QString& dragged, const QString& target) const {
    if (dragged == all || target == all) return std::nullopt;
    // Going on would remove the target together with the dragged chip and send it to the end.
    if (dragged == target) return std::nullopt;
    QStringList keys = _groupKeys();
    keys.removeAll(all);
    keys.removeAll(dragged);
    const qsizetype at = keys.indexOf(target);
    // The chip lands in front of the target: from A, B, C, dragging C onto A gives C, A, B, and
    // dragging A onto C gives B, A, C. An unknown target puts it last.
    keys.insert(at < 0 ? keys.size() : at, dragged);
    return keys;
}

} // namespace zelvora
