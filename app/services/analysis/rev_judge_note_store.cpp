/*
 * Keeps the translator's note inside the JSON items that share a suggestion's note column with the
 * human text. A save splits the column, changes one item and writes the whole column back.
 * revSaveJudgeNote does this on the session database and then reloads the overlay.
 */
#include "services/analysis/rev_judge_note_store.h"

#include "models/app_database.h"
#include "services/analysis/revision_overlay.h"
#include "services/packages/book_opkg_service.h"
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
    if (!row) return;
    auto [human, items] = revSplitNote(row->value(QStringLiteral("note")).toString());
    // The sign is tested before the cast, as a negative index would turn into a huge size_t.
    if (index < 0 || size_t(index) >= items.size()) return;
    nlohmann::ordered_json item = items[size_t(index)];
    const QString note = text.trimmed();
    if (note.isEmpty()) {
        item.erase("judge_note");
        item.erase("judge_at");
    } else {
        item["judge_note"] = note.toStdString();
        item["judge_at"] = stamp().toStdString();
    }
    items[size_t(index)] = item;
    // The human text goes back unchanged in front of the separator; leaving it out would erase it.
    db.sql().exec(QStringLiteral("UPDATE kqz_suggestions SET note = ? WHERE sid = ?"),
                  {human + KqzBridge::kItemsSeparator + JsonText::dump(items), sid});
}

QString revJudgeNoteOf(const nlohmann::ordered_json& item) {
    return JsonText::field(item, "judge_note").trimmed();
}

QCoro::Task<> revSaveJudgeNote(QString sid, int index, QString text) {
    // The shared pointer lives in the coroutine and keeps the database alive until the reload is
    // done.
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(L10nService::instance().tr(QStringLiteral("rev_noWorkspace")));
    RevJudgeNoteStore::save(*db, sid, index, text);
    // Comes after the save, so the overlay reads the new note; if the save throws, no reload
    // starts.
    QCoro::Task<> reloading = revisionOverlay().reload();
    co_await reloading;
}

} // namespace zelvora
