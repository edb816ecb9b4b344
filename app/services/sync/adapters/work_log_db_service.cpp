/*
 * Appends entries to a log table and keeps a copy in memory for readers. ensureTableAndReload
 * binds the connection and fills the copy; before that, adding does nothing. A new entry goes to
 * the table and then straight to the front of the copy, without a second read.
 */
#include "services/sync/adapters/work_log_db_service.h"

#include "util/iso_time.h"

namespace zelvora {

WorkLogDbService& WorkLogDbService::instance() {
    static WorkLogDbService s;
    return s;
}

WorkLogDbService& workLogDbService() {
    return WorkLogDbService::instance();
}

// Being set is what counts, so a USER that is set but empty gives an empty name and USERNAME is
// not tried.
QString WorkLogDbService::currentUser() {
    if (qEnvironmentVariableIsSet("USER")) return qEnvironmentVariable("USER");
    if (qEnvironmentVariableIsSet("USERNAME")) return qEnvironmentVariable("USERNAME");
    return QStringLiteral("user");
}

void WorkLogDbService::_bump() {
    ++_revision;
    Q_EMIT changed();
}

void WorkLogDbService::ensureTableAndReload(AppDatabase& db) {
    _db = db.connection();
    _db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS work_log (seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                             "book_id INTEGER, bt TEXT NOT NULL DEFAULT '', d TEXT NOT NULL DEFAULT '', "
                             "u TEXT NOT NULL DEFAULT '', op TEXT NOT NULL DEFAULT '', "
                             "detail TEXT NOT NULL DEFAULT '')"));
    _reload();
}

void WorkLogDbService::_reload() {
    QList<QVariantMap> rows;
    // Order follows seq, the order of insertion, not the time text in d. The limit bounds only
    // what is loaded; older rows stay in the table.
    _db->forEach(
        QStringLiteral("SELECT book_id, bt, d, u, op, detail FROM work_log ORDER BY seq DESC LIMIT 1000"), {},
        [&](const SqlCursor& c) {
            QVariantMap m;
            m.insert(QStringLiteral("book_id"), c.isNull(0) ? QVariant() : QVariant(c.int64(0)));
            for (int i = 1; i < 6; ++i)
                m.insert(c.columnName(i), c.text(i));
            rows << m;
        });
    _entries = std::move(rows);
    _bump();
}

void WorkLogDbService::add(const QString& detail) {
    addEntry(std::nullopt, QStringLiteral("(서재 트리)"), QStringLiteral("트리 순환 복구"), detail);
}

void WorkLogDbService::addEntry(std::optional<qint64> bookId, const QString& title, const QString& op,
                                const QString& detail) {
    if (!_db) return;
    const QString d = isoLocalNow();
    const QString u = currentUser();
    const QVariant book = bookId ? QVariant(*bookId) : QVariant();
    // Written before the copy is touched: if the insert raises, entries and revision stay as they
    // were and no signal goes out.
    _db->exec(
        QStringLiteral("INSERT INTO work_log (book_id, bt, d, u, op, detail) VALUES (?, ?, ?, ?, ?, ?)"),
        {book, title, d, u, op, detail});
    // The keys must match the columns read in _reload, so that readers get the same map from
    // either path.
    _entries.prepend(QVariantMap{{QStringLiteral("book_id"), book},
                                 {QStringLiteral("bt"), title},
                                 {QStringLiteral("d"), d},
                                 {QStringLiteral("u"), u},
                                 {QStringLiteral("op"), op},
                                 {QStringLiteral("detail"), detail}});
    _bump();
}

} // namespace zelvora
