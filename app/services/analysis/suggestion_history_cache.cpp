#include "services/analysis/suggestion_history_cache.h"

#include "models/app_database.h"
#include "services/analysis/revision_overlay.h"
#include "services/analysis/suggestion_overlay.h"
#include "services/settings/l10n_service.h"


namespace zelvora {

SuggestionHistoryCache& SuggestionHistoryCache::instance() {
    static SuggestionHistoryCache cache;
    return cache;
}

SuggestionHistoryCache::SuggestionHistoryCache() {
    connect(&suggestionOverlay(), &SuggestionOverlay::changed, this, &SuggestionHistoryCache::drop);
    connect(&RevisionOverlay::instance(), &RevisionOverlay::changed, this, &SuggestionHistoryCache::drop);
}

void SuggestionHistoryCache::drop() {
    _rows.clear();
    _reading.clear();
    _failed.clear();
    ++_gen;
}

bool SuggestionHistoryCache::_check() {
    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    const QString language = L10nService::instance().uiLanguage();
    // A history is the rows of the paragraph's uid: any writer of either table moves the sum, the
    // store's own writes or not, on any thread.
    const quint64 writes = db ? db->sql().writeGeneration(QStringLiteral("kqz_suggestions")) +
                                    db->sql().writeGeneration(QStringLiteral("kqz_ids"))
                              : 0;
    if (db == _db.lock() && language == _language && writes == _writes) return true;
    drop();
    _db = db;
    _language = language;
    _writes = writes;
    return false;
}

std::optional<QList<ParagraphSuggestion>> SuggestionHistoryCache::held(qint64 paragraphId) {
    _check();
    const auto it = _rows.constFind(paragraphId);
    if (it == _rows.constEnd()) return std::nullopt;
    return *it;
}

void SuggestionHistoryCache::hold(qint64 paragraphId, QList<ParagraphSuggestion> rows) {
    // Rows read before a change the cache has not seen yet may be old; a later request reads anew.
    if (!_check()) return;
    _rows.insert(paragraphId, std::move(rows));
    _reading.remove(paragraphId);
}

void SuggestionHistoryCache::request(qint64 paragraphId) {
    _check();
    if (_rows.contains(paragraphId) || _reading.contains(paragraphId) || _failed.contains(paragraphId)) return;
    const std::shared_ptr<AppDatabase> db = _db.lock();
    if (!db) return;
    _reading.insert(paragraphId);
    const quint64 gen = _gen;
    // The answer comes from the event loop even for a read already done, when the caller knows
    // it is waiting for it.
    ParagraphSuggestionStore::suggestionHistoryLater(
        db, paragraphId, this,
        [this, gen, paragraphId](std::optional<QList<ParagraphSuggestion>> rows) { _finish(gen, paragraphId, std::move(rows)); });
}

void SuggestionHistoryCache::_finish(quint64 gen, qint64 paragraphId, std::optional<QList<ParagraphSuggestion>> rows) {
    // A change since the read began: what it read may be old, so it is read again.
    _check();
    if (gen != _gen) return request(paragraphId);
    _reading.remove(paragraphId);
    if (rows) _rows.insert(paragraphId, std::move(*rows));
    // Not tried again until something changes: a reader woken by `ready` would ask at once.
    else _failed.insert(paragraphId);
    Q_EMIT ready(paragraphId);
}

} // namespace zelvora
