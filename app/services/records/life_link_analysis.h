#pragma once

#include "services/research/grid/sr_send_box.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

// One document of the user's own writing, searched for what the user collected. Documents have
// identity: one object may stand among the citing documents of several items.
struct LinkDoc {
    QString area;
    QString title;
    QString text;
    QString norm;
    std::optional<QDateTime> at;
};
using LinkDocPtr = std::shared_ptr<const LinkDoc>;

// One item the user collected: a gem, a bookmark or a research cell sent to the send box.
struct FoundItem {
    QString kind;
    QString id;
    QString title;
    QString text;
    QList<LinkDocPtr> citingDocs;
    QStringList probes;

    bool cited() const { return !citingDocs.isEmpty(); }
};

struct AreaStat {
    QString area;
    int docs = 0;
    int citedDocs = 0;
    int cites = 0;
    std::optional<QDateTime> lastAt;
};

// Counts by key, the keys in the order they first came.
class LinkCounts {
  public:
    void add(const QString& key, qint64 n);
    qint64 value(const QString& key) const;
    const QList<std::pair<QString, qint64>>& entries() const { return _entries; }
    bool isEmpty() const { return _entries.isEmpty(); }

  private:
    QList<std::pair<QString, qint64>> _entries;
};

// One entry of the search history, condensed.
struct SearchStat {
    QString q;
    QString mode;
    qint64 count = 1;
    std::optional<QDateTime> at;
    QString cat;
    int docs = 0;
    LinkCounts byArea;
};

// Whether what the user collected turns up in what the user writes, area by area, and what the
// user searched for. A value: built once, never updated.
struct LinkReport {
    QDateTime at;
    QList<SearchStat> searches;
    QList<FoundItem> found;
    // The nine life areas, always all of them, in `lifeAreas()` order.
    QList<AreaStat> areas;
    LinkCounts byMode;
    LinkCounts byMonth;
    qint64 totalSearches = 0;
    int docCount = 0;

    const AreaStat& area(const QString& key) const;
    int linkedAreas() const;
    int areasWithCite() const;
    int citedCount() const;
};

// The life areas in their fixed order.
const QStringList& lifeAreas();

// Lower-cased, with white space, quotation marks, the common punctuation, dashes, dots, brackets
// and a few symbols removed; the form every match compares.
QString linkNorm(const QString& text);
// The plain text of a rich-text delta stored as JSON; other texts unchanged.
QString deltaPlain(const QString& text);
// Up to two probes of each text: the whole normalised text from 8 to 23 code units, else its first
// and middle 18.
QStringList _probesOf(const QString& ko, const QString& en);
// A stored value's text as an ISO-8601 date or date-time; none when it does not parse.
std::optional<QDateTime> _dt(const nlohmann::ordered_json* value);
// The terms of a search query: its pieces between commas and slashes, normalised, of at least two
// code units.
QStringList linkTerms(const QString& query);

// Set to stop a build: the worker stops at its next chunk and the build gives no report.
using LinkBuildStop = std::shared_ptr<std::atomic<bool>>;

// Builds the report from the stores as they stand, calling `onStage` with a label before each
// stage. Reading the stores runs on the UI thread; the citation check and the condensing of the
// search history run on a worker, in chunks. None when `stop` was set.
QCoro::Task<std::optional<LinkReport>> buildLinkReport(std::function<void(const QString&)> onStage, LinkBuildStop stop = {});

// A document as a store gave it: its text in parts, each the plain text of a delta when `delta`,
// joined by line feeds. Gathered on the UI thread, made into a `LinkDoc` on a worker.
struct LinkRawDoc {
    QString area;
    QString title;
    QStringList parts;
    bool delta = false;
    std::optional<QDateTime> at;
};

// What the build compares, as read from the stores (UI thread); the found items' texts to cut
// probes from stand beside them, in the same order.
struct LinkGathered {
    QList<LinkRawDoc> raw;
    std::vector<nlohmann::ordered_json> gems;
    std::vector<nlohmann::ordered_json> bookmarks;
    QList<SrSentItem> sent;
    std::vector<nlohmann::ordered_json> searches;
    // The title of a gem without a source, in the UI language of the build.
    QString noSource;
};

// The documents of the gathered texts, in order; those whose normal form is empty are left out.
QList<LinkDocPtr> linkMakeDocs(const QList<LinkRawDoc>& raw);
// The found items of the gathered records with their probes: gems, bookmarks, sent cells.
QList<FoundItem> linkMakeFound(const LinkGathered& g);

// The citation check over gathered documents: each item's citing documents, in document order.
// Returns false when `stop` was set before the end.
bool linkCiteAll(QList<FoundItem>& found, const QList<LinkDocPtr>& docs, const LinkBuildStop& stop);
// The search history condensed into `report`; false when `stop` was set before the end.
bool linkCondenseSearches(LinkReport& report, const std::vector<nlohmann::ordered_json>& entries, const QList<LinkDocPtr>& docs,
                          const LinkBuildStop& stop);
// The figures of the report from the gathered documents and the checked items.
void linkFigures(LinkReport& report, const QList<LinkDocPtr>& docs);

} // namespace zelvora
