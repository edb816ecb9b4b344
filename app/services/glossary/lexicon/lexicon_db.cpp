/*
 * Keeps the list of lexicon databases in the hub folder, with the version last applied and any
 * outside file linked to each. init() settles the folder, reads hub.json, puts the bundled
 * templates in place, then probes the files found and publishes the list through changed().
 * Lookups, language choice and update checks work on that list in memory, and changes to the links
 * are written back by _saveHub(). File reads and template writes in init() run on workers, so
 * after its waits it checks that the folder is still the one it started with. Version stamps and
 * the report of written rows to a hook complete the class.
 */
#include "services/glossary/lexicon/lexicon_db.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lex_file_ops.h"
#include "platform/asset_bundle.h"
#include "platform/standard_folders.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/shell/shell_opener.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/kill_point.h"
#include "util/path_util.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <sqlite3.h>

namespace zelvora {

namespace {

constexpr qint64 kHubJsonCap = 16LL * 1024 * 1024;
constexpr qint64 kManifestCap = 1LL * 1024 * 1024;
// A template unpacks to a few megabytes; anything far larger is not one.
constexpr qint64 kTemplateCap = 512LL * 1024 * 1024;

const QString kManifestAsset = QStringLiteral("assets/lexicon/manifest.json");

QString joined(const QString& folder, const QString& name) {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

// Paths are compared as text, so both sides of a comparison have to pass through this one form
// first.
QString cleaned(const QString& path) {
    return QDir::toNativeSeparators(QDir::cleanPath(path));
}

using lexfile::isRegularFile;
using lexfile::removeSidecars;

bool endsQrvl(const QString& name) {
    return name.endsWith(QLatin1String(".qrvl"), Qt::CaseInsensitive);
}

// One file name that stays in its folder.
bool safeName(const QString& name) {
    return isPlainPathComponent(name, true);
}

// Only a plain file directly inside the hub folder counts as an in-app database.
std::optional<QString> inAppPath(const QString& path, const QString& dir) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return std::nullopt;
    const QString p = cleaned(path);
    const QFileInfo info(p);
    // The parent must be the hub folder itself, so a file in a subfolder such as the template
    // backups does not count.
    if (cleaned(info.absolutePath()) != cleaned(dir) || !safeName(info.fileName())) return std::nullopt;
    if (!isRegularFile(p) || !isInsideFolder(p, dir)) return std::nullopt;
    // Callers store and compare this cleaned form; a path spelled differently in hub.json and in
    // the folder listing would otherwise appear twice.
    return p;
}

// ASCII digits only, and empty text is not a number. QChar::isDigit would also let other scripts'
// digits through, which the digit arithmetic below cannot handle.
bool isDigits(const QString& s) {
    if (s.isEmpty()) return false;
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return true;
}

// The last character stays even if it is a zero: "007" gives "7" and "000" gives "0".
QString stripZeros(const QString& s) {
    qsizetype i = 0;
    while (i + 1 < s.size() && s[i] == QLatin1Char('0')) ++i;
    return s.mid(i);
}

// Decimal comparison without a width limit: counting up may pass any integer type.
int compareDigits(const QString& a, const QString& b) {
    // With leading zeros gone the longer number is the larger, and at equal length text order is
    // number order: "0099" against "100" compares 2 digits with 3 and gives -1.
    const QString x = stripZeros(a), y = stripZeros(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return QString::compare(x, y);
}

// Adds one to a digit text, carrying from the right: "1299" turns both nines to 0 and the 2 to 3,
// giving "1300". When each digit was a nine, a 1 goes in front: "999" gives "1000". Expects digits
// only.
QString plusOne(const QString& digits) {
    QString s = stripZeros(digits);
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        if (s[i] != QLatin1Char('9')) {
            s[i] = QChar(s[i].unicode() + 1);
            return s;
        }
        s[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + s;
}

// Versions from a file's db_info become part of a backup's name: keep them one component.
QString nameSafeVersion(const QString& v) {
    // Other characters become '_', separators and dots included: "1.2/b" gives "1_2_b".
    QString out;
    for (const QChar c : v) {
        const bool keep = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                          (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                          (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('-') ||
                          c == QLatin1Char('_');
        out += keep ? c : QLatin1Char('_');
    }
    return out;
}

// Unpacks a template next to its target as ".part", then moves it over the target.
QString writeTemplate(const QString& asset, const QString& target) {
    // Failures come back as text and an empty text means success, so the function can run on a
    // worker and leave the throwing to _writeBundled().
    const std::optional<QByteArray> packed = AssetBundle::tryLoadBytes(asset);
    if (!packed) return QStringLiteral("asset not found: ") + asset;
    const std::optional<QByteArray> bytes = lexfile::gunzip(*packed, kTemplateCap);
    if (!bytes) return QStringLiteral("not a gzip template: ") + asset;
    const QString part = lexfile::startPart(target);
    const QString error = lexfile::writeWhole(*bytes, part);
    if (!error.isEmpty()) return error;
    killPoint("lextemplate.part");
    // The copy remembers the version it shipped with: while nothing is written it still equals it,
    // and only then may a later template replace the file.
    std::shared_ptr<Database> db;
    try {
        OutsideOpenOptions options;
        options.writable = true;
        db = openOutsideDatabase(part, options);
        db->exec(QStringLiteral("INSERT OR REPLACE INTO db_info (k, v) "
                                "SELECT 'bundled', v FROM db_info WHERE k = 'version'"));
        // Closed before the move: the data has to be in the file itself, and an open handle can
        // keep Windows from renaming it.
        db->close();
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        QFile::remove(part);
        lexfile::removeSidecars(part);
        return QStringLiteral("not a lexicon template: ") + asset + QStringLiteral(" (") + QString::fromUtf8(e.what()) +
               QLatin1Char(')');
    }
    // A journal left beside the old database would be taken by SQLite as belonging to the new one,
    // so the side files go before the new file arrives.
    lexfile::removeSidecars(target);
    // remove() also answers false when there was no target, which is fine; only a target that
    // still exists is an error. It has to be gone because QFile::rename does not overwrite.
    if (!QFile::remove(target) && QFileInfo::exists(target)) return QStringLiteral("cannot replace ") + target;
    if (!QFile::rename(part, target)) return QStringLiteral("cannot move ") + part;
    return {};
}

// Whether a file seeded from a template still holds only what the template shipped.
bool untouchedSinceSeeding(const QString& path) {
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        const QMap<QString, QString> info = readOutsideDbInfo(*db);
        closeOutsideQuietly(db);
        // writeTemplate() stores the shipped version under "bundled", so the two are equal until a
        // write sets a new version. A file without the mark, or one that cannot be read, counts as
        // edited and is kept by the seeding.
        return info.contains(QStringLiteral("bundled")) &&
               info.value(QStringLiteral("bundled")) == info.value(QStringLiteral("version"));
    } catch (const std::exception&) {
        closeOutsideQuietly(db);
        return false;
    }
}

QString lexiconTextOf(const nlohmann::ordered_json& v) {
    return JsonText::of(v);
}

// A missing or null key gives an empty map, while another type throws, which makes _initImpl()
// ignore the whole hub file.
QMap<QString, QString> textMap(const nlohmann::ordered_json& j, const char* key) {
    QMap<QString, QString> out;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out;
    if (!it->is_object()) throw std::runtime_error(std::string("not an object: ") + key);
    for (const auto& [k, v] : it->items()) out.insert(JsonText::qstr(k), lexiconTextOf(v));
    return out;
}

nlohmann::ordered_json jsonMap(const QMap<QString, QString>& m) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    for (auto it = m.constBegin(); it != m.constEnd(); ++it) j[it.key().toStdString()] = it.value().toStdString();
    return j;
}

// None for a file that is missing, not plain, unreadable or over the cap. The read is bounded as
// well, in case the file grows after its size was checked.
std::optional<QByteArray> readCapped(const QString& path, qint64 cap) {
    if (!isRegularFile(path)) return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > cap) return std::nullopt;
    return f.read(cap);
}

} // namespace

LexiconDb& LexiconDb::instance() {
    static LexiconDb s;
    return s;
}

LexiconDb& lexiconDb() {
    return LexiconDb::instance();
}

// Tries the shell's documents folder first, then the folder handed to init(), then the standard
// documents path. An error or an empty answer from the shell only moves on to the next choice.
QCoro::Task<QString> LexiconDb::_baseDir() {
    try {
        const std::optional<QString> d = ShellOpener::documentsFolder();
        if (d && !d->isEmpty()) co_return *d;
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("docsDir failed: %1").arg(QString::fromUtf8(e.what())));
    }
    // A copy first: g++ 12 moves from the member named in a co_return, emptying it.
    if (_initDir && !_initDir->isEmpty()) {
        const QString given = *_initDir;
        co_return given;
    }
    co_return StandardFolders::documents();
}

QString LexiconDb::_hub() const {
    return joined(_dir(), QStringLiteral("hub.json"));
}

// No failure leaves this coroutine as an exception; it is logged. Callers that need the folder
// test _dirPath afterwards.
QCoro::Task<> LexiconDb::init(QString baseFolder) {
    try {
        co_await _initImpl(std::move(baseFolder));
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("init failed: %1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        debugLog("LEX", QStringLiteral("init failed"));
    }
}

QCoro::Task<> LexiconDb::_initImpl(QString baseFolder) {
    // Kept for later calls without an argument, since the other methods call init() that way. It
    // takes effect only when the shell names no documents folder.
    if (!baseFolder.isEmpty()) _initDir = baseFolder;
    const QString base = co_await _baseDir();
    const QString dir = cleaned(base + QStringLiteral("/lexicon_db"));
    if (_dirPath != dir) {
        // The links belong to the folder's databases: another folder starts without them.
        _applied.clear();
        _files.clear();
        _ext.clear();
        _extSync.clear();
        _extState.clear();
    }
    // Set before the first wait that follows, so a second init for another folder shows up as a
    // difference in the checks below.
    _dirPath = dir;
    if (!QDir().mkpath(dir)) throw std::runtime_error("cannot create " + dir.toStdString());

    QStringList candidates;
    if (QFileInfo::exists(_hub())) {
        try {
            const std::optional<QByteArray> raw = readCapped(_hub(), kHubJsonCap);
            if (!raw) throw std::runtime_error("unreadable");
            const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(*raw));
            if (!j.is_object()) throw std::runtime_error("not an object");
            QStringList listed;
            if (const auto it = j.find("files"); it != j.end() && !it->is_null()) {
                if (!it->is_array()) throw std::runtime_error("files is not a list");
                for (const auto& item : *it) listed << lexiconTextOf(item);
            }
            // The maps are read into locals and moved into the members only after the whole file
            // has passed, so a bad entry cannot leave half of the links replaced.
            auto applied = textMap(j, "applied");
            auto ext = textMap(j, "ext");
            auto extSync = textMap(j, "extSync");
            for (const QString& p : std::as_const(listed)) {
                if (const auto inside = inAppPath(p, dir)) {
                    if (!candidates.contains(*inside)) candidates << *inside;
                } else {
                    debugLog("LEX", QStringLiteral("hub: skipped path=%1").arg(p));
                }
            }
            _applied = std::move(applied);
            _ext = std::move(ext);
            _extSync = std::move(extSync);
        } catch (const std::exception& e) {
            // Without a usable hub file the databases are still found by the folder listing below;
            // only the order is lost, and the links stay as they were before the read.
            candidates.clear();
            debugLog("LEX", QStringLiteral("hub.json ignored: %1").arg(QString::fromUtf8(e.what())));
        }
    }

    // Runs before the folder is listed, so freshly written templates are found in the same pass.
    co_await _seedBundled(dir);
    if (_dirPath != dir) co_return;  // another init moved the hub meanwhile

    const QFileInfoList listing =
        QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Files named in hub.json are already candidates and keep their order; others in the folder
    // follow by name.
    for (const QFileInfo& fi : listing) {
        if (!endsQrvl(fi.fileName())) continue;
        const auto p = inAppPath(fi.filePath(), dir);
        if (p && !candidates.contains(*p)) candidates << *p;
    }

    // Read on a worker: a file another program is writing holds each read for up to the busy
    // timeout, and the screen that asked for the list must go on meanwhile.
    QFuture<QList<std::optional<LexFile>>> reading = QtConcurrent::run([candidates] {
        QList<std::optional<LexFile>> out;
        for (const QString& p : candidates) out << _read(p);
        return out;
    });
    const QList<std::optional<LexFile>> read = co_await reading;
    if (_dirPath != dir) co_return;
    _files.clear();
    QStringList seen;
    for (const std::optional<LexFile>& f : read) {
        // The first file with a uuid wins, so of two copies the one listed in hub.json goes before
        // one found only in the folder. The uuid has to be unique here because the links and
        // applied versions are keyed by it.
        if (!f || seen.contains(f->uuid)) continue;
        seen << f->uuid;
        _files << *f;
    }

    // States are not stored in the hub file; they are worked out anew for each listed file after
    // the sync.
    _extState.clear();
    co_await _syncAllExternal();
    if (_dirPath != dir) co_return;
    for (const LexFile& f : std::as_const(_files)) _stateOf(f);
    debugLog("LEX", QStringLiteral("init: dir=%1 files=%2").arg(dir).arg(_files.size()));
    Q_EMIT changed();
}

// Reads the manifest of shipped templates once and answers from the cache afterwards. A failure is
// cached too, as an empty list, so it is logged once and then means that there is nothing to seed.
QCoro::Task<QList<QVariantMap>> LexiconDb::bundled() {
    if (_manifestCache) {
        const QList<QVariantMap> cached = *_manifestCache;  // a copy: see _baseDir
        co_return cached;
    }
    QList<QVariantMap> out;
    try {
        const std::optional<QByteArray> raw = AssetBundle::tryLoadBytes(kManifestAsset);
        if (!raw || raw->size() > kManifestCap) throw std::runtime_error("no manifest");
        const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(*raw));
        if (!j.is_object() || !j.contains("files") || !j["files"].is_array())
            throw std::runtime_error("manifest without files");
        for (const auto& item : j["files"]) {
            if (!item.is_object()) throw std::runtime_error("manifest entry is not an object");
            QVariantMap m;
            for (const auto& [k, v] : item.items()) m.insert(JsonText::qstr(k), lexiconTextOf(v));
            out << m;
        }
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("manifest: %1").arg(QString::fromUtf8(e.what())));
        // Drops the entries read before the faulty one, so a manifest counts as a whole or not at
        // all.
        out.clear();
    }
    _manifestCache = out;
    co_return out;
}

