#include "services/research/board/rs_master_filter.h"

#include "services/research/board/research_books.h"
#include "services/research/board/research_columns.h"
#include "services/research/board/research_periods.h"
#include "services/research/hub/research_db_hub.h"

#include <QHash>
#include <QHashFunctions>
#include <algorithm>
#include <climits>

namespace zelvora {

namespace {

// Order of a set's members must not matter: xor of their seeded hashes.
template <typename T>
quint64 rsMvSetHash(const QSet<T>& set) {
    quint64 h = 0x9e3779b97f4a7c15ULL ^ quint64(set.size());
    for (const T& v : set)
        h ^= (quint64(::qHash(v, size_t(0x51ed27))) + 1) * 0xff51afd7ed558ccdULL;
    return h;
}

quint64 rsMvMix(quint64 h, quint64 v) {
    h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

void rsMvAppend(QString& out, const QString& part) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += part;
}

void rsMvAppendAll(QString& out, const QStringList& parts) {
    for (const QString& p : parts)
        rsMvAppend(out, p);
}

void rsMvAppendBooks(QString& out, const QList<qint64>& ids, const QList<Book>& books) {
    for (qint64 id : ids)
        rsMvAppend(out, _bookLabel(books, id));
}

} // namespace

QString rsMvNormQuery(const QString& raw) {
    return raw.trimmed().toLower();
}

quint64 rsMvDataKey(const ResearchStore& store) {
    quint64 h = 0x2545f4914f6cdd1dULL;
    h = rsMvMix(h, quint64(reinterpret_cast<quintptr>(store.events.get())));
    h = rsMvMix(h, quint64(store.events->size()));
    h = rsMvMix(h, quint64(reinterpret_cast<quintptr>(store.stories.get())));
    h = rsMvMix(h, quint64(store.stories->size()));
    h = rsMvMix(h, store.lastRawStamp());
    h = rsMvMix(h, quint64(ResearchDbHub::instance().generation()));
    return h;
}

quint64 rsMvCondKey(quint64 dataKey, const RsMvCondition& cond) {
    quint64 h = rsMvMix(0x85ebca6bULL, dataKey);
    h = rsMvMix(h, quint64(qHash(rsMvNormQuery(cond.query), size_t(7))));
    h = rsMvMix(h, rsMvSetHash(cond.offTracks));
    h = rsMvMix(h, rsMvSetHash(cond.kinds) * 3);
    h = rsMvMix(h, rsMvSetHash(cond.grades) * 5);
    h = rsMvMix(h, cond.sortByGrade ? 0xabcdULL : 0x1234ULL);
    return h;
}

QString rsEventHay(const ResearchEvent& e, const QList<Book>& books) {
    QString out;
    out.reserve(256);
    rsMvAppend(out, e.title);
    rsMvAppend(out, e.titleEn());
    rsMvAppend(out, e.noteEn());
    rsMvAppend(out, e.year);
    rsMvAppend(out, e.phase);
    rsMvAppend(out, e.track);
    rsMvAppend(out, e.note);
    rsMvAppendAll(out, e.sources);
    rsMvAppendAll(out, e.links);
    rsMvAppendAll(out, e.people);
    rsMvAppendAll(out, e.places);
    rsMvAppendBooks(out, e.bookIds, books);
    return out.toLower();
}

QString rsStoryHay(const ResearchStory& s, const QList<Book>& books) {
    QString out;
    rsMvAppend(out, s.title);
    rsMvAppend(out, s.year);
    rsMvAppend(out, s.period);
    rsMvAppend(out, s.body);
    rsMvAppendAll(out, s.people);
    rsMvAppendAll(out, s.places);
    rsMvAppendBooks(out, s.bookIds, books);
    return out.toLower();
}

bool rsHitEvent(const ResearchEvent& event, const QString& query, const QList<Book>& books) {
    return query.isEmpty() || rsEventHay(event, books).contains(query);
}

bool rsHitStory(const ResearchStory& story, const QString& query, const QList<Book>& books) {
    return query.isEmpty() || rsStoryHay(story, books).contains(query);
}

RsDistinctCounts rsDistinctCounts(const ResearchStore& store) {
    QSet<QString> people, places, pictures;
    for (const auto& s : *store.stories) {
        for (const QString& p : s->people) people.insert(p);
        for (const QString& p : s->places) places.insert(p);
        for (const QString& p : s->images) pictures.insert(p);
    }
    for (const auto& e : *store.events) {
        for (const QString& p : e->people) people.insert(p);
        for (const QString& p : e->places) places.insert(p);
        for (const QString& p : e->images) pictures.insert(p);
    }
    return {int(people.size()), int(places.size()), int(pictures.size())};
}

QList<RsHistRow> rsMvHistoryRows(const std::vector<nlohmann::ordered_json>& items) {
    QList<RsHistRow> rows;
    for (const auto& e : items) {
        if (!e.is_object()) continue;
        const auto text = [&e](const char* key) -> QString {
            const auto it = e.find(key);
            if (it == e.end() || !it->is_string()) return {};
            return QString::fromStdString(it->get<std::string>());
        };
        if (text("mode") != QLatin1String("research")) continue;
        const QString q = text("q");
        if (q.trimmed().isEmpty()) continue;
        qint64 count = 1;
        if (const auto it = e.find("count"); it != e.end() && it->is_number_integer()) {
            // An unsigned count past the signed range reads as the largest.
            count = it->is_number_unsigned() ? qint64(std::min<quint64>(it->get<quint64>(), quint64(INT64_MAX))) : it->get<qint64>();
            count = std::max<qint64>(1, count);
        }
        rows.append({q, text("at"), count});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const RsHistRow& a, const RsHistRow& b) { return a.at > b.at; });
    if (rows.size() > 20) rows.resize(20);
    return rows;
}

