// Applying a peer's changes: last writer wins per row, a few list documents merged, file tokens
// turned into local paths and secrets moved into the credential store.
#include "services/sync/store/sync_store.h"

#include "db/sqlite_text.h"
#include "platform/credential_store.h"
#include "services/sync/adapters/research_doc_merge.h"
#include "services/sync/store/sync_store_statement.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Picks the app_lists rows whose value is merged entry by entry. A row under another key is
// replaced whole by the later writer.
bool isMergedListKey(const QString& key) {
    return key == QLatin1String("research_board_v1") || isItemMapKey(key) || isIdListKey(key);
}

// The research document is the fall-through case, so callers check isMergedListKey first; a
// foreign key would be merged as if it were one. The item map merge takes no winner, while the
// other two are told which side wins.
QString mergeListValue(const QString& key, const QString& incoming, bool incomingWins, const QString& local) {
    if (isItemMapKey(key)) return mergeItemMap(incoming, local);
    if (isIdListKey(key)) return mergeIdList(key, incoming, incomingWins, local);
    return mergeResearchDoc(incoming, incomingWins, local);
}

// The arguments are not interchangeable for the research document: only `other` is brought to
// canonical form, and `merged` is compared as the merge returned it.
bool sameListValue(const QString& key, const QString& merged, const QString& other) {
    if (isItemMapKey(key)) return sameItemMap(merged, other);
    if (isIdListKey(key)) return sameIdList(merged, other);
    return rsSameResearchDoc(merged, canonicalResearchDoc(other));
}

// A null pointer, as for a row that came without the member, gives an empty text instead of a
// crash.
QString applyTextOf(const Json* v) {
    if (!v) return {};
    return JsonText::of(*v);
}

// The statements that write one row shape (table and columns, in order) of a batch.
struct ApplyRowStatements {
    std::shared_ptr<SyncStoreStatement> update; // UPDATE by key, or a SELECT by key when only key columns came
    // False when the statement is the SELECT. The caller then takes a returned row as the match,
    // since a SELECT changes nothing that could be counted.
    bool updates = true;
    std::shared_ptr<SyncStoreStatement> insert;
};

// A row's value bound as the database layer binds it: whole numbers and flags as integers, other
// numbers as reals, lists and objects as their compact JSON; UTF-8 that SQLite keeps as it is goes
// in directly, other text through UTF-16 as before.
void bindValue(SyncStoreStatement& st, int i, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded: st.bindNull(i); return;
    case Json::value_t::boolean: st.bind(i, qint64(value.get<bool>() ? 1 : 0)); return;
    case Json::value_t::number_integer: st.bind(i, value.get<qint64>()); return;
    case Json::value_t::number_unsigned: {
        const auto u = value.get<quint64>();
        // SQLite integers are signed 64-bit. 9223372036854775807 still goes in as an integer;
        // 9223372036854775808 would turn negative in the cast, so it is bound as a real and may
        // lose low digits.
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            st.bind(i, qint64(u));
        else
            st.bindReal(i, double(u));
        return;
    }
    case Json::value_t::number_float: st.bindReal(i, value.get<double>()); return;
    case Json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const auto size = qsizetype(text.size());
        if (SqliteText::ascii(bytes, size) || SqliteText::keptThroughUtf16(bytes, size))
            st.bindUtf8(i, text);
        else
            st.bind(i, JsonText::qstr(text));
        return;
    }
    default: st.bind(i, JsonText::dump(value));
    }
}

// SQL NULL and a query without a result both read as empty text, because an invalid QVariant is
// null too.
QString applyStoredText(const QVariant& v) {
    return v.isNull() ? QString() : v.toString();
}

} // namespace

