#include "services/workspace/index_db.h"

#include "db/outside_database.h"
#include "platform/standard_folders.h"
#include "services/sync/adapters/item_sync.h"
#include "util/json_text.h"
#include "services/workspace/spirit_fix_db.h"
#include "util/iso_time.h"
#include "util/path_util.h"
#include "util/when_finished.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {

const QString metaApplied = QStringLiteral("ixsy_applied");

QString joined(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

std::optional<QString> uuidOf(const QMap<QString, QString>& info) {
    const auto it = info.constFind(QStringLiteral("uuid"));
    if (it == info.constEnd()) return std::nullopt;
    return *it;
}

qint64 versionOf(const QMap<QString, QString>& info) {
    bool ok = false;
    const qint64 v = info.value(QStringLiteral("version")).toLongLong(&ok);
    return ok ? v : 0;
}

qint64 wholeNumber(const nlohmann::ordered_json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) return qint64(v.get<double>());
    return 0;
}

// One row per key even when the file's table has no unique key on it.
void replaceKeyed(Database& db, const QString& table, const QString& keyColumn, const QStringList& columns,
                  const QVariantList& values) {
    QStringList quotedCols, marks;
    for (const QString& c : columns) {
        quotedCols << QLatin1Char('"') + c + QLatin1Char('"');
        marks << QStringLiteral("?");
    }
    db.transaction([&] {
        db.exec(QStringLiteral(R"(DELETE FROM "%1" WHERE "%2" = ?)").arg(table, keyColumn),
                {values.value(0)});
        db.exec(QStringLiteral(R"(INSERT INTO "%1" (%2) VALUES (%3))")
                    .arg(table, quotedCols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                values);
    });
}

} // namespace

IndexDb& IndexDb::instance() {
    static IndexDb s;
    return s;
}

IndexDb& indexDb() {
    return IndexDb::instance();
}

QString IndexDb::_uuid() const {
    return _dbInfo.value(QStringLiteral("uuid"), QStringLiteral("index"));
}

qint64 IndexDb::version() const {
    return versionOf(_dbInfo);
}

QString IndexDb::syncKey() const {
    return QStringLiteral("syncmap:ix:") + _uuid();
}

void IndexDb::_bump() {
    ++_revision;
    Q_EMIT revisionChanged(_revision);
}

void IndexDb::_close() {
    closeOutsideQuietly(_db);
    _db.reset();
    _path.reset();
    _dbInfo.clear();
}

void IndexDb::_save() {
    if (!_dir) return;
    nlohmann::ordered_json hub = nlohmann::ordered_json::object();
    hub["enabled"] = _enabled;
    if (_attached) hub["attached"] = _attached->toStdString();
    QSaveFile file(joined(*_dir, QStringLiteral("hub.json")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(JsonText::dump(hub).toUtf8());
    file.commit();
}

void IndexDb::init(const QString& documentsFolder) {
    ItemSync::registerApplier(QStringLiteral("ix"),
                              []() -> QCoro::Task<> { co_await IndexDb::instance().ixsyApply(); });
    const QString folder =
        QDir::toNativeSeparators(joined(QDir::cleanPath(documentsFolder), QStringLiteral("index_db")));
    if (_dir && *_dir == folder) return;
    _enabled = true;
    _attached.reset();
    _dir = folder;
    QDir().mkpath(folder);
    QFile hub(joined(folder, QStringLiteral("hub.json")));
    if (hub.exists() && hub.open(QIODevice::ReadOnly)) {
        const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(hub.readAll()));
        if (j.is_object()) {
            if (const auto it = j.find("enabled"); it != j.end() && it->is_boolean() && !it->get<bool>())
                _enabled = false;
            if (const auto it = j.find("attached"); it != j.end() && it->is_string())
                _attached = JsonText::qstr(it->get<std::string>());
        }
    }
    rescan();
}

std::optional<QString> IndexDb::_copyIntoFolder(const QString& source) {
    if (!_dir) return std::nullopt;
    QString name = StandardFolders::safeFolderName(QFileInfo(source).fileName());
    if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name = QStringLiteral("index.qrvi");
    const QFileInfo nameInfo(name);
    const QString stem = nameInfo.completeBaseName();
    const QString suffix = nameInfo.suffix().isEmpty() ? QString() : QLatin1Char('.') + nameInfo.suffix();
    QString target = joined(*_dir, name);
    for (int n = 2; QFileInfo::exists(target); ++n) {
        if (n > 999) return std::nullopt;
        target = joined(*_dir, QStringLiteral("%1-%2%3").arg(stem).arg(n).arg(suffix));
    }
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    std::shared_ptr<Database> src;
    try {
        // A clean copy through SQLite itself, so a pending journal of the source is included.
        src = openOutsideDatabase(source);
        src->exec(QStringLiteral("VACUUM INTO ?"), {part});
        closeOutsideQuietly(src);
    } catch (const std::exception&) {
        closeOutsideQuietly(src);
        QFile::remove(part);
        return std::nullopt;
    }
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        return std::nullopt;
    }
    return target;
}

