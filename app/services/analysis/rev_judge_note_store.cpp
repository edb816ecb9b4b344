#include "services/analysis/rev_judge_note_store.h"

#include "models/app_database.h"
#include "services/analysis/revision_overlay.h"
#include "services/settings/l10n_service.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/state_error.h"

namespace zelvora {

QString RevJudgeNoteStore::stamp() {
    QString six = isoUtcNow(6);
    // "….123000Z" keeps its milliseconds only.
    if (six.size() > 4 && six.mid(six.size() - 4, 3) == QLatin1String("000")) six.remove(six.size() - 4, 3);
    return six;
}

void RevJudgeNoteStore::save(AppDatabase& db, const QString& sid, int index, const QString& text) {
    const std::optional<QVariantMap> row =
        db.sql().queryOne(QStringLiteral("SELECT note FROM kqz_suggestions WHERE sid = ?"), {sid});
    if (!row || index < 0) return;
    const QString stored = row->value(QStringLiteral("note")).toString();
    const qsizetype at = stored.indexOf(KqzBridge::kItemsSeparator);
    if (at < 0) return;
    // Readers see only the object entries, and `index` counts those; the entries they skip (written
    // by another version or device) are written back as they were.
    nlohmann::ordered_json entries = JsonText::parse(stored.mid(at + KqzBridge::kItemsSeparator.size()));
    if (!entries.is_array()) return;
    nlohmann::ordered_json* item = nullptr;
    int seen = 0;
    for (nlohmann::ordered_json& e : entries) {
        if (!e.is_object()) continue;
        if (seen++ == index) {
            item = &e;
            break;
        }
    }
    if (!item) return;
    const QString note = text.trimmed();
    if (note.isEmpty()) {
        item->erase("judge_note");
        item->erase("judge_at");
    } else {
        (*item)["judge_note"] = note.toStdString();
        (*item)["judge_at"] = stamp().toStdString();
    }
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET note = ? WHERE sid = ?"),
                  {stored.left(at) + KqzBridge::kItemsSeparator + JsonText::dump(entries), sid});
}

QString revJudgeNoteOf(const nlohmann::ordered_json& item) {
    return JsonText::field(item, "judge_note").trimmed();
}

QCoro::Task<> revSaveJudgeNote(QString sid, int index, QString text) {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    RevJudgeNoteStore::save(*db, sid, index, text);
    QCoro::Task<> reloading = revisionOverlay().reload();
    co_await reloading;
}

} // namespace zelvora
