#pragma once

#include "services/research/board/research_cards.h"
#include "util/insertion_ordered_map.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace zelvora {

using RsEventList = QList<std::shared_ptr<ResearchEvent>>;
using RsStoryList = QList<std::shared_ptr<ResearchStory>>;

// The one home of the research board's cards in the running program. The board lives in the
// attached research databases when one is on, else in the synced list store under
// "research_board_v1"; with a hub folder but no research database on, the board is empty and
// nothing is saved. Views and editors change the lists and maps in place and then call save().
// Nothing here throws except a bad document map from the research databases.
class ResearchStore {
  public:
    using Json = nlohmann::ordered_json;
    static constexpr const char* kBoardKey = "research_board_v1";

    static ResearchStore& instance();

    // Both lists are replaced whole at every adoption: a view keys its caches on the list object.
    std::shared_ptr<RsStoryList> stories = std::make_shared<RsStoryList>();
    std::shared_ptr<RsEventList> events = std::make_shared<RsEventList>();
    InsertionOrderedMap<QString> personTags;
    InsertionOrderedMap<QString> placeMaps;
    // Card id -> epoch milliseconds of its deletion; the sync merge drops those cards.
    InsertionOrderedMap<qint64> removed;
    // Card id -> epoch milliseconds of its last change, stamped by the list-store save; the sync
    // merge keeps per card the side whose time is later. Cards of an older document have none.
    InsertionOrderedMap<qint64> cardTimes;
    // Top-level keys of the document other than the six known ones, in their order.
    Json extra = Json::object();
    bool loaded = false;
    bool fromDb = false;
    bool noDb = false;
    std::optional<QString> dbStamp;
    std::optional<QCoro::Task<>> rebasing;
    qint64 idSeq = 0;

    // The text last adopted or written (or a research-database stamp); its stamp rises at every
    // assignment, equal texts included, so views that key on it see every load and save.
    const QString& lastRaw() const { return _lastRaw; }
    quint64 lastRawStamp() const { return _lastRawStamp; }

    QCoro::Task<> load();
    QCoro::Task<> _load0();
    // Adopts the list-store document when it changed; true only when it adopted.
    QCoro::Task<bool> reload();
    // `only` limits a research-database save to those card ids; the list store always gets the
    // whole document.
    QCoro::Task<> save(std::optional<QSet<QString>> only = std::nullopt);

    QString _rawNow() const;
    // The same text as the UTF-8 it is written in.
    std::string _rawNowUtf8() const;
    // The board as it stands written to its list row, and remembered as the last text.
    void _writeToList();
    // Throws StateError when the text is no board document; the data then stays as it was.
    void _adopt(const QString& text);
    void _adoptMap(const Json& map);
    QString newId();
    // The starters carry fixed ids, so two devices that seed apart merge into one set.
    static RsEventList seedEvents();

    // Back to the state of a fresh start, for tests and a workspace switch.
    void _reset();

  private:
    void _setLastRaw(QString text);
    // Notes each card's written form, against which the next save finds the cards that changed.
    void _noteCardForms();
    // Stamps now on every card whose written form changed since it was noted (a new card too),
    // and drops the times of cards that are gone.
    void _stampChangedCards();
    void _emptyBoard();

    QString _lastRaw;
    quint64 _lastRawStamp = 0;
    // Card id -> hash of its written form when last adopted or saved.
    QHash<QString, size_t> _cardForms;
};

inline ResearchStore& researchStore() {
    return ResearchStore::instance();
}

} // namespace zelvora
