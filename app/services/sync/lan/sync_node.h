#pragma once

#include "services/sync/sync_crypto.h"
#include "services/sync/lan/sync_http_server.h"
#include "services/sync/lan/sync_node_chunk.h"
#include "services/sync/store/sync_store.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvora {

class SyncChunkFetch;

#ifdef Q_OS_WIN
inline constexpr char kSyncPlatform[] = "Windows";
#else
inline constexpr char kSyncPlatform[] = "Linux";
#endif

// The status of an auth answer refused for the rate limit, the one auth answer not sealed.
inline constexpr char kAuthLimited[] = "limited";

// A device that asked to join and waits for the user's approval.
struct SyncPending {
    QString deviceId, name, platform;
};

// The outcome of one exchange with a peer.
struct SyncPeerResult {
    QString status;
    int pulled = 0, pushed = 0;
    QString peerName;
    QSet<QString> tables;
    std::optional<QString> note;
    QString deviceId;
    int files = 0;
    QList<SyncChange> pulledSample, pushedSample;
    qint64 bytesIn = 0, bytesOut = 0;
};

// A request path and JSON body to the peer's JSON answer; throws on failure.
using SyncTransport = std::function<QCoro::Task<nlohmann::ordered_json>(QString path, nlohmann::ordered_json body)>;

struct SyncViaOptions {
    int pageSize = 300;
    int fileBudgetMs = 20000;
    bool skipFiles = false;
};

// The peer answered with another status than 200 ("HTTP " and the code), or the connection broke
// before any status came (the network's message; status 0).
struct SyncHttpFailure : std::runtime_error {
    SyncHttpFailure(const QString& message, int status)
        : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};

struct SyncTimeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The counters of one session's sealed requests. Up to four requests travel at once on as many
// connections and may arrive in any order, so a counter is accepted once, and only above the
// highest accepted minus the window (as IPsec's ESP does).
struct SyncReplayWindow {
    static constexpr qint64 kSize = 64;
    qint64 highest = 0;
    // Bit i: the counter `highest - i` was accepted.
    quint64 seen = 0;

    bool fresh(qint64 n) const {
        if (n <= 0) return false;
        if (n > highest) return true;
        const qint64 back = highest - n;
        return back < kSize && !((seen >> back) & 1u);
    }
    void take(qint64 n) {
        if (n > highest) {
            const qint64 shift = n - highest;
            seen = shift >= kSize ? 0 : seen << shift;
            seen |= 1u;
            highest = n;
        } else {
            seen |= quint64(1) << (highest - n);
        }
    }
};

// One device's end of LAN sync: the server that answers the group's peers (handshake, sealed
// pages, pushes, files, snapshots) and the client that exchanges with one peer in both directions.
class SyncNode : public QObject {
    Q_OBJECT
  public:
    // Time limits of the client and the handshake; tests shorten them.
    struct Timing {
        int connectMs = 8000;
        int responseMs = 30000;
        int bodyMs = 60000;
        // The hello waits longer than the relay's idle poll, so a peer reached through the relay
        // has taken it before the exchange gives up.
        int helloMs = 30000;
        // The auth must be answered within this.
        int stepMs = 10000;
    };

    static constexpr qint64 kMaxAnswerBytes = 64LL * 1024 * 1024;
    static constexpr qint64 kMaxFileBytes = 4LL * 1024 * 1024 * 1024;
    static constexpr int kMaxPage = 300;
    static constexpr qint64 kChunkBytes = SyncNodeWire::kChunkBytes;
    // Sealed requests of one session in flight at once, each on its own kept connection.
    static constexpr int kRequestsInFlight = 4;
    // Chunks of one fetch asked for and not yet written: those in flight and those being opened.
    static constexpr int kChunksAhead = 8;
    static constexpr qint64 kHandshakeMs = 30000;
    static constexpr qint64 kSessionMs = 600000;
    static constexpr int kMaxHandshakes = 256;
    static constexpr int kMaxSessions = 64;
    // Auths whose confirmation was wrong, per address and for the whole node, within the window.
    // The node-wide count is kept in two pools, one for auths under unknown ids and one for those
    // claiming an accepted member's, so strangers' guesses never spend the members' budget.
    static constexpr int kMaxFailedAuths = 5;
    static constexpr int kMaxFailedAuthsInAll = 30;
    static constexpr qint64 kAuthWindowMs = 60000;

    SyncNode(QString deviceId, QString name, QString gid, QByteArray key, bool requireApproval,
             std::shared_ptr<SyncStore> store, QObject* parent = nullptr);
    ~SyncNode() override;

