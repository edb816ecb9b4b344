#pragma once

#include "services/research/cards/sr_card_checks.h"
#include "services/research/tree/book_tree_store.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class ChangeNotifier;

// A map of the user's own data kept whole as one JSON object under one key of the synced list
// store. Loaded once; reloaded on a workspace switch, and before the first write when it was
// loaded while no database was bound. A write never replaces unread what another device or
// workspace stored: it reads the stored object first and lays over it only the keys changed
// here since the last read or successful write.
class SrSyncedMap {
  public:
    using Json = nlohmann::ordered_json;
    // A stored member in its in-memory form; none refuses the whole stored object.
    using ReadMember = std::function<std::optional<Json>(const Json& stored)>;
    // A member as it is written; none leaves it out of the stored object.
    using WriteMember = std::function<std::optional<Json>(const Json& value, const QString& now)>;

    SrSyncedMap(QString key, ReadMember read, WriteMember write);
    // A store for the whole process that follows workspace switches.
    static SrSyncedMap& make(QString key, ReadMember read, WriteMember write);
    // Forgets what it loaded when the workspace changes and loads the new one.
    void followSwitches();

    const QString& key() const { return _key; }
    bool loaded() const { return _loaded; }
    void load();
    const Json* find(const QString& k) const { return _m.find(k); }
    const BtOrderedMap<Json>& entries() const { return _m; }
    // Changes one key (none removes it), then writes.
    void change(const QString& k, std::optional<Json> value);
    // The same with the key's new value made from its value now (none when absent), read after
    // any reload the write needs.
    void update(const QString& k, const std::function<std::optional<Json>(const Json* current)>& make);
    void save();
    // Back to the state before the first load.
    void reset();

    // The stored text's members in their in-memory form; none when it is not a JSON object or
    // a member is refused.
    std::optional<BtOrderedMap<Json>> decode(const QByteArray& text) const;
    QString encode() const;

  private:
    void _read();
    // Takes in the stored text, keeping the keys changed here; false when it is unreadable.
    bool _absorb(const QByteArray& text);

    QString _key;
    ReadMember _readMember;
    WriteMember _writeMember;
    BtOrderedMap<Json> _m;
    // Keys changed here that no successful write has carried yet.
    QSet<QString> _dirty;
    // The stored text as last read or written; none when unknown.
    std::optional<QByteArray> _seen;
    bool _loaded = false;
    bool _unbound = false;
};

// Fires after any of the user's research stores loaded or changed.
ChangeNotifier& srUserStoresChanged();

} // namespace zelvora
