#pragma once

#include "services/sync/relay/sync_cloud_clock.h"
#include "services/sync/lan/sync_node.h"
#include "util/crypto/ed25519.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>

class QNetworkAccessManager;

namespace zelvora {

// What came from the relay and cannot be used: a malformed answer, item or envelope part.
struct RelayInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One inbox item as the relay lists it; "from" and "body" are checked when the item is used.
struct RelayItem {
    std::optional<QString> mid;
    std::optional<QString> from;
    std::optional<QString> body;
};

// One part of an envelope (the JSON object inside an item's "body").
struct RelayPart {
    QString rid;
    QString type; // "q" request, "s" reply
    int index = 0;
    int count = 0;
    std::optional<QString> channel;
    QString data;
};

// Bounds on what the relay may hand us.
struct RelayLimits {
    static constexpr qint64 kMaxAnswerBytes = 64LL * 1024 * 1024;
    // The answer limit in force: kMaxAnswerBytes unless a test set a smaller one (0 sets it back).
    static qint64 maxAnswerBytes();
    static void setMaxAnswerBytesForTests(qint64 bytes);
    static constexpr int kMaxInboxItems = 1000;
    static constexpr int kPartChars = 614400;
    // 110 parts hold 64 MiB of sealed text.
    static constexpr int kMaxParts = 110;
    static constexpr qint64 kPartsExpiryMs = 10LL * 60 * 1000;
    static constexpr qint64 kMaxHeldChars = 128LL * 1024 * 1024;
};

// The items of an inbox answer (a JSON object text). Throws RelayInputError when the answer is
// not an object with a list of objects under "items", or holds more than kMaxInboxItems.
QList<RelayItem> parseRelayInbox(const QByteArray& answer);
// The envelope part in an item's body text. Throws RelayInputError.
RelayPart parseRelayPart(const QString& body);

// Envelope parts received so far, by message key, until the last one arrives. Incomplete
// envelopes expire and together hold a bounded amount of text.
class RelayPartStore {
  public:
    // The whole sealed text once every part of the message is in; none while parts are missing
    // or when the part is ignored (index out of range). A count out of 1..kMaxParts, or another
    // count than the message's first part gave, drops the message and throws RelayInputError.
    std::optional<QString> add(const QString& key, const RelayPart& part, qint64 now);
    // Forgets messages whose first part came longer than kPartsExpiryMs before `now`.
    void expire(qint64 now);
    int messages() const { return int(_messages.size()); }
    qint64 heldChars() const { return _held; }

  private:
    struct Message {
        QList<std::optional<QString>> pieces;
        int missing = 0;
        qint64 chars = 0;
        qint64 since = 0;
    };
    void _drop(const QString& key);
    QHash<QString, Message> _messages;
    std::deque<QString> _order; // oldest first
    qint64 _held = 0;
};

// The relay ids listed under each channel tag, channels in the client's order.
using RelayPeers = QList<QPair<QString, QStringList>>;

// The client of the relay service: a mailbox over HTTPS where each device registers a relay id
// with its Ed25519 key, announces itself on channel tags, lists the others there, and drops sealed
// envelopes into their inboxes. LAN requests of an exchange travel as request envelopes; the
// peer's client has its node answer them and sends the answer back as a reply envelope.
class SyncCloud : public QObject {
  public:
    using Json = nlohmann::ordered_json;
    // The node's answer to a tunnelled request; none means refused.
    using Serve = std::function<QCoro::Task<std::optional<Json>>(QString path, Json body)>;

    // Fixed labels of the ids and tags; the same on every device and the relay.
    static inline const QByteArray kRelayIdLabel = QByteArrayLiteral("zv-relay1|");
    static inline const QByteArray kChannelTagLabel = QByteArrayLiteral("zv-relay-ch1|");
    static inline const QByteArray kXidChannelLabel = QByteArrayLiteral("zv-xid-chan1|");

