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
    connect(&ParagraphSuggestionStore::instance(), &ParagraphSuggestionStore::changed, this, &SuggestionHistoryCache::drop);
    connect(&suggestionOverlay(), &SuggestionOverlay::changed, this, &SuggestionHistoryCache::drop);
    connect(&RevisionOverlay::instance(), &RevisionOverlay::changed, this, &SuggestionHistoryCache::drop);
}

void SuggestionHistoryCache::drop() {
    _rows.clear();
    _reading.clear();
    ++_gen;
}

void SuggestionHistoryCache::_check() {
    const std::shared_ptr<AppDatabase> db = hasSessionDatabase() ? sessionDatabase() : nullptr;
    const QString language = L10nService::instance().uiLanguage();
    const quint64 writes = ParagraphSuggestionStore::writeCount();
    if (db == _db.lock() && language == _language && writes == _writes) return;
    drop();
    _db = db;
    _language = language;
    _writes = writes;
}

std::optional<QList<ParagraphSuggestion>> SuggestionHistoryCache::held(qint64 paragraphId) {
    _check();
    const auto it = _rows.constFind(paragraphId);
    if (it == _rows.constEnd()) return std::nullopt;
    return *it;
}

void SuggestionHistoryCache::hold(qint64 paragraphId, QList<ParagraphSuggestion> rows) {
    _check();
    _rows.insert(paragraphId, std::move(rows));
    _reading.remove(paragraphId);
}

void SuggestionHistoryCache::request(qint64 paragraphId) {
    _check();
    if (_rows.contains(paragraphId) || _reading.contains(paragraphId)) return;
    const std::shared_ptr<AppDatabase> db = _db.lock();
    if (!db) return;
    _reading.insert(paragraphId);
    const quint64 gen = _gen;
    ParagraphSuggestionStore::suggestionHistoryLater(db, paragraphId)
        .then(this, [this, gen, paragraphId](std::optional<QList<ParagraphSuggestion>> rows) {
            // A change since the read began: what it read may be old, so it is read again.
            _check();
            if (gen != _gen) return request(paragraphId);
            _reading.remove(paragraphId);
            if (rows) _rows.insert(paragraphId, std::move(*rows));
            Q_EMIT ready(paragraphId);
        });
}

} // namespace zelvora