// For each manifest entry, writes the template when its file is missing, or when the template is
// newer and the file still holds only what was shipped. A failed write throws out of the loop and
// ends the seeding, but init() goes on with the files that are there.
QCoro::Task<> LexiconDb::_seedBundled(QString dir) {
    try {
        const QList<QVariantMap> entries = co_await bundled();
        for (const QVariantMap& entry : entries) {
            const QString file = entry.value(QStringLiteral("file")).toString();
            // The manifest names files of this folder only, and only databases.
            if (!safeName(file) || !endsQrvl(file)) {
                debugLog("LEX", QStringLiteral("seed: skipped file=%1").arg(file));
                continue;
            }
            const QString target = joined(dir, file);
            // exists() follows links and answers false for a link whose target is gone; the second
            // test catches that case, so the link is not treated as a free name.
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
                if (!isRegularFile(target)) {
                    debugLog("LEX", QStringLiteral("seed: not a plain file target=%1").arg(target));
                    continue;
                }
                // On a worker, as the reads of the init: a write elsewhere may hold the file.
                struct Probed {
                    std::optional<LexFile> file;
                    ReadOutcome outcome = ReadOutcome::Foreign;
                };
                QFuture<Probed> probing = QtConcurrent::run([target] {
                    Probed p;
                    p.file = _probe(target, p.outcome);
                    return p;
                });
                const Probed probed = co_await probing;
                const ReadOutcome outcome = probed.outcome;
                const std::optional<LexFile>& old = probed.file;
                // A locked or damaged file may still hold the user's entries, so it is not
                // replaced by a template.
                if (outcome == ReadOutcome::Unreadable) {
                    debugLog("LEX", QStringLiteral("seed: kept unreadable target=%1").arg(target));
                    continue;
                }
                if (old) {
                    // Versions may have 12 or 14 digits. Padding makes them comparable:
                    // 202501010900 becomes 20250101090000, which is older than 20250101090030. If
                    // either is not a plain number, text order decides.
                    const QString tv = _ver14(entry.value(QStringLiteral("version")).toString());
                    const QString fv = _ver14(old->version);
                    const bool newer = isDigits(tv) && isDigits(fv) ? compareDigits(tv, fv) > 0
                                                                    : QString::compare(tv, fv) > 0;
                    if (!newer) continue;
                    if (!untouchedSinceSeeding(target)) {
                        debugLog("LEX", QStringLiteral("seed: kept edited file=%1 version=%2 template=%3")
                                            .arg(file, old->version, entry.value(QStringLiteral("version")).toString()));
                        continue;
                    }
                    // The replaced copy is kept under its old version, such as
                    // name.qrvl.202501010900. Neither the folder listing nor inAppPath() looks
                    // into subfolders, so these copies do not show up as databases.
                    const QString bak = joined(dir, QStringLiteral("_bak_bundle"));
                    QDir().mkpath(bak);
                    const QString kept =
                        lexfile::copyDatabase(target, joined(bak, file + QLatin1Char('.') + nameSafeVersion(old->version)));
                    if (!kept.isEmpty()) debugLog("LEX", QStringLiteral("seed: backup failed: %1").arg(kept));
                }
            }
            co_await _writeBundled(entry, target);
        }
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("seed stopped: %1").arg(QString::fromUtf8(e.what())));
    }
}

