#pragma once

#include "services/research/hub/card_writer.h"
#include "services/research/hub/origin_id_index.h"
#include "services/research/hub/research_db_file.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvora {

class Database;

// A new card that a save wrote nowhere, and why; kept for the board to show.
struct RefusedCard {
    enum class Reason { tooMany, idNotSystemMade, noWriteTarget };
    QString key; // "e:<id>" or "s:<id>"
    Reason reason;
    bool operator==(const RefusedCard&) const = default;
};

// Where the reading worker finds one research file.
struct DocSource {
    QString path;
    QString uuid;
};

// What a reading of the research files yields: the document map, per item key the uuid of the
// file it came from and its canonical JSON, and the ids of those events and stories.
struct DocRead {
    nlohmann::ordered_json doc;
    QHash<QString, QString> origin;
    QHash<QString, std::string> base;
    OriginIdIndex eventIds;
    OriginIdIndex storyIds;
};

// A card a save wrote: its item key, the card (in the map the save was given; none for one marked
// deleted) and its compact text as the row holds it.
struct WrittenCard {
    QString key;
    const nlohmann::ordered_json* card = nullptr;
    std::string text;
};
using CardChanges = std::vector<WrittenCard>;
// The cards a save wrote, per uuid of the file they went to, in the order of the files.
using WrittenCards = std::vector<std::pair<QString, CardChanges>>;

// The research board's one body of cards over every research file that is on: reading it,
// remembering per card its file and its text as last read, and writing back only what changed.
// All of it but the static readers lives on the UI thread.
class ResearchDocMap {
  public:
    using Json = nlohmann::ordered_json;
    // The files a save works on, as the hub sees them at the call.
    struct Files {
        QList<RdbFile> on; // the research files that are on, in order
        std::function<std::optional<RdbFile>(const QString& uuid)> byUuid;
        std::optional<RdbFile> writeTarget;
    };

    // Compact JSON with object keys sorted by UTF-16 code units and members whose value is null,
    // "", [] or {} left out; two cards are the same for saving when these texts are equal.
    static std::string canonOf(const Json& value);
    // Reads every source on a connection of its own, read-only; the first file that has an item
    // key or a name wins. A failure ends that file's part and the next file goes on.
    static DocRead readAll(const std::vector<DocSource>& sources);
    // The same map as compact text over open handles, events limited to `tracks` when any is
    // given; no canonical texts are made.
    static QString readText(const QList<RdbFile>& files, const QStringList& tracks);

    // Id -> row of those `ids` that have a row in "rs_event" (`event`) or "rs_story", looked up a
    // few hundred at a time.
    static QHash<QString, CardRow> cardRows(Database& db, bool event, const QStringList& ids);
    static void markDeleted(Database& db, bool event, const QString& id, const QString& now, const QString& author);
    // Ids this system makes for new cards ("r" + milliseconds + "_" + a counter).
    static bool systemMadeId(const QString& id);

    void clear();
    // The next save compares this card afresh.
    void forgetBase(const QString& key) { _base.remove(key); }
    // Takes over a reading's origins, their ids and canonical texts, and the place and person
    // entries of its map (`read.doc` stays).
    void adopt(DocRead& read);
    void dropOrigins(const QString& uuid);
    const QHash<QString, QString>& origins() const { return _origin; }
    const QHash<QString, std::string>& bases() const { return _base; }
    const QList<RefusedCard>& refused() const { return _refused; }
    // What the last save committed, taken: its cards are those of the map that save was given and
    // live as long as it.
    WrittenCards takeWritten() { return std::exchange(_written, {}); }

    // Writes the changed, new and removed cards and the changed place and person entries in one
    // transaction per file; returns the number of card rows written or marked deleted. What it
    // remembers changes only once every file committed.
    int save(const Files& files, const Json& map, const std::optional<PackedStrings>& eventIds,
             const std::optional<PackedStrings>& storyIds);

    // The cards of `items` ("e" or "s", card) that have an origin, keyed; for a worker to make
    // their canonical texts.
    std::vector<std::pair<QString, Json>> rebaseItems(const std::vector<std::pair<QString, Json>>& items) const;
    static QHash<QString, std::string> canonTexts(const std::vector<std::pair<QString, Json>>& keyed);
    void applyRebase(const QHash<QString, std::string>& texts);

  private:
    OriginIdIndex& _idsOf(const QString& key) { return key.startsWith(QLatin1String("e:")) ? _eventIds : _storyIds; }

    QHash<QString, QString> _origin;
    OriginIdIndex _eventIds;
    OriginIdIndex _storyIds;
    QHash<QString, std::string> _base;
    QHash<QString, QString> _places;
    QHash<QString, QString> _persons;
    QList<RefusedCard> _refused;
    WrittenCards _written;
};

} // namespace zelvora
