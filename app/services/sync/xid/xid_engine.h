#pragma once

#include "services/sync/lan/sync_node.h"
#include "services/sync/store/sync_store.h"
#include "services/sync/xid/xid.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace zelvora {

class AppDatabase;
class XidChunkFetch;

// What may travel with one partner now: its active shares (uid -> this user owns it), read for
// every request, over the synced library tree as it stands (kept by the engine between requests
// while none of its tables is written).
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

// One cross-ID session opened by a partner device's auth.
struct XidSession {
    QByteArray sessionKey;
    QString device;
    QString partner;
    QString epoch;
    qint64 expires = 0;
    qint64 opened = 0;
    // The request counters taken: each is taken once, and one far below the highest is refused.
    // A client with several chunk requests out may have them arrive in another order.
    SyncReplayWindow counters;
};

// A hello waiting for its auth.
struct XidPendingHello {
    QString clientNonce;
    QString device;
    QString partner;
    QString epoch;
    qint64 expires = 0;
    qint64 made = 0;
};

// The outcome of one exchange with a partner device.
struct XidResult {
    QString status;
    int pulled = 0;
    int pushed = 0;
    int files = 0;
    QString peerName;
    std::optional<QString> detail;

    bool ok() const { return status == u"ok"; }
};

// File chunk requests a client keeps out at once: the next chunk travels while one is written.
inline constexpr int kXidFileWindow = 4;

// A partner device's node on the local network, with the time limits of the node's own posts.
struct XidLanAddress {
    QString host;
    quint16 port = 0;
    SyncNode::Timing timing;
};

// How one exchange runs: the relay's differ from the LAN's.
struct XidSyncOptions {
    int pageSize = 300;
    // The "len" of every file request; the partner's own chunk without it.
    std::optional<qint64> fileChunk;
    // Counted from the start of the downloads; no further chunk is asked for after it.
    std::optional<qint64> fileBudgetMs;
    bool skipFiles = false;
    // The partner device's LAN address, when `post` goes there: file chunks then travel on
    // connections of their own, read, opened and written by one thread.
    std::optional<XidLanAddress> lan;
};

// What file chunks need to go to a partner device's LAN address without the exchange's post:
// the session, and the counter its sealed requests share.
struct XidLanFetch {
    XidLanAddress at;
    QString token;
    QByteArray sessionKey;
    std::shared_ptr<qint64> counter;
};

// A request path and JSON body to the partner's JSON answer; throws on failure (an HTTP status
// other than 200 as SyncHttpFailure).
using XidPost = std::function<QCoro::Task<nlohmann::ordered_json>(QString path, nlohmann::ordered_json body)>;

// A partner's answer to one file request: what it says, with "d" decoded. What depends on the
// chunks before it is checked as it comes to be written.
struct XidChunk {
    bool miss = false;
    bool hasSize = false;
    // Without a whole count from 0 to the file limit, "sz" makes no file to keep.
    std::optional<qint64> size;
    std::optional<QByteArray> bytes;
    bool eof = false;
};

