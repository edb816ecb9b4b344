/*
 * Stores mail templates, their folders, signatures and small key/value settings in the session
 * database, and seeds the first three with built-in rows. A load makes the tables, reads the
 * settings, seeds when the stored seed version is behind, and then reads the rows into memory.
 * Templates, signatures and settings each remember the database they came from, and _holds()
 * compares it with the session one, so the getters answer as if empty after a switch of workspace.
 * Editing methods load first, write SQL, read the rows again and emit changed(). The methods at
 * the end work on the settings table directly and need no load.
 */
#include "repositories/mail_template_repository.h"

#include "db/database.h"
#include "models/app_database.h"
#include "platform/asset_bundle.h"
#include "util/crypto/crypto.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_reader.h"
#include "util/state_error.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvora {

namespace {

// Checked before the bytes reach the JSON reader: 16,777,216 bytes still pass, one more is
// refused.
constexpr qsizetype kMaxAssetBytes = 16 * 1024 * 1024;

// A function-local static, so the forms can be installed before the repository itself has been
// made.
MailTemplateRepository::TextForms& installedForms() {
    static MailTemplateRepository::TextForms forms;
    return forms;
}

// Account "a1" gets "sig_new:a1" and "sig_reply:a1". deleteSignature() finds these rows by the
// same prefixes with their lengths 8 and 10 written into its SQL, so the two places must change
// together.
QString metaKeyFor(const QString& accountId, bool reply) {
    return (reply ? QStringLiteral("sig_reply:") : QStringLiteral("sig_new:")) + accountId;
}

// A missing, blank or non-numeric value counts as 0, which the seed checks take as "not seeded
// yet".
double metaNumber(const QHash<QString, QString>& meta, const QString& key) {
    bool ok = false;
    const double n = meta.value(key).trimmed().toDouble(&ok);
    return ok ? n : 0.0;
}

// Every asset value as text: strings as they are, null as "", anything else in its JSON form
// (a number as its decimal text).
QString assetText(const JsonReader::Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

// Drops the fraction toward zero, 2.9 to 2 and -2.9 to -2, and caps what does not fit. Unsigned
// values are taken first, since one above 2^63 - 1 would turn negative in a plain conversion.
qint64 integerPart(const JsonReader::Json& n) {
    if (n.is_number_unsigned()) return qint64(std::min<quint64>(n.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    if (n.is_number_integer()) return n.get<qint64>();
    const double d = std::trunc(n.get<double>());
    // Converting a double outside the range of qint64 is undefined in C++, so values are capped a
    // little inside the limit of about 9.223e18.
    if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
    return qint64(d);
}

int clampedInt(qint64 n) {
    return int(std::clamp<qint64>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An absent key gives null, and the caller skips that list; any value that is not an array, JSON
// null included, throws. Entries are checked here, so callers can look up keys in them without
// testing the type again. The pointer leads into root and lasts no longer than it.
const JsonReader::Json* assetList(const JsonReader::Json& root, const char* key) {
    const auto it = root.find(key);
    if (it == root.end()) return nullptr;
    if (!it->is_array()) throw StateError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    for (const auto& entry : *it)
        if (!entry.is_object()) throw StateError(QStringLiteral("\"%1\" holds an entry that is not an object").arg(QLatin1String(key)));
    return &*it;
}

// A later entry of an id replaces the earlier one in its place.
template <class Row> void putById(QList<Row>& rows, QHash<QString, qsizetype>& at, Row row) {
    // The hash at maps an id to its index in rows. Ids a, b, a leave two rows: the second a at
    // index 0 and b at index 1.
    const auto it = at.constFind(row.id);
    if (it != at.constEnd()) {
        rows[*it] = std::move(row);
        return;
    }
    // Recorded before the append: afterwards size() would be one too high, and row.id has been
    // moved from.
    at.insert(row.id, rows.size());
    rows.append(std::move(row));
}

// One past the largest sort order of the rows; 0 for none.
template <class Row> int nextSortOrder(const QList<Row>& rows) {
    if (rows.isEmpty()) return 0;
    // Starts from the first row instead of 0, so orders -5 and -3 give -2. At the largest int the
    // value is repeated, since adding one would overflow.
    int order = rows.first().sortOrder;
    for (const Row& r : rows) order = std::max(order, r.sortOrder);
    return order == std::numeric_limits<int>::max() ? order : order + 1;
}

// Lets a record read its columns from a cursor row. It keeps only a reference to the cursor, so it
// must be used up inside the forEach callback, as readRows() does.
class MailCursorValues : public MailRowValues {
  public:
    explicit MailCursorValues(const SqlCursor& c) : _c(c) {}
    QVariant at(int column) const override { return _c.value(column); }
    std::optional<QString> text(int column) const override { return _c.optText(column); }

  private:
    const SqlCursor& _c;
};

// Each row of the table as a record, its columns selected in the record's order.
template <class Row> QList<Row> readRows(Database& db, const char* table, const char* orderBy) {
    // Records are filled by column position, so Row::columns() and Row::fromValues() must keep the
    // same order. Table and ordering are put into the SQL as text because names cannot be bound as
    // parameters; the callers pass literals.
    QStringList names;
    for (QLatin1String c : Row::columns()) names << c;
    QList<Row> rows;
    db.forEach(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3").arg(names.join(QStringLiteral(", ")), QLatin1String(table), QLatin1String(orderBy)),
               {}, [&](const SqlCursor& c) { rows.append(Row::fromValues(MailCursorValues(c))); });
    return rows;
}

// Returns a copy, so the result stays valid when a later refresh replaces the list it was found
// in.
template <class Row> std::optional<Row> rowById(const QList<Row>& rows, const QString& id) {
    for (const Row& r : rows)
        if (r.id == id) return r;
    return std::nullopt;
}

} // namespace

MailTemplateRepository& MailTemplateRepository::instance() {
    static MailTemplateRepository repository;
    return repository;
}

// Replaces both functions at once. One that is left unset makes _canonical() or _display() return
// its text unchanged.
void MailTemplateRepository::setTextForms(TextForms forms) {
    installedForms() = std::move(forms);
}

// The form in which saveTemplate() stores subject and body, and saveSignature() the body.
QString MailTemplateRepository::_canonical(const QString& text) {
    const auto& f = installedForms().canonical;
    return f ? f(text) : text;
}

QString MailTemplateRepository::_display(const QString& text, const QString& lang) {
    const auto& f = installedForms().display;
    return f ? f(text, lang) : text;
}

// Built once on the first call. These rows feed both the seeding and resetSignature(), and
// defaultSignatureId() falls back to the id "sig_ko_formal", so that id has to stay in the list.
// The words in braces are stored as plain text here.
const QList<MailSignature>& MailTemplateRepository::builtinSignatures() {
    static const QList<MailSignature> signatures = [] {
        auto make = [](const char* id, const QString& name, const char* lang, int order, const QString& body) {
            MailSignature s;
            s.id = QString::fromLatin1(id);
            s.name = name;
            s.lang = QString::fromLatin1(lang);
            s.body = body;
            s.builtin = true;
            s.sortOrder = order;
            return s;
        };
        return QList<MailSignature>{
            make("sig_ko_formal", QStringLiteral("한국어 정식"), "ko", 0,
                 QStringLiteral("{my_name}\n{my_title}\n{my_company}\n전화 {my_phone}\n이메일 {my_email}\n{website}")),
            make("sig_en_formal", QStringLiteral("English formal"), "en", 1,
                 QStringLiteral("{my_name}\n{my_title}\n{my_company}\nPhone: {my_phone}\nEmail: {my_email}\nWeb: {website}")),
            make("sig_ko_short", QStringLiteral("한국어 간단"), "ko", 2, QStringLiteral("{my_name} 드림\n{my_company}")),
            make("sig_en_short", QStringLiteral("English short"), "en", 3, QStringLiteral("{my_name}\n{my_company} | {my_email}")),
        };
    }();
    return signatures;
}

// Apart from ensureTables() because the direct settings methods need this one table and may run
// before any load.
void MailTemplateRepository::ensureTable(Database& db) {
    db.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS mail_template_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '')"));
}

// In these tables builtin marks a shipped row, modified a shipped row that the user has saved
// over, and hidden a row kept in the table but left out of lists. Signatures have no hidden
// column, so deleting one removes its row.
void MailTemplateRepository::ensureTables(Database& db) {
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_template_folders ("
                           "id TEXT PRIMARY KEY, name_ko TEXT NOT NULL DEFAULT '', name_en TEXT NOT NULL DEFAULT '', "
                           "custom_name TEXT NOT NULL DEFAULT '', icon TEXT NOT NULL DEFAULT '', "
                           "builtin INTEGER NOT NULL DEFAULT 0, hidden INTEGER NOT NULL DEFAULT 0, "
                           "sort_order INTEGER NOT NULL DEFAULT 0, updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_templates ("
                           "id TEXT PRIMARY KEY, folder_id TEXT NOT NULL DEFAULT '', lang TEXT NOT NULL DEFAULT 'ko', "
                           "name TEXT NOT NULL DEFAULT '', subject TEXT NOT NULL DEFAULT '', body TEXT NOT NULL DEFAULT '', "
                           "builtin INTEGER NOT NULL DEFAULT 0, modified INTEGER NOT NULL DEFAULT 0, "
                           "hidden INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0, "
                           "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS mail_signatures ("
                           "id TEXT PRIMARY KEY, name TEXT NOT NULL DEFAULT '', lang TEXT NOT NULL DEFAULT '', "
                           "body TEXT NOT NULL DEFAULT '', builtin INTEGER NOT NULL DEFAULT 0, "
                           "modified INTEGER NOT NULL DEFAULT 0, sort_order INTEGER NOT NULL DEFAULT 0, "
                           "updated_at TEXT DEFAULT CURRENT_TIMESTAMP)"));
    ensureTable(db);
}

// --- loading ---

bool MailTemplateRepository::_holds(const std::weak_ptr<AppDatabase>& loadedFor) const {
    // A weak pointer, so a new database made where a closed one lived is never taken for it.
    const std::shared_ptr<AppDatabase> loaded = loadedFor.lock();
    // An empty or expired pointer gives false even when no session database is open, so two nulls
    // do not count as a match.
    return loaded && loaded == sessionDatabase();
}

bool MailTemplateRepository::isReady() const {
    return _holds(_templatesDb);
}

bool MailTemplateRepository::signaturesReady() const {
    return _holds(_signaturesDb);
}

// The signal is sent only if rows or settings were dropped, so a second call is silent. The parsed
// asset lists stay, as they belong to no workspace.
void MailTemplateRepository::unload() {
    const bool held = !_templates.isEmpty() || !_allFolders.isEmpty() || !_signatures.isEmpty() || !_meta.isEmpty();
    _allFolders.clear();
    _templates.clear();
    _signatures.clear();
    _meta.clear();
    _templatesDb.reset();
    _signaturesDb.reset();
    _metaDb.reset();
    if (held) emit changed();
}

// _loadTemplates() also loads the signatures when they are not held, so that branch can return at
// once. The last line serves the case where the templates are current and only the signatures are
// missing.
void MailTemplateRepository::ensureLoaded() {
    if (isReady() && signaturesReady()) return;
    if (!isReady()) {
        // Rows of another workspace must never be saved back into this one by their ids.
        _allFolders.clear();
        _templates.clear();
        _loadTemplates();
        return;
    }
    _loadSignatures();
}

// Loads signatures and settings without reading the template asset, for callers that need nothing
// more.
void MailTemplateRepository::ensureSignatures() {
    if (signaturesReady()) return;
    _signatures.clear();
    _loadSignatures();
}

// The owner is cleared first and set last. If the query throws, _metaDb stays empty and the
// settings are not taken for those of the session database.
void MailTemplateRepository::_loadMeta(Database& db) {
    _meta.clear();
    _metaDb.reset();
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT key, value FROM mail_template_meta")))
        _meta.insert(row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString());
    _metaDb = sessionDatabase();
}

// A failure is logged and turned into an empty result, so loading goes on with the rows already in
// the tables.
std::optional<QByteArray> MailTemplateRepository::_readAsset() {
    try {
        QByteArray bytes = AssetBundle::loadBytes(QString::fromLatin1(kAssetPath));
        return bytes;
    } catch (const std::exception& e) {
        debugLog(QStringLiteral("MTPL01 asset load failed: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

// Works on a local Asset and throws StateError at the first structural fault, so the caller gets a
// complete asset or none and a broken file is never seeded in part.
MailTemplateRepository::Asset MailTemplateRepository::_parseAsset(const QByteArray& bytes) {
    if (bytes.size() > kMaxAssetBytes) throw StateError(QStringLiteral("the asset is larger than 16 MiB"));
    JsonReader::Limits limits;
    limits.maxDepth = 32;
    JsonReader::Result read = JsonReader::read(bytes, limits);
    if (!read.ok())
        throw StateError(QStringLiteral("not JSON: ") + QString::fromStdString(read.detail.empty() ? "bad document" : read.detail));
    const JsonReader::Json& root = read.value;
    if (!root.is_object()) throw StateError(QStringLiteral("not a JSON object"));

    Asset asset;
    if (const auto v = root.find("version"); v != root.end()) {
        if (!v->is_number()) throw StateError(QStringLiteral("\"version\" is not a number"));
        asset.version = integerPart(*v);
    }
    QHash<QString, qsizetype> at;
    if (const JsonReader::Json* list = assetList(root, "folders")) {
        // Stands in for a missing or non-numeric "order". It also advances for entries dropped
        // below for a blank id: three entries without "order", the middle one with a blank id,
        // give 0 and 2.
        int parsed = 0;
        for (const auto& entry : *list) {
            MailTemplateFolder f;
            f.id = assetText(entry, "id");
            f.nameKo = assetText(entry, "name_ko");
            f.nameEn = assetText(entry, "name_en");
            f.icon = assetText(entry, "icon");
            f.builtin = true;
            const auto order = entry.find("order");
            f.sortOrder = order != entry.end() && order->is_number() ? clampedInt(integerPart(*order)) : parsed;
            ++parsed;
            // A row without an id could never be found again, hidden or reset.
            if (f.id.trimmed().isEmpty()) continue;
            putById(asset.folders, at, std::move(f));
        }
    }
    // The indexes belong to the folder list; kept, they would send a template with a folder's id
    // to a wrong row.
    at.clear();
    if (const JsonReader::Json* list = assetList(root, "templates")) {
        int position = 0;
        for (const auto& entry : *list) {
            MailTemplate t;
            t.id = assetText(entry, "id");
            t.folderId = assetText(entry, "folder");
            // Only an absent or null "lang" becomes "ko"; an empty string in the asset stays
            // empty.
            t.lang = entry.contains("lang") && !entry["lang"].is_null() ? assetText(entry, "lang") : QStringLiteral("ko");
            t.name = assetText(entry, "name");
            t.subject = assetText(entry, "subject");
            t.body = assetText(entry, "body");
            t.builtin = true;
            // The order is the place in the list. It advances before the blank-id check, so a
            // dropped entry leaves a gap.
            t.sortOrder = position++;
            if (t.id.trimmed().isEmpty()) continue;
            putById(asset.templates, at, std::move(t));
        }
    }
    return asset;
}

// The order of steps matters: the tables must exist before the settings are read, the settings
// hold the seed version that decides on seeding, and the rows are read last so that they include
// what was just seeded.
void MailTemplateRepository::_loadTemplates() {
    database(); // throws the shell's own error before any workspace is open
    const std::shared_ptr<AppDatabase> app = sessionDatabase();
    Database& db = app->sql();
    ensureTables(db);
    _loadMeta(db);
    if (const std::optional<QByteArray> bytes = _readAsset()) {
        std::optional<Asset> asset;
        try {
            asset = _parseAsset(*bytes);
        } catch (const StateError& e) {
            // The shipped asset is broken: the user's rows in the tables are still all there.
            debugLog(QStringLiteral("MTPL01 asset load failed: ") + e.message());
        }
        if (asset) {
            // Kept even when no seeding follows, because canReset(), resetBuiltin() and
            // restoreAllBuiltins() look up the shipped rows here.
            _assetFolders = asset->folders;
            _assetTemplates = asset->templates;
            _assetRead = true;
            // Stored 3 with shipped 4 seeds; 4 with 4, or an older asset, does not. New asset
            // content therefore reaches an existing workspace only with a higher version number.
            if (metaNumber(_meta, QStringLiteral("tpl_seed_version")) < double(asset->version)) _seed(db, asset->version);
        }
    }
    _readTemplates(db);
    // Set only after the rows are in memory. If an earlier step throws, isReady() stays false and
    // the next ensureLoaded() starts over.
    _templatesDb = app;
    // Either branch emits changed() once: _loadSignaturesFrom() does it itself, after the
    // templates are in place, so slots find both lists filled.
    if (!_holds(_signaturesDb)) {
        // The tables and the meta rows were just made and read.
        _signatures.clear();
        _loadSignaturesFrom(app);
    } else {
        emit changed();
    }
}

// Rows and version number are written in one transaction, so a seeding that fails midway leaves
// the old version behind and is run again in full at the next load.
void MailTemplateRepository::_seed(Database& db, qint64 version) {
    const QString versionText = QString::number(version);
    db.transaction([&] {
        for (const MailTemplateFolder& f : std::as_const(_assetFolders)) {
            // The insert adds a missing folder and the update refreshes a known one. The update
            // leaves hidden, custom_name and sort_order alone, so a folder the user renamed or
            // removed from view stays so.
            db.exec(QStringLiteral("INSERT OR IGNORE INTO mail_template_folders (id, name_ko, name_en, icon, builtin, hidden, "
                                   "sort_order) VALUES (?, ?, ?, ?, 1, 0, ?)"),
                    {f.id, f.nameKo, f.nameEn, f.icon, f.sortOrder});
            db.exec(QStringLiteral("UPDATE mail_template_folders SET name_ko = ?, name_en = ?, icon = ?, builtin = 1 WHERE id = ?"),
                    {f.nameKo, f.nameEn, f.icon, f.id});
        }
        // Decides the three cases below: an id not in the map is inserted, an unmodified built-in
        // is refreshed, and one the user has changed is left as it is. The refresh does not touch
        // hidden, so a deleted built-in does not come back with a new version.
        QHash<QString, bool> builtinModified;
        for (const QVariantMap& row : db.query(QStringLiteral("SELECT id, modified FROM mail_templates WHERE builtin = 1")))
            builtinModified.insert(row.value(QStringLiteral("id")).toString(), row.value(QStringLiteral("modified")).toLongLong() == 1);
        for (const MailTemplate& t : std::as_const(_assetTemplates)) {
            const auto it = builtinModified.constFind(t.id);
            if (it == builtinModified.constEnd()) {
                // OR IGNORE: a user row that happens to hold the id keeps it, and the seed still ends.
                db.exec(QStringLiteral("INSERT OR IGNORE INTO mail_templates (id, folder_id, lang, name, subject, body, builtin, "
                                       "modified, hidden, sort_order) VALUES (?, ?, ?, ?, ?, ?, 1, 0, 0, ?)"),
                        {t.id, t.folderId, t.lang, t.name, t.subject, t.body, t.sortOrder});
            } else if (!*it) {
                db.exec(QStringLiteral("UPDATE mail_templates SET folder_id = ?, lang = ?, name = ?, subject = ?, body = ?, "
                                       "sort_order = ? WHERE id = ?"),
                        {t.folderId, t.lang, t.name, t.subject, t.body, t.sortOrder, t.id});
            }
        }
        db.exec(QStringLiteral("INSERT OR REPLACE INTO mail_template_meta (key, value) VALUES ('tpl_seed_version', ?)"),
                {versionText});
    });
    // Done after the transaction, so an exception inside it leaves the old version in memory as
    // well.
    _meta.insert(QStringLiteral("tpl_seed_version"), versionText);
}

// Makes the tables and reads the settings first, because _loadSignaturesFrom() takes the seed
// version from _meta.
void MailTemplateRepository::_loadSignatures() {
    database();
    const std::shared_ptr<AppDatabase> app = sessionDatabase();
    ensureTables(app->sql());
    _loadMeta(app->sql());
    _loadSignaturesFrom(app);
}

// Expects the tables to exist and _meta to have been read from this same database.
void MailTemplateRepository::_loadSignaturesFrom(const std::shared_ptr<AppDatabase>& app) {
    Database& db = app->sql();
    // Seeding happens once per workspace. That is why a built-in signature can really be deleted:
    // later loads find version 1 and do not insert it again. A changed built-in list would need a
    // higher number both here and in the row written below.
    if (metaNumber(_meta, QStringLiteral("sig_seed_version")) < 1) {
        db.transaction([&] {
            for (const MailSignature& s : builtinSignatures()) {
                const auto row = db.queryOne(QStringLiteral("SELECT modified FROM mail_signatures WHERE id = ?"), {s.id});
                if (!row)
                    db.exec(QStringLiteral("INSERT INTO mail_signatures (id, name, lang, body, builtin, modified, sort_order) "
                                           "VALUES (?, ?, ?, ?, 1, 0, ?)"),
                            {s.id, s.name, s.lang, s.body, s.sortOrder});
                else if (row->value(QStringLiteral("modified")).toLongLong() != 1)
                    db.exec(QStringLiteral("UPDATE mail_signatures SET name = ?, lang = ?, body = ?, sort_order = ? WHERE id = ?"),
                            {s.name, s.lang, s.body, s.sortOrder, s.id});
            }
            db.exec(QStringLiteral("INSERT OR REPLACE INTO mail_template_meta (key, value) VALUES ('sig_seed_version', '1')"));
        });
        _meta.insert(QStringLiteral("sig_seed_version"), QStringLiteral("1"));
    }
    _readSignatures(db);
    _signaturesDb = app;
    emit changed();
}

// Both queries finish before either member is replaced, so a failure leaves folders and templates
// that still match each other.
void MailTemplateRepository::_readTemplates(Database& db) {
    QList<MailTemplateFolder> folders =
        readRows<MailTemplateFolder>(db, "mail_template_folders", "sort_order, id");
    QList<MailTemplate> templates = readRows<MailTemplate>(db, "mail_templates", "sort_order, name");
    _allFolders = std::move(folders);
    _templates = std::move(templates);
}

void MailTemplateRepository::_readSignatures(Database& db) {
    _signatures = readRows<MailSignature>(db, "mail_signatures", "sort_order, name");
}

// Replaces both lists, so iterators and element references taken from templates() must not be used
// after it.
void MailTemplateRepository::_refresh() {
    _readTemplates(database().sql());
    emit changed();
}

// The table is written first, so a failed write leaves _meta unchanged. Callers load beforehand,
// which makes sure that _meta belongs to this database.
void MailTemplateRepository::_setMeta(Database& db, const QString& key, const QString& value) {
    db.exec(QStringLiteral("INSERT OR REPLACE INTO mail_template_meta (key, value) VALUES (?, ?)"), {key, value});
    _meta.insert(key, value);
}

// The 4 random bytes, written as 8 hex digits, tell apart ids made with the same prefix at the
// same nowMs() value.
QString MailTemplateRepository::_newId(const QString& prefix) {
    return prefix + QLatin1Char('-') + QString::number(nowMs()) + QLatin1Char('-') +
           QString::fromLatin1(crypto::randomBytes(4).toHex());
}

QSet<QString> MailTemplateRepository::_visibleFolderIds() const {
    QSet<QString> ids;
    if (!_holds(_templatesDb)) return ids;
    for (const MailTemplateFolder& f : _allFolders)
        if (!f.hidden) ids.insert(f.id);
    return ids;
}

// --- templates ---

const QList<MailTemplate>& MailTemplateRepository::templates() const {
    // Lets the method return a reference even when the held rows do not belong to the session
    // database.
    static const QList<MailTemplate> none;
    return _holds(_templatesDb) ? _templates : none;
}

std::optional<MailTemplate> MailTemplateRepository::templateById(const QString& id) const {
    return rowById(templates(), id);
}

// An unset folder or language means no filter on it, and a blank query matches all. The search
// ignores case and looks for the trimmed query as one piece of text.
QList<MailTemplate> MailTemplateRepository::templatesIn(const std::optional<QString>& folderId,
                                                        const std::optional<QString>& lang, const QString& query) const {
    const QString q = query.trimmed().toLower();
    const QSet<QString> visible = _visibleFolderIds();
    QList<MailTemplate> out;
    for (const MailTemplate& t : templates()) {
        // The folder has to be present and visible, so templates of a hidden folder drop out
        // without being hidden themselves.
        if (t.hidden || !visible.contains(t.folderId)) continue;
        if (folderId && t.folderId != *folderId) continue;
        if (lang && t.lang != *lang) continue;
        if (!q.isEmpty()) {
            // The body is searched as stored and in a second form, the display form for Korean and
            // the canonical form otherwise, so words typed in either form can be found.
            const bool found = t.name.toLower().contains(q) || t.subject.toLower().contains(q) ||
                               t.body.toLower().contains(q) ||
                               (t.lang == QLatin1String("ko") ? _display(t.body, t.lang) : _canonical(t.body)).toLower().contains(q);
            if (!found) continue;
        }
        out.append(t);
    }
    return out;
}

// Looks only at the template's own hidden flag, not at the folder's, so a hidden folder can have a
// count above 0 while templatesIn() returns nothing for it.
int MailTemplateRepository::countIn(const QString& folderId, const std::optional<QString>& lang) const {
    int n = 0;
    for (const MailTemplate& t : templates())
        if (!t.hidden && t.folderId == folderId && (!lang || t.lang == *lang)) ++n;
    return n;
}

// An empty id makes a new row with a new id, an id not yet stored is inserted under that id, and a
// stored id is updated. Flags and sort order in the argument are ignored; whether the row is
// built-in comes from the stored copy.
MailTemplate MailTemplateRepository::saveTemplate(const MailTemplate& t) {
    ensureLoaded();
    const QString subject = _canonical(t.subject);
    const QString body = _canonical(t.body);
    const std::optional<MailTemplate> stored = t.id.isEmpty() ? std::nullopt : templateById(t.id);
    Database& db = database().sql();
    QString id = t.id;
    if (!stored) {
        if (id.isEmpty()) id = _newId(QStringLiteral("utpl"));
        // Hidden templates count too, so one that is restored later does not share its order with
        // the new row.
        const int order = nextSortOrder(_templates);
        db.exec(QStringLiteral("INSERT INTO mail_templates (id, folder_id, lang, name, subject, body, builtin, modified, hidden, "
                               "sort_order) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, ?)"),
                {id, t.folderId, t.lang, t.name.trimmed(), subject, body, order});
    } else {
        // Setting modified on a built-in shields the user's text from the next _seed() and lets
        // canReset() offer the shipped one. A user's own row keeps 0.
        db.exec(QStringLiteral("UPDATE mail_templates SET folder_id = ?, lang = ?, name = ?, subject = ?, body = ?, "
                               "updated_at = CURRENT_TIMESTAMP, modified = ? WHERE id = ?"),
                {t.folderId, t.lang, t.name.trimmed(), subject, body, stored->builtin ? 1 : 0, id});
    }
    _refresh();
    // Read back so that the caller gets the row as stored, with trimmed name, canonical text and
    // assigned order.
    const std::optional<MailTemplate> saved = templateById(id);
    if (!saved) throw StateError(QStringLiteral("template %1 not found after its save").arg(id));
    return *saved;
}

// The id is left empty, so saveTemplate() inserts a new row. The copy of a built-in is thus a user
// template, which deleteTemplate() really removes.
MailTemplate MailTemplateRepository::duplicate(const MailTemplate& t, const QString& nameSuffix) {
    MailTemplate copy;
    copy.folderId = t.folderId;
    copy.lang = t.lang;
    copy.subject = t.subject;
    copy.body = t.body;
    copy.name = t.name + nameSuffix;
    return saveTemplate(copy);
}

// A built-in is only hidden: with its row gone, the next seeding would insert it again and
// restoreAllBuiltins() would have nothing to restore. An unknown id returns without a signal.
void MailTemplateRepository::deleteTemplate(const QString& id) {
    ensureLoaded();
    const std::optional<MailTemplate> t = templateById(id);
    if (!t) return;
    Database& db = database().sql();
    if (t->builtin)
        db.exec(QStringLiteral("UPDATE mail_templates SET hidden = 1 WHERE id = ?"), {id});
    else
        db.exec(QStringLiteral("DELETE FROM mail_templates WHERE id = ?"), {id});
    _refresh();
}

// Needs the shipped text at hand, so it is false when the asset could not be read or no longer
// holds this template.
bool MailTemplateRepository::canReset(const MailTemplate& t) const {
    return t.builtin && t.modified && rowById(_assetTemplates, t.id).has_value();
}

void MailTemplateRepository::resetBuiltin(const QString& id) {
    ensureLoaded();
    const std::optional<MailTemplate> shipped = rowById(_assetTemplates, id);
    if (!shipped) return;
    Database& db = database().sql();
    db.transaction([&] {
        db.exec(QStringLiteral("UPDATE mail_templates SET folder_id = ?, lang = ?, name = ?, subject = ?, body = ?, modified = 0, "
                               "hidden = 0, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
                {shipped->folderId, shipped->lang, shipped->name, shipped->subject, shipped->body, id});
        // The template goes back to its shipped folder, and templatesIn() would still leave it out
        // if that folder stayed hidden.
        db.exec(QStringLiteral("UPDATE mail_template_folders SET hidden = 0 WHERE id = ?"), {shipped->folderId});
    });
    _refresh();
}

// Makes hidden built-ins visible again but keeps texts the user has changed; resetBuiltin() is the
// one that brings back shipped text. The loop can walk _templates because only the tables change
// until _refresh().
void MailTemplateRepository::restoreAllBuiltins() {
    ensureLoaded();
    Database& db = database().sql();
    db.transaction([&] {
        db.exec(QStringLiteral("UPDATE mail_template_folders SET hidden = 0 WHERE builtin = 1"));
        for (const MailTemplate& t : std::as_const(_templates)) {
            if (!t.builtin || !t.hidden) continue;
            // The template may have been hidden by deleteFolder() while it lay in a user folder
            // that no longer exists. Back in its shipped folder it can be listed again; without a
            // shipped row it keeps the folder it has.
            const std::optional<MailTemplate> shipped = rowById(_assetTemplates, t.id);
            db.exec(QStringLiteral("UPDATE mail_templates SET hidden = 0, folder_id = ? WHERE id = ?"),
                    {shipped ? shipped->folderId : t.folderId, t.id});
        }
    });
    _refresh();
}

bool MailTemplateRepository::hasHiddenBuiltins() const {
    if (!_holds(_templatesDb)) return false;
    for (const MailTemplateFolder& f : _allFolders)
        if (f.builtin && f.hidden) return true;
    for (const MailTemplate& t : _templates)
        if (t.builtin && t.hidden) return true;
    return false;
}

// --- folders ---

QList<MailTemplateFolder> MailTemplateRepository::folders() const {
    QList<MailTemplateFolder> out;
    if (!_holds(_templatesDb)) return out;
    for (const MailTemplateFolder& f : _allFolders)
        if (!f.hidden) out.append(f);
    return out;
}

std::optional<MailTemplateFolder> MailTemplateRepository::folderById(const QString& id) const {
    if (!_holds(_templatesDb)) return std::nullopt;
    return rowById(_allFolders, id);
}

// Only custom_name is filled; the Korean and English names keep their empty column defaults. The
// order is one past the highest folder, hidden ones included.
MailTemplateFolder MailTemplateRepository::addFolder(const QString& name) {
    ensureLoaded();
    const QString id = _newId(QStringLiteral("utf"));
    const int order = nextSortOrder(_allFolders);
    database().sql().exec(QStringLiteral("INSERT INTO mail_template_folders (id, custom_name, builtin, hidden, sort_order) "
                                         "VALUES (?, ?, 0, 0, ?)"),
                          {id, name.trimmed(), order});
    _refresh();
    const std::optional<MailTemplateFolder> added = folderById(id);
    if (!added) throw StateError(QStringLiteral("folder %1 not found after its insert").arg(id));
    return *added;
}

// Writes custom_name and leaves the shipped names alone. As _seed() does not touch that column, a
// renamed built-in folder keeps its name through later asset versions.
void MailTemplateRepository::renameFolder(const QString& id, const QString& name) {
    ensureLoaded();
    database().sql().exec(
        QStringLiteral("UPDATE mail_template_folders SET custom_name = ?, updated_at = CURRENT_TIMESTAMP WHERE id = ?"),
        {name.trimmed(), id});
    _refresh();
}

void MailTemplateRepository::deleteFolder(const QString& id) {
    ensureLoaded();
    const std::optional<MailTemplateFolder> f = folderById(id);
    if (!f) return;
    Database& db = database().sql();
    // Hiding the folder is enough, since templatesIn() skips its templates while their own flags
    // stay as they were. When the folder is shown again, they return with it.
    if (f->builtin) {
        db.exec(QStringLiteral("UPDATE mail_template_folders SET hidden = 1 WHERE id = ?"), {id});
    } else {
        db.transaction([&] {
            // User templates go with their folder, while built-ins moved into it are only hidden,
            // so that restoreAllBuiltins() can bring them back. The transaction keeps templates
            // from being lost while the folder remains.
            db.exec(QStringLiteral("DELETE FROM mail_templates WHERE folder_id = ? AND builtin = 0"), {id});
            db.exec(QStringLiteral("UPDATE mail_templates SET hidden = 1 WHERE folder_id = ? AND builtin = 1"), {id});
            db.exec(QStringLiteral("DELETE FROM mail_template_folders WHERE id = ?"), {id});
        });
    }
    _refresh();
}

// --- signatures ---

const QList<MailSignature>& MailTemplateRepository::signatures() const {
    static const QList<MailSignature> none;
    return _holds(_signaturesDb) ? _signatures : none;
}

std::optional<MailSignature> MailTemplateRepository::signatureById(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    return rowById(signatures(), id);
}

// Follows the same three cases as saveTemplate(): empty id, unknown id and stored id. Only the
// signatures are read again, so the templates need not be loaded.
MailSignature MailTemplateRepository::saveSignature(const MailSignature& s) {
    ensureSignatures();
    const QString body = _canonical(s.body);
    const std::optional<MailSignature> stored = signatureById(s.id);
    Database& db = database().sql();
    QString id = s.id;
    if (!stored) {
        if (id.isEmpty()) id = _newId(QStringLiteral("usig"));
        const int order = nextSortOrder(_signatures);
        db.exec(QStringLiteral("INSERT INTO mail_signatures (id, name, lang, body, builtin, modified, sort_order) "
                               "VALUES (?, ?, ?, ?, 0, 0, ?)"),
                {id, s.name.trimmed(), s.lang, body, order});
    } else {
        db.exec(QStringLiteral("UPDATE mail_signatures SET name = ?, lang = ?, body = ?, updated_at = CURRENT_TIMESTAMP, "
                               "modified = ? WHERE id = ?"),
                {s.name.trimmed(), s.lang, body, stored->builtin ? 1 : 0, id});
    }
    _readSignatures(db);
    emit changed();
    const std::optional<MailSignature> saved = signatureById(id);
    if (!saved) throw StateError(QStringLiteral("signature %1 not found after its save").arg(id));
    return *saved;
}

void MailTemplateRepository::deleteSignature(const QString& id) {
    ensureSignatures();
    Database& db = database().sql();
    // The accounts' choices are emptied along with the row but their keys stay.
    // defaultSignatureId() then gives no signature for them, where a removed key would bring back
    // the fallback.
    db.transaction([&] {
        db.exec(QStringLiteral("DELETE FROM mail_signatures WHERE id = ?"), {id});
        // Only the accounts' choices: the seed version and the delimiter switch are no signature ids.
        db.exec(QStringLiteral("UPDATE mail_template_meta SET value = '' WHERE value = ? AND "
                               "(substr(key, 1, 8) = 'sig_new:' OR substr(key, 1, 10) = 'sig_reply:')"),
                {id});
    });
    // The update above changed settings rows without going through _setMeta(), so the copy in
    // memory is read again.
    _loadMeta(db);
    _readSignatures(db);
    emit changed();
}

// Works only for ids in the built-in list. The update changes an existing row, so a built-in that
// was deleted is not created again.
void MailTemplateRepository::resetSignature(const QString& id) {
    ensureSignatures();
    const std::optional<MailSignature> shipped = rowById(builtinSignatures(), id);
    if (!shipped) return;
    Database& db = database().sql();
    db.exec(QStringLiteral("UPDATE mail_signatures SET name = ?, lang = ?, body = ?, modified = 0 WHERE id = ?"),
            {shipped->name, shipped->lang, shipped->body, id});
    _readSignatures(db);
    emit changed();
}

// Without a stored choice the fallback is "sig_ko_formal"; an emptied choice, or the id of a
// signature that is gone, gives none. Nothing is loaded here, so the answer is also none until the
// signatures of the session database are held.
std::optional<QString> MailTemplateRepository::defaultSignatureId(const QString& accountId, bool reply) const {
    const QString key = metaKeyFor(accountId, reply);
    const bool metaHeld = _holds(_metaDb);
    const QString candidate = metaHeld && _meta.contains(key) ? _meta.value(key) : QStringLiteral("sig_ko_formal");
    if (!signatureById(candidate)) return std::nullopt;
    return candidate;
}

void MailTemplateRepository::setDefaultSignature(const QString& accountId, bool reply,
                                                 const std::optional<QString>& signatureId) {
    ensureSignatures();
    // "No signature" is stored as an empty value instead of removing the row, because a missing
    // row means the fallback.
    _setMeta(database().sql(), metaKeyFor(accountId, reply), signatureId.value_or(QString()));
    emit changed();
}

// Only the exact text "1" counts as on; a missing row or settings that are not loaded read as off.
bool MailTemplateRepository::signatureDelimiter() const {
    return _holds(_metaDb) && _meta.value(QStringLiteral("sig_delimiter")) == QLatin1String("1");
}

void MailTemplateRepository::setSignatureDelimiter(bool on) {
    ensureSignatures();
    _setMeta(database().sql(), QStringLiteral("sig_delimiter"), on ? QStringLiteral("1") : QStringLiteral("0"));
    emit changed();
}

// --- meta rows straight from the table ---

QList<QPair<QString, QString>> MailTemplateRepository::load() {
    // Reads the table instead of _meta, so it works without a load, but database() must have an
    // open session database to give.
    Database& db = database().sql();
    ensureTable(db);
    QList<QPair<QString, QString>> rows;
    for (const QVariantMap& row : db.query(QStringLiteral("SELECT key, value FROM mail_template_meta ORDER BY key")))
        rows.append({row.value(QStringLiteral("key")).toString(), row.value(QStringLiteral("value")).toString()});
    return rows;
}

// A missing row gives no value, while a row with empty text gives an empty string, so callers can
// tell the two apart.
std::optional<QString> MailTemplateRepository::value(const QString& key) {
    Database& db = database().sql();
    ensureTable(db);
    const auto row = db.queryOne(QStringLiteral("SELECT value FROM mail_template_meta WHERE key = ?"), {key});
    if (!row) return std::nullopt;
    return row->value(QStringLiteral("value")).toString();
}

void MailTemplateRepository::setValue(const QString& key, const QString& value) {
    Database& db = database().sql();
    ensureTable(db);
    db.exec(QStringLiteral("INSERT INTO mail_template_meta (key, value) VALUES (?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {key, value});
    // Memory follows only if it mirrors the session database; otherwise the next load reads the
    // row anyway. Unlike setDefaultSignature(), this sends no changed() signal.
    if (_holds(_metaDb)) _meta.insert(key, value);
}

void MailTemplateRepository::remove(const QString& key) {
    Database& db = database().sql();
    ensureTable(db);
    db.exec(QStringLiteral("DELETE FROM mail_template_meta WHERE key = ?"), {key});
    // Keeps a loaded copy from still answering with the removed key. A key that was not there is
    // no error.
    if (_holds(_metaDb)) _meta.remove(key);
}

// Test and move are one statement, so nothing can take the new key in between. If "sig_new:a2"
// already has a row, renaming "sig_new:a1" to it changes nothing and returns false; so does a
// missing source or renaming a key to itself.
bool MailTemplateRepository::renameKeyUnlessTaken(Database& db, const QString& from, const QString& to) {
    ensureTable(db);
    const bool moved = db.execChanges(QStringLiteral("UPDATE mail_template_meta SET key = ? WHERE key = ? AND NOT EXISTS "
                                                     "(SELECT 1 FROM mail_template_meta WHERE key = ?)"),
                                      {to, from, to}) > 0;
    MailTemplateRepository& self = instance();
    // The db passed in need not be the session database, so _meta is changed only when both are
    // the same object. _holds() is tested first, so database() is asked only while a session
    // database is open.
    if (moved && self._holds(self._metaDb) && &database().sql() == &db) self._meta.insert(to, self._meta.take(from));
    return moved;
}

} // namespace zelvora
