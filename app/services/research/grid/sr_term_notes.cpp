/*
 * Keeps each term note as one member of a synced map, a JSON object with "en", "ko" and "at" under
 * a key made of card and term. Reading looks only in memory and finds nothing until the map is
 * loaded. Setting goes through the map's change(), which rereads the stored object, lays this key
 * over it and writes the whole.
 */
#include "services/research/grid/sr_term_notes.h"

#include "services/research/grid/sr_synced_map.h"
#include "util/iso_time.h"

namespace zelvora {

SrSyncedMap& SrTermNotes::store() {
    static SrSyncedMap& map = SrSyncedMap::make(
        storeKey,
        [](const SrSyncedMap::Json& v) -> std::optional<SrSyncedMap::Json> {
            // One member that is no object makes the map refuse the whole stored value, not just
            // this note.
            if (!v.is_object()) return std::nullopt;
            return v;
        },
        [](const SrSyncedMap::Json& v, const QString&) -> std::optional<SrSyncedMap::Json> { return v; });
    return map;
}

QCoro::Task<> SrTermNotes::load() {
    store().load();
    co_return;
}

std::optional<SrTermNote> SrTermNotes::of(const QString& paraUid, const QString& en) {
    const SrSyncedMap::Json* v = store().find(_k(paraUid, en));
    if (!v) return std::nullopt;
    // A language missing from the note comes back as an empty text.
    const auto member = [v](const char* name) {
        const auto it = v->find(name);
        return it == v->end() ? QString() : srJsonText(*it);
    };
    return SrTermNote{member("en"), member("ko")};
}

QCoro::Task<> SrTermNotes::set(const QString& paraUid, const QString& en, const QString& noteEn,
                               const QString& noteKo) {
    const QString k = _k(paraUid, en);
    if (noteEn.trimmed().isEmpty() && noteKo.trimmed().isEmpty()) {
        store().change(k, std::nullopt);
    } else {
        SrSyncedMap::Json note = SrSyncedMap::Json::object();
        note["en"] = noteEn.toStdString();
        note["ko"] = noteKo.toStdString();
        note["at"] = isoLocalNow(3).toStdString();
        store().change(k, std::move(note));
    }
    co_return;
}

} // namespace zelvora