    // The relay's base URL (a setting with no default).
    static inline const QString kEndpointPref = QStringLiteral("opt_cloud_endpoint");

    static constexpr qint64 kRegisterMs = 15000;
    static constexpr qint64 kCallMs = 30000;
    static constexpr qint64 kReplyMs = 120000;
    static constexpr qint64 kIdlePollMs = 20000;
    static constexpr qint64 kBusyPollMs = 2000;
    // While an exchange runs (a send or a taken message in the last kActiveMs) the inbox is polled
    // at once after each send and then this often, so a tunnelled round trip costs well under a second.
    static constexpr qint64 kActivePollMs = 250;
    static constexpr qint64 kActiveMs = 10000;
    // Inbox requests in flight at once: polls follow each other without a pause while a page of the
    // inbox was just taken or an answer is awaited, so an exchange is not held up by the cadence.
    static constexpr int kPollsInFlight = 4;
    // After a reply goes out, the requester's next request follows it at once: the inbox is polled
    // without a pause this long, before an empty poll waits for the cadence again.
    static constexpr qint64 kFollowMs = 1000;
    static constexpr qint64 kSentBusyMs = 150000;
    static constexpr qint64 kServedBusyMs = 90000;
    // Request ids already served are remembered this long, at most this many.
    static constexpr qint64 kSeenMs = 30LL * 60 * 1000;
    static constexpr int kMaxSeen = 4096;

    SyncCloud(QString deviceId, QString gid, QByteArray key, Serve serve, QObject* parent = nullptr);
    ~SyncCloud() override;

    QString deviceId;
    QString gid;
    QByteArray key;
    Serve serve;
    // Read from kEndpointPref at construction.
    QString endpoint;
    std::shared_ptr<const SyncCloudClock> clock = std::make_shared<SyncCloudClock>();

    std::optional<QString> relayId;
    bool running = false;
    // False: only `_pollIfDue` polls (tests that move a stopped clock).
    bool timerPolls = true;
    // The gap between two polls while nothing goes on; a test that waits on another running copy
    // shortens it, since every first request of an exchange waits for the other side's poll.
    qint64 idlePollMs = kIdlePollMs;
    // How long a request waits for its reply; a test of what a lost or late reply does shortens it.
    qint64 replyMs = kReplyMs;
    std::optional<QString> lastError;
    int served = 0;

    // The preference "opt_cloud_relay" is true and the network policy allows the relay now.
    static bool enabled();

    // Identity, registration when needed, polling. False with `lastError` set; never throws.
    QCoro::Task<bool> start();
    void stop();

    // Announces this device on every channel and lists the relay ids there; empty when not
    // running. Throws on a failed call.
    QCoro::Task<RelayPeers> announceAll();
    // A transport for `SyncNode::syncVia` to the device of `receiver` on a channel (own by default).
    SyncTransport postTo(QString receiver, std::optional<QString> channel = std::nullopt);
    void setExtraChannels(QMap<QString, QByteArray> channels);

    QString tag() const;
    static QString xidTag(const QByteArray& pairKey, const QString& idA, const QString& idB);
    // "c" and 24 hex digits of SHA-256 over kRelayIdLabel and the Ed25519 public key.
    static QString relayIdOf(const QByteArray& publicKey);
    // What seals and opens one envelope: the request id, type, both relay ids and the channel.
    static QByteArray envelopeAd(const QString& rid, const QString& type, const QString& sender,
                                 const QString& receiver, const QString& channel);
    QString seedName() const;

    // Authorities trusted for the relay's certificate; none uses the system's. TLS errors are
    // never ignored either way.
    void setCaCertificates(std::optional<QList<QSslCertificate>> certificates) { _ca = std::move(certificates); }

