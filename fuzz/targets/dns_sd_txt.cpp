// A DNS-SD answer from the network: its TXT record in wire form (length-prefixed "key=value"
// strings), then the service name, one address and a port, fed to discovery's rules.
#include "support/fuzz_support.h"

#include "services/sync/lan/sync_discovery.h"

using namespace zelvora;

namespace {

// Cuts one input into a TXT map and newline-separated fields, then takes a single SyncDiscovery
// through found, resolved, contact and lost with them. wireTxt leaves its offset just past the
// record, and the fields are read from there. The peers are checked before the service is lost,
// and manual parsing gets the whole input again.
QMap<QString, QByteArray> wireTxt(const QByteArray& bytes, qsizetype& at) {
    QMap<QString, QByteArray> txt;
    while (at < bytes.size()) {
        const int length = quint8(bytes.at(at++));
        // A zero length byte ends the record; it is already consumed, so the fields start right
        // after it.
        if (length == 0) break;
        const QByteArray entry = bytes.mid(at, length);
        // A length may overstate what is left: for the bytes 5, "a=b" the entry is clipped to
        // "a=b" and the offset becomes 6 of 4. That ends the loop, and the later mid() gives an
        // empty rest.
        at += length;
        const qsizetype eq = entry.indexOf('=');
        txt.insert(QString::fromUtf8(eq < 0 ? entry : entry.left(eq)), eq < 0 ? QByteArray() : entry.mid(eq + 1));
    }
    return txt;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::bytesOf(data, size);
    qsizetype at = 0;
    DnsSdService service;
    service.txt = wireTxt(bytes, at);
    const QList<QByteArray> rest = bytes.mid(at).split('\n');
    // A missing field reads as empty, and a port that is no number becomes 0.
    service.name = QString::fromUtf8(rest.value(0));
    service.addresses = {QString::fromUtf8(rest.value(1))};
    service.port = rest.value(2).toInt();

    const SyncTxt txt = SyncTxt::read(service.txt);
    if (txt.name && txt.name->size() > 64) __builtin_trap();
    if (txt.platform && txt.platform->size() > 16) __builtin_trap();
    if (txt.address && (txt.address->second < 1 || txt.address->second > 65535)) __builtin_trap();

    SyncDiscovery discovery;
    discovery.deviceId = QStringLiteral("dMEMEMEMEMEME");
    discovery.groupTag = QStringLiteral("0123456789abcdef");
    discovery.found(service);
    discovery.resolved(service);
    (void)discovery.contact(QString::fromUtf8(rest.value(3)), service.addresses.first(), service.port, service.name, QString());
    for (const SyncPeer& peer : discovery.peers()) {
        if (peer.name.size() > 64 || peer.port < 1 || peer.port > 65535) __builtin_trap();
        for (const QChar c : peer.name)
            if (c.category() == QChar::Other_Control) __builtin_trap();
    }
    discovery.lost(service);
    (void)SyncDiscovery::parseManual(QString::fromUtf8(bytes));
    return 0;
}