void IndexDb::rescan() {
    if (!_dir) return;
    _close();
    if (_attached && !QFileInfo::exists(*_attached)) {
        const qsizetype cut =
            std::max(_attached->lastIndexOf(QLatin1Char('\\')), _attached->lastIndexOf(QLatin1Char('/')));
        const QString name = _attached->mid(cut + 1);
        const QString candidate = joined(*_dir, name);
        if (!name.isEmpty() && candidate != *_attached && QFileInfo(candidate).isFile()) {
            _attached = candidate;
            _save();
        }
    }
    if (_attached && QFileInfo(*_attached).isFile()) {
        bool usable = true;
        // A file outside the folder (an older setting) is the user's own: work on a copy of it.
        if (!isInsideFolder(*_attached, *_dir)) {
            if (const auto copy = _copyIntoFolder(*_attached)) {
                _attached = *copy;
                _save();
            } else {
                usable = false;
            }
        }
        std::shared_ptr<Database> db;
        try {
            // While its migration holds the file's write lock, it stays closed.
            if (usable && _termFixRunning != _attached) {
                db = openOutsideDatabase(*_attached, {.writable = true});
                const bool due = spiritFixDue(*db);
                if (due && QFileInfo(*_attached).size() <= spiritFixInlineBytes) {
                    spiritFixDb(*db);
                } else if (due && !_termFixTried.contains(*_attached)) {
                    closeOutsideQuietly(db);
                    db.reset();
                    _startTermFix(*_attached);
                }
                if (db) {
                    _dbInfo = readOutsideDbInfo(*db);
                    _db = db;
                    _path = _attached;
                }
            }
        } catch (const std::exception&) {
            closeOutsideQuietly(db);
            _db.reset();
            _dbInfo.clear();
            _path.reset();
        }
    }
    _bump();
}

void IndexDb::_startTermFix(const QString& path) {
    _termFixRunning = path;
    _termFixTried << path;
    whenFinished(QtConcurrent::run([path] { return spiritFixFile(path); }), this, [this, path](int) {
        if (_termFixRunning == path) _termFixRunning.reset();
        if (_attached == path) rescan();
    });
}

bool IndexDb::checkFile() {
    if (!_attached) return false;
    if (QFileInfo::exists(*_attached) == isOpen()) return false;
    rescan();
    return true;
}

