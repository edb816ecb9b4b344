/*
 * Keeps a table of counters per book together with an in-memory copy that readers use. An entry is
 * turned into a key, combined with the row held under that key and written back as a whole row,
 * after which the copy is read again from the table. ensureTableAndReload must run first because
 * it binds the connection; until then the merge calls do nothing. A batch runs the same merge
 * inside one transaction.
 */
#include "services/sync/adapters/trans_log_db_service.h"

#include "util/debug_log.h"

#include <QJsonValue>
#include <cmath>

namespace zelvora {

namespace {
// Counters that add up across merges. Of the others in kCounters, fl takes the incoming value,
// while tu and tm keep the stored one when the incoming value is zero or less.
const QStringList kAdded{QStringLiteral("ch"), QStringLiteral("w"),  QStringLiteral("st"),
                         QStringLiteral("pa"), QStringLiteral("it"), QStringLiteral("ot")};
// Same order as the counter columns of the INSERT in _merge, whose values are bound by position.
const QStringList kCounters{QStringLiteral("ch"), QStringLiteral("w"),  QStringLiteral("st"),
                            QStringLiteral("pa"), QStringLiteral("it"), QStringLiteral("ot"),
                            QStringLiteral("fl"), QStringLiteral("tu"), QStringLiteral("tm")};

qint64 counterOf(const QJsonValue& v) {
    if (!v.isDouble()) return 0;
    const double d = std::trunc(v.toDouble());
    return std::isfinite(d) ? qint64(d) : 0;
}

// Keeps a missing id apart from id 0, since an entry without an id is keyed by its title instead.
std::optional<qint64> idOf(const QJsonValue& v) {
    if (!v.isDouble() || !std::isfinite(v.toDouble())) return std::nullopt;
    return qint64(std::trunc(v.toDouble()));
}

// Rebuilds the key from a row of the copy, which does not hold k. It must match the key _merge
// forms from an entry, or the stored row is not found and its counts are replaced instead of added
// to.
QString rowKey(const QVariantMap& row) {
    const QVariant id = row.value(QStringLiteral("id"));
    if (!id.isNull()) return QStringLiteral("id:") + QString::number(id.toLongLong());
    return QStringLiteral("t:") + row.value(QStringLiteral("t")).toString();
}
} // namespace

TransLogDbService& TransLogDbService::instance() {
    static TransLogDbService s;
    return s;
}

TransLogDbService& transLogDbService() {
    return TransLogDbService::instance();
}

void TransLogDbService::ensureTableAndReload(AppDatabase& db) {
    _db = db.connection();
    _db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS trans_book_log (k TEXT PRIMARY KEY, id INTEGER, t TEXT NOT NULL DEFAULT "
        "'', "
        "d TEXT NOT NULL DEFAULT '', ch INTEGER NOT NULL DEFAULT 0, w INTEGER NOT NULL DEFAULT 0, "
        "st INTEGER NOT NULL DEFAULT 0, pa INTEGER NOT NULL DEFAULT 0, it INTEGER NOT NULL DEFAULT 0, "
        "ot INTEGER NOT NULL DEFAULT 0, fl INTEGER NOT NULL DEFAULT 0, tu INTEGER NOT NULL DEFAULT 0, "
        "tm INTEGER NOT NULL DEFAULT 0)"));
    // Tables from before the last three columns.
    for (const char* col : {"fl", "tu", "tm"}) {
        try {
            _db->addColumnIfMissing(QStringLiteral("trans_book_log"), QString::fromLatin1(col),
                                    QStringLiteral("INTEGER NOT NULL DEFAULT 0"));
        } catch (const std::exception& e) {
            debugLog("TLG", QStringLiteral("adding column %1 failed: %2")
                                .arg(QString::fromLatin1(col), QString::fromUtf8(e.what())));
        }
    }
    _reload();
}

