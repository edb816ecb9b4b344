#include "services/reading/scripture_search_service.h"

#include "db/database.h"
#include "models/app_database.h"
#include "services/settings/l10n_service.h"
#include "services/workspace/database_workspace_service.h"
#include "util/state_error.h"

#include <QCoro/QCoroFuture>
#include <QFileInfo>
#include <QFuture>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace zelvora {

ScriptureSearchService& ScriptureSearchService::instance() {
    static ScriptureSearchService service;
    return service;
}

ScriptureSearchService::ScriptureSearchService() {
    // The old workspace's file is let go once a switch has closed it. A search still running
    // closes it when it ends, on its own worker.
    QObject::connect(&DatabaseWorkspaceService::instance(), &DatabaseWorkspaceService::changed, [this] {
        if (_readerOf.lock() != sessionDatabase()) {
            _letGoOfReader();
            _readerOf.reset();
        }
    });
}

void ScriptureSearchService::_letGoOfReader() {
    std::shared_ptr<Database> reader = std::move(_reader);
    _reader.reset();
    _closing.removeIf([](const std::pair<QString, QFuture<void>>& c) { return c.second.isFinished(); });
    if (!reader) return;
    const QString path = reader->path();
    QFuture<void> closing = QtConcurrent::run([reader = std::move(reader), observer = _closeObserverForTests]() mutable {
        if (observer) observer();
        reader.reset();
    });
    _closing.append({path, closing});
}

QList<QFuture<void>> ScriptureSearchService::_closingOf(const QString& path) {
    QList<QFuture<void>> out;
    for (const auto& [closed, closing] : std::as_const(_closing))
        if (closed == path && !closing.isFinished()) out << closing;
    return out;
}

std::shared_ptr<Database> ScriptureSearchService::_readerFor(const std::shared_ptr<AppDatabase>& db) {
    if (_readerOf.lock() != db) {
        _letGoOfReader();
        _readerOf = db;
        // A file that is gone is not made again, empty, by the reader.
        const QString path = db->sql().path();
        if (!db->sql().isInMemory() && QFileInfo::exists(path)) _reader = ScriptureSearch::openReader(path);
    }
    return _reader;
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
    // A search reads on a connection of its own, so the workspace's is not held for its scan.
    const std::shared_ptr<Database> reader = _readerFor(db);
    // A reader of this file let go of at an earlier switch may still be folding its journal back.
    const QList<QFuture<void>> closing = reader ? _closingOf(reader->path()) : QList<QFuture<void>>();
    try {
        // Named, not a temporary of the co_await: g++ 12 may destroy such temporaries twice.
        QFuture<QList<ScriptureSearch::Row>> read = QtConcurrent::run([db, reader, work, terms, any, closing] {
            for (QFuture<void> c : closing)
                c.waitForFinished();
            return work(reader ? *reader : db->sql(), terms, any);
        });
        const QList<ScriptureSearch::Row> rows = co_await read;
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