// Turns a peer's tokens into the text this device stores. For a column of kind "k", "@@f:k/a.pdf"
// becomes the path of a.pdf in that kind's folder, and the pair (k, a.pdf) joins `missing` if no
// such file exists. `missing` is only collected here; the caller writes it to the database.
Json SyncStore::_detokenize(const SyncFileCol& col, const Json& value, const std::optional<QString>& localValue,
                            QList<QPair<QString, QString>>& missing) const {
    // Null and other non-text values pass through unchanged, so a peer can clear the column with
    // null.
    if (!value.is_string()) return value;
    const QString text = JsonText::qstr(value.get_ref<const std::string&>());
    if (text.trimmed().isEmpty()) return value;

    // Files the local row names already keep their paths when the names agree.
    QHash<QString, QString> known;
    if (localValue && !localValue->isEmpty()) {
        QStringList entries;
        if (col.list) {
            const Json list = JsonText::parse(*localValue);
            if (list.is_array())
                for (const Json& e : list) entries << JsonText::of(e);
        } else {
            entries << *localValue;
        }
        // Only paths that exist on disk are remembered. A local path whose file is gone falls
        // through to the kind's folder below and is queued again. With two entries of the same
        // base name, the later one is used.
        for (const QString& entry : entries)
            if (!entry.isEmpty() && !entry.startsWith(_tokenPrefix()) && QFileInfo::exists(entry))
                known.insert(_baseName(entry), entry);
    }

    // Peers send only tokens of the column's kind: anything else would plant a path of theirs.
    const auto resolve = [&](const QString& token) -> QString {
        if (!token.startsWith(_tokenPrefix())) return {};
        const QString rest = token.mid(_tokenPrefix().size());
        const qsizetype slash = rest.indexOf(QLatin1Char('/'));
        // The first slash ends the kind: -1 means there is none and 0 means the kind is empty.
        // "@@f:k/x/a.pdf" gives the name "x/a.pdf", which the name check below refuses for its
        // slash.
        if (slash <= 0) return {};
        const QString kind = rest.left(slash);
        const QString name = rest.mid(slash + 1);
        if (kind != col.kind || !syncSafeFileName(name)) return {};
        // Looked up before the folder, so a file the user keeps elsewhere is neither repointed nor
        // fetched, even when this device serves no folder for the kind.
        if (const auto it = known.constFind(name); it != known.cend()) return *it;
        const std::optional<QString> folder = folderFor(kind);
        if (!folder || folder->isEmpty()) return {};
        const QString path = _inFolder(*folder, name);
        const QPair<QString, QString> wanted{kind, name};
        // The path is returned even while the file is absent, so the row needs no second write
        // once the file arrives. The contains test keeps a file named by several rows of the batch
        // to one entry.
        if (!QFileInfo::exists(path) && !missing.contains(wanted)) missing.append(wanted);
        return path;
    };

    if (!col.list) return resolve(text).toStdString();
    const Json list = JsonText::parse(text);
    if (!list.is_array()) return "";
    Json out = Json::array();
    // A refused entry becomes "" in its place, so the list keeps its length and order.
    for (const Json& e : list) out.push_back(resolve(JsonText::of(e)).toStdString());
    return JsonText::dump(out).toStdString();
}

