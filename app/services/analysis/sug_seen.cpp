/*
 * Remembers, per paragraph, the newest suggestion time the user has looked at, and compares rows
 * with it to tell which are new. The methods share one process-wide state, which load fills from
 * the preferences or, on first use, seeds from the rows it is given. The map is written back whole
 * as one JSON object. Times are compared as text, so they need a format whose text order is time
 * order.
 */
#include "services/analysis/sug_seen.h"

#include "platform/preferences.h"
#include "services/sync/bridge/kqz_bridge.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace zelvora {

namespace {

const QString kKey = QStringLiteral("sug_seen_v2");
constexpr qint64 kSeededSeconds = 72 * 3600;

struct SeenState {
    // No value means there is no map yet, and isNew is false for every row; an empty map means no
    // marks, and other authors' rows are new.
    std::optional<QHash<QString, QString>> seen;
    QString myAuthor;
};

SeenState& seenState() {
    static SeenState s;
    return s;
}

} // namespace

void SugSeen::load(AppDatabase& db, const QList<SuggestionParaRow>& rows) {
    SeenState& s = seenState();
    try {
        s.myAuthor = KqzBridge::meta(db, QStringLiteral("author")).value_or(QString());
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("author not read: ") + QString::fromUtf8(e.what()));
    }
    if (s.seen) return;

    std::optional<QString> stored;
    try {
        stored = Preferences::instance().getString(kKey);
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("seen marks not read: ") + QString::fromUtf8(e.what()));
    }
    QHash<QString, QString> seen;
    if (!stored) {
        // First use: what is older than three days counts as seen, the rest as new.
        const QString cutoff = isoTime(QDateTime::currentDateTimeUtc().addSecs(-kSeededSeconds));
        // A row exactly at the cutoff stays new: at 4 May 12:00, a row from 1 May 11:59 counts as
        // seen, one from 1 May 12:00 does not.
        for (const SuggestionParaRow& row : rows)
            if (row.at < cutoff) seen.insert(QString::number(row.pid), row.at);
        // Must come before the call below, which writes what the shared state holds.
        s.seen = seen;
        _store();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isObject()) {
        const QJsonObject object = doc.object();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.value().isString()) seen.insert(it.key(), it.value().toString());
    }
    // Stored text that is not a JSON object ends here as an empty map, so it is not seeded again.
    s.seen = seen;
}

bool SugSeen::isNew(const SuggestionParaRow& row) {
    const SeenState& s = seenState();
    if (!s.seen) return false;
    // Skipped while the author is unknown, or rows with an empty author would pass as the user's
    // own.
    if (!s.myAuthor.isEmpty() && row.lastAuthor == s.myAuthor) return false;
    const auto it = s.seen->constFind(QString::number(row.pid));
    return it == s.seen->constEnd() || row.at > *it;
}

void SugSeen::markSeen(const SuggestionParaRow& row) {
    SeenState& s = seenState();
    if (!s.seen) s.seen.emplace();
    s.seen->insert(QString::number(row.pid), row.at);
    _store();
}

bool SugSeen::isLoaded() {
    return seenState().seen.has_value();
}

std::optional<QString> SugSeen::seenAt(qint64 paragraphId) {
    const SeenState& s = seenState();
    if (!s.seen) return std::nullopt;
    const auto it = s.seen->constFind(QString::number(paragraphId));
    if (it == s.seen->constEnd()) return std::nullopt;
    return *it;
}

void SugSeen::resetForTests() {
    seenState() = SeenState{};
}

void SugSeen::_store() {
    QJsonObject object;
    const SeenState& s = seenState();
    if (s.seen)
        for (auto it = s.seen->constBegin(); it != s.seen->constEnd(); ++it)
            object.insert(it.key(), *it);
    try {
        Preferences::instance().setString(
            kKey, QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } catch (const std::exception& e) {
        debugLog("SUG", QStringLiteral("seen marks not stored: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
