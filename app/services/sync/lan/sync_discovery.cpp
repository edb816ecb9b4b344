/*
 * Announces this device over DNS-SD, browses for others and keeps a bounded table of the peers it
 * can dial. A service that is found is filtered by its TXT record, queued and resolved one at a
 * time, and a resolved one is stored as a peer, reported as a partner's device or ignored. Pinned
 * addresses and a record of which device owns which address decide whether a resolved address may
 * replace a known one. Peers can also enter through direct contact or a pin, and what is stored
 * goes through the same port, id and text checks.
 */
#include "services/sync/lan/sync_discovery.h"

#include "services/sync/lan/sync_node.h"
#include "util/debug_log.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QTimer>

namespace zelvora {

namespace {

bool discoveryPrivateIpv4(const QString& text) {
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol) return false;
    const quint32 v = address.toIPv4Address();
    return (v >> 24) == 10 || (v >> 20) == ((172u << 4) | 1u) || (v >> 16) == ((192u << 8) | 168u);
}

// Four dot-separated decimal numbers, ":" and decimal digits; the port 1-65535.
std::optional<QPair<QString, int>> discoveryTxtAddress(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}):(\\d{1,5})$"));
    const auto m = shape.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const int port = m.captured(2).toInt();
    if (port < 1 || port > 65535 || !discoveryPrivateIpv4(m.captured(1))) return std::nullopt;
    return QPair<QString, int>(m.captured(1), port);
}

// Prefers an IPv4 address, then whatever address comes first, then the host name. The result can
// be empty, which callers check.
QString discoveryFirstHost(const DnsSdService& service) {
    for (const QString& a : service.addresses) {
        QHostAddress address;
        if (address.setAddress(a) && address.protocol() == QAbstractSocket::IPv4Protocol) return a;
    }
    if (!service.addresses.isEmpty()) return service.addresses.first();
    return service.hostName;
}

} // namespace

// Each field is read on its own: one that is missing or malformed stays unset and does not spoil
// the others.
SyncTxt SyncTxt::read(const QMap<QString, QByteArray>& txt) {
    SyncTxt out;
    const auto text = [&txt](const char* key) -> std::optional<QString> {
        const auto it = txt.constFind(QString::fromLatin1(key));
        if (it == txt.cend()) return std::nullopt;
        return QString::fromUtf8(*it);
    };
    static const QRegularExpression hex16(QStringLiteral("^[0-9a-f]{16}$"));
    static const QRegularExpression devId(QStringLiteral("^d[A-Za-z0-9_-]{12}$"));
    if (auto g = text("g"); g && hex16.match(*g).hasMatch()) out.group = g;
    else if (g && g->isEmpty()) out.group = QString();
    if (auto d = text("d"); d && devId.match(*d).hasMatch()) out.device = d;
    // A value that is too long is dropped as a whole rather than cut; the sender's name then falls
    // back to the service name in resolved().
    if (auto n = text("n"); n && n->size() <= 64) out.name = SyncDiscovery::plainText(*n);
    if (auto p = text("p"); p && p->size() <= 16) out.platform = SyncDiscovery::plainText(*p, 16);
    if (auto a = text("a")) out.address = discoveryTxtAddress(*a);
    return out;
}

// The timer bounds a single resolve. When it fires, the slot is freed without a retry, so a
// service that never answers cannot hold up the queue.
SyncDiscovery::SyncDiscovery(QObject* parent) : QObject(parent) {
    _resolveTimer = new QTimer(this);
    _resolveTimer->setSingleShot(true);
    _resolveTimer->setInterval(kResolveMs);
    connect(_resolveTimer, &QTimer::timeout, this, [this] { _resolveDone(std::nullopt); });
}

SyncDiscovery::~SyncDiscovery() = default;

// Control and format characters are removed before the cut, so they do not use up the length: with
// max 2, "a", a zero-width space and "b" give "ab".
QString SyncDiscovery::plainText(const QString& text, int max) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Other_Format) continue;
        out.append(c);
    }
    return out.left(max);
}