void RsMasterFilter::_ensureHay(const ResearchStore& store, const QList<Book>& books, quint64 dataKey) {
    const quint64 key = rsMvMix(dataKey, quint64(books.size()));
    if (_hayOn && key == _hayKey && _hay.size() == size_t(store.events->size())) return;
    _hay.clear();
    _hay.reserve(size_t(store.events->size()));
    for (const auto& e : *store.events)
        _hay.push_back(rsEventHay(*e, books));
    _hayKey = key;
    _hayOn = true;
}

std::shared_ptr<const RsEventList> RsMasterFilter::events(const ResearchStore& store, const QList<Book>& books,
                                                          const RsMvCondition& cond, bool blocked) {
    if (blocked) {
        static const auto none = std::make_shared<const RsEventList>();
        return none;
    }
    const quint64 dataKey = rsMvDataKey(store);
    const quint64 key = rsMvCondKey(dataKey, cond);
    if (const auto it = _cache.constFind(key); it != _cache.constEnd()) return *it;

    const QString query = rsMvNormQuery(cond.query);
    if (!query.isEmpty()) _ensureHay(store, books, dataKey);
    auto out = std::make_shared<RsEventList>();
    const RsEventList& all = *store.events;
    for (qsizetype i = 0; i < all.size(); ++i) {
        const ResearchEvent& e = *all[i];
        if (cond.offTracks.contains(e.track)) continue;
        if (!cond.kinds.contains(rsKindOf(e))) continue;
        if (!cond.grades.isEmpty() && !cond.grades.contains(rsGradeOf(e))) continue;
        if (!query.isEmpty() && !_hay[size_t(i)].contains(query)) continue;
        out->append(all[i]);
    }
    if (cond.sortByGrade && _sorter) _sorter(*out);
    ++_computed;
    std::shared_ptr<const RsEventList> result = std::move(out);
    _cache.insert(key, result);
    _keys.append(key);
    while (_keys.size() > kCacheSize)
        _cache.remove(_keys.takeFirst());
    return result;
}

std::shared_ptr<const RsStoryList> RsMasterFilter::stories(const ResearchStore& store, const QList<Book>& books,
                                                           const QString& rawQuery, bool storiesOn) {
    const QString query = rsMvNormQuery(rawQuery);
    quint64 key = rsMvMix(rsMvDataKey(store), quint64(qHash(query, size_t(11))));
    key = rsMvMix(key, storiesOn ? 1 : 2);
    key = rsMvMix(key, quint64(books.size()));
    if (_storyList && key == _storyKey) return _storyList;
    auto out = std::make_shared<RsStoryList>();
    if (storiesOn) {
        for (const auto& s : *store.stories)
            if (rsHitStory(*s, query, books)) out->append(s);
    }
    _storyList = std::move(out);
    _storyKey = key;
    return _storyList;
}

const QHash<QString, int>& RsMasterFilter::kindCounts(const ResearchStore& store) {
    const quint64 key = rsMvDataKey(store);
    if (_kindCountsKey == key) return _kindCounts;
    _kindCounts.clear();
    for (const auto& e : *store.events)
        ++_kindCounts[rsKindOf(*e)];
    _kindCountsKey = key;
    return _kindCounts;
}

} // namespace zelvora
