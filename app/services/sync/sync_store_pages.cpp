// Change pages, the JSON of a change, file tokens and serving files: the store's sending side.
#include "services/sync/sync_store.h"

#include "platform/credential_store.h"
#include "util/json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// Turns the local change journal into pages for a receiver and finds the files those pages refer
// to. changesSince joins each journal entry with the row as it stands now, filters it, replaces
// file paths with tokens and settles secret values. A token carries a kind and a bare file name,
// and servePath leads such a pair back to a local path inside the folder of that kind. SyncChange
// converts single changes to and from JSON, where a missing or mistyped member raises
// SyncDecodeError. The caller passes a page's upto as the next since.
const std::string& requiredText(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw SyncDecodeError(std::string("change without text member \"") + key + "\"");
    return it->get_ref<const std::string&>();
}

} // namespace

// --- JSON ---------------------------------------------------------------------------------------

Json SyncChange::toJson() const {
    // The seq is left out because it numbers this device's own journal. The member "row" appears
    // only when there is a row, so a deletion goes without it.
    Json j = Json::object();
    j["t"] = table.toStdString();
    j["r"] = rid.toStdString();
    j["o"] = op.toStdString();
    j["ts"] = ts;
    j["g"] = origin.toStdString();
    if (row) j["row"] = *row;
    return j;
}

// Checks each member before use and throws at the first that does not fit, so no half-filled
// change reaches the caller.
SyncChange SyncChange::fromJson(const Json& json) {
    if (!json.is_object()) throw SyncDecodeError("change is not an object");
    SyncChange c;
    c.table = JsonText::qstr(requiredText(json, "t"));
    c.rid = JsonText::qstr(requiredText(json, "r"));
    c.op = JsonText::qstr(requiredText(json, "o"));
    c.origin = JsonText::qstr(requiredText(json, "g"));
    const auto ts = json.find("ts");
    if (ts == json.end() || !ts->is_number()) throw SyncDecodeError("change without a numeric \"ts\"");
    // A time held at either bound was out of range on the sender's side.
    const std::optional<qint64> t = JsonText::saturatedInt(*ts);
    // The bounds themselves are refused as well, since a held value cannot be told from a real
    // one.
    if (!t || *t == std::numeric_limits<qint64>::max() || *t == std::numeric_limits<qint64>::min())
        throw SyncDecodeError("change time out of range");
    c.ts = *t;
    // A null row is read like an absent one; any other non-object is an error.
    if (const auto row = json.find("row"); row != json.end() && !row->is_null()) {
        if (!row->is_object()) throw SyncDecodeError("change row is not an object");
        c.row = *row;
    }
    return c;
}

QString SyncStore::_baseName(const QString& path) {
    // Both separators count, so "C:\pics\a.png" and "/pics/a.png" both give "a.png". A text
    // without either is returned whole.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString SyncStore::_tok(const QString& kind, const QString& value) {
    // Leaves an existing token alone, so tokenizing twice does no harm. For kind img,
    // "/pics/a.png" becomes "@@f:img/a.png".
    if (value.startsWith(_tokenPrefix())) return value;
    return _tokenPrefix() + kind + QLatin1Char('/') + _baseName(value);
}

QString SyncStore::_inFolder(const QString& folder, const QString& name) {
    // Not QDir::filePath: it takes a name beginning with ":" for a resource path.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

const QString& SyncStore::_tokenPrefix() {
    static const QString s = QStringLiteral("@@f:");
    return s;
}

// Null becomes JSON null and integers keep their full 64 bits. Types not listed are sent in their
// text form, and bytes are read as UTF-8.
Json SyncStore::_jsonOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) return nullptr;
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int: return value.toLongLong();
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QByteArray: return QString::fromUtf8(value.toByteArray()).toStdString();
    default: return value.toString().toStdString();
    }
}

// --- pages --------------------------------------------------------------------------------------

void SyncStore::_tokenize(const SyncTableSpec& spec, Json& row) const {
    for (const SyncFileCol& col : spec.files) {
        const auto it = row.find(col.column.toStdString());
        if (it == row.end() || !it->is_string()) continue;
        const QString value = JsonText::qstr(it->get_ref<const std::string&>());
        // Blank values mean no file and stay as they are; a token made from one would name
        // nothing.
        if (value.trimmed().isEmpty()) continue;
        if (!col.list) {
            *it = _tok(col.kind, value).toStdString();
            continue;
        }
        // List columns hold a JSON array as text. Anything that parses to something else keeps its
        // old value.
        const Json list = JsonText::parse(value);
        if (!list.is_array()) continue;
        Json out = Json::array();
        for (const Json& e : list) {
            const QString name = JsonText::of(e);
            // Empty entries remain as empty texts so that the others keep their position:
            // ["/p/x.png", ""] becomes ["@@f:img/x.png", ""].
            out.push_back(name.isEmpty() ? std::string() : _tok(col.kind, name).toStdString());
        }
        *it = JsonText::dump(out).toStdString();
    }
}

