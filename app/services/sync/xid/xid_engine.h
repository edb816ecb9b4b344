#pragma once

#include "services/sync/store/sync_store.h"
#include "services/sync/xid/xid.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

class AppDatabase;

// What may travel with one partner now: its active shares (uid -> this user owns it) over a fresh
// snapshot of the synced library tree. Made again for every request; never cached.
struct XidCtx {
    QString partner;
    QHash<QString, bool> shares;
    XidTree tree;
    // First 12 hex digits of SHA-1 over the sorted uids joined by "|"; "" without an active share.
    QString shareHash;

    // The share uid covering a folder (the folder itself first, then up to 300 steps up), book or
    // file; none when nothing covers it.
    std::optional<QString> shareOfFolder(const QString& uid) const;
    std::optional<QString> shareOfBook(const QString& uid) const;
    std::optional<QString> shareOfFile(const QString& uid) const;
    bool knowsFolder(const QString& uid) const { return tree.folderParent.contains(uid); }
    bool knowsBook(const QString& uid) const { return tree.bookFolder.contains(uid); }
    bool knowsFile(const QString& uid) const { return tree.fileFolder.contains(uid); }
};

// A page of changes for a partner: each as SyncChange::toJson writes it plus "x", its share uid.
struct XidChangePage {
    nlohmann::ordered_json changes = nlohmann::ordered_json::array();
    qint64 upto = 0;
    bool more = false;
};

// The one cross-ID engine of the running sync service: the user's partner and share operations,
// the merge of the partner's share rows, and the rules for which changes go to and come from a
// partner.
class XidEngine {
  public:
    XidEngine(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncStore> store, const QString& myId,
              const QString& myName, const QString& deviceId, const QString& deviceName);

    // Each may be empty.
    std::function<void(const QString& partner)> onRequest;
    std::function<void(const QString& partner)> onOffer;
    std::function<void(const QSet<QString>& tables)> onApplied;
    std::function<void()> onChanged;

    const QString& myId() const { return _myId; }
    const QString& myName() const { return _myName; }
    const QString& myGroupTag() const { return _myGroupTag; }
    const QString& deviceId() const { return _deviceId; }
    const QString& deviceName() const { return _deviceName; }
    static QString platform() { return QStringLiteral("Linux"); }

    // "bad" for an invalid ID, "self" for this user's own; none otherwise. The request itself
    // goes out with the next exchange.
    std::optional<QString> request(const QString& profileId);
    bool accept(const QString& partner);
    void decline(const QString& partner);
    void remove(const QString& partner);
    void offer(const QString& partner, const QString& uid, const QString& title);
    void stopOffer(const QString& partner, const QString& uid);
    void answer(const QString& partner, const QString& uid, bool accept);
    QList<XidShare> pendingOffers(const QString& partner);

    static nlohmann::ordered_json _shareRows(const QList<XidShare>& rows);
    // The partner's view of the shares with it; returns how many offers are new here.
    int _mergeShares(const QString& partner, const nlohmann::ordered_json& rows);

    XidCtx _ctx(const QString& partner);
    // The share uid under which a row of a table may go to the partner; none when it stays.
    std::optional<QString> _sendShare(const XidCtx& ctx, const QString& table, const nlohmann::ordered_json& row) const;
    XidChangePage _changes(const XidCtx& ctx, qint64 since, int limit);

    // The change to apply (possibly rewritten), or none to drop it.
    std::optional<SyncChange> _acceptIncoming(const XidCtx& ctx, const nlohmann::ordered_json& object);
    // The accepted changes of a list applied through the journal; the number applied. A failing
    // apply throws and leaves the tables as they were.
    QCoro::Task<int> _applyIncoming(XidCtx ctx, nlohmann::ordered_json objects);
    bool _folderAliveHere(const QString& uid);

    static QString _norm(const QString& id);
    // A member of a peer's object as text only when it is one; any other type reads as "".
    static QString _str(const nlohmann::ordered_json& object, const char* key);
    // The tables whose rows may cross between partners, in their order.
    static const QStringList& _xTables();

  private:
    void _changed();
    std::optional<SyncChange> _acceptReceived(const XidCtx& ctx, const QString& x, SyncChange&& c);
    std::optional<SyncChange> _acceptOwned(const XidCtx& ctx, const QString& x, SyncChange&& c);
    // The first local row of a table whose key column equals the row id.
    std::optional<QVariantMap> _localRow(const QString& table, const QString& keyColumn, const QString& rid);

    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<SyncStore> _store;
    QString _myId;
    QString _myName;
    QString _myGroupTag;
    QString _deviceId;
    QString _deviceName;
};

} // namespace zelvora
