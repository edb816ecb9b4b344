#pragma once

#include "models/library_tables.h"
#include "services/research/board/research_store.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvora {

// What the master views are asked to show: the search and the track, kind and grade switches.
struct RsMvCondition {
    QString query; // raw; trimmed and lower-cased before use
    QSet<QString> offTracks;
    QSet<QString> kinds;
    QSet<int> grades; // empty: every grade
    bool sortByGrade = false;
};

// The query as the filter uses it.
QString rsMvNormQuery(const QString& raw);

// Identity of the store's lists, their length, the last document's stamp and the hub's generation.
quint64 rsMvDataKey(const ResearchStore& store);
quint64 rsMvCondKey(quint64 dataKey, const RsMvCondition& cond);

// The searched text of a card: joined with spaces, lower-cased. `query` is already normalised.
QString rsEventHay(const ResearchEvent& event, const QList<Book>& books);
QString rsStoryHay(const ResearchStory& story, const QList<Book>& books);
bool rsHitEvent(const ResearchEvent& event, const QString& query, const QList<Book>& books);
bool rsHitStory(const ResearchStory& story, const QString& query, const QList<Book>& books);

struct RsDistinctCounts {
    int people = 0;
    int places = 0;
    int pictures = 0;
};
// Over every story and event of the store.
RsDistinctCounts rsDistinctCounts(const ResearchStore& store);

// One row of the search-history menu.
struct RsHistRow {
    QString q;
    QString at;
    qint64 count = 1;
};
// The research searches among the history's entries, newest first, at most 20; entries of the
// wrong shape are left out, a missing or odd count counts 1.
QList<RsHistRow> rsMvHistoryRows(const std::vector<nlohmann::ordered_json>& items);

// The master filter of one research page: the store's cards under a condition, with the last
// twelve results kept so an unchanged condition hands back the very same list object (the
// views key their own caches on it).
class RsMasterFilter {
  public:
    static constexpr int kCacheSize = 12;
    using Sorter = std::function<void(RsEventList&)>;

    // Orders a result by grade when the condition asks for it.
    void setGradeSorter(Sorter sorter) { _sorter = std::move(sorter); }

    // `blocked`: the research-database cards are held back until their columns were switched off once.
    std::shared_ptr<const RsEventList> events(const ResearchStore& store, const QList<Book>& books,
                                              const RsMvCondition& cond, bool blocked = false);
    std::shared_ptr<const RsStoryList> stories(const ResearchStore& store, const QList<Book>& books,
                                               const QString& rawQuery, bool storiesOn);
    // Events per kind over the whole store, filters ignored.
    const QHash<QString, int>& kindCounts(const ResearchStore& store);

    const QList<quint64>& cacheKeys() const { return _keys; }
    // How many results were computed rather than taken from the cache.
    int computed() const { return _computed; }

  private:
    void _ensureHay(const ResearchStore& store, const QList<Book>& books, quint64 dataKey);

    Sorter _sorter;
    QHash<quint64, std::shared_ptr<const RsEventList>> _cache;
    QList<quint64> _keys;
    int _computed = 0;
    // Each event's searched text, by store position, while the data key and books hold.
    std::vector<QString> _hay;
    quint64 _hayKey = 0;
    bool _hayOn = false;
    std::shared_ptr<const RsStoryList> _storyList;
    quint64 _storyKey = 0;
    QHash<QString, int> _kindCounts;
    std::optional<quint64> _kindCountsKey;
};

} // namespace zelvora