// Returns up to limit journal entries after since, in seq order. An update carries the row's
// present content, not what it was when the entry was written.
SyncPage SyncStore::changesSince(qint64 since, const SyncPageOptions& options) {
    // At least one entry is read, so a limit of zero or below cannot produce a page that never
    // advances.
    const int limit = std::max(1, options.limit);
    QString sql = QStringLiteral("SELECT seq, tbl, rid, op, ts, origin FROM sync_changes WHERE seq > ?");
    QVariantList args{since};
    if (!options.onlyTables.isEmpty()) {
        QStringList marks;
        for (const QString& t : options.onlyTables) {
            marks << QStringLiteral("?");
            args << t;
        }
        sql += QStringLiteral(" AND tbl IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    sql += QStringLiteral(" ORDER BY seq LIMIT ?");
    // One row more than wanted shows whether another page follows. With a limit of 100, a 101st
    // row sets more and is then cut off, to be read again next time.
    args << limit + 1;
    QList<QVariantMap> rows = _q(sql, args);

    SyncPage page;
    // With no entries the caller gets its own position back.
    page.upto = since;
    if (rows.size() > limit) {
        page.more = true;
        rows.resize(limit);
    }
    // Remembers for this page whether a table exists, so many entries of one table need a single
    // check.
    QHash<QString, bool> present;
    for (const QVariantMap& j : rows) {
        // Moved forward before any filter, so skipped entries are not read again. A page can
        // therefore hold no changes and still have a higher upto, with more set.
        page.upto = j.value(QStringLiteral("seq")).toLongLong();
        SyncChange c;
        c.table = j.value(QStringLiteral("tbl")).toString();
        c.rid = j.value(QStringLiteral("rid")).toString();
        c.op = j.value(QStringLiteral("op")).toString();
        c.ts = j.value(QStringLiteral("ts")).toLongLong();
        c.origin = j.value(QStringLiteral("origin")).toString();
        c.seq = page.upto;
        // Keeps changes from being sent back to the device they came from.
        if (!options.exceptOrigin.isEmpty() && c.origin == options.exceptOrigin) continue;
        const SyncTableSpec* spec = syncTableSpec(c.table);
        if (!spec) continue;
        if (c.op == u"u") {
            auto exists = present.constFind(c.table);
            if (exists == present.cend()) exists = present.insert(c.table, _tableExists(c.table));
            // Gives nothing when the rid does not fit the table's key; the entry is then treated
            // like a row that is gone.
            const std::optional<QStringList> keys = spec->splitRid(c.rid);
            std::optional<QVariantMap> local;
            if (*exists && keys) {
                QVariantList keyArgs;
                for (const QString& k : *keys) keyArgs << k;
                local = _db->queryOne(QStringLiteral("SELECT * FROM ") + spec->name + QStringLiteral(" WHERE ") +
                                          _keyWhere(*spec),
                                      keyArgs);
            }
            if (!local) {
                // The journal says update but no row is there now, so the receiver is told to
                // delete. This happens before the skipDeletes check below, which covers these
                // entries too.
                c.op = QStringLiteral("d");
            } else {
                Json row = Json::object();
                // SELECT * gives the table's column order; the map sorted it.
                for (const QString& col : _cols(spec->name))
                    if (!spec->localOnly.contains(col) && local->contains(col))
                        row[col.toStdString()] = _jsonOf(local->value(col));
                // The filter sees the row before tokens and secrets are put in, though columns
                // marked localOnly are already missing.
                if (options.accept && !options.accept(c.table, row)) continue;
                _tokenize(*spec, row);
                for (const QString& col : syncSecretColumns(spec->name)) {
                    const auto it = row.find(col.toStdString());
                    if (it == row.end()) continue;
                    // Without permission for secrets the column is sent empty, and the credential
                    // store is not asked.
                    if (!options.withSecrets) {
                        *it = "";
                        continue;
                    }
                    // Three outcomes: a stored value is sent, a missing one is sent as empty, and
                    // on any other status the column is removed, so a read failure is not mistaken
                    // for a cleared secret.
                    const CredentialResult stored = CredentialStore::instance().read(syncSecretName(spec->name, col, c.rid));
                    if (stored.hasValue())
                        *it = stored.value.toStdString();
                    else if (stored.status == CredentialStatus::NotFound)
                        *it = "";
                    else
                        row.erase(it); // unknown here: the receiver keeps what it has
                }
                // Some secrets depend on the row and not just the column, so every remaining
                // member is checked against its rid. The iterator advances by hand because erase
                // already returns the next position.
                for (auto it = row.begin(); it != row.end();) {
                    const SyncRowSecret* rule = syncRowSecret(spec->name, JsonText::qstr(it.key()), c.rid);
                    if (!rule) {
                        ++it;
                        continue;
                    }
                    // Without withSecrets this holds an empty text, not an empty optional, so the
                    // value is blanked instead of being dropped.
                    const std::optional<QString> real = options.withSecrets ? rule->real(c.rid) : QString();
                    if (!real) {
                        it = row.erase(it); // unknown here: the receiver keeps what it has
                        continue;
                    }
                    *it = real->toStdString();
                    ++it;
                }
                c.row = std::move(row);
            }
        }
        // Comes last because an update may have turned into a deletion above.
        if (c.op == u"d" && options.skipDeletes) continue;
        page.changes.append(std::move(c));
    }
    return page;
}

// --- serving files --------------------------------------------------------------------------------

std::optional<QString> SyncStore::_insideFolder(const QString& kind, const QString& path) const {
    const std::optional<QString> folder = folderFor(kind);
    if (!folder || folder->isEmpty()) return std::nullopt;
    const QFileInfo file(path);
    if (!file.isFile()) return std::nullopt;
    const QString canonicalFile = file.canonicalFilePath();
    QString canonicalFolder = QFileInfo(*folder).canonicalFilePath();
    if (canonicalFile.isEmpty() || canonicalFolder.isEmpty()) return std::nullopt;
    // Without the closing slash, "/data/img" would also match a file in "/data/img2".
    if (!canonicalFolder.endsWith(QLatin1Char('/'))) canonicalFolder += QLatin1Char('/');
    if (!canonicalFile.startsWith(canonicalFolder)) return std::nullopt;
    return canonicalFile;
}

// Looks first in the folder of the kind, then among the paths recorded in the tables, which finds
// files kept deeper inside that folder. Either way _insideFolder has the last word.
std::optional<QString> SyncStore::servePath(const QString& kind, const QString& name) {
    if (!syncSafeFileName(name)) return std::nullopt;
    if (const std::optional<QString> folder = folderFor(kind)) {
        // Kinds handled by MediaSync have their own layout. If it gives no path, the empty text
        // skips this attempt and the tables are searched.
        const QString path = MediaSync::handles(kind) ? MediaSync::pathIn(*folder, kind, name).value_or(QString())
                                                      : _inFolder(*folder, name);
        if (!path.isEmpty())
            if (std::optional<QString> inside = _insideFolder(kind, path)) return inside;
    }
    for (const SyncTableSpec& spec : syncTables()) {
        for (const SyncFileCol& col : spec.files) {
            // Only columns of the requested kind are searched, and only in tables this database
            // has.
            if (col.kind != kind || !_tableExists(spec.name)) continue;
            // LIKE merely narrows the rows, as it also finds the name inside longer ones: "a.png"
            // matches "/p/aa.png". The exact comparison of base names below decides.
            const QList<QVariantMap> rows =
                _q(QStringLiteral("SELECT ") + col.column + QStringLiteral(" AS v FROM ") + spec.name +
                       QStringLiteral(" WHERE ") + col.column + QStringLiteral(" LIKE ?"),
                   {QLatin1Char('%') + name + QLatin1Char('%')});
            for (const QVariantMap& row : rows) {
                const QVariant v = row.value(QStringLiteral("v"));
                const QString value = v.isNull() ? QString() : v.toString();
                QStringList entries;
                if (col.list) {
                    const Json list = JsonText::parse(value);
                    if (list.is_array())
                        for (const Json& e : list) entries << JsonText::of(e);
                } else {
                    entries << value;
                }
                // A recorded path that lies outside the folder is passed over and the search goes
                // on with the next entry.
                for (const QString& entry : entries)
                    if (_baseName(entry) == name)
                        if (std::optional<QString> inside = _insideFolder(kind, entry)) return inside;
            }
        }
    }
    return std::nullopt;
}

} // namespace zelvora
