#pragma once

#include "services/records/chrono_lite.h"
#include "services/records/journey_data.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora {

// One event of the chronology screen: the event map with its merge marks and the date parts
// parsed once.
class Ev : public ChronoLite {
  public:
    using ChronoLite::ChronoLite;
    QString noteKo() const { return JsonText::field(map(), "note"); }
    QString noteEn() const { return JsonText::field(map(), "noteEn"); }
    // The English note outside a Korean UI when there is one, else the Korean note.
    QString note() const;
    QStringList places() const { return chronoList(map(), "places"); }
    QStringList links() const { return chronoList(map(), "links"); }
    QStringList sources() const { return chronoList(map(), "sources"); }
    QStringList images() const { return chronoList(map(), "images"); }
    bool mine() const { return id().startsWith(QLatin1String("cu_")); }
    bool userEdited() const;
    // What a search looks in, lower-cased, kept per UI language: a keystroke only compares.
    const QString& searchText() const;

  private:
    mutable QString _searchLang;
    mutable QString _searchText;
};

using EvPtr = std::shared_ptr<const Ev>;
// Every load publishes new lists, so a list's identity tells one load from another.
using EvList = std::shared_ptr<const QList<EvPtr>>;

// By year, month and day; undated events (year 99999) last. Not stable.
void chronoSort(QList<EvPtr>& events);

// What the documents leave for the screen's lifetime: the first document that names a place or an
// image file wins.
struct ChronoDocExtras {
    QHash<QString, QPointF> llIndex;
    QHash<QString, QString> imageByName;
};

// One load's merge of the built-in document, the research document and the user's entries.
class ChronoMerge {
  public:
    explicit ChronoMerge(bool koreaOn) : _koreaOn(koreaOn) {}

    // A value of the wrong kind stops the document where it is; what came before stays.
    void addDoc(const std::optional<QString>& text, bool builtIn, ChronoDocExtras& extras);
    // Drops the events that a research event absorbed.
    void removeAbsorbed();
    void applyUserEntries(const QList<nlohmann::ordered_json>& entries);
    // The merged events, sorted; the merge is empty afterwards.
    QList<EvPtr> finish();

    const std::optional<nlohmann::ordered_json>& story() const { return _story; }
    qsizetype size() const { return _size; }

  private:
    void _set(const QString& id, nlohmann::ordered_json map);
    void _remove(const QString& id);

    bool _koreaOn;
    std::vector<std::optional<nlohmann::ordered_json>> _slots;
    QHash<QString, qsizetype> _index;
    qsizetype _size = 0;
    QSet<QString> _removed;
    std::optional<nlohmann::ordered_json> _story;
    bool _storyFromBuiltIn = false;
};

// The three list-store keys of the chronology as one load reads them. A value that is no list
// leaves the chip order and categories unread (none) and the entries empty.
struct ChronoListKeys {
    std::optional<QStringList> chipOrder;
    std::optional<QStringList> userCats;
    QList<nlohmann::ordered_json> userEntries;

    static ChronoListKeys fromTexts(const std::optional<QString>& chipOrder, const std::optional<QString>& cats,
                                    const std::optional<QString>& user);
    // From the synced list store; all three count as "[]" while it is not bound.
    static ChronoListKeys read();
};

// The journey stops as chronology events, with each journey's group key, English title and colour.
struct ChronoJourneys {
    QList<EvPtr> events;
    QStringList groups;
};
// None when a stop's "lat" or "lng" is present but not a number; `labelsEn` and `colors` keep what
// the pass wrote before.
std::optional<ChronoJourneys> chronoJourneyEvents(const QList<JourneyData>& journeys, QHash<QString, QString>& labelsEn,
                                                  QHash<QString, QColor>& colors);

// What one load of the chronology gathered from the built-in document, the research files that
// are on and the list store.
struct ChronoLoad {
    EvList events;
    std::optional<nlohmann::ordered_json> story;
    ChronoListKeys keys;
};
// Reads and merges every source but the journeys. Never fails: a source that fails is left out.
QCoro::Task<ChronoLoad> chronoLoad(std::shared_ptr<ChronoDocExtras> extras);

// "true" or "false" for research being on, "|", the paths of the research files that are on.
QString chronoResearchSignature();

} // namespace zelvora