    // One poll when it is due (the timer's tick).
    QCoro::Task<> _tickPoll();
    // Starts a poll when one is due and none runs; whether it did.
    bool _pollIfDue();
    qint64 _nextPoll() const { return _pollAt; }
    int _pollsDone() const { return _polls; }
    // Inbox requests sent and not yet answered.
    int _pollsOut() const { return int(_pollsSent.size()); }
    // Sends and serves under way.
    int _work = 0;
    int _waitingCount() const { return int(_waiting.size()); }
    const RelayPartStore& _partStore() const { return _parts; }
    // A signed POST of `body` to the relay; the answer object. Throws with "cloud …" texts.
    QCoro::Task<Json> _call(QString path, Json body, qint64 limitMs = kCallMs);
    static QString _rid(qint64 nowMs);
    // Posts to the relay whose coroutines have not ended, in every client of the process.
    static int _postsLive();

  private:
    struct Reply;
    struct Waiting {
        QString receiver;
        std::shared_ptr<Reply> reply;
    };
    struct Answer {
        int status = 0;
        QByteArray body;
    };

    QList<QPair<QString, QByteArray>> _keys() const;
    std::optional<QByteArray> _keyOf(const QString& channel) const;
    QCoro::Task<Answer> _post(QString path, QByteArray body, qint64 limitMs);
    QCoro::Task<bool> _register();
    QCoro::Task<> _sendEnvelope(QString receiver, QString rid, QString type, Json payload, QString channel);
    void _giveUpAt(std::shared_ptr<Reply> reply, qint64 deadline);
    QCoro::Task<Json> _transport(QString receiver, QString channel, QString path, Json body);
    // Starts an inbox request now when fewer than kPollsInFlight are out (the timer's cadence
    // otherwise); under manual polling it only makes the next poll due.
    void _pollNow();
    // Queues the items of an inbox answer that no earlier answer brought; whether there was one.
    bool _queueItems(QList<RelayItem> items, qint64 poll);
    // The one coroutine that takes queued items in order and acknowledges them.
    QCoro::Task<> _drain();
    // After an answer: at once again, or when the cadence says.
    void _nextAfter(qint64 started, bool fresh);
    // A reply is awaited from a device that has sent us something within kActiveMs.
    bool _replyAwaited(qint64 now) const;
    QCoro::Task<> _takeItem(RelayItem item);
    QCoro::Task<> _serve(QString rid, Json payload, QString sender, QString channel);
    bool _firstServe(const QString& rid, qint64 now);
    // The timer set for the next due poll.
    void _arm();
    // One inbox request; its items go to the queue, then the next request is set.
    QCoro::Task<> _poll();
    void _heard(const QString& sender);
    bool _httpsEndpoint() const;
    QNetworkAccessManager& _network();

    std::optional<Ed25519Key> _signer;
    QTimer* _timer = nullptr;
    qint64 _busyUntil = 0;
    qint64 _activeUntil = 0;
    qint64 _followUntil = 0;
    qint64 _pollAt = 0;
    int _polls = 0;
    // Numbers of the inbox requests out, and the last number given.
    std::set<qint64> _pollsSent;
    qint64 _pollNumber = 0;
    // A send found kPollsInFlight out: the next answer taken asks again at once.
    bool _pollWanted = false;
    // Message ids taken from the inbox: queued or being taken (not yet acknowledged), or
    // acknowledged while polls asked before the acknowledgement may still bring them again.
    struct Mark {
        bool acked = false;
        qint64 lastPollBefore = 0; // the last poll asked before the acknowledgement was done
    };
    QHash<QString, Mark> _marks;
    std::deque<RelayItem> _queue;
    QStringList _toAck;
    bool _draining = false;
    // Clock time of the last message taken from each relay id.
    QHash<QString, qint64> _heardFrom;
    QHash<QString, Waiting> _waiting;
    QMap<QString, QByteArray> _extra;
    RelayPartStore _parts;
    QHash<QString, qint64> _seen;
    std::deque<QPair<QString, qint64>> _seenOrder;
    std::optional<QList<QSslCertificate>> _ca;
    QNetworkAccessManager* _nam = nullptr;
};

} // namespace zelvora