QStringList SyncDiscovery::reachable(const QList<QHostAddress>& addresses) {
    QStringList out;
    for (const QHostAddress& a : addresses) {
        // Loopback and link-local (169.254) addresses are left out, since they mean nothing or
        // little to another device on the network.
        if (a.protocol() != QAbstractSocket::IPv4Protocol || a.isLoopback() || a.isLinkLocal()) continue;
        out.append(a.toString());
    }
    return out;
}

QStringList SyncDiscovery::systemAddresses() { return reachable(QNetworkInterface::allAddresses()); }

std::optional<QString> SyncDiscovery::chooseAddress(const QStringList& addresses) {
    static const QRegularExpression range172(QStringLiteral("^172\\.(\\d+)\\."));
    const auto rank = [](const QString& a) {
        if (a.startsWith(QStringLiteral("192.168."))) return 0;
        if (a.startsWith(QStringLiteral("10."))) return 1;
        const auto m = range172.match(a);
        if (m.hasMatch()) {
            const int second = m.captured(1).toInt();
            if (second >= 16 && second <= 31) return 2;
        }
        return 9;
    };
    QStringList sorted = addresses;
    // A stable sort keeps the given order among addresses of equal rank, so the choice does not
    // change between calls with the same list.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const QString& x, const QString& y) { return rank(x) < rank(y); });
    if (sorted.isEmpty() || rank(sorted.first()) >= 9) return std::nullopt;
    return sorted.first();
}

std::optional<QPair<QString, int>> SyncDiscovery::parseManual(const QString& text) {
    // The host may be a name or an IPv4 address but holds no colon, so IPv6 literals are refused.
    // " nas : 8080 " gives "nas" and 8080.
    static const QRegularExpression shape(QStringLiteral("^\\s*([^\\s:]+)\\s*:\\s*(\\d+)\\s*$"));
    const auto m = shape.match(text);
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    // The pattern allows any number of digits, so `ok` is what catches a number too large for an
    // int.
    const int port = m.captured(2).toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return QPair<QString, int>(m.captured(1), port);
}

// Writes the keys that SyncTxt::read understands on the other side, and "v" besides. The address
// is added only if a private one is found.
QMap<QString, QByteArray> SyncDiscovery::txtRecord(const QString& name, int port) const {
    QMap<QString, QByteArray> txt;
    txt.insert(QStringLiteral("g"), groupTag.toUtf8());
    txt.insert(QStringLiteral("d"), deviceId.toUtf8());
    txt.insert(QStringLiteral("p"), QByteArray(kSyncPlatform));
    txt.insert(QStringLiteral("n"), plainText(name).toUtf8());
    txt.insert(QStringLiteral("v"), QByteArrayLiteral("1"));
    // Failing to list the interfaces costs only the "a" entry; a receiver then uses the address
    // its own resolve returns.
    try {
        if (const auto ip = chooseAddress(interfaceAddresses()))
            txt.insert(QStringLiteral("a"), (*ip + u':' + QString::number(port)).toUtf8());
    } catch (const std::exception&) {
    }
    return txt;
}

// Advertising and browsing are tried separately, so a device that cannot announce itself can still
// find others, and the reverse. A null plugin leaves both off and is only reported as a status.
void SyncDiscovery::start(DnsSdPlugin* plugin, const QString& name, int port) {
    _plugin = plugin;
    _port = port;
    if (!_plugin) {
        if (onStatus) onStatus(QStringLiteral("discovery: no DNS-SD"));
        return;
    }
    try {
        _advertise(name);
    } catch (const std::exception& e) {
        if (onStatus) onStatus(QStringLiteral("broadcast: ") + QString::fromUtf8(e.what()));
    }
    try {
        _startBrowser();
    } catch (const std::exception& e) {
        if (onStatus) onStatus(QStringLiteral("discovery: ") + QString::fromUtf8(e.what()));
    }
    if (onChanged) onChanged();
}

void SyncDiscovery::_advertise(const QString& name) {
    // The old advertisement is released first, so it does not stand beside the new one under the
    // same service type.
    _advert.reset();
    _advert = _plugin->advertise(plainText(name), kServiceType, _port, txtRecord(name, _port));
}

