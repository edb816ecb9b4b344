/*
 * Keeps one plain text per card in a synced map. The reader turns each stored member into text and
 * refuses none, and a blank text counts as no note both when set and when written.
 */
#include "services/research/grid/sr_user_research.h"

#include "services/research/grid/sr_synced_map.h"

namespace zelvora {

SrSyncedMap& SrUserResearch::store() {
    static SrSyncedMap& map = SrSyncedMap::make(
        storeKey,
        [](const SrSyncedMap::Json& v) -> std::optional<SrSyncedMap::Json> {
            return srJsonText(v).toStdString();
        },
        [](const SrSyncedMap::Json& v, const QString&) -> std::optional<SrSyncedMap::Json> {
            // A blank note that came from storage stays in memory but is left out of the next
            // write.
            if (srJsonText(v).trimmed().isEmpty()) return std::nullopt;
            return v;
        });
    return map;
}

QCoro::Task<> SrUserResearch::load() {
    store().load();
    co_return;
}

QString SrUserResearch::of(const QString& paraUid) {
    const SrSyncedMap::Json* v = store().find(paraUid);
    return v ? srJsonText(*v) : QString();
}

QCoro::Task<> SrUserResearch::set(const QString& paraUid, const QString& text) {
    if (text.trimmed().isEmpty())
        store().change(paraUid, std::nullopt);
    else
        store().change(paraUid, SrSyncedMap::Json(text.toStdString()));
    co_return;
}

} // namespace zelvora
