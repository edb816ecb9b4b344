// Change pages, the JSON of a change, file tokens and serving files: the store's sending side.
#include "services/sync/store/sync_store.h"

#include "db/sqlite_text.h"
#include "platform/credential_store.h"
#include "services/sync/store/sync_store_statement.h"
#include "services/sync/lan/sync_wire_text.h"
#include "util/json_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>
#include <vector>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The returned reference points into `json`, so it holds only while that object lives unchanged. A
// missing member and one of another type end in the same SyncDecodeError.
const std::string& requiredText(const Json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_string())
        throw SyncDecodeError(std::string("change without text member \"") + key + "\"");
    return it->get_ref<const std::string&>();
}

} // namespace

// --- JSON ---------------------------------------------------------------------------------------

Json SyncChange::toJson() const& {
    // The && overload moves the row out, so it runs on a copy here and this change keeps its row.
    return SyncChange(*this).toJson();
}

// The members keep the order they are set in, and changesTextSince writes that same order by hand,
// so a member added here has to be added there too. `seq` is not written, and a change without a
// row has no "row" member at all.
Json SyncChange::toJson() && {
    Json j = Json::object();
    j["t"] = table.toStdString();
    j["r"] = rid.toStdString();
    j["o"] = op.toStdString();
    j["ts"] = ts;
    j["g"] = origin.toStdString();
    if (row) j["row"] = std::move(*row);
    return j;
}

SyncChange SyncChange::fromJson(const Json& json) {
    // Copied because the && overload moves the row out of the document it is given.
    return fromJson(Json(json));
}

// Decodes one change or throws SyncDecodeError. Members not named here are ignored, `op` may be
// any text, and `seq` keeps its default because it does not travel.
SyncChange SyncChange::fromJson(Json&& json) {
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
    // Both bounds are refused even when sent exactly: 9223372036854775807 throws just as a larger
    // number held at it would.
    if (!t || *t == std::numeric_limits<qint64>::max() || *t == std::numeric_limits<qint64>::min())
        throw SyncDecodeError("change time out of range");
    c.ts = *t;
    // A null row counts as no row, so `c.row` stays empty; an empty object is a row without
    // columns.
    if (const auto row = json.find("row"); row != json.end() && !row->is_null()) {
        if (!row->is_object()) throw SyncDecodeError("change row is not an object");
        c.row = std::move(*row);
    }
    return c;
}