QCoro::Task<> LexiconDb::_writeBundled(QVariantMap entry, QString target) {
    const QString asset = entry.value(QStringLiteral("asset")).toString();
    QFuture<QString> job = QtConcurrent::run([asset, target] { return writeTemplate(asset, target); });
    const QString error = co_await job;
    // Thrown here on the awaiting side, which makes _seedBundled() stop with the remaining
    // templates unwritten.
    if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
    debugLog("LEX", QStringLiteral("seed: wrote file=%1").arg(QFileInfo(target).fileName()));
}

// For callers that need only the file or nothing; _seedBundled() uses _probe() directly because it
// must tell a foreign file from an unreadable one.
std::optional<LexFile> LexiconDb::_read(const QString& path) {
    ReadOutcome outcome = ReadOutcome::Foreign;
    return _probe(path, outcome);
}

std::optional<LexFile> LexiconDb::_probe(const QString& path, ReadOutcome& outcome) {
    // The outcome starts as Foreign and changes only on success or on an error that may hide a
    // real lexicon, so the plain early returns need not set it.
    outcome = ReadOutcome::Foreign;
    if (path.isEmpty() || !isRegularFile(path)) return std::nullopt;
    std::shared_ptr<Database> db;
    try {
        // Lexicon files are only read: nothing is created, no trigger or view runs.
        db = openOutsideDatabase(path);
        const QMap<QString, QString> info = readOutsideDbInfo(*db);
        // Without a uuid the file could not be linked, applied or told apart from others, so it
        // does not count as a lexicon.
        if (info.value(QStringLiteral("kind")) != QLatin1String("lexicon") ||
            info.value(QStringLiteral("uuid")).isEmpty()) {
            closeOutsideQuietly(db);
            return std::nullopt;
        }
        QMap<QString, int> glossaries;
        // Counts live entries only. The cast and the fallback to 0 make a NULL flag or one stored
        // as text count like a number, so entries without a flag are included.
        db->forEach(QStringLiteral("SELECT glossary, COUNT(*) FROM lx_entry "
                                   "WHERE COALESCE(CAST(deleted AS INTEGER), 0) = 0 GROUP BY glossary"),
                    {}, [&glossaries](const SqlCursor& c) { glossaries.insert(c.text(0), int(c.int64(1))); });
        closeOutsideQuietly(db);

        LexFile f;
        f.path = path;
        f.uuid = info.value(QStringLiteral("uuid"));
        f.version = info.value(QStringLiteral("version"));
        // Accepts either separator. When there is none, both searches give -1 and the name starts
        // at 0, the whole path.
        const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
        const QString fileName = path.mid(cut + 1);
        f.nameKo = info.value(QStringLiteral("name_ko"));
        // The Korean name falls back to the file name and the English one to the Korean, so
        // neither is empty for a listed file.
        if (f.nameKo.isEmpty()) f.nameKo = fileName;
        f.nameEn = info.value(QStringLiteral("name_en"));
        if (f.nameEn.isEmpty()) f.nameEn = f.nameKo;
        f.glossaries = glossaries;
        f.lang = info.value(QStringLiteral("lang"));
        if (f.lang.isEmpty()) f.lang = QStringLiteral("ko");
        f.role = info.value(QStringLiteral("role"));
        // A file without a role gets one from its uuid: "translit" anywhere in it makes it a
        // transliteration file, otherwise it is a glossary.
        if (f.role.isEmpty())
            f.role = f.uuid.contains(QLatin1String("translit")) ? QStringLiteral("translit") : QStringLiteral("glossary");
        outcome = ReadOutcome::Lexicon;
        return f;
    } catch (const SqlError& e) {
        closeOutsideQuietly(db);
        // Not SQLite, or SQLite without the lexicon tables: foreign. Anything else (a journal left by
        // a crashed write, a lock, a damaged page) may still hold the user's entries.
        const int primary = e.code() & 0xff;
        // Extended codes keep the primary code in their low byte: 517, SQLITE_BUSY_SNAPSHOT, gives
        // 517 & 0xff = 5, SQLITE_BUSY, so the file counts as Unreadable and not as Foreign.
        if (primary != SQLITE_NOTADB && primary != SQLITE_ERROR) outcome = ReadOutcome::Unreadable;
        debugLog("LEX", QStringLiteral("read refused: path=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
        return std::nullopt;
    } catch (const std::exception& e) {
        closeOutsideQuietly(db);
        outcome = ReadOutcome::Unreadable;
        debugLog("LEX", QStringLiteral("read refused: path=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
        return std::nullopt;
    }
}

// Writes the file list and the three maps to hub.json. QSaveFile replaces the old file only on
// commit, so a failed save leaves the earlier one, while the state in memory keeps the new values.
void LexiconDb::_saveHub() {
    if (!_dirPath) return;
    try {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        nlohmann::ordered_json paths = nlohmann::ordered_json::array();
        for (const LexFile& f : std::as_const(_files)) paths.push_back(f.path.toStdString());
        j["files"] = paths;
        j["applied"] = jsonMap(_applied);
        j["ext"] = jsonMap(_ext);
        j["extSync"] = jsonMap(_extSync);
        QSaveFile file(_hub());
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(JsonText::dump(j).toUtf8());
        if (!file.commit()) debugLog("LEX", QStringLiteral("hub save failed: %1").arg(_hub()));
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("hub save failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Three states for a linked file: "missing" when the folder that should hold it is not there,
// "same" when the outside file has the same version, and "app" otherwise, which includes an
// outside file that is absent or unreadable. A file without a link has no entry at all.
void LexiconDb::_stateOf(const LexFile& file) {
    const QString extPath = _ext.value(file.uuid);
    if (extPath.isEmpty()) {
        _extState.remove(file.uuid);
        return;
    }
    if (!QFileInfo(QFileInfo(extPath).absolutePath()).isDir()) {
        _extState[file.uuid] = QStringLiteral("missing");
        return;
    }
    const std::optional<LexFile> outside = _read(extPath);
    _extState[file.uuid] =
        outside && outside->version == file.version ? QStringLiteral("same") : QStringLiteral("app");
}

// --- language ------------------------------------------------------------------------------

bool LexiconDb::_sameLang(const QString& a, const QString& b) {
    const QString x = a.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    const QString y = b.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
    if (x == y) return true;
    // Past this point the base languages match. A bare language matches any region, but two
    // different regions do not: "ko" and "ko-KR" are the same, "zh-CN" and "zh-TW" are not. So two
    // codes may both match "zh" without matching each other.
    if (x.section(QLatin1Char('-'), 0, 0) != y.section(QLatin1Char('-'), 0, 0)) return false;
    if (x.contains(QLatin1Char('-'))) return !y.contains(QLatin1Char('-'));
    return true;
}

// An unset selection follows the interface language.
QString LexiconDb::selLang() const {
    return _selLang.value_or(L10nService::instance().uiLanguage());
}

bool LexiconDb::selIsUi() const {
    return !_selLang || _sameLang(*_selLang, L10nService::instance().uiLanguage());
}

// Choosing the interface language clears the selection instead of storing it, so the list goes on
// following the interface if its language changes later.
void LexiconDb::setSelLang(const QString& lang) {
    if (_sameLang(lang, L10nService::instance().uiLanguage()))
        _selLang.reset();
    else
        _selLang = lang;
    Q_EMIT changed();
}

void LexiconDb::resetSelLang() {
    // Without a selection nothing changes, so no signal goes out.
    if (!_selLang) return;
    _selLang.reset();
    Q_EMIT changed();
}

// --- lookups -------------------------------------------------------------------------------

QList<LexFile> LexiconDb::langFiles() const {
    const QString lang = selLang();
    QList<LexFile> out;
    for (const LexFile& f : _files)
        if (_sameLang(f.lang, lang)) out << f;
    return out;
}

// The first match in list order wins. The file is checked on disk because the list dates from the
// last init and the file may have gone since.
std::optional<LexFile> LexiconDb::fileFor(const QString& role, const std::optional<QString>& lang) const {
    const QString l = lang.value_or(selLang());
    for (const LexFile& f : _files)
        if (f.role == role && _sameLang(f.lang, l) && QFileInfo::exists(f.path)) return f;
    return std::nullopt;
}

// Prefers a file in the interface language and otherwise takes the first of that role in any
// language, so it ignores the selected language.
std::optional<LexFile> LexiconDb::anyFor(const QString& role) const {
    if (auto f = fileFor(role, L10nService::instance().uiLanguage())) return f;
    for (const LexFile& f : _files)
        if (f.role == role && QFileInfo::exists(f.path)) return f;
    return std::nullopt;
}

// Any difference counts, an older version on disk included, and so does a database that was never
// applied. After undoLast() the earlier answer returns, because it restores the entry compared
// here.
bool LexiconDb::needsUpdate(const LexFile& file) const {
    const auto it = _applied.constFind(file.uuid);
    return it == _applied.constEnd() || *it != file.version;
}

bool LexiconDb::anyNeedsUpdate() const {
    const QList<LexFile> files = langFiles();
    return std::any_of(files.begin(), files.end(), [this](const LexFile& f) { return needsUpdate(f); });
}

// --- removal -------------------------------------------------------------------------------

QCoro::Task<> LexiconDb::detach(QString uuid) {
    try {
        if (!_dirPath) co_await init();
        if (!_dirPath) co_return;
        const QString dir = *_dirPath;
        // Runs backwards so that removing an entry does not shift those still to be looked at.
        for (qsizetype i = _files.size() - 1; i >= 0; --i) {
            if (_files[i].uuid != uuid) continue;
            const QString path = _files[i].path;
            if (inAppPath(path, dir)) {
                if (!QFile::remove(path)) debugLog("LEX", QStringLiteral("detach: cannot delete %1").arg(path));
                removeSidecars(path);
            }
            _files.removeAt(i);
        }
        _applied.remove(uuid);
        _ext.remove(uuid);
        _extSync.remove(uuid);
        _extState.remove(uuid);
        _saveHub();
        Q_EMIT changed();
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("detach failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// --- version stamps ------------------------------------------------------------------------

QString LexiconDb::_stamp14() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
}

// Pads a minute stamp with zero seconds so that it lines up with a 14-digit one; other text passes
// unchanged.
QString LexiconDb::_ver14(const QString& v) {
    return v.size() == 12 && isDigits(v) ? v + QStringLiteral("00") : v;
}

// Gives a version above the old one whenever the old one is a number, even if the clock stands
// behind it. Old 202501010900 at 09:00:30 the same day equals the minute stamp, so seconds are
// added: 20250101090030. A second write in that minute compares 14 digits with 12, finds the old
// one larger and counts up to 20250101090031. An old version that is not a number is simply
// replaced by the stamp.
QString LexiconDb::nextVer(const QString& old) {
    const QDateTime now = QDateTime::currentDateTime();
    QString s = now.toString(QStringLiteral("yyyyMMddHHmm"));
    if (s == old) s += now.toString(QStringLiteral("ss"));
    if (!isDigits(old)) return s;
    return compareDigits(old, s) >= 0 ? plusOne(old) : s;
}

QString LexiconDb::msIso(qint64 ms) {
    return isoTime(QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime), 0);
}

namespace {

// Held inside a function so that it is built on first use, whatever the order in which other
// static objects start up.
LexiconWriteHook& writeHook() {
    static LexiconWriteHook hook;
    return hook;
}

} // namespace

// Replaces the earlier hook; an empty one turns the reports off, since reportWrite() then returns
// before opening the file.
void setLexiconWriteHook(LexiconWriteHook hook) {
    writeHook() = std::move(hook);
}

// Reads back the rows that carry the given version, which are those the write stamped with it, and
// hands them to the hook. Deleted rows are included with their flag set, so the receiver learns of
// removals too. Errors deriving from std::exception, from the read or from the hook, are logged
// and do not reach the writer.
void LexiconDb::reportWrite(const QString& path, const QString& version) {
    const LexiconWriteHook hook = writeHook();
    if (!hook) return;
    QList<LexSyncRow> rows;
    std::shared_ptr<Database> db;
    try {
        db = openOutsideDatabase(path);
        db->forEach(QStringLiteral("SELECT glossary, term, value, note, source, author, deleted, updated_at FROM "
                                   "lx_entry WHERE ver = ?"),
                    {version}, [&](const SqlCursor& c) {
                        LexSyncRow r;
                        r.glossary = c.optText(0).value_or(QString());
                        r.term = c.optText(1).value_or(QString());
                        r.value = c.optText(2).value_or(QString());
                        r.note = c.optText(3).value_or(QString());
                        r.source = c.optText(4).value_or(QString());
                        r.author = c.optText(5).value_or(QString());
                        r.deleted = c.optInt64(6).value_or(0) != 0;
                        const QDateTime at = parseIsoTime(c.optText(7).value_or(QString()).trimmed());
                        // A missing or unreadable time becomes 0, so such a row counts as older
                        // than dated ones.
                        r.updatedMs = at.isValid() ? at.toMSecsSinceEpoch() : 0;
                        rows.append(std::move(r));
                    });
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("report skipped: file=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
        // Rows read before the error are dropped, so the hook does not take part of a write for
        // the whole.
        rows.clear();
    }
    // Closed before the hook runs, so a hook that opens the same file does not meet this
    // connection.
    closeOutsideQuietly(db);
    if (rows.isEmpty()) return;
    try {
        hook(rows);
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("report hook failed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The number grows with each call, so a listener can tell a new tick from one it has already
// handled.
void LexiconDb::raiseSyncTick() {
    ++_syncTick;
    Q_EMIT syncTickChanged(_syncTick);
}

} // namespace zelvora
