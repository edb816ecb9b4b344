/*
 * Loads the "rp:" rows of para_extras into a map from paragraph id to entry list, and converts
 * single entries from and to JSON. A reload rebuilds the whole map and then emits changed(); until
 * the first one, entries() is empty.
 */
#include "services/analysis/repolish_service.h"

#include "util/json_text.h"
#include "util/debug_log.h"

namespace zelvora {

RepolishEntry RepolishEntry::fromJson(const nlohmann::ordered_json& object) {
    RepolishEntry e;
    e.s = JsonText::field(object, "s");
    e.r = JsonText::field(object, "r");
    auto d = object.find("d");
    // Only a JSON true sets the flag; a missing key, null or the number 1 gives false.
    e.d = d != object.end() && d->is_boolean() && d->get<bool>();
    return e;
}

nlohmann::ordered_json RepolishEntry::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["s"] = JsonText::str(s);
    j["r"] = JsonText::str(r);
    j["d"] = d;
    return j;
}

RepolishService& RepolishService::instance() {
    static RepolishService s;
    return s;
}

RepolishService& repolishService() {
    return RepolishService::instance();
}

void RepolishService::ensureTableAndReload(AppDatabase& adb) {
    Database& db = adb.sql();
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    _entries.clear();
    try {
        db.forEach(QStringLiteral("SELECT k, v FROM para_extras WHERE k LIKE 'rp:%'"), {},
                   [&](const SqlCursor& c) {
                       bool ok = false;
                       // Dropping the three characters of "rp:" turns "rp:42" into 42; a key like
                       // "rp:x" fails the conversion and its row is skipped.
                       const qint64 id = c.text(0).mid(3).toLongLong(&ok);
                       if (!ok) return;
                       const auto list = JsonText::parse(c.text(1));
                       if (!list.is_array()) return;
                       QList<RepolishEntry> items;
                       for (const auto& e : list)
                           if (e.is_object()) items << RepolishEntry::fromJson(e);
                       // An empty array still puts the paragraph in the map, with an empty list.
                       _entries.insert(id, items);
                   });
    } catch (const std::exception& e) {
        // Rows stored before the failure stay in the map, and changed() is still emitted.
        debugLog("RPS", QStringLiteral("reading entries failed: %1").arg(QString::fromUtf8(e.what())));
    }
    Q_EMIT changed();
}

} // namespace zelvora