// A file request's JSON body to the partner's answer, read; throws as XidPost does.
using XidChunkPost = std::function<QCoro::Task<XidChunk>(nlohmann::ordered_json body)>;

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
    std::optional<QString> _sendShare(const XidCtx& ctx, const QString& table,
                                      const nlohmann::ordered_json& row) const;
    XidChangePage _changes(const XidCtx& ctx, qint64 since, int limit);
    // The same for the user `myId` from `store`, with nothing of an engine: a worker runs them.
    static std::optional<QString> _sendShareAs(const QString& myId, const XidCtx& ctx, const QString& table,
                                               const nlohmann::ordered_json& row);
    static XidChangePage _changesOf(SyncStore& store, const QString& myId, const XidCtx& ctx, qint64 since,
                                    int limit);

    // The change to apply (possibly rewritten), or none to drop it.
    std::optional<SyncChange> _acceptIncoming(const XidCtx& ctx, const nlohmann::ordered_json& object);
    std::optional<SyncChange> _acceptIncoming(const XidCtx& ctx, nlohmann::ordered_json&& object);
    // The accepted changes of a list applied through the journal; the number applied. A failing
    // apply throws and leaves the tables as they were.
    // The accepted changes applied, and the cursor, when given, raised in the same transaction.
    QCoro::Task<int> _applyIncoming(XidCtx ctx, nlohmann::ordered_json objects,
                                    std::optional<SyncCursorStep> cursor = std::nullopt);
    bool _folderAliveHere(const QString& uid);

    // The answer to a request under "/x1/", or none for a silent refusal. `address` is the
    // sender's, for the limit on new partner requests.
    QCoro::Task<std::optional<nlohmann::ordered_json>> handle(QString path, nlohmann::ordered_json body,
                                                              QString address = {});

    // One exchange with a device of the partner over `post`; never throws.
    QCoro::Task<XidResult> syncVia(XidPost post, QString partner, XidSyncOptions options = {});
    // Downloads the wanted files of shares received from the partner; the number completed.
    // `sealed` posts one sealed request and answers the opened reply. Up to kXidFileWindow chunk
    // requests are out at once once the file's size is known; after a refusal while several were
    // out (a partner that takes its counters only in order) they go one at a time. With `lan` the
    // chunks go there on a thread of their own, with the same requests, checks and writes.
    QCoro::Task<int> _fetchPkgs(XidCtx ctx, XidChunkPost ask, std::optional<qint64> budgetMs,
                                std::optional<qint64> chunk, std::optional<XidLanFetch> lan = std::nullopt);
    // Ends the file fetches running on connections of their own, as closing the node ends its
    // posts: their exchanges fail and keep the partial copies.
    void cancelLanFetches();
    // File requests over `sealed`, whose answers are read as JSON values.
    static XidChunkPost _chunksOver(XidPost sealed);
    // The chunk an opened file answer says; a text in the form a partner writes it is read in
    // place, any other as a JSON text, to the same chunk and the same refusals. Throws
    // SyncCryptoError when the text is no JSON, std::runtime_error when it is no object.
    static XidChunk _chunkOfText(const QByteArray& text);
    static XidChunk _chunkOf(const nlohmann::ordered_json& reply);

    static constexpr qint64 kHelloMs = 30'000;
    static constexpr qint64 kSessionMs = 600'000;
    static constexpr int kMaxHellos = 256;
    static constexpr int kMaxSessions = 64;
    static constexpr int kRequestsPerMinute = 5;
    static constexpr int kMaxIncoming = 20;
    static constexpr int kMaxStateRows = 1000;
    static constexpr int kMaxPushChanges = 400;
    static constexpr qint64 kMaxChunk = 524'288;
    static constexpr qint64 kMinChunk = 4'096;
    // What the client accepts from a partner's answers.
    static constexpr int kMaxPullChanges = 300;
    static constexpr qint64 kMaxFileBytes = 4LL * 1024 * 1024 * 1024;

    // Texts the MACs are made over: label, client nonce, server nonce, client ID, client device,
    // server device joined by "|".
    static QString _helloMacText(const QString& nc, const QString& ns, const QString& clientId,
                                 const QString& clientDev, const QString& serverDev);
    static QString _authMacText(const QString& nc, const QString& ns, const QString& clientId,
                                const QString& clientDev, const QString& serverDev);
    // The proof that the answering side ended the partnership: its status over the hello's fields.
    static QString _endMacText(const QString& status, const QString& nc, const QString& clientId,
                               const QString& clientDev, const QString& serverDev);
    // What a sealed request ("q") or its answer ("s") is bound to.
    static QByteArray _sealAd(const QString& path, char side, const QString& token, qint64 counter);
    static QString _ck(const QString& device, const QString& epoch, const QString& hash);

    const QHash<QString, XidPendingHello>& pendingHellos() const { return _pendingHellos; }
    const QHash<QString, XidSession>& sessions() const { return _sessions; }
    // Milliseconds since the epoch; tests move time forward.
    void setClockForTests(std::function<qint64()> clock) { _clock = std::move(clock); }

    static QString _norm(const QString& id);
    // A member of a peer's object as text only when it is one; any other type reads as "".
    static QString _str(const nlohmann::ordered_json& object, const char* key);
    // The tables whose rows may cross between partners, in their order.
    static const QStringList& _xTables();

  private:
    std::optional<nlohmann::ordered_json> _req(const nlohmann::ordered_json& body, const QString& address);
    std::optional<nlohmann::ordered_json> _hello(const nlohmann::ordered_json& body);
    QCoro::Task<std::optional<nlohmann::ordered_json>> _auth(nlohmann::ordered_json body);
    QCoro::Task<std::optional<nlohmann::ordered_json>> _sealed(QString path, nlohmann::ordered_json body);
    std::optional<nlohmann::ordered_json> _state(const XidSession& session,
                                                 const nlohmann::ordered_json& body);
    // The sealed text of the answer to a pull, bound to `answerAd`. The page is read, written and
    // sealed on a worker.
    QCoro::Task<std::string> _pull(XidSession session, nlohmann::ordered_json body, QByteArray answerAd);
    QCoro::Task<std::optional<nlohmann::ordered_json>> _push(XidSession session, nlohmann::ordered_json body);
    // The file a "/x1/file" request may read; none for a miss.
    std::optional<QString> _filePath(const XidSession& session, const nlohmann::ordered_json& body);
    // The partner row when it is "ok" with a pair key.
    std::optional<XidPartner> _okPartner(const QString& pid);
    qint64 _now() const;
    // The library tree, read again only when one of its tables was written since it was last read.
    XidTree _tree();

    void _changed();
    // Both requests met: the partnership holds the pair key from now on.
    void _becomeOk(const QString& pid, const QString& name, const QString& key, const QString& theirPub);
    std::optional<SyncChange> _acceptReceived(const XidCtx& ctx, const QString& x, SyncChange&& c);
    std::optional<SyncChange> _acceptOwned(const XidCtx& ctx, const QString& x, SyncChange&& c);
    // One column, as text, of the first local row of a table whose key column equals the row id;
    // none without such a row.
    std::optional<QString> _localValue(const QString& table, const QString& keyColumn, const QString& rid,
                                       const QString& column);
    // The local rows of a list of changes' texts, read in one query a table for their checks;
    // `_localValue` answers from them while they are held.
    struct HeldRows {
        QString table;
        QString keyColumn;
        QStringList columns;
        QSet<QString> asked;
        // Row id -> the values of `columns`, a null text for NULL.
        QHash<QString, QStringList> rows;
    };
    void _holdTextRows(const nlohmann::ordered_json& objects);

    std::shared_ptr<AppDatabase> _db;
    std::shared_ptr<SyncStore> _store;
    QString _myId;
    QString _myName;
    QString _myGroupTag;
    QString _deviceId;
    QString _deviceName;
    QHash<QString, XidPendingHello> _pendingHellos;
    QHash<QString, XidSession> _sessions;
    // Times of the partner requests stored per sender address, within the last minute.
    QHash<QString, QList<qint64>> _requestTimes;
    std::function<qint64()> _clock;
    // The tree of an earlier request and where it stands in the changed rows of its tables (folders,
    // books, files); guarded by the database's lock.
    std::vector<HeldRows> _heldRows;
    std::optional<XidTree> _heldTree;
    std::array<Database::RowMark, 3> _heldTreeMarks{};
    QList<std::weak_ptr<XidChunkFetch>> _lanFetches;
};

} // namespace zelvora