bool IndexDb::importFile(const QString& path) {
    if (!_dir) return false;
    std::shared_ptr<Database> src;
    try {
        // A file from outside: a missing path is no database, and a damaged one is refused.
        if (!QFileInfo(path).isFile()) return false;
        src = openOutsideDatabase(path, {.quickCheck = true});
        const QMap<QString, QString> info = readOutsideDbInfo(*src);
        if (info.value(QStringLiteral("kind")) != QLatin1String("index")) {
            closeOutsideQuietly(src);
            return false;
        }
        if (_db && uuidOf(info) == uuidOf(_dbInfo)) {
            if (versionOf(info) <= version()) {
                closeOutsideQuietly(src);
                return true;
            }
            const QList<QVariantMap> entries = src->query(
                QStringLiteral(R"(SELECT "code", "figure", "json", "base_ver", "deleted" FROM "ix_entry")"));
            const QList<QVariantMap> links =
                src->query(QStringLiteral(R"(SELECT "token", "url" FROM "ix_ref_link")"));
            closeOutsideQuietly(src);
            _db->transaction([&] {
                _db->exec(QStringLiteral(R"(DELETE FROM "ix_entry")"));
                for (const QVariantMap& e : entries)
                    _db->exec(
                        QStringLiteral(
                            R"(INSERT INTO "ix_entry" ("code", "figure", "json", "base_ver", "deleted") )"
                            R"(VALUES (?, ?, ?, ?, ?))"),
                        {e.value(QStringLiteral("code")), e.value(QStringLiteral("figure")),
                         e.value(QStringLiteral("json")), e.value(QStringLiteral("base_ver")),
                         e.value(QStringLiteral("deleted"))});
                _db->exec(QStringLiteral(R"(DELETE FROM "ix_ref_link")"));
                for (const QVariantMap& l : links)
                    _db->exec(QStringLiteral(R"(INSERT INTO "ix_ref_link" ("token", "url") VALUES (?, ?))"),
                              {l.value(QStringLiteral("token")), l.value(QStringLiteral("url"))});
                for (auto it = info.constBegin(); it != info.constEnd(); ++it)
                    replaceKeyed(*_db, QStringLiteral("db_info"), QStringLiteral("k"),
                                 {QStringLiteral("k"), QStringLiteral("v")}, {it.key(), it.value()});
            });
            _dbInfo = info;
            _bump();
            return true;
        }
        closeOutsideQuietly(src);
        src.reset();
        const std::optional<QString> copy = _copyIntoFolder(path);
        if (!copy) return false;
        _attached = *copy;
        _enabled = true;
        _save();
        rescan();
        // A large copy opens once its term migration on a worker is done.
        return isOpen() || termFixPending();
    } catch (const std::exception&) {
        closeOutsideQuietly(src);
        return false;
    }
}

void IndexDb::_writeEdit(const QString& code, const QString& fieldsJson, const QString& author) {
    replaceKeyed(*_db, QStringLiteral("ix_edit"), QStringLiteral("code"),
                 {QStringLiteral("code"), QStringLiteral("fields"), QStringLiteral("updated_at"),
                  QStringLiteral("author")},
                 {code, fieldsJson, isoLocalNow(), author});
}

void IndexDb::_deleteEdit(const QString& code) {
    _db->exec(QStringLiteral(R"(DELETE FROM "ix_edit" WHERE "code" = ?)"), {code});
}

QMap<QString, qint64> IndexDb::_readApplied() {
    QMap<QString, qint64> applied;
    if (!_db) return applied;
    try {
        const auto row = _db->queryOne(QStringLiteral(R"(SELECT "v" FROM "ix_meta" WHERE "k" = ? LIMIT 1)"),
                                       {metaApplied});
        if (!row) return applied;
        const nlohmann::ordered_json j = JsonText::parse(row->value(QStringLiteral("v")).toString());
        if (!j.is_object()) return applied;
        for (const auto& [key, value] : j.items())
            applied.insert(JsonText::qstr(key), wholeNumber(value));
    } catch (const std::exception&) {
        return {};
    }
    return applied;
}

void IndexDb::_writeApplied(const QMap<QString, qint64>& applied) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto it = applied.constBegin(); it != applied.constEnd(); ++it)
        j[it.key().toStdString()] = it.value();
    try {
        replaceKeyed(*_db, QStringLiteral("ix_meta"), QStringLiteral("k"),
                     {QStringLiteral("k"), QStringLiteral("v")}, {metaApplied, JsonText::dump(j)});
    } catch (const std::exception&) {
    }
}

