// An inbox answer of the relay as the relay client reads it: the item list, each item's envelope
// part, the joining of parts and the opening of what they join to.
#include "support/fuzz_support.h"

#include "services/sync/relay/sync_cloud.h"
#include "services/sync/sync_crypto.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    QList<RelayItem> items;
    try {
        items = parseRelayInbox(fuzz::bytesOf(data, size));
    } catch (const RelayInputError&) {
        return 0;
    }
    if (items.size() > RelayLimits::kMaxInboxItems) __builtin_trap();
    RelayPartStore store;
    const QByteArray key(32, 'k');
    qint64 now = 1'700'000'000'000;
    for (const RelayItem& item : std::as_const(items)) {
        now += 1000;
        if (!item.body) continue;
        try {
            const RelayPart part = parseRelayPart(*item.body);
            if (part.type != u"q" && part.type != u"s") __builtin_trap();
            const std::optional<QString> whole =
                store.add(item.from.value_or(QString()) + u'|' + part.rid + u'|' + part.type, part, now);
            if (store.heldChars() > RelayLimits::kMaxHeldChars) __builtin_trap();
            if (!whole) continue;
            if (whole->size() > qsizetype(RelayLimits::kMaxParts) * RelayLimits::kPartChars) __builtin_trap();
            const QString channel = part.channel.value_or(QString());
            (void)SyncCrypto::openNow(key, *whole,
                                      SyncCloud::envelopeAd(part.rid, part.type, item.from.value_or(QString()),
                                                            QStringLiteral("cfuzz"), channel));
        } catch (const RelayInputError&) {
        } catch (const SyncCryptoError&) {
        }
    }
    return 0;
}
