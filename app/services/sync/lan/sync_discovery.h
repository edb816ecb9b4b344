#pragma once

#include "platform/dns_sd_plugin.h"
#include "services/sync/lan/sync_peer.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace zelvora {

// What a TXT record says, each value checked: a value that breaks its rule counts as absent.
struct SyncTxt {
    std::optional<QString> group;   // g: 16 lower-case hex characters
    std::optional<QString> device;  // d: a device id
    std::optional<QString> name;    // n: at most 64 characters, plain text
    std::optional<QString> platform; // p: at most 16 characters
    std::optional<QPair<QString, int>> address; // a: a private IPv4 address and a port

    static SyncTxt read(const QMap<QString, QByteArray>& txt);
};

// LAN discovery and the peer table: this device's DNS-SD advertisement, the browser with its
// one-at-a-time resolve queue, and the rules that turn a resolved service, a peer's contact or a
// typed address into an entry of the table. Every new or moved entry is handed to `onPeerStored`,
// which starts an exchange with it.
class SyncDiscovery : public QObject {
  public:
    static inline const QString kServiceType = QStringLiteral("_qrvsync._tcp");
    static constexpr int kMaxQueued = 64;
    static constexpr int kMaxPeers = 256;
    static constexpr int kResolveMs = 4000;
    static constexpr int kRetryMs = 2000;
    static constexpr int kMaxRetries = 3;

    explicit SyncDiscovery(QObject* parent = nullptr);
    ~SyncDiscovery() override;

    // Set by the sync service.
    QString deviceId;
    QString groupTag;
    // Groups of cross-ID partners whose devices are accepted; none without the cross-ID engine.
    QSet<QString> partnerTags;
    // A peer entered or moved: the service forgets its back-off (and, with `resetFailures`, its
    // failure count) and starts an exchange.
    std::function<void(const SyncPeer& peer, bool resetFailures)> onPeerStored;
    // A device of a partner's group resolved at a usable address (its group tag, id, name, host, port).
    std::function<void(const QString& tag, const QString& deviceId, const QString& name, const QString& host, int port)>
        onPartnerDevice;
    std::function<void()> onChanged;
    std::function<void(const QString& status)> onStatus;
    // The machine's interface addresses without loopback and link-local ones; tests replace it.
    std::function<QStringList()> interfaceAddresses = &SyncDiscovery::systemAddresses;

    // Advertises this device and starts browsing. Failures go to `onStatus`.
    void start(DnsSdPlugin* plugin, const QString& name, int port);
    // Advertises again under a new name; failures are ignored.
    void readvertise(const QString& name);
    // Stops browsing and the advertisement and forgets the peers; addresses, pins and retries stay.
    void stop();
    bool browsing() const { return bool(_browser); }
    // Browses afresh, so that services already seen are found again (a new partner's among them).
    void restartBrowsing();

    // Browser events (public so that a fake browser's tests can drive them directly).
    void found(const DnsSdService& service);
    void resolved(const DnsSdService& service);
    void lost(const DnsSdService& service);
    void resolveFailed(const DnsSdService& service);

    // A peer reached this node; true when its address was new.
    bool contact(const QString& deviceId, const QString& address, int port, const QString& name,
                 const QString& platform);
    // A typed address answered as `deviceId`: pinned there for the life of the process.
    void pin(const QString& deviceId, const QString& host, int port, const QString& name);

    // The peer table in the order devices were first entered.
    QList<SyncPeer> peers() const;
    const QHash<QString, SyncPeer>& peerMap() const { return _peers; }
    std::optional<SyncPeer> peer(const QString& deviceId) const;
    // Keeps the peer unless its port, host or id is unusable; its name and platform as plain text.
    void storePeer(const SyncPeer& peer);
    static bool storable(const SyncPeer& peer);
    void removePeer(const QString& deviceId);
    void clearPeers();

    // The TXT record this device advertises.
    QMap<QString, QByteArray> txtRecord(const QString& name, int port) const;
    // The private address to advertise: 192.168 first, then 10, then 172.16-31; none otherwise.
    static std::optional<QString> chooseAddress(const QStringList& addresses);
    static QStringList systemAddresses();
    // Of `addresses`, those a peer can reach the node at: it listens on IPv4 only, so no IPv6,
    // and no loopback or link-local address.
    static QStringList reachable(const QList<QHostAddress>& addresses);
    // "host : port" with optional blanks; none when it does not parse or the port is not 1-65535.
    static std::optional<QPair<QString, int>> parseManual(const QString& text);
    // Control and format characters removed, cut to `max` characters.
    static QString plainText(const QString& text, int max = 64);

    int queuedCount() const { return int(_queue.size()); }
    bool resolving() const { return _resolving; }
    // Retries planned and not yet due.
    int pendingRetries() const { return _pendingRetries; }
    void setRetryMsForTests(int ms) { _retryMs = ms; }

  private:
    void _queue_(const DnsSdService& service);
    void _pump();
    void _resolveDone(const std::optional<DnsSdService>& retry);
    void _startBrowser();
    void _advertise(const QString& name);
    QString _gWord(const std::optional<QString>& g) const;
    bool _pinnedElsewhere(const QString& deviceId, const QString& host, int port) const;
    void _store(const SyncPeer& peer, const QString& serviceName, bool resetFailures);

    DnsSdPlugin* _plugin = nullptr;
    int _port = 0;
    std::unique_ptr<DnsSdAdvertisement> _advert;
    std::unique_ptr<DnsSdBrowser> _browser;
    quint64 _browserEpoch = 0;
    QList<DnsSdService> _queue;
    bool _resolving = false;
    QTimer* _resolveTimer = nullptr;
    QHash<QString, int> _tries;
    int _pendingRetries = 0;
    int _retryMs = kRetryMs;
    QHash<QString, QString> _serviceDevice;
    QHash<QString, QString> _addrOwner;
    QHash<QString, QPair<QString, int>> _pinned;
    QHash<QString, SyncPeer> _peers;
    QStringList _order;
};

} // namespace zelvora