    QString deviceId;
    QString name;
    QString gid;
    QByteArray key;
    bool requireApproval = false;
    std::shared_ptr<SyncStore> store;

    std::function<void(const SyncPending&)> onPending;
    std::function<void(const QSet<QString>&)> onApplied;
    std::function<void(const QString& deviceId, const QString& address, quint16 port, const QString& name,
                       const QString& platform)>
        onPeerContact;
    std::function<QCoro::Task<nlohmann::ordered_json>()> snapshotManifest;
    std::function<std::optional<QString>(const QString& area, const QString& path)> snapshotFile;
    // Every "/x1/" request, with the sender's address (empty through the relay).
    std::function<QCoro::Task<std::optional<nlohmann::ordered_json>>(QString path, nlohmann::ordered_json body,
                                                                     QString address)>
        xidHandler;
    // Milliseconds since 1970 for every expiry and time window; tests move it.
    std::function<qint64()> clock;
    Timing timing;

    QMap<QString, SyncPending> pending;
    qint64 servedIn = 0, servedOut = 0;
    bool filesLeft = false;

    // Binds the server (every IPv4 interface, a port the system picks) unless bound; the port.
    quint16 start();
    quint16 port() const;
    // Closes the server and its connections, and forgets every session and handshake.
    void stop();
    // Ends the client's requests in flight.
    void close();
    bool established();

    // The answer to one request, or none (refused). Never throws.
    QCoro::Task<std::optional<nlohmann::ordered_json>> handleRequest(QString path, nlohmann::ordered_json body,
                                                                      std::optional<QHostAddress> remote);

    void approve(const QString& deviceId);
    std::optional<SyncPending> reject(const QString& deviceId);

    // One exchange over the LAN, or over any transport. Never throw.
    QCoro::Task<SyncPeerResult> syncWith(QString host, quint16 port, SyncViaOptions options = {});
    QCoro::Task<SyncPeerResult> syncVia(SyncTransport transport, SyncViaOptions options = {});
    SyncTransport httpPost(QString host, quint16 port);

    // One POST and its JSON answer; `_post` repeats once when the connection broke before a status.
    QCoro::Task<nlohmann::ordered_json> _post1(QString host, quint16 port, QString path, nlohmann::ordered_json body);
    QCoro::Task<nlohmann::ordered_json> _post(QString host, quint16 port, QString path, nlohmann::ordered_json body);
    // Posts whose frames are alive in this process.
    static int _postsLive();

    // Associated data of a sealed request and of its answer.
    static QByteArray requestAd(const QString& path, const QString& token, qint64 n);
    static QByteArray answerAd(const QString& path, const QString& token, qint64 n);
    static QByteArray authAd(const QString& serverNonce);

    // One HTTP request: its body decoded (400 when it is no UTF-8 JSON object), refused as 403.
    QCoro::Task<SyncHttpAnswer> _handle(SyncHttpRequest request);

    int _handshakeCount() const { return int(_handshakes.size()); }
    int _sessionCount() const { return int(_sessions.size()); }
    // The key of an open session, for tests that play a peer which lies inside its sealed answers.
    std::optional<QByteArray> _sessionKey(const QString& token) const {
        const auto it = _sessions.constFind(token);
        if (it == _sessions.constEnd()) return std::nullopt;
        return it->key;
    }

  private:
    struct Handshake {
        QString clientNonce;
        QString deviceId;
        qint64 expires = 0;
        QString address;
        SyncHandshake exchange;
    };
    struct Session {
        QByteArray key;
        QString deviceId;
        QString cursorKey;
        qint64 expires = 0;
        SyncReplayWindow counters;
    };
    // Client side of one open session.
    struct Channel {
        SyncTransport transport;
        QString token;
        QByteArray key;
        qint64 n = 0;
        qint64 bytesIn = 0, bytesOut = 0;
        // The peer's node address when the transport is plain HTTP to it: file chunks then
        // travel on connections of their own.
        std::optional<QPair<QString, quint16>> lan;
    };
    // How the chunks of one file ended: whole, short of its size, or not there at the peer.
    struct ChunksEnd {
        bool complete = false;
        std::optional<qint64> size;
    };
    using Json = nlohmann::ordered_json;
    // A sealed request's handler: the answer as compact JSON text, or none to refuse it.
    using Handler = QCoro::Task<std::optional<QByteArray>> (SyncNode::*)(Json payload, Session session);
    // A sealed request that opened in a live session, its counter taken.
    struct OpenedRequest {
        Json payload;
        Session session;
        QString token;
        qint64 n = 0;
    };

