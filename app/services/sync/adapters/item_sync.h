#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zelvora {

// Small records that travel to the user's other devices as one JSON object per feature, kept in
// the synced list store under a key beginning "syncmap:". After every change of that store the
// registered appliers run (600 ms later, one run at a time) and take over what is newer.
class ItemSync {
  public:
    using Applier = std::function<QCoro::Task<>()>;
    // Item id -> new fields, or nullopt for a removal (a tombstone).
    using Changes = std::vector<std::pair<QString, std::optional<nlohmann::ordered_json>>>;

    static constexpr int debounceMs = 600;

    // Stores or replaces the applier under `name` (keeping its place in the order) and schedules a run.
    static void registerApplier(const QString& name, Applier applier);
    // True when the synced list store is bound and its table is ready.
    static bool ready();
    // The item map under `key` as an object of item id -> item; members that are not objects are
    // left out. An empty object when the store is not ready, the key is absent or the text is not an object.
    static nlohmann::ordered_json read(const QString& key);
    // Writes the changed items with "ts" = now (ms since 1970 UTC) and returns that stamp;
    // 0 when there are no changes or the store is not ready.
    static qint64 publish(const QString& key, const Changes& changes);
    // The same, the changes' values moved into the map instead of copied. `written`, when given,
    // holds per change the compact text (JsonWriter::compact) of its value, or nothing: a value
    // written once already is not written again; the stored text is the same.
    static qint64 publish(const QString& key, Changes&& changes, std::vector<std::string>&& written = {});
    // Item id -> the compact text (JsonWriter::compact) of the item's fields, an object without a
    // "ts" of its own, or nullopt for a removal.
    using WrittenChanges = std::vector<std::pair<QString, std::optional<std::string>>>;
    // The same for items that come written: each text goes into the stored map as it came, with
    // its stamp last, and no tree of it is made.
    static qint64 publishWritten(const QString& key, WrittenChanges&& changes);

    // For tests: whether a run of the appliers is going on or pending.
    static bool isRunning();
    static bool isPending();
};

} // namespace zelvora