void SyncDiscovery::readvertise(const QString& name) {
    // Renews only an advertisement that exists, so a call before start() or after stop() does not
    // begin one.
    if (!_plugin || !_advert) return;
    try {
        _advertise(name);
    } catch (const std::exception&) {
    }
}

// The callbacks are set before the browser is stored, and _pump() resolves nothing until it is
// stored.
void SyncDiscovery::_startBrowser() {
    std::unique_ptr<DnsSdBrowser> browser = _plugin->browse(kServiceType);
    browser->onFound = [this](const DnsSdService& s) { found(s); };
    browser->onResolved = [this](const DnsSdService& s) {
        resolved(s);
        // This ends the wait for the resolve in progress and starts the next. onUpdated does not
        // do so, because an update is no answer to a resolve.
        _resolveDone(std::nullopt);
    };
    browser->onUpdated = [this](const DnsSdService& s) { resolved(s); };
    browser->onResolveFailed = [this](const DnsSdService& s) { resolveFailed(s); };
    browser->onLost = [this](const DnsSdService& s) { lost(s); };
    _browser = std::move(browser);
    ++_browserEpoch;
}

// Queued services belong to the old browser and are dropped with it, while known peers stay in the
// table.
void SyncDiscovery::restartBrowsing() {
    if (!_browser || !_plugin) return;
    _browser.reset();
    // Retries still waiting on a timer carry the old epoch and are passed over when they fire.
    ++_browserEpoch;
    _queue.clear();
    _resolving = false;
    _resolveTimer->stop();
    _startBrowser();
}

// With the browser gone, _pump() and late retries do nothing. The peer table is emptied, but
// pinned addresses are kept.
void SyncDiscovery::stop() {
    _browser.reset();
    ++_browserEpoch;
    _advert.reset();
    _queue.clear();
    _resolving = false;
    _resolveTimer->stop();
    clearPeers();
}

// For the log: the device's own tag is written as "same" instead of in full.
QString SyncDiscovery::_gWord(const std::optional<QString>& g) const {
    if (g && *g == groupTag) return QStringLiteral("same");
    return g.value_or(QString());
}

// Sorts services out before the cost of a resolve. One without a tag still goes on, as its tag can
// be judged in resolved(); one with a malformed or foreign tag, or with this device's own id, is
// dropped.
void SyncDiscovery::found(const DnsSdService& service) {
    const SyncTxt txt = SyncTxt::read(service.txt);
    const bool hasG = service.txt.contains(QStringLiteral("g")) && !service.txt.value(QStringLiteral("g")).isEmpty();
    debugLog("LSY", QStringLiteral("found ") + plainText(service.name) + QStringLiteral(" g=") +
        (hasG && !txt.group ? QStringLiteral("?") : _gWord(txt.group)));
    if (hasG && (!txt.group || (*txt.group != groupTag && !partnerTags.contains(*txt.group)))) return;
    if (txt.device && *txt.device == deviceId) return;
    _queue_(service);
}

// Queued at most once by name. The service being resolved has already left the queue, so it can be
// queued again meanwhile.
void SyncDiscovery::_queue_(const DnsSdService& service) {
    for (const DnsSdService& q : std::as_const(_queue))
        if (q.name == service.name) return;
    // A flood of services must not grow the queue without bound.
    if (_queue.size() >= kMaxQueued) return;
    _queue.append(service);
    _pump();
}

void SyncDiscovery::_pump() {
    // One resolve runs at a time; `_resolving` is the slot, freed by _resolveDone().
    if (_resolving || _queue.isEmpty() || !_browser) return;
    _resolving = true;
    const DnsSdService next = _queue.takeFirst();
    if (!_browser->resolve(next)) {
        _resolving = false;
        return;
    }
    // Started only when the browser has accepted the resolve, so the time limit covers a real
    // wait.
    _resolveTimer->start();
}

void SyncDiscovery::resolveFailed(const DnsSdService& service) {
    _resolveDone(service);
}

