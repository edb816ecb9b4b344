#include "services/workspace/find_exclusion_service.h"

#include "util/json_text.h"
#include "util/debug_log.h"

namespace zelvora {

namespace {
// Text form of each element, empty texts and repeats dropped, first occurrence kept.
void appendDistinct(QStringList& into, const nlohmann::ordered_json& array) {
    for (const auto& e : array) {
        const QString text = JsonText::of(e);
        if (text.isEmpty() || into.contains(text)) continue;
        into << text;
    }
}

std::optional<QString> readValue(Database& db, const QString& key) {
    auto v = db.queryOne(QStringLiteral("SELECT v FROM para_extras WHERE k = ?"), {key});
    if (!v) return std::nullopt;
    return v->value(QStringLiteral("v")).toString();
}
} // namespace

FindExclusionService& FindExclusionService::instance() {
    static FindExclusionService s;
    return s;
}

FindExclusionService& findExclusionService() {
    return FindExclusionService::instance();
}

void FindExclusionService::_decodeInto(const QString& value) {
    if (value.trimmed().isEmpty()) return;
    const auto j = JsonText::parse(value);
    if (j.is_array()) appendDistinct(_exclusions, j);
}

void FindExclusionService::ensureTableAndReload(AppDatabase& adb) {
    Database& db = adb.sql();
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS para_extras (k TEXT NOT NULL PRIMARY KEY, v TEXT NOT NULL)"));
    struct NotifyOnExit {
        FindExclusionService* s;
        ~NotifyOnExit() { Q_EMIT s->changed(); }
    } notify{this};
    try {
        _exclusions.clear();
        if (auto v = readValue(db, QStringLiteral("fx:exclusions_v1"))) _decodeInto(*v);
        _registered.clear();
        if (auto v = readValue(db, QStringLiteral("fx:registered_v1"))) {
            if (!v->trimmed().isEmpty()) {
                const auto j = JsonText::parse(*v);
                if (j.is_array()) appendDistinct(_registered, j);
            }
        }
    } catch (const std::exception& e) {
        debugLog("FXS", QStringLiteral("reload failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace zelvora
