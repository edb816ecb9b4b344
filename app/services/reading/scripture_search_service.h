#pragma once

#include "services/reading/scripture_search.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;

namespace zelvora {

class AppDatabase;
class Database;

// Runs scripture searches of the session database on a worker. Each request carries a
// generation per requester: only the newest request of a requester is answered, so an older,
// slower search never overwrites a newer one.
class ScriptureSearchService {
  public:
    using Hits = QList<ScriptureSearch::Hit>;
    // The statement run on the worker thread; tests replace it to make one search slow.
    using Worker = std::function<QList<ScriptureSearch::Row>(Database& db, const QStringList& terms, bool any)>;

    static ScriptureSearchService& instance();

    // The hits of `terms` (`any`: OR, else AND) with the count of all matches, or none when the
    // same requester started a newer request meanwhile or was destroyed. Requests of different
    // requesters do not compete; a null requester is one requester of its own. Fails with
    // StateError without an open database; a failure of a superseded request is dropped like its
    // hits.
    QCoro::Task<std::optional<ScriptureSearch::Result>> searchWithTotal(const QObject* requester, QStringList terms,
                                                                        bool any);
    // The same, the listed hits alone.
    QCoro::Task<std::optional<Hits>> search(const QObject* requester, QStringList terms, bool any);

    // Empty: the real statement again.
    void setWorkerForTests(Worker worker) { _workerForTests = std::move(worker); }
    // Called on the thread that lets go of a reader left behind by a switch, just before it does.
    void setReaderCloseObserverForTests(std::function<void()> observer) { _closeObserverForTests = std::move(observer); }

  private:
    ScriptureSearchService();

    bool _isNewest(const QObject* requester, quint64 generation) const;
    // The search's own connection to `db`'s file, made at its first search and kept while `db` is
    // the session's; none for a database without a file, which is then searched on its own.
    std::shared_ptr<Database> _readerFor(const std::shared_ptr<AppDatabase>& db);
    // Lets go of the reader on a worker: the connection that closes last folds the journal back
    // into the file, which on a big library is long.
    void _letGoOfReader();
    // The closes still running of readers of `path`.
    QList<QFuture<void>> _closingOf(const QString& path);

    quint64 _lastGeneration = 0;
    // The newest request's generation of each living requester.
    QHash<const QObject*, quint64> _newestOf;
    Worker _workerForTests;
    std::shared_ptr<Database> _reader;
    std::weak_ptr<AppDatabase> _readerOf;
    // Readers let go of, by file, while their close may still run.
    QList<std::pair<QString, QFuture<void>>> _closing;
    std::function<void()> _closeObserverForTests;
};

} // namespace zelvora