// Applies the batch in order inside one transaction and returns what has to wait for the commit.
// The credential store cannot be rolled back with the database, so secrets are only collected
// here.
SyncStore::ApplyOutcome SyncStore::_applyTransaction(const QList<SyncChange>& changes, bool ownGroup,
                                                     const std::optional<SyncCursorStep>& cursor) {
    ApplyOutcome out;
    _db->transaction([&] {
        // This row stands while the peer's changes are written, and their journal rows are written
        // by hand below with the peer's time and origin. Being part of the transaction, it also
        // disappears on a rollback.
        _x(QStringLiteral("INSERT INTO sync_applying (x) VALUES (1)"));
        // The transaction holds the connection's lock; the batch's statements live inside it.
        sqlite3* const raw = _db->rawHandle();
        SyncStoreStatement journalOf(raw, QStringLiteral("SELECT ts, origin FROM sync_changes WHERE tbl = ? AND rid = ?"));
        SyncStoreStatement journalWrite(
            raw, QStringLiteral("INSERT OR REPLACE INTO sync_changes (tbl, rid, op, ts, origin) VALUES (?, ?, ?, ?, ?)"));
        // These caches last for one batch: table checks, column sets and WHERE texts are kept per
        // table, prepared statements per row shape.
        QHash<QString, QString> keyWheres;
        QHash<QString, bool> present;
        QHash<QString, QSet<QString>> columnSets;
        QHash<QString, ApplyRowStatements> rowStatements;
        QList<QPair<QString, QString>> queued;
        QList<QPair<QString, QString>> missing;
        SecretWrites secrets;
        // With 24 hours allowed, a change stamped 30 hours ahead is compared and journaled as 24
        // hours ahead, so a peer with a wrong clock cannot block edits here for longer than that.
        const qint64 latest = nowMs() + kMostAheadMs;

        for (const SyncChange& c : changes) {
            const SyncTableSpec* spec = syncTableSpec(c.table);
            // Unknown tables and operations are passed over without an error or a journal row, so
            // one such entry does not fail the rest of the page.
            if (!spec || (c.op != u"u" && c.op != u"d")) continue;
            auto exists = present.constFind(c.table);
            if (exists == present.cend()) exists = present.insert(c.table, _tableExists(c.table));
            if (!*exists) continue;
            const std::optional<QStringList> keys = spec->splitRid(c.rid);
            if (!keys) continue;
            QVariantList keyArgs;
            for (const QString& k : *keys) keyArgs << k;
            // The SQL below is built from the spec's own table name, not from the text of the
            // change.
            const QString& t = spec->name;
            const bool listMerge = t == u"app_lists" && isMergedListKey(c.rid);

            const qint64 ts = std::min(c.ts, latest);
            bool loses = false;
            bool heldAlready = false;
            journalOf.bind(1, t);
            journalOf.bind(2, c.rid);
            if (journalOf.step()) {
                const qint64 localTs = journalOf.int64(0);
                const QString localOrigin = journalOf.text(1);
                // Equal times are decided by the origin. Against a local change at 1000 from "b",
                // one at 1000 from "a" loses and one from "c" wins; one from "b" is the same
                // change and loses as well. Without a journal row the incoming change wins.
                loses = localTs > ts || (localTs == ts && c.origin <= localOrigin);
                // Both time and origin must agree. After a newer local edit they no longer do, so
                // a repeated page cannot put an old secret back over a newer one.
                heldAlready = localTs == ts && c.origin == localOrigin;
            }
            journalOf.reset();
            // A revoked device cannot readmit itself; only another member can.
            if (!loses && t == u"sync_members" && c.origin == c.rid)
                loses = applyStoredText(_db->scalar(QStringLiteral("SELECT status FROM sync_members WHERE device_id = ?"),
                                                    {c.rid})) == u"revoked";
            if (loses) {
                // The very change this store holds, brought again: a pull cut after its commit and
                // before its secrets were kept asks for the page again, and only this keeps them.
                if (heldAlready && ownGroup && c.op == u"u" && c.row && c.row->is_object())
                    _secretsOfHeldChange(c, t, out);
                if (listMerge && c.op == u"u" && c.row) {
                    const QString local = applyStoredText(
                        _db->scalar(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {c.rid}));
                    // A losing list can still hold entries the local one lacks, so it is merged
                    // with the local side as winner and queued only if that changes something.
                    const QString merged =
                        mergeListValue(c.rid, applyTextOf(JsonText::member(*c.row, "v")), false, local);
                    if (!sameListValue(c.rid, merged, local)) queued.append({c.rid, merged});
                }
                // A losing change writes no row and no journal entry, and does not count as
                // applied.
                continue;
            }

            auto whereIt = keyWheres.constFind(t);
            if (whereIt == keyWheres.cend()) whereIt = keyWheres.insert(t, _keyWhere(*spec));
            // A reference into the hash: it stays good because keyWheres gets no further insert in
            // this pass of the loop.
            const QString& where = *whereIt;
            if (c.op == u"d") {
                // Deleting a row that is not here is no error, and the delete is journaled all the
                // same. A delete at 200 thereby keeps out an update from 100 that arrives later.
                _x(QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE ") + where, keyArgs);
            } else {
                auto colsIt = columnSets.constFind(t);
                if (colsIt == columnSets.cend()) {
                    const QStringList cols = _cols(t);
                    colsIt = columnSets.insert(t, QSet<QString>(cols.cbegin(), cols.cend()));
                }
                // The columns the row brings that this table has, in the row's order.
                std::vector<std::pair<QString, Json>> kept;
                if (c.row && c.row->is_object())
                    for (auto it = c.row->begin(); it != c.row->end(); ++it) {
                        QString name = JsonText::qstr(it.key());
                        // Columns this table lacks are dropped, and so are local-only ones, even
                        // if a peer sends them.
                        if (colsIt->contains(name) && !spec->localOnly.contains(name))
                            kept.emplace_back(std::move(name), it.value());
                    }
                // Skipped before the journal write, so the same change is not turned away as
                // already held if it comes again.
                if (kept.empty()) continue;
                // The pointer leads into `kept` and is invalid after the next emplace_back, so
                // each step looks its column up anew.
                const auto find = [&kept](const QString& name) -> Json* {
                    for (auto& [n, v] : kept)
                        if (n == name) return &v;
                    return nullptr;
                };
                // The row id names the row; key values in the row cannot point elsewhere.
                for (qsizetype i = 0; i < spec->keys.size(); ++i) {
                    // A missing key is added and a differing one overwritten from the row id. A
                    // key whose text already agrees is left alone and keeps its JSON type.
                    Json* v = find(spec->keys[i]);
                    if (!v)
                        kept.emplace_back(spec->keys[i], (*keys)[i].toStdString());
                    else if (JsonText::of(*v) != (*keys)[i])
                        *v = (*keys)[i].toStdString();
                }
                for (const SyncFileCol& col : spec->files) {
                    Json* v = find(col.column);
                    if (!v) continue;
                    std::optional<QString> local;
                    if (v->is_string() && !v->get_ref<const std::string&>().empty()) {
                        // Read before the UPDATE replaces it: this is the only source of the paths
                        // the local row already uses.
                        const QVariant lv = _db->scalar(QStringLiteral("SELECT ") + col.column + QStringLiteral(" FROM ") +
                                                            t + QStringLiteral(" WHERE ") + where,
                                                        keyArgs);
                        if (lv.isValid() && !lv.isNull()) local = lv.toString();
                    }
                    *v = _detokenize(col, *v, local, missing);
                }
                for (auto& [name, v] : kept) {
                    const SyncRowSecret* rule = syncRowSecret(t, name, c.rid);
                    if (!rule) continue;
                    const QString value = v.is_string() ? JsonText::qstr(v.get_ref<const std::string&>()) : QString();
                    // An empty value is not handed to the owner, so it does not clear what the
                    // owner holds.
                    if (ownGroup && !value.isEmpty()) out.rowSecrets.append({rule, c.rid, value});
                    v = rule->standIn(c.rid, ownGroup ? value : QString()).toStdString();
                }
                for (const QString& col : syncSecretColumns(t)) {
                    Json* v = find(col);
                    if (!v) continue;
                    // An empty text is collected too, and later removes the credential. A column
                    // that is absent, or a page from outside the own group, leaves the stored
                    // credential untouched.
                    if (ownGroup && v->is_string())
                        secrets.append({syncSecretName(t, col, c.rid), JsonText::qstr(v->get_ref<const std::string&>())});
                    *v = "";
                }
                if (listMerge) {
                    if (Json* v = find(QStringLiteral("v"))) {
                        // With no local row there is nothing to merge, and the incoming text is
                        // stored as it came.
                        if (const auto local =
                                _db->queryOne(QStringLiteral("SELECT v FROM app_lists WHERE k = ?"), {c.rid})) {
                            const QString incoming = applyTextOf(v);
                            const QString merged = mergeListValue(
                                c.rid, incoming, true, applyStoredText(local->value(QStringLiteral("v"))));
                            // A merge that adds nothing keeps the winner's text as it came: the
                            // same value in another order on each device would never become equal.
                            if (!sameListValue(c.rid, merged, incoming)) {
                                *v = merged.toStdString();
                                // The merged text is written twice: now under the peer's time and
                                // origin, and after the loop as a change of this device.
                                queued.append({c.rid, merged});
                            }
                        }
                    }
                }

                // Update in place and insert only when no row matched: columns an older peer lacks
                // keep their values, and no REPLACE deletes rows that others refer to.
                QString signature = t;
                // Column order is part of the shape because the placeholders follow it:
                // "app_lists,k,v,d" and "app_lists,v,k,d" get separate statements.
                for (const auto& entry : kept) signature += QLatin1Char(',') + entry.first;
                auto statements = rowStatements.constFind(signature);
                if (statements == rowStatements.cend()) {
                    QStringList sets, names, marks;
                    for (const auto& entry : kept) {
                        names << _quoted(entry.first);
                        marks << QStringLiteral("?");
                        if (!spec->keys.contains(entry.first)) sets << _quoted(entry.first) + QStringLiteral(" = ?");
                    }
                    ApplyRowStatements made;
                    // A row of key columns alone would leave SET empty, which is not valid SQL, so
                    // a SELECT only asks whether the row exists.
                    made.update = std::make_shared<SyncStoreStatement>(
                        raw, sets.isEmpty() ? QStringLiteral("SELECT 1 FROM ") + t + QStringLiteral(" WHERE ") + where
                                            : QStringLiteral("UPDATE ") + t + QStringLiteral(" SET ") +
                                                  sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + where);
                    made.updates = !sets.isEmpty();
                    made.insert = std::make_shared<SyncStoreStatement>(
                        raw, QStringLiteral("INSERT INTO ") + t + QStringLiteral(" (") + names.join(QStringLiteral(", ")) +
                                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'));
                    statements = rowStatements.insert(signature, made);
                }
                // Values first in the row's order, then the key for the WHERE.
                SyncStoreStatement& update = *statements->update;
                // For app_lists with k, v, d the UPDATE takes v at 1, d at 2 and k at 3, while the
                // INSERT takes k, v, d at 1 to 3. bindValue and the statement text must therefore
                // skip the same key columns.
                int at = 1;
                if (statements->updates)
                    for (const auto& [name, v] : kept)
                        if (!spec->keys.contains(name)) bindValue(update, at++, v);
                for (const QString& k : *keys) update.bind(at++, k);
                const bool found = update.step();
                // SQLite counts a matched row as changed even when its values stay the same, so an
                // identical row is not mistaken for a missing one and inserted again.
                const bool matched = statements->updates ? update.changes() > 0 : found;
                update.reset();
                if (!matched) {
                    SyncStoreStatement& insert = *statements->insert;
                    at = 1;
                    for (const auto& [name, v] : kept) bindValue(insert, at++, v);
                    insert.step();
                    insert.reset();
                }
            }
            // The peer's origin is kept, so pages that except this origin leave the change out.
            // The time is the capped one, the same that was compared above.
            journalWrite.bind(1, t);
            journalWrite.bind(2, c.rid);
            journalWrite.bind(3, c.op);
            journalWrite.bind(4, ts);
            journalWrite.bind(5, c.origin);
            journalWrite.step();
            journalWrite.reset();
            ++out.result.applied;
            out.result.tables.insert(t);
        }

        // Has to come before the queued lists: they are meant to be journaled as this device's own
        // edits, unlike the writes above.
        _x(QStringLiteral("DELETE FROM sync_applying"));
        // Merged lists are written as local changes, so the merge travels back to the peers.
        for (const auto& [key, value] : std::as_const(queued)) {
            _x(QStringLiteral("INSERT INTO app_lists (k, v, d) VALUES (?, ?, ?) ON CONFLICT(k) DO UPDATE SET v = "
                              "excluded.v, d = excluded.d"),
               {key, value, isoLocalNow()});
            // Reported even when the incoming change itself lost, because the merge altered the
            // local list; `applied` does not count it.
            out.result.tables.insert(QStringLiteral("app_lists"));
        }
        // A file that is already wanted keeps its existing row.
        for (const auto& [kind, name] : std::as_const(missing))
            _x(QStringLiteral("INSERT OR IGNORE INTO sync_files_missing (kind, name) VALUES (?, ?)"), {kind, name});
        // Secrets of changes held already went straight into out.secrets. Appending the new ones
        // behind them lets the newly applied value be the last one written for a credential.
        out.secrets.append(std::move(secrets));
        // A page that brings secrets moves the cursor only once they are kept (the caller's step):
        // cut between, the page comes again and its secrets with it.
        if (cursor) {
            // For a step to 120, a page without secrets stores 120 in this very commit. With
            // secrets, including those of held changes, the step is handed back, and the cursor
            // stays where it was until they are written.
            if (out.secrets.isEmpty() && out.rowSecrets.isEmpty())
                _raiseCursor(cursor->peer, cursor->seq);
            else
                out.cursorAfterSecrets = cursor;
        }
        killPoint("sync.apply");
    });
    return out;
}

// The caller has checked that the row is there and is an object. Sorts values as a fresh apply
// does: a row secret goes to its owner if not empty, and a secret column's text goes to the
// credential store, where empty means removal.
void SyncStore::_secretsOfHeldChange(const SyncChange& c, const QString& table, ApplyOutcome& out) {
    const QStringList secretColumns = syncSecretColumns(table);
    for (auto it = c.row->begin(); it != c.row->end(); ++it) {
        const QString name = JsonText::qstr(it.key());
        const bool text = it.value().is_string();
        const QString value = text ? JsonText::qstr(it.value().get_ref<const std::string&>()) : QString();
        if (const SyncRowSecret* rule = syncRowSecret(table, name, c.rid)) {
            if (!value.isEmpty()) out.rowSecrets.append({rule, c.rid, value});
        } else if (text && secretColumns.contains(name)) {
            out.secrets.append({syncSecretName(table, name, c.rid), value});
        }
    }
}

// Runs after the commit and in batch order, so the last value for a name stays. Repeating it with
// the same outcome ends in the same state, which is what lets a page be applied again.
void SyncStore::_writeSecrets(const ApplyOutcome& outcome) {
    CredentialStore& store = CredentialStore::instance();
    for (const auto& [name, value] : outcome.secrets) {
        if (value.isEmpty())
            store.remove(name);
        else
            store.write(name, value);
    }
    // The rule pointer was taken during the transaction and may cross from the worker thread, so
    // the rules have to stay in place until here.
    for (const RowSecretWrite& w : outcome.rowSecrets) w.rule->take(w.rid, w.value);
}

// Takes no cursor, so a caller that pulls pages raises it on its own afterwards. If the
// transaction throws, no secret is written.
SyncApplyResult SyncStore::applyNow(const QList<SyncChange>& changes, bool ownGroup) {
    ApplyOutcome outcome = _applyTransaction(changes, ownGroup);
    _writeSecrets(outcome);
    return outcome.result;
}

QCoro::Task<SyncApplyResult> SyncStore::apply(QList<SyncChange> changes, bool ownGroup) {
    auto applying = _applyOnWorker(std::move(changes), ownGroup, std::nullopt);
    co_return co_await applying;
}

QCoro::Task<SyncApplyResult> SyncStore::apply(QList<SyncChange> changes, bool ownGroup, SyncCursorStep cursor) {
    auto applying = _applyOnWorker(std::move(changes), ownGroup, std::move(cursor));
    co_return co_await applying;
}

// Alternates between threads: transaction on the worker, secrets on the awaiting thread, then the
// postponed cursor on the worker. The parameters are values because the coroutine suspends while
// they are still needed.
QCoro::Task<SyncApplyResult> SyncStore::_applyOnWorker(QList<SyncChange> changes, bool ownGroup,
                                                       std::optional<SyncCursorStep> cursor) {
    // Carries an exception across as a value. Qt would pass on a type not derived from QException
    // as QUnhandledException, and the awaiting caller would lose the original error.
    struct Done {
        ApplyOutcome outcome;
        std::exception_ptr error;
    };
    auto future = QtConcurrent::run([this, changes = std::move(changes), ownGroup, cursor = std::move(cursor)]() {
        Done done;
        try {
            done.outcome = _applyTransaction(changes, ownGroup, cursor);
        } catch (...) {
            done.error = std::current_exception();
        }
        return done;
    });
    Done done = co_await future;
    // Thrown before any secret is touched, so a rolled-back batch leaves the credentials as they
    // were.
    if (done.error) std::rethrow_exception(done.error);
    // If the process ends between here and the cursor step, the rows are stored but the secrets
    // may not be. The cursor has not moved, so the page returns and _secretsOfHeldChange collects
    // them again.
    killPoint("sync.apply.committed");
    // The credential store's keychain jobs belong on this thread, not the worker's.
    _writeSecrets(done.outcome);
    if (const std::optional<SyncCursorStep> step = done.outcome.cursorAfterSecrets) {
        killPoint("sync.apply.secrets_kept");
        // A transaction of its own, since the batch's has long been committed; on the worker, so
        // the awaiting thread does not wait for the disk.
        std::exception_ptr failed = co_await QtConcurrent::run([this, step]() -> std::exception_ptr {
            try {
                _db->transaction([&] { _raiseCursor(step->peer, step->seq); });
            } catch (...) {
                return std::current_exception();
            }
            return nullptr;
        });
        // The caller sees a failure although rows and secrets are stored. Pulling the page again
        // is harmless: changes with the same time and origin lose, and their secrets are written
        // once more.
        if (failed) std::rethrow_exception(failed);
    }
    co_return done.outcome.result;
}

} // namespace zelvora
