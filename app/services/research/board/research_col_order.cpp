#include "services/research/board/research_col_order.h"

#include "services/sync/adapters/list_db_sync_service.h"
#include "util/json_reader.h"
#include "util/json_text.h"

namespace zelvora {

RsStoredList rsReadStoredList(const QString& key, nlohmann::ordered_json& out) {
    ListDbSyncService& lists = listDbSyncService();
    if (!lists.isReady()) return RsStoredList::failed;
    bool failed = false;
    const std::optional<QByteArray> bytes = lists.getUtf8(key, &failed);
    if (failed) return RsStoredList::failed;
    // Nothing to lose in a blank value: it counts as no value.
    if (!bytes || bytes->trimmed().isEmpty()) return RsStoredList::absent;
    return rsDecodeList(*bytes, out);
}

RsStoredList rsDecodeList(const QByteArray& text, nlohmann::ordered_json& out) {
    // Synced from other devices: the depth is bounded, numbers of any size are kept as read.
    static const JsonReader::Limits limits = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();
    JsonReader::Result r = JsonReader::read(text, limits);
    if (!r.ok()) return RsStoredList::notJson;
    if (!r.value.is_array()) return RsStoredList::notArray;
    out = std::move(r.value);
    return RsStoredList::array;
}

QStringList rsListTexts(const nlohmann::ordered_json& array) {
    QStringList out;
    if (!array.is_array()) return out;
    out.reserve(qsizetype(array.size()));
    for (const auto& v : array) out.append(JsonText::of(v));
    return out;
}

void rsPutList(const QString& key, const QStringList& names) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (const QString& n : names) a.push_back(JsonText::str(n));
    listDbSyncService().put(key, JsonText::dump(a));
}

QStringList& rsColOrder() {
    static QStringList order;
    return order;
}

QCoro::Task<> rsColOrderLoad() {
    const QString key = QString::fromLatin1(kRsColOrderKey);
    nlohmann::ordered_json stored;
    const RsStoredList read = rsReadStoredList(key, stored);
    // Text that does not decode ends the load with the order as it was; a decoded value that is
    // no list empties it.
    if (read == RsStoredList::failed || read == RsStoredList::notJson) co_return;
    QStringList& order = rsColOrder();
    order = rsListTexts(stored);
    if (order.isEmpty()) co_return;
    const QString moved = QString::fromLatin1(kRsColOrderMovedKey);
    if (listDbSyncService().get(moved) == u"1") co_return;
    const QString writ = QString::fromUtf16(kRsWritCol);
    order.removeOne(writ);
    order.prepend(writ);
    rsPutList(key, order);
    listDbSyncService().put(moved, QStringLiteral("1"));
}

QCoro::Task<> rsColOrderSave() {
    if (listDbSyncService().isReady()) rsPutList(QString::fromLatin1(kRsColOrderKey), rsColOrder());
    co_return;
}

} // namespace zelvora
