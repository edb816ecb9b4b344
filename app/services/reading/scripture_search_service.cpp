#include "services/reading/scripture_search_service.h"

#include "models/app_database.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QObject>
#include <QtConcurrent>
#include <memory>

namespace zelvora {

ScriptureSearchService& ScriptureSearchService::instance() {
    static ScriptureSearchService service;
    return service;
}

bool ScriptureSearchService::_isNewest(const QObject* requester, quint64 generation) const {
    const auto it = _newestOf.constFind(requester);
    return it != _newestOf.cend() && *it == generation;
}

QCoro::Task<std::optional<ScriptureSearch::Result>>
ScriptureSearchService::searchWithTotal(const QObject* requester, QStringList terms, bool any) {
    const quint64 generation = ++_lastGeneration;
    if (requester && !_newestOf.contains(requester))
        QObject::connect(requester, &QObject::destroyed, [requester] { instance()._newestOf.remove(requester); });
    _newestOf.insert(requester, generation);

    const std::shared_ptr<AppDatabase> db = sessionDatabase();
    if (!db) throw StateError(l10n().tr(QStringLiteral("svcNoOpenDb")));
    const Worker work = _workerForTests ? _workerForTests : Worker(&ScriptureSearch::query);
    try {
        // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
        QFuture<QList<QVariantMap>> read =
            QtConcurrent::run([db, work, terms, any] { return work(db->sql(), terms, any); });
        const QList<QVariantMap> rows = co_await read;
        if (!_isNewest(requester, generation)) co_return std::nullopt;
        // The hits read the user's translations, so they are made here on the UI thread.
        co_return ScriptureSearch::resultOf(rows, l10n().uiLanguage());
    } catch (...) {
        if (!_isNewest(requester, generation)) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<std::optional<ScriptureSearchService::Hits>> ScriptureSearchService::search(const QObject* requester,
                                                                                      QStringList terms, bool any) {
    // Tasks start at once, so the request takes its generation here, in call order.
    QCoro::Task<std::optional<ScriptureSearch::Result>> asked = searchWithTotal(requester, std::move(terms), any);
    std::optional<ScriptureSearch::Result> result = co_await asked;
    if (!result) co_return std::nullopt;
    co_return std::move(result->hits);
}

} // namespace zelvora