void TransLogDbService::_reload() {
    // Filled aside and moved in at the end, so an error while reading leaves the previous entries
    // and revision in place.
    QList<QVariantMap> rows;
    _db->forEach(QStringLiteral("SELECT id, t, d, ch, w, st, pa, it, ot, fl, tu, tm FROM trans_book_log "
                                "ORDER BY d DESC"),
                 {}, [&](const SqlCursor& c) {
                     QVariantMap m;
                     m.insert(QStringLiteral("id"), c.isNull(0) ? QVariant() : QVariant(c.int64(0)));
                     m.insert(QStringLiteral("t"), c.text(1));
                     m.insert(QStringLiteral("d"), c.text(2));
                     for (int i = 3; i < 12; ++i)
                         m.insert(c.columnName(i), c.int64(i));
                     rows << m;
                 });
    _entries = std::move(rows);
    ++_revision;
    Q_EMIT changed();
}

void TransLogDbService::_merge(const QJsonObject& entry) {
    const std::optional<qint64> entryId = idOf(entry.value(QStringLiteral("id")));
    const QJsonValue tv = entry.value(QStringLiteral("t"));
    const QString title = tv.isUndefined() || tv.isNull() ? QStringLiteral("?") : tv.toVariant().toString();
    const QString key =
        entryId ? QStringLiteral("id:") + QString::number(*entryId) : QStringLiteral("t:") + title;
    const QJsonValue dv = entry.value(QStringLiteral("d"));
    const QString entryD = dv.isUndefined() || dv.isNull() ? QString() : dv.toVariant().toString();

    // Points into _entries, so it is valid only until _reload replaces the list.
    const QVariantMap* found = nullptr;
    for (const auto& row : _entries)
        if (rowKey(row) == key) {
            found = &row;
            break;
        }

    QVariant id = entryId ? QVariant(*entryId) : QVariant();
    QString d = entryD;
    QHash<QString, qint64> counters;
    for (const auto& c : kCounters)
        counters[c] = counterOf(entry.value(c));
    if (found) {
        if (!entryId) id = found->value(QStringLiteral("id"));
        const QString rowD = found->value(QStringLiteral("d")).toString();
        if (rowD > entryD) d = rowD;
        // With 5 stored and 3 incoming, ch becomes 8. A stored tu of 40 survives an incoming 0 but
        // gives way to an incoming 12.
        for (const auto& c : kAdded)
            counters[c] += found->value(c).toLongLong();
        for (const char* c : {"tu", "tm"}) {
            const QString name = QString::fromLatin1(c);
            if (counters[name] <= 0) counters[name] = found->value(name).toLongLong();
        }
    }
    QVariantList params{key, id, title, d};
    for (const auto& c : kCounters)
        params << counters[c];
    _db->exec(QStringLiteral(
                  "INSERT OR REPLACE INTO trans_book_log (k, id, t, d, ch, w, st, pa, it, ot, fl, tu, tm) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              params);
    // The next merge of a batch looks for its row in _entries, so two entries with one key add up
    // only because the copy is refreshed after each write.
    _reload();
}

void TransLogDbService::addMerged(const QJsonObject& entry) {
    if (!_db) return;
    _merge(entry);
}

bool TransLogDbService::migrateFromPrefs(const QList<QJsonObject>& entries) {
    if (!_db) return false;
    try {
        _db->transaction([&] {
            // The first list entry is written last, so its title and fl stay when several entries
            // share a key.
            for (auto it = entries.crbegin(); it != entries.crend(); ++it)
                _merge(*it);
        });
    } catch (...) {
        // The copy may show merges that were rolled back.
        try {
            _reload();
        } catch (const std::exception& e) {
            debugLog(
                "TLG",
                QStringLiteral("reload after failed hand-over failed: %1").arg(QString::fromUtf8(e.what())));
        }
        // The inner handler has ended by now, so this passes on the error of the hand-over, not
        // that of the reload.
        throw;
    }
    return true;
}

} // namespace zelvora