// Ends a resolve, whether it succeeded, failed or ran out of time. Only a failure passes `retry`.
void SyncDiscovery::_resolveDone(const std::optional<DnsSdService>& retry) {
    _resolveTimer->stop();
    _resolving = false;
    if (!_browser) return;
    if (retry) {
        // Counted per service name and raised before the test, so failure number kMaxRetries + 1
        // is the first without a new attempt.
        const int tries = ++_tries[retry->name];
        if (tries <= kMaxRetries) {
            // Copied into the lambda, so a retry is queued only if the same browser is still
            // running after the delay.
            const quint64 epoch = _browserEpoch;
            const DnsSdService again = *retry;
            ++_pendingRetries;
            QTimer::singleShot(_retryMs, this, [this, epoch, again] {
                --_pendingRetries;
                if (_browser && _browserEpoch == epoch) _queue_(again);
            });
        }
    }
    // Other queued services go on at once instead of waiting for the retry's delay.
    _pump();
}

// False for a device without a pin and for one whose pin is this very address; only a differing
// address is held back.
bool SyncDiscovery::_pinnedElsewhere(const QString& id, const QString& host, int port) const {
    const auto pin = _pinned.constFind(id);
    return pin != _pinned.cend() && (pin->first != host || pin->second != port);
}

void SyncDiscovery::_store(const SyncPeer& peer, const QString& serviceName, bool resetFailures) {
    storePeer(peer);
    // storePeer reports nothing back, so the table is asked; a peer that was not taken must not be
    // announced to the callbacks.
    if (!_peers.contains(peer.deviceId)) return; // the table is full
    // Lets lost() find the device when the service that disappears carries no device id.
    if (!serviceName.isEmpty()) _serviceDevice.insert(serviceName, peer.deviceId);
    if (onChanged) onChanged();
    if (onPeerStored) onPeerStored(peer, resetFailures);
}

void SyncDiscovery::resolved(const DnsSdService& service) {
    const SyncTxt txt = SyncTxt::read(service.txt);
    const QString name = plainText(service.name);
    const QString d = txt.device.value_or(QString());
    debugLog("LSY", QStringLiteral("resolved ") + name + QStringLiteral(" g=") + _gWord(txt.group) + QStringLiteral(" d=") + d +
        u' ' + service.addresses.join(u',') + QStringLiteral(" :") + QString::number(service.port));
    const QString peerName = txt.name && !txt.name->isEmpty() ? *txt.name : name;
    // A partner group's device goes to its callback and never into the peer table. The address it
    // announces is preferred to the resolved one.
    if (txt.group && *txt.group != groupTag && partnerTags.contains(*txt.group)) {
        if (d.isEmpty() || d == deviceId) return;
        const QString host = txt.address ? txt.address->first : discoveryFirstHost(service);
        const int port = txt.address ? txt.address->second : service.port;
        if (host.isEmpty() || port < 1 || port > 65535) return;
        _serviceDevice.insert(service.name, d);
        if (onPartnerDevice) onPartnerDevice(*txt.group, d, peerName, host, port);
        return;
    }
    const bool ownGroup = txt.group && *txt.group == groupTag;
    const QString platform = txt.platform.value_or(QString());
    // An address the device announces itself is preferred to the resolved one, and it takes over
    // ownership of that address even from another id.
    if (txt.address && !d.isEmpty() && ownGroup && d != deviceId) {
        const auto [host, port] = *txt.address;
        _addrOwner.insert(host + u':' + QString::number(port), d);
        if (_pinnedElsewhere(d, host, port)) return;
        const auto known = _peers.constFind(d);
        // Records repeat, so an unchanged address ends here without a store or callbacks.
        if (known != _peers.cend() && known->host == host && known->port == port) return;
        _store(SyncPeer{d, peerName, platform, host, port}, service.name, true);
        return;
    }
    const QString host = discoveryFirstHost(service);
    const int port = service.port;
    if (!d.isEmpty() && !host.isEmpty() && port > 0) {
        const QString address = host + u':' + QString::number(port);
        const QString owner = _addrOwner.value(address);
        if (!owner.isEmpty() && owner != d) {
            debugLog("LSY", QStringLiteral("mixed resolve ignored: ") + name + QStringLiteral(" d=") + d + u' ' + address +
                QStringLiteral(" (owner ") + owner + u')');
            return;
        }
        _addrOwner.insert(address, d);
    }
    if (!ownGroup || d.isEmpty() || d == deviceId || port < 1 || port > 65535 || host.isEmpty()) return;
    if (_pinnedElsewhere(d, host, port)) return;
    // The last argument is false here and true for an announced address, so onPeerStored can tell
    // the two apart.
    _store(SyncPeer{d, peerName, platform, host, port}, service.name, false);
}