void IndexDb::saveEdit(const QString& code, const QVariantMap& fields) {
    if (!_db) return;
    const nlohmann::ordered_json fieldsJson = JsonText::parse(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(fields)).toJson(QJsonDocument::Compact)));
    try {
        if (fields.isEmpty())
            _deleteEdit(code);
        else
            _writeEdit(code, JsonText::dump(fieldsJson), QStringLiteral("me"));
    } catch (const std::exception&) {
    }
    const QString itemKey = QStringLiteral("c:") + code;
    ItemSync::Changes changes;
    if (fields.isEmpty()) {
        changes.emplace_back(itemKey, std::nullopt);
    } else {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["fields"] = fieldsJson;
        changes.emplace_back(itemKey, item);
    }
    const qint64 stamp = ItemSync::publish(syncKey(), changes);
    if (stamp != 0 && _db) {
        QMap<QString, qint64> applied = _readApplied();
        applied[itemKey] = stamp;
        _writeApplied(applied);
    }
}

QCoro::Task<int> IndexDb::ixsyApply() {
    if (!_db) co_return 0;
    const nlohmann::ordered_json items = ItemSync::read(syncKey());
    if (items.empty()) co_return 0;
    QMap<QString, qint64> applied = _readApplied();
    int count = 0;
    for (const auto& [id, item] : items.items()) {
        const QString key = JsonText::qstr(id);
        const qint64 ts = item.contains("ts") ? wholeNumber(item["ts"]) : 0;
        if (const auto it = applied.constFind(key); it != applied.constEnd() && *it >= ts) continue;
        if (!key.startsWith(QLatin1String("c:"))) continue;
        const QString code = key.mid(2);
        const bool removed = item.contains("del") && item["del"].is_boolean() && item["del"].get<bool>();
        const bool hasFields =
            item.contains("fields") && item["fields"].is_object() && !item["fields"].empty();
        try {
            if (removed || !hasFields)
                _deleteEdit(code);
            else
                _writeEdit(code, JsonText::dump(item["fields"]), QStringLiteral("sync"));
        } catch (const std::exception&) {
            continue;
        }
        applied[key] = ts;
        ++count;
    }
    if (count > 0) {
        _writeApplied(applied);
        _bump();
    }
    co_return count;
}

QMap<QString, QMap<QString, QString>> IndexDb::loadEdits() {
    QMap<QString, QMap<QString, QString>> edits;
    if (!_db) return edits;
    try {
        const QList<QVariantMap> rows =
            _db->query(QStringLiteral(R"(SELECT "code", "fields" FROM "ix_edit")"));
        for (const QVariantMap& row : rows) {
            const nlohmann::ordered_json j = JsonText::parse(row.value(QStringLiteral("fields")).toString());
            if (!j.is_object()) break;
            QMap<QString, QString> fields;
            for (const auto& [k, v] : j.items())
                fields.insert(JsonText::qstr(k), JsonText::of(v));
            edits.insert(row.value(QStringLiteral("code")).toString(), fields);
        }
    } catch (const std::exception&) {
    }
    return edits;
}

std::optional<QMap<QString, QString>> IndexDb::refLinks() {
    if (!_db || !_enabled) return std::nullopt;
    try {
        QMap<QString, QString> links;
        _db->forEach(QStringLiteral(R"(SELECT "token", "url" FROM "ix_ref_link")"), {},
                     [&links](const SqlCursor& c) { links.insert(c.text(0), c.text(1)); });
        return links;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> IndexDb::metaValue(const QString& key) {
    if (!_db || !_enabled) return std::nullopt;
    try {
        const auto row =
            _db->queryOne(QStringLiteral(R"(SELECT "v" FROM "ix_meta" WHERE "k" = ? LIMIT 1)"), {key});
        if (!row) return std::nullopt;
        const QVariant v = row->value(QStringLiteral("v"));
        if (v.isNull()) return std::nullopt;
        return v.toString();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QString> IndexDb::inventoryJson() {
    if (!_db || !_enabled) return std::nullopt;
    try {
        QStringList parts;
        _db->forEach(
            QStringLiteral(R"(SELECT "json" FROM "ix_entry" WHERE "deleted" = 0 ORDER BY "code" ASC)"), {},
            [&parts](const SqlCursor& c) {
                const QString json = c.text(0);
                if (!json.isEmpty()) parts << json;
            });
        return QStringLiteral(R"({"entries":[)") + parts.join(QLatin1Char(',')) + QStringLiteral("]}");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace zelvora