// Cuts after the last separator of either style, since a path may have been written on another
// platform. In "C:\a\b.png" the last backslash is at 4, so mid(5) gives "b.png". Without a
// separator the whole text comes back; after a trailing one, empty text.
QString SyncStore::_baseName(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

// Turns a local path into a token without its folder: kind "k" and "/a/b.png" give "@@f:k/b.png".
// A value that already has the prefix comes back as it is, with its own kind, so a second pass
// changes nothing.
QString SyncStore::_tok(const QString& kind, const QString& value) {
    if (value.startsWith(_tokenPrefix())) return value;
    return _tokenPrefix() + kind + QLatin1Char('/') + _baseName(value);
}

// "/m" and "/m/" both give "/m/x.png". An empty folder gives "/x.png"; servePath relies on
// _insideFolder to refuse that case.
QString SyncStore::_inFolder(const QString& folder, const QString& name) {
    // Not QDir::filePath: it takes a name beginning with ":" for a resource path.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

const QString& SyncStore::_tokenPrefix() {
    static const QString s = QStringLiteral("@@f:");
    return s;
}

// --- pages --------------------------------------------------------------------------------------

namespace {


// One value of a served row.
struct PageCell {
    // Gone and Null differ on the wire: a Gone cell is left out of the row, while a Null one is
    // written as null. Of the fields below, only the one matching `kind` has meaning.
    enum class Kind : quint8 { Gone, Null, Int, Real, Text };
    Kind kind = Kind::Null;
    qint64 i = 0;
    double d = 0;
    std::string s;

    void setText(std::string v) {
        kind = Kind::Text;
        s = std::move(v);
    }
    // Gone would come out as null here, so callers skip such cells before asking.
    Json json() const {
        switch (kind) {
        case Kind::Int: return i;
        case Kind::Real: return d;
        case Kind::Text: return s;
        default: return nullptr;
        }
    }
};

// A column read into its cell as the database layer would read it and the row's JSON would hold
// it: the UTF-8 bytes as they are when reading them through UTF-16 would not change them.
void readCell(sqlite3_stmt* st, int col, PageCell& cell) {
    // The type is asked before the value is read, because SQLite leaves it undefined once a read
    // has converted the column.
    switch (sqlite3_column_type(st, col)) {
    case SQLITE_INTEGER:
        cell.kind = PageCell::Kind::Int;
        cell.i = sqlite3_column_int64(st, col);
        return;
    case SQLITE_FLOAT:
        cell.kind = PageCell::Kind::Real;
        cell.d = sqlite3_column_double(st, col);
        return;
    case SQLITE_TEXT: {
        cell.kind = PageCell::Kind::Text;
        const unsigned char* p = sqlite3_column_text(st, col);
        // The length is taken after sqlite3_column_text, so it counts the UTF-8 bytes of that very
        // text. The pointer lasts only until the next conversion or step, hence the copy into the
        // cell.
        const qsizetype n = sqlite3_column_bytes(st, col);
        if (!p) {
            cell.s.clear();
        } else if (SqliteText::ascii(p, n) || SqliteText::keptThroughUtf16(p, n)) {
            cell.s.assign(reinterpret_cast<const char*>(p), size_t(n));
        } else {
            // This call converts the value and may invalidate `p`, which is not used after it.
            // sqlite3_column_bytes16 counts bytes, so 10 bytes are 5 UTF-16 units.
            const auto* w = static_cast<const char16_t*>(sqlite3_column_text16(st, col));
            cell.s = w ? QString::fromUtf16(w, sqlite3_column_bytes16(st, col) / 2).toStdString() : std::string();
        }
        return;
    }
    case SQLITE_BLOB: {
        // A blob travels as text. SQLite gives a null pointer for a blob of length zero, which
        // becomes empty text and not null.
        cell.kind = PageCell::Kind::Text;
        const auto* p = static_cast<const unsigned char*>(sqlite3_column_blob(st, col));
        const qsizetype n = sqlite3_column_bytes(st, col);
        if (!p)
            cell.s.clear();
        else if (SqliteText::ascii(p, n))
            cell.s.assign(reinterpret_cast<const char*>(p), size_t(n));
        else
            cell.s = QString::fromUtf8(reinterpret_cast<const char*>(p), n).toStdString();
        return;
    }
    default: cell.kind = PageCell::Kind::Null;
    }
}

// How one synced table's rows are read for a page.
struct PageTable {
    bool exists = false;
    // The columns that travel, in the table's order, with their places in the statement.
    QStringList columns;
    // `columns`, `places` and `names` run in parallel, one entry per travelling column. `files`
    // and `secrets` hold indexes into these and into the row's cells, not places in the SELECT: if
    // the statement's column 0 stays local, its column 1 has index 0.
    std::vector<int> places;
    std::vector<std::string> names;
    std::vector<std::pair<int, const SyncFileCol*>> files;
    std::vector<int> secrets;
    // Prepared once per table and page, then bound anew for each entry. It must be gone before the
    // connection's lock is released, while the lists above are still used after that.
    std::unique_ptr<SyncStoreStatement> row;
};

} // namespace

// A view handed to the sink. It borrows the table, the cells and the JSON from _servePage, so it
// is valid only during that call; a sink that keeps a value must copy or move it.
struct SyncStore::PageRow {
    const PageTable& table;
    PageCell* cells;
    size_t count;
    // The row as `accept` was shown it, when no cell changed after: taken rather than made again.
    Json* shown = nullptr;
};

// Returns nullopt when the cell should stay as it is: for a blank value, or a list column whose
// text is not a JSON array. In a list, an entry with empty text stays as "" so that the others
// keep their positions: kind "k" turns ["/a/x.png", ""] into ["@@f:k/x.png", ""].
std::optional<std::string> SyncStore::_tokenized(const SyncFileCol& col, const QString& value) {
    if (value.trimmed().isEmpty()) return std::nullopt;
    if (!col.list) return _tok(col.kind, value).toStdString();
    const Json list = JsonText::parse(value);
    if (!list.is_array()) return std::nullopt;
    Json out = Json::array();
    for (const Json& e : list) {
        const QString name = JsonText::of(e);
        out.push_back(name.isEmpty() ? std::string() : _tok(col.kind, name).toStdString());
    }
    return JsonText::dump(out).toStdString();
}

// Reads the journal entries after `since`, then the current row behind each update, and passes the
// changes to `sink` in seq order. The returned bounds cover the entries read, not those delivered:
// a change dropped by a filter still moves the cursor, so it is not read again on the next page.
SyncStore::PageBounds SyncStore::_servePage(qint64 since, const SyncPageOptions& options, const PageSink& sink) {
    // At least one entry, since a full page takes its cursor from entries.back(), which needs one.
    const int limit = std::max(1, options.limit);
    struct PageEntry {
        SyncChange change;
        const SyncTableSpec* spec = nullptr;
        const PageTable* table = nullptr; // set when the row was found
        // An index and not a pointer, because `cells` may move in memory while later rows are
        // appended.
        size_t cellsAt = 0;
    };
    std::vector<PageEntry> entries;
    std::unordered_map<QString, PageTable> tables;
    std::vector<PageCell> cells;
    PageBounds bounds;

    // The rows are read first, in one read transaction and under the connection's lock; the
    // credential store and the callbacks run after both are let go.
    {
        std::lock_guard lock(_db->mutex());
        sqlite3* const db = _db->rawHandle();
        // The statements go before the lock does: a connection closes only without them.
        struct StatementsScope {
            std::unordered_map<QString, PageTable>& tables;
            ~StatementsScope() {
                for (auto& [name, table] : tables) table.row.reset();
            }
        } statements{tables};
        struct ReadScope {
            sqlite3* db;
            bool open = false;
            ~ReadScope() {
                // Reached only when an exception leaves the block, as `open` is cleared before the
                // COMMIT. Declared last, this scope ends first: the rollback, then the statements,
                // then the lock.
                if (open) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        } read{db};
        // Inside a caller's transaction the page reads as part of it.
        if (sqlite3_get_autocommit(db)) {
            // A plain BEGIN takes its snapshot at the first read, so the highest seq, the journal
            // entries and the table rows come from one state of the database.
            const int rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) throw SqlError(rc, QString::fromUtf8(sqlite3_errmsg(db)), QStringLiteral("BEGIN"));
            read.open = true;
        }

        QString tablesIn;
        if (!options.onlyTables.isEmpty()) {
            QStringList marks;
            // One mark per table, bound in the same order in both statements below; two tables
            // give " AND +tbl IN (?, ?)".
            for (qsizetype i = 0; i < options.onlyTables.size(); ++i) marks << QStringLiteral("?");
            // "+tbl": on the (tbl, rid) index the page would read and sort every entry of those tables
            // after `since`, page after page; along seq it stops at the page's end.
            tablesIn = QStringLiteral(" AND +tbl IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        // The page ends at the journal's last row as the page began; one journaled after waits for
        // the next page, as a cursor past it would skip it.
        qint64 last = 0;
        {
            // Follows the table filter but not `exceptOrigin`, so the cursor can pass trailing
            // entries of the excepted origin. An empty journal gives 0.
            SyncStoreStatement top(db, QStringLiteral("SELECT COALESCE(MAX(seq), 0) FROM sync_changes WHERE tbl <> ''") +
                                           tablesIn);
            int at = 1;
            for (const QString& t : options.onlyTables) top.bind(at++, t);
            if (top.step()) last = top.int64(0);
        }
        // Placeholders (an empty tbl) hold a seq for no change.
        QString sql = QStringLiteral(
            "SELECT seq, tbl, rid, op, ts, origin FROM sync_changes WHERE seq > ? AND seq <= ? AND tbl <> ''");
        // IS NOT also keeps entries whose origin is null; with <> the comparison would be null and
        // drop them.
        if (!options.exceptOrigin.isEmpty()) sql += QStringLiteral(" AND origin IS NOT ?");
        sql += tablesIn + QStringLiteral(" ORDER BY seq LIMIT ?");
        {
            SyncStoreStatement page(db, sql);
            // The values must be bound in the order of the marks in `sql`: since, last, origin,
            // tables, limit.
            int at = 1;
            page.bind(at++, since);
            page.bind(at++, last);
            if (!options.exceptOrigin.isEmpty()) page.bind(at++, options.exceptOrigin);
            for (const QString& t : options.onlyTables) page.bind(at++, t);
            // One entry more than asked for shows whether another page follows: with a limit of
            // 100, a 101st row sets `more` and is then dropped. Widened first, so that the largest
            // int does not overflow.
            page.bind(at++, qint64(limit) + 1);
            entries.reserve(size_t(limit) + 1);
            while (page.step()) {
                PageEntry& e = entries.emplace_back();
                e.change.seq = page.int64(0);
                e.change.table = page.text(1);
                e.change.rid = page.text(2);
                e.change.op = page.text(3);
                e.change.ts = page.int64(4);
                e.change.origin = page.text(5);
            }
        }
        bounds.more = entries.size() > size_t(limit);
        if (bounds.more) {
            entries.resize(size_t(limit));
            // With since 40, a limit of 2 and entries 41, 45 and 47, the page keeps 41 and 45 and
            // ends at 45; the next one starts with 47.
            bounds.upto = entries.back().change.seq;
        } else {
            // Never behind the caller's cursor: with since 40 and a last matching entry of 30, it
            // stays at 40.
            bounds.upto = std::max(since, last);
        }

        const auto tableOf = [&](const SyncTableSpec& spec) -> PageTable& {
            // References to the elements of an unordered_map survive later insertions, so the
            // entries can keep pointers to their PageTable. A table found missing is remembered
            // too and not looked up again.
            auto [it, made] = tables.try_emplace(spec.name);
            PageTable& table = it->second;
            if (!made) return table;
            table.exists = _tableExists(spec.name);
            if (!table.exists) return table;
            table.row = std::make_unique<SyncStoreStatement>(
                db, QStringLiteral("SELECT * FROM ") + spec.name + QStringLiteral(" WHERE ") + _keyWhere(spec));
            // SELECT * gives every column; the ones that travel are taken by name.
            QHash<QString, int> placeOf;
            const int count = sqlite3_column_count(table.row->get());
            for (int i = 0; i < count; ++i)
                placeOf.insert(QString::fromUtf8(sqlite3_column_name(table.row->get(), i)), i);
            const QStringList secretColumns = syncSecretColumns(spec.name);
            for (const QString& col : _cols(spec.name)) {
                const auto place = placeOf.constFind(col);
                if (spec.localOnly.contains(col) || place == placeOf.cend()) continue;
                const int index = int(table.columns.size());
                table.columns << col;
                table.places.push_back(*place);
                table.names.push_back(col.toStdString());
                for (const SyncFileCol& file : spec.files)
                    if (file.column == col) table.files.emplace_back(index, &file);
                if (secretColumns.contains(col)) table.secrets.push_back(index);
            }
            return table;
        };

        cells.reserve(entries.size() * 12);
        for (PageEntry& e : entries) {
            // An entry skipped here, or one of an unknown table, keeps a null `spec` and is
            // dropped in the second loop. A delete gets its spec but no row.
            if (options.acceptKey && !options.acceptKey(e.change.table, e.change.rid)) continue;
            e.spec = syncTableSpec(e.change.table);
            if (!e.spec || e.change.op != u"u") continue;
            PageTable& table = tableOf(*e.spec);
            const std::optional<QStringList> keys = e.spec->splitRid(e.change.rid);
            if (!table.exists || !keys) continue;
            SyncStoreStatement& row = *table.row;
            for (qsizetype k = 0; k < keys->size(); ++k) row.bind(int(k) + 1, (*keys)[k]);
            if (row.step()) {
                e.table = &table;
                e.cellsAt = cells.size();
                cells.resize(cells.size() + table.places.size());
                for (size_t i = 0; i < table.places.size(); ++i) readCell(row.get(), table.places[i], cells[e.cellsAt + i]);
            }
            // SQLite refuses new bindings on a statement that has been stepped and not reset, so
            // this runs whether or not a row was found.
            row.reset();
        }
        for (auto& [name, table] : tables) table.row.reset();
        if (read.open) {
            // Cleared before the COMMIT so that ReadScope does not roll back afterwards.
            read.open = false;
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
    }

    for (PageEntry& e : entries) {
        if (!e.spec) continue;
        SyncChange& c = e.change;
        const PageTable* table = e.table;
        PageCell* const row = table ? cells.data() + e.cellsAt : nullptr;
        // The journal says updated but no row was read, for instance because it was deleted since;
        // the change goes out as a delete.
        if (c.op == u"u" && !table) c.op = QStringLiteral("d");
        Json shown;
        bool shownHolds = false;
        if (table) {
            const size_t count = table->columns.size();
            if (options.accept) {
                shown = Json::object();
                for (size_t i = 0; i < count; ++i) shown[table->names[i]] = row[i].json();
                // `accept` sees the values as stored, before paths become tokens and secrets are
                // filled in or blanked. Deletes have no row and are not shown to it.
                if (!options.accept(c.table, shown)) continue;
                shownHolds = true;
            }
            for (const auto& [index, col] : table->files) {
                PageCell& cell = row[index];
                if (cell.kind != PageCell::Kind::Text) continue;
                if (std::optional<std::string> token = _tokenized(*col, JsonText::qstr(cell.s))) {
                    cell.s = std::move(*token);
                    shownHolds = false;
                }
            }
            if (!table->secrets.empty()) shownHolds = false;
            for (const int index : table->secrets) {
                PageCell& cell = row[index];
                // Without `withSecrets` the column still travels, as empty text, whatever the
                // table holds.
                if (!options.withSecrets) {
                    cell.setText({});
                    continue;
                }
                // The table's own value is replaced in every case: by the stored secret, by empty
                // text when the store has none, or by Gone on another status, so that a failed
                // read is not sent as an empty secret.
                const CredentialResult stored =
                    CredentialStore::instance().read(syncSecretName(e.spec->name, table->columns[index], c.rid));
                if (stored.hasValue())
                    cell.setText(stored.value.toStdString());
                else if (stored.status == CredentialStatus::NotFound)
                    cell.setText({});
                else
                    cell.kind = PageCell::Kind::Gone; // unknown here: the receiver keeps what it has
            }
            for (size_t i = 0; i < count; ++i) {
                if (row[i].kind == PageCell::Kind::Gone) continue;
                const SyncRowSecret* rule = syncRowSecret(e.spec->name, table->columns[qsizetype(i)], c.rid);
                if (!rule) continue;
                shownHolds = false;
                // Without `withSecrets` this is an optional holding an empty string, not an empty
                // optional, so the cell becomes empty text and not Gone.
                const std::optional<QString> real = options.withSecrets ? rule->real(c.rid) : QString();
                if (real)
                    row[i].setText(real->toStdString());
                else
                    row[i].kind = PageCell::Kind::Gone; // unknown here: the receiver keeps what it has
            }
        }
        // Tested after the rewrite above, so updates whose row was not found are skipped as well.
        if (c.op == u"d" && options.skipDeletes) continue;
        if (table) {
            // `shown` is passed on only while it still equals the cells; otherwise the sink builds
            // the row from them.
            const PageRow served{*table, row, size_t(table->columns.size()), shownHolds ? &shown : nullptr};
            sink(c, &served);
        } else {
            sink(c, nullptr);
        }
    }
    return bounds;
}

SyncPage SyncStore::changesSince(qint64 since, const SyncPageOptions& options) {
    SyncPage page;
    const PageBounds bounds = _servePage(since, options, [&page](SyncChange& c, const PageRow* row) {
        if (row && row->shown) {
            c.row = std::move(*row->shown);
        } else if (row) {
            // Built from the cells, since at least one may have changed after `accept`, or there
            // was no `accept`. Gone cells get no member.
            Json out = Json::object();
            for (size_t i = 0; i < row->count; ++i)
                if (row->cells[i].kind != PageCell::Kind::Gone) out[row->table.names[i]] = row->cells[i].json();
            c.row = std::move(out);
        }
        page.changes.append(std::move(c));
    });
    page.upto = bounds.upto;
    page.more = bounds.more;
    return page;
}

// Writes the page straight into one string, without a Json object for each change. It has to stay
// in step with changesSince, which takes its changes from the same _servePage.
SyncPageText SyncStore::changesTextSince(qint64 since, const SyncPageOptions& options) {
    SyncPageText page;
    std::string& out = page.changes;
    out.reserve(size_t(std::max(1, options.limit)) * 256);
    out += '[';
    const PageBounds bounds = _servePage(since, options, [&](SyncChange& c, const PageRow* row) {
        // The members in SyncChange::toJson's order.
        if (page.count++ > 0) out += ',';
        out += "{\"t\":";
        SyncWireText::appendString(out, c.table.toStdString());
        out += ",\"r\":";
        SyncWireText::appendString(out, c.rid.toStdString());
        out += ",\"o\":";
        SyncWireText::appendString(out, c.op.toStdString());
        out += ",\"ts\":";
        SyncWireText::appendInt(out, c.ts);
        out += ",\"g\":";
        SyncWireText::appendString(out, c.origin.toStdString());
        if (row) {
            out += ",\"row\":{";
            // A flag and not `i > 0`: when cell 0 is Gone, cell 1 is the first member and must
            // have no comma before it.
            bool first = true;
            for (size_t i = 0; i < row->count; ++i) {
                const PageCell& cell = row->cells[i];
                if (cell.kind == PageCell::Kind::Gone) continue;
                if (!first) out += ',';
                first = false;
                SyncWireText::appendString(out, row->table.names[i]);
                out += ':';
                switch (cell.kind) {
                case PageCell::Kind::Int: SyncWireText::appendInt(out, cell.i); break;
                case PageCell::Kind::Real: SyncWireText::appendReal(out, cell.d); break;
                case PageCell::Kind::Text: SyncWireText::appendString(out, cell.s); break;
                default: out += "null";
                }
            }
            out += '}';
        }
        out += '}';
    });
    out += ']';
    page.upto = bounds.upto;
    page.more = bounds.more;
    return page;
}

// --- serving files --------------------------------------------------------------------------------

std::optional<QString> SyncStore::_insideFolder(const QString& kind, const QString& path) const {
    // Returns the canonical path if it is an existing file below the kind's folder. Both sides are
    // resolved first, so a link or ".." that leads out of the folder does not match.
    const std::optional<QString> folder = folderFor(kind);
    if (!folder || folder->isEmpty()) return std::nullopt;
    const QFileInfo file(path);
    if (!file.isFile()) return std::nullopt;
    const QString canonicalFile = file.canonicalFilePath();
    QString canonicalFolder = QFileInfo(*folder).canonicalFilePath();
    if (canonicalFile.isEmpty() || canonicalFolder.isEmpty()) return std::nullopt;
    // The slash makes the prefix end at a folder name; without it "/data/media2/x" would pass for
    // "/data/media".
    if (!canonicalFolder.endsWith(QLatin1Char('/'))) canonicalFolder += QLatin1Char('/');
    if (!canonicalFile.startsWith(canonicalFolder)) return std::nullopt;
    return canonicalFile;
}

// Looks in the kind's folder first, then for a row that refers to a file of this name, perhaps in
// a subfolder. Both ways end in _insideFolder, so a path stored in a row is not served from
// outside the folder.
std::optional<QString> SyncStore::servePath(const QString& kind, const QString& name) {
    if (!syncSafeFileName(name)) return std::nullopt;
    if (const std::optional<QString> folder = folderFor(kind)) {
        const QString path = MediaSync::handles(kind) ? MediaSync::pathIn(*folder, kind, name).value_or(QString())
                                                      : _inFolder(*folder, name);
        if (!path.isEmpty())
            if (std::optional<QString> inside = _insideFolder(kind, path)) return inside;
    }
    for (const SyncTableSpec& spec : syncTables()) {
        for (const SyncFileCol& col : spec.files) {
            if (col.kind != kind || !_tableExists(spec.name)) continue;
            // LIKE only narrows the rows: "_" and "%" in the name act as wildcards, so "a_1.png"
            // also finds "ab1.png". The exact comparison with _baseName below decides.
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
                // An entry with the right name but outside the folder, or no longer on disk, does
                // not end the search; the first one that passes wins.
                for (const QString& entry : entries)
                    if (_baseName(entry) == name)
                        if (std::optional<QString> inside = _insideFolder(kind, entry)) return inside;
            }
        }
    }
    return std::nullopt;
}

} // namespace zelvora