void SyncDiscovery::lost(const DnsSdService& service) {
    const SyncTxt txt = SyncTxt::read(service.txt);
    // The id from the record comes first; otherwise the one remembered under the service name is
    // used.
    const QString id = txt.device ? *txt.device : _serviceDevice.value(service.name);
    if (id.isEmpty() || !_peers.contains(id)) return;
    removePeer(id);
    if (onChanged) onChanged();
}

// Records a peer that was reached directly. Returns true only if its address is new or changed and
// the table took it; onChanged and onPeerStored are not called, so the caller acts on the result.
bool SyncDiscovery::contact(const QString& id, const QString& address, int port, const QString& name,
                            const QString& platform) {
    if (id == deviceId || !storable(SyncPeer{id, QString(), QString(), address, port})) return false;
    if (_pinnedElsewhere(id, address, port)) return false;
    const auto known = _peers.constFind(id);
    const bool isNew = known == _peers.cend() || known->host != address || known->port != port;
    const QString cleanName = plainText(name);
    // Falls back from the cleaned name to the known one and then to the id. `known` is read in
    // full before storePeer, which changes the table it points into.
    const QString peerName = !cleanName.isEmpty() ? cleanName : (known != _peers.cend() ? known->name : id);
    const QString peerPlatform =
        !platform.isEmpty() ? plainText(platform, 16) : (known != _peers.cend() ? known->platform : QString());
    storePeer(SyncPeer{id, peerName, peerPlatform, address, port});
    _addrOwner.insert(address + u':' + QString::number(port), id);
    return isNew && _peers.contains(id);
}

// Fixes the device to this address: resolved() and contact() refuse any other for it from now on.
// The platform already known is kept.
void SyncDiscovery::pin(const QString& id, const QString& host, int port, const QString& name) {
    _pinned.insert(id, {host, port});
    _addrOwner.insert(host + u':' + QString::number(port), id);
    const auto known = _peers.constFind(id);
    storePeer(SyncPeer{id, plainText(name), known != _peers.cend() ? known->platform : QString(), host, port});
}

QList<SyncPeer> SyncDiscovery::peers() const {
    QList<SyncPeer> out;
    // `_order` gives the peers in the order they were first stored, whatever order the table
    // itself has.
    for (const QString& id : _order)
        out.append(_peers.value(id));
    return out;
}

std::optional<SyncPeer> SyncDiscovery::peer(const QString& id) const {
    const auto it = _peers.constFind(id);
    if (it == _peers.cend()) return std::nullopt;
    return *it;
}

bool SyncDiscovery::storable(const SyncPeer& peer) {
    return peer.port >= 1 && peer.port <= 65535 && !peer.host.isEmpty() && !peer.deviceId.isEmpty() &&
           plainText(peer.deviceId) == peer.deviceId;
}

void SyncDiscovery::storePeer(const SyncPeer& given) {
    // What the network says is kept only with a port that can be dialled and as plain text.
    if (!storable(given)) return;
    SyncPeer peer = given;
    peer.name = plainText(given.name);
    peer.platform = plainText(given.platform, 16);
    if (!_peers.contains(peer.deviceId)) {
        // The limit stops only new devices; a known one can still be updated in a full table and
        // keeps its place in the order.
        if (_peers.size() >= kMaxPeers) return;
        _order.append(peer.deviceId);
    }
    _peers.insert(peer.deviceId, peer);
}

void SyncDiscovery::removePeer(const QString& id) {
    // Table and order must hold the same ids, or peers() would return an empty entry for the one
    // left behind.
    if (_peers.remove(id)) _order.removeAll(id);
}

void SyncDiscovery::clearPeers() {
    _peers.clear();
    _order.clear();
}

} // namespace zelvora