    qint64 _now() const;
    QCoro::Task<std::optional<Json>> _dispatch(QString path, Json body, std::optional<QHostAddress> remote);
    std::optional<Json> _hello(const Json& body, const QString& address);
    std::optional<Json> _auth(const Json& body, const QString& address);
    bool _accepted(const QString& deviceId);
    QCoro::Task<std::optional<OpenedRequest>> _openSealed(QString path, Json body);
    QCoro::Task<std::optional<Json>> _sealed(QString path, Json body, Handler handler);
    static bool _servesChunks(const QString& path);
    // A sealed "/v1/file" or "/v1/snapget" request to its sealed answer's envelope, which a worker
    // reads, encodes and seals in one go, and sends through `direct` when there is one.
    QCoro::Task<std::optional<QByteArray>> _sealedChunk(QString path, Json body,
                                                        std::shared_ptr<SyncHttpDirect> direct = nullptr);
    // The file a chunk request names; none when it names nothing this node serves.
    std::optional<QString> _chunkFile(const QString& path, const Json& payload);
    // The page is written straight as text: the journal's rows never become a document here.
    QCoro::Task<std::optional<QByteArray>> _pull(Json payload, Session session);
    QCoro::Task<std::optional<QByteArray>> _push(Json payload, Session session);
    QCoro::Task<std::optional<QByteArray>> _snap(Json payload, Session session);

    // Every guess of the key is an auth with a wrong confirmation, so only those count: by the
    // address they came from, and in all, so that guessing through many addresses stays slow.
    // `member`: the auth claims an accepted member's id, whose failures have a pool of their own.
    bool _authsBlocked(const QString& address, bool member);
    void _noteFailedAuth(const QString& address, bool member);

    // Client side.
    QCoro::Task<SyncPeerResult> _syncVia(SyncTransport transport, SyncViaOptions options,
                                         std::optional<QPair<QString, quint16>> lan);
    QCoro::Task<SyncPeerResult> _exchange(SyncTransport transport, SyncViaOptions options,
                                          std::optional<QPair<QString, quint16>> lan);
    // One sealed request; the sealed text of its answer.
    QCoro::Task<std::string> _ask(std::shared_ptr<Channel> channel, QString path, Json payload, qint64 n);
    QCoro::Task<Json> _call(std::shared_ptr<Channel> channel, QString path, Json payload);
    // One "/v1/pull" request; its page, opened and read on a worker when it is large.
    QCoro::Task<SyncPage> _pullPage(std::shared_ptr<Channel> channel, Json payload);
    // A "/v1/file" request; a worker opens and decodes its answer into room the fetch's writer
    // has written out. `arrived` is called once the answer is here (or the request failed),
    // before the worker runs.
    QCoro::Task<SyncFileChunk> _callChunk(std::shared_ptr<Channel> channel, Json payload,
                                          std::shared_ptr<SyncFileWriter> writer, std::function<void()> arrived);
    QCoro::Task<int> _fetchMissing(std::shared_ptr<Channel> channel, int budgetMs);
    QCoro::Task<bool> _fetchOne(std::shared_ptr<Channel> channel, QString kind, QString name, QString target);
    // A file's chunks into `writer`, through the channel's transport, or on connections of
    // their own read by one thread. Throw as the channel's requests do.
    QCoro::Task<ChunksEnd> _fetchChunks(std::shared_ptr<Channel> channel, QString kind, QString name,
                                        std::shared_ptr<SyncFileWriter> writer);
    QCoro::Task<ChunksEnd> _fetchChunksDirect(std::shared_ptr<Channel> channel, QString kind, QString name,
                                              std::shared_ptr<SyncFileWriter> writer);
    QNetworkAccessManager& _network();

    QHash<QString, Handshake> _handshakes;
    QHash<QString, Session> _sessions;
    QHash<QString, QPair<QString, quint16>> _peerAddr;
    QHash<QString, QPair<QString, QString>> _peerInfo;
    QHash<QString, QString> _peerEpoch;
    struct FailedAuth {
        qint64 at = 0;
        QString address;
        bool member = false;
    };
    // Failed confirmations within the window, oldest first.
    QList<FailedAuth> _failedAuths;
    SyncHttpServer* _server = nullptr;
    QNetworkAccessManager* _client = nullptr;
    QSet<QNetworkReply*> _inFlight;
    // Fetches on connections of their own, ended with the client's requests.
    QList<std::weak_ptr<SyncChunkFetch>> _directFetches;
    int _closings = 0;
};

} // namespace zelvora
