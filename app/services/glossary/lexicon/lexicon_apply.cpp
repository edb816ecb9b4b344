// Comparing a lexicon database with the app's domain glossaries, applying it after a verified
// backup, undoing the last apply and exporting the lines in which the app differs.
#include "services/glossary/lexicon/lexicon_db.h"

#include "db/outside_database.h"
#include "services/glossary/lexicon/lex_text.h"
#include "services/settings/app_settings.h"
#include "util/debug_log.h"
#include "util/iso_time.h"
#include "util/json_text.h"
#include "util/state_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace zelvora {

namespace lexapply {

// Apply deletes the oldest backups beyond this count once it has written a new one: with 12 files,
// its loop removes indexes 0 and 1. Since each undo uses up one backup, this also bounds how far
// back undo can go.
constexpr int kKeptBackups = 10;
// Undo refuses a backup larger than this before reading it into memory.
constexpr qint64 kBackupCap = 64LL * 1024 * 1024;

// Glossary text holds one entry per line, so a break inside a term or value would cut the entry in
// two. Each run of breaks becomes one space: "a\r\n\r\nb" gives "a b".
QString oneLine(const QString& s) {
    // Most texts hold no line break: skip the pattern for them.
    if (!s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r'))) return s.trimmed();
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    QString out = s;
    return out.replace(breaks, QStringLiteral(" ")).trimmed();
}

// A NULL column reads as empty text, so the entry loop can treat a missing glossary or term like
// an empty one.
QString sqlText(const SqlCursor& c, int i) {
    return c.optText(i).value_or(QString());
}

// "<folder>/<prefix><stamp>.<ext>", or with "_02", "_03" … before the extension when taken, so two
// files within a second both stay and their names still sort in time order.
QString freeName(const QString& folder, const QString& prefix, const QString& ext) {
    const QString stem = folder + QLatin1Char('/') + prefix + LexiconDb::_stamp();
    QString path = stem + ext;
    // The unnumbered name sorts before its numbered siblings because '.' comes before '_' in
    // character order, and the padding puts _09 before _10. undoLast() relies on that order to
    // find the newest backup.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QLatin1Char('_') + QString::number(n).rightJustified(2, QLatin1Char('0')) + ext;
    return QDir::toNativeSeparators(path);
}

// QSaveFile writes to a temporary file and moves it onto the path only in commit(), so a failed or
// short write leaves no half-written file under the final name.
bool writeText(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

// A missing or null key gives an empty list, while a wrong type throws. undoLast() turns the throw
// into a refusal before it has changed a glossary, so a damaged list is not taken for a short one.
QStringList textList(const nlohmann::ordered_json& j, const char* key) {
    QStringList out;
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out;
    if (!it->is_array()) throw std::runtime_error(std::string(key) + " is not a list");
    for (const auto& v : *it) {
        if (!v.is_string()) throw std::runtime_error(std::string(key) + " holds a non-text");
        out << JsonText::qstr(v.get<std::string>());
    }
    return out;
}

} // namespace lexapply

// The pointer leads into the diff's own vector: it is valid only while the diff lives and the
// vector does not grow. Null when no compared glossary has the name, which includes one left out
// by the `only` filter.
const LexGlossDiff* LexDiff::find(const QString& name) const {
    for (const LexGlossDiff& g : glossaries)
        if (g.name == name) return &g;
    return nullptr;
}

// Counts entries, not glossaries: two glossaries with 3 and 4 added terms give 7. The two counters
// below work alike.
int LexDiff::added() const {
    int n = 0;
    for (const LexGlossDiff& g : glossaries) n += int(g.added.size());
    return n;
}

int LexDiff::changed() const {
    int n = 0;
    for (const LexGlossDiff& g : glossaries) n += int(g.changed.size());
    return n;
}

int LexDiff::removed() const {
    int n = 0;
    for (const LexGlossDiff& g : glossaries) n += int(g.removed.size());
    return n;
}

bool LexDiff::hasChange() const {
    for (const LexGlossDiff& g : glossaries)
        if (g.hasChange()) return true;
    return false;
}

// Local time at a fixed width with the year first, so sorting names as text sorts them by time:
// 20250131_235959 comes before 20250201_000000.
QString LexiconDb::_stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
}

// Folds the rows of lx_entry into one state per term. Rows come oldest first, those without
// updated_at before the dated ones, and a later row overwrites an earlier one, so the newest
// decides between a value and a deletion. `diff` only receives the count of skipped terms. A
// failure closes the database and goes on to the caller.
LexEntries LexiconDb::_loadEntries(const LexFile& file, LexDiff& diff) {
    std::shared_ptr<Database> db;
    LexEntries out;
    try {
        db = openOutsideDatabase(file.path);
        // This default holds only while lx_meta gives no list of its own. A JSON array under
        // apply_exclude replaces it entirely, so an empty array excludes nothing.
        QSet<QString> excluded{QStringLiteral("타비르 용어 교정")};
        if (db->tableExists(QStringLiteral("lx_meta"))) {
            const QVariant raw = db->scalar(QStringLiteral("SELECT v FROM lx_meta WHERE k = 'apply_exclude'"));
            if (raw.isValid() && !raw.isNull()) {
                const nlohmann::ordered_json j = JsonText::parse(raw.toString());
                if (j.is_array()) {
                    excluded.clear();
                    for (const auto& item : j) excluded.insert(JsonText::of(item));
                }
            }
        }
        db->forEach(QStringLiteral("SELECT glossary, term, value, deleted FROM lx_entry "
                                   "ORDER BY COALESCE(updated_at, ''), id"),
                    {}, [&](const SqlCursor& c) {
                        const QString glossary = lexapply::sqlText(c, 0);
                        const QString term = lexapply::oneLine(lexapply::sqlText(c, 1));
                        if (glossary.isEmpty() || term.isEmpty() || excluded.contains(glossary)) return;
                        // Entry lines are split at their first '=', so a term "a=b" would be read
                        // back as the term "a". Such a term is counted and not applied.
                        if (term.contains(QLatin1Char('='))) {
                            ++diff.skipped;
                            return;
                        }
                        // No value marks a deletion, which differs from an empty text: diff()
                        // lists the first under removed and compares the second like other values.
                        // A NULL in the deleted column counts as not deleted.
                        std::optional<QString> value;
                        if (c.optInt64(3).value_or(0) == 0) value = lexapply::oneLine(lexapply::sqlText(c, 2));
                        auto it = out.glossaries.find(glossary);
                        if (it == out.glossaries.end()) {
                            out.order << glossary;
                            it = out.glossaries.insert(glossary, {});
                        }
                        // A term keeps the place of its first row, although its value comes from
                        // its last.
                        if (!it->values.contains(term)) it->terms << term;
                        it->values.insert(term, value);
                    });
        closeOutsideQuietly(db);
    } catch (...) {
        closeOutsideQuietly(db);
        throw;
    }
    return out;
}

namespace lexapply {

// Entry lines in text order and by term; the first line of a term wins.
void parseInto(const QString& text, QStringList& order, QHash<QString, QString>& values) {
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        // Only the first '=' separates: "a=b=c" gives the term "a" and the value "b=c". Lines
        // without one, or starting with it, hold no entry; apply() carries them along unchanged.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        const QString term = line.left(eq).trimmed().toString();
        if (term.isEmpty() || values.contains(term)) continue;
        values.insert(term, line.mid(eq + 1).trimmed().toString());
        order << term;
    }
}

} // namespace lexapply

QList<QPair<QString, QString>> LexiconDb::_parse(const QString& text) {
    QStringList order;
    QHash<QString, QString> values;
    lexapply::parseInto(text, order, values);
    QList<QPair<QString, QString>> out;
    out.reserve(order.size());
    for (const QString& term : std::as_const(order)) out.append({term, values.value(term)});
    return out;
}

// Compares the database with the app's current text and changes neither. A term lands in at most
// one list: removed when the database deleted it and the app has it, added when the app lacks it,
// changed when the values differ. Glossaries without a difference are returned too, so callers ask
// hasChange().
QCoro::Task<LexDiff> LexiconDb::diff(LexFile file, std::optional<QSet<QString>> only) {
    LexDiff d;
    const LexEntries entries = _loadEntries(file, d);
    const AppSettings& settings = appSettings();
    const QStringList appNames = settings.domainGlossaryNames();
    for (const QString& name : entries.order) {
        if (only && !only->contains(name)) continue;
        LexGlossDiff g;
        g.name = name;
        g.exists = appNames.contains(name);
        QStringList appTerms;
        QHash<QString, QString> appValues;
        if (g.exists) lexapply::parseInto(settings.domainGlossaryContent(name), appTerms, appValues);
        const LexEntries::Glossary& db = *entries.glossaries.constFind(name);
        for (const QString& term : db.terms) {
            const std::optional<QString>& value = *db.values.constFind(term);
            const auto appIt = appValues.constFind(term);
            if (!value) {
                if (appIt != appValues.constEnd()) g.removed.append({term, *appIt, QString()});
            } else if (appIt == appValues.constEnd()) {
                g.added.append({term, QString(), *value});
            } else if (*appIt != *value) {
                g.changed.append({term, *appIt, *value});
            }
        }
        // Deleted terms are keys of db.values as well, so a term listed under removed does not
        // turn up here a second time.
        for (const QString& term : std::as_const(appTerms))
            if (!db.values.contains(term)) g.appOnly << term;
        d.glossaries.push_back(std::move(g));
    }
    co_return d;
}

// Follows the diff it is handed: the text is read afresh, but which terms to add, change or remove
// was settled in diff(). The order matters: the backup is written and checked first, then the
// glossaries change, then the applied version is saved, and old backups go last. A failed backup
// therefore changes no glossary.
QCoro::Task<> LexiconDb::apply(LexFile file, LexDiff diff, std::optional<QSet<QString>> only) {
    if (!_dirPath) co_await init();
    // init() logs its failures instead of throwing, so the folder has to be checked again after
    // it.
    if (!_dirPath) throw StateError(lexMsg(QStringLiteral("lexApBackupFailed")));
    AppSettings& settings = appSettings();
    const QStringList names = settings.domainGlossaryNames();

    std::vector<const LexGlossDiff*> touched;
    QStringList touchedNames, created;
    for (const LexGlossDiff& g : diff.glossaries) {
        if (!g.hasChange() || (only && !only->contains(g.name))) continue;
        touched.push_back(&g);
        touchedNames << g.name;
        // Checked against the app's glossaries as they are now, not as they were at the diff:
        // undoLast() removes what is listed here, so a glossary made in between must not be among
        // them.
        if (!names.contains(g.name)) created << g.name;
    }

    nlohmann::ordered_json meta = nlohmann::ordered_json::object();
    meta["uuid"] = lexapply::utf8(file.uuid);
    meta["version"] = lexapply::utf8(file.version);
    meta["touched"] = nlohmann::ordered_json::array();
    for (const QString& n : std::as_const(touchedNames)) meta["touched"].push_back(lexapply::utf8(n));
    meta["created"] = nlohmann::ordered_json::array();
    for (const QString& n : std::as_const(created)) meta["created"].push_back(lexapply::utf8(n));
    // A null records that this database had not been applied before; undoLast() then drops the
    // version entry instead of putting an older one back.
    if (_applied.contains(file.uuid))
        meta["prevApplied"] = lexapply::utf8(_applied.value(file.uuid));
    else
        meta["prevApplied"] = nullptr;
    meta["time"] = lexapply::utf8(isoLocalNow());
    nlohmann::ordered_json texts = nlohmann::ordered_json::object();
    // The backup takes the text of every app glossary, touched or not.
    for (const QString& n : names) texts[lexapply::utf8(n)] = lexapply::utf8(settings.domainGlossaryContent(n));
    nlohmann::ordered_json backup = nlohmann::ordered_json::object();
    backup["meta"] = meta;
    backup["glossaries"] = texts;

    const QString path = lexapply::freeName(_dir(), QStringLiteral("backup_"), QStringLiteral(".json"));
    const QByteArray written = JsonText::dump(backup).toUtf8();
    bool verified = lexapply::writeText(path, written);
    if (verified) {
        // The file is read back and its length compared with what was written; on a mismatch the
        // throw below comes while the settings are still as they were.
        QFile check(path);
        verified = check.open(QIODevice::ReadOnly) && check.readAll().size() == written.size();
    }
    if (!verified) {
        debugLog("LEX", QStringLiteral("apply: backup not verified path=%1").arg(path));
        throw StateError(lexMsg(QStringLiteral("lexApBackupFailed")));
    }

    for (const LexGlossDiff* g : touched) {
        QSet<QString> removed;
        QHash<QString, QString> changed;
        for (const LexLine& l : g->removed) removed.insert(l.term);
        for (const LexLine& l : g->changed) changed.insert(l.term, l.dbValue);
        const QString text = settings.hasDomainGlossary(g->name) ? settings.domainGlossaryContent(g->name) : QString();
        QStringList lines;
        if (!text.isEmpty()) {
            // Uses the same test for an entry as parseInto(), so blank lines, remarks and the
            // order survive. Where a term has several lines, each of them is removed or rewritten,
            // although the diff compared only the first.
            for (const QString& line : text.split(QLatin1Char('\n'))) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq > 0) {
                    const QString term = line.left(eq).trimmed();
                    if (removed.contains(term)) continue;
                    if (const auto it = changed.constFind(term); it != changed.constEnd()) {
                        // left(eq) keeps the spacing before '=' as typed: "cat  =x" with the new
                        // value "y" becomes "cat  =y".
                        lines << line.left(eq) + QLatin1Char('=') + *it;
                        continue;
                    }
                }
                lines << line;
            }
        }
        if (!g->added.isEmpty()) {
            // New entries go behind the last line that holds text and ahead of trailing blank
            // ones: for the lines "a=1", "", "" the search stops at i = 0 and `at` becomes 1.
            // Without such a line they go to the top.
            qsizetype at = 0;
            for (qsizetype i = lines.size() - 1; i >= 0; --i)
                if (!lines[i].trimmed().isEmpty()) {
                    at = i + 1;
                    break;
                }
            QStringList add;
            for (const LexLine& l : g->added) add << l.term + QLatin1Char('=') + l.dbValue;
            for (qsizetype i = 0; i < add.size(); ++i) lines.insert(at + i, add[i]);
        }
        const QString name = g->name.trimmed();
        if (name.isEmpty()) continue;
        settings.setDomainGlossary(name, lines.join(QLatin1Char('\n')));
        // Only a glossary that the app lacked at the time of the diff gets a language pair here;
        // an existing one keeps its own.
        if (!g->exists && settings.hasDomainGlossary(g->name))
            settings.setDomainGlossaryLangs(g->name, QStringLiteral("en"), file.lang);
    }

    // From here on needsUpdate() answers false for this version, and saving the hub keeps that
    // across a restart.
    _applied.insert(file.uuid, file.version);
    _saveHub();
    const QStringList backups = _backups();
    for (qsizetype i = 0; i + lexapply::kKeptBackups < backups.size(); ++i) QFile::remove(backups[i]);
    debugLog("LEX", QStringLiteral("apply: uuid=%1 version=%2 touched=%3").arg(file.uuid, file.version).arg(touched.size()));
    Q_EMIT changed();
}

// The folder is listed unsorted, so the sort here is what gives the callers their order: apply()
// deletes from the front and undoLast() takes the last.
QStringList LexiconDb::_backups() const {
    if (!_dirPath) return {};
    QStringList out;
    const QFileInfoList list = QDir(*_dirPath).entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort);
    for (const QFileInfo& fi : list)
        if (fi.fileName().startsWith(QLatin1String("backup_")) && fi.fileName().endsWith(QLatin1String(".json")))
            out << QDir::toNativeSeparators(fi.filePath());
    std::sort(out.begin(), out.end());
    return out;
}

int LexiconDb::backupCount() const {
    return _dirPath ? int(_backups().size()) : 0;
}

// Puts back the state held in the newest backup and then deletes that backup, so a second call
// goes one apply further back. False means there is nothing to undo; a backup that cannot be
// decoded throws and stays in place.
QCoro::Task<bool> LexiconDb::undoLast() {
    if (!_dirPath) co_await init();
    const QStringList backups = _backups();
    if (backups.isEmpty()) co_return false;
    const QString path = backups.last();

    // Everything is decoded and checked before the first glossary changes.
    QMap<QString, QString> texts;
    QStringList touched, created;
    QString uuid;
    std::optional<QString> prevApplied;
    try {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly) || f.size() > lexapply::kBackupCap) throw std::runtime_error("unreadable");
        const nlohmann::ordered_json j = JsonText::parse(QString::fromUtf8(f.readAll()));
        if (!j.is_object()) throw std::runtime_error("not an object");
        nlohmann::ordered_json meta = nlohmann::ordered_json::object();
        if (const auto it = j.find("meta"); it != j.end() && !it->is_null()) {
            if (!it->is_object()) throw std::runtime_error("meta is not an object");
            meta = *it;
        }
        if (const auto it = j.find("glossaries"); it != j.end() && !it->is_null()) {
            if (!it->is_object()) throw std::runtime_error("glossaries is not an object");
            for (const auto& [k, v] : it->items()) {
                if (!v.is_string()) throw std::runtime_error("a glossary text is not a text");
                texts.insert(JsonText::qstr(k), JsonText::qstr(v.get<std::string>()));
            }
        }
        touched = lexapply::textList(meta, "touched");
        created = lexapply::textList(meta, "created");
        if (const auto it = meta.find("uuid"); it != meta.end() && it->is_string())
            uuid = JsonText::qstr(it->get<std::string>());
        if (const auto it = meta.find("prevApplied"); it != meta.end() && !it->is_null())
            prevApplied = JsonText::of(*it);
    } catch (const std::exception& e) {
        debugLog("LEX", QStringLiteral("undo: backup refused path=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
        throw StateError(lexMsg(QStringLiteral("lexApUndoUnreadable"), {QFileInfo(path).fileName()}));
    }
    // A missing or empty list stands for every glossary text in the backup.
    if (touched.isEmpty()) touched = texts.keys();

    AppSettings& settings = appSettings();
    for (const QString& name : std::as_const(touched)) {
        // A glossary that the apply created has no earlier text, so undoing it means removing it.
        if (created.contains(name)) {
            if (settings.hasDomainGlossary(name)) settings.removeDomainGlossary(name);
        } else if (texts.contains(name) && !name.trimmed().isEmpty()) {
            settings.setDomainGlossary(name.trimmed(), texts.value(name));
        }
    }
    // The applied version goes back as well; otherwise needsUpdate() would go on answering false
    // for a database whose entries were just taken out.
    if (!uuid.isEmpty()) {
        if (prevApplied)
            _applied.insert(uuid, *prevApplied);
        else
            _applied.remove(uuid);
        _saveHub();
    }
    // Removed only after the restore; left in place, it would be picked again by the next undo.
    QFile::remove(path);
    debugLog("LEX", QStringLiteral("undo: restored %1 glossaries from %2").arg(touched.size()).arg(path));
    Q_EMIT changed();
    co_return true;
}

// Writes the app's side of the differences as term=value lines under headings that start with '#':
// the app's value of each changed term, then the terms only the app holds. Terms found only in the
// database have no app line and do not appear. Answers the path of the new file.
QCoro::Task<QString> LexiconDb::exportAppChanges(LexFile file) {
    if (!_dirPath) co_await init();
    auto job = diff(file);
    const LexDiff d = co_await std::move(job);
    const bool ko = L10nService::instance().uiLanguage() == QLatin1String("ko");
    const QString name = ko || file.nameEn.isEmpty() ? file.nameKo : file.nameEn;
    const QString ident = name + QStringLiteral(" (") + file.uuid + QStringLiteral(" v") + file.version + QLatin1Char(')');
    QString out = QStringLiteral("# LEXDB01 — ") + lexMsg(QStringLiteral("lexApAppLinesDiffer"), {ident}) +
                  QStringLiteral("  ") + isoLocalNow() + QLatin1Char('\n');
    const AppSettings& settings = appSettings();
    for (const LexGlossDiff& g : d.glossaries) {
        if (g.changed.isEmpty() && g.appOnly.isEmpty()) continue;
        out += QLatin1Char('\n');
        out += QStringLiteral("# [") + g.name + QStringLiteral("] ") +
               lexMsg(QStringLiteral("lexApHeading"),
                      {QString::number(g.changed.size()), QString::number(g.appOnly.size())}) +
               QLatin1Char('\n');
        if (!g.changed.isEmpty()) {
            out += QStringLiteral("# -- ") + lexMsg(QStringLiteral("lexApDifferent")) + QStringLiteral(" --\n");
            for (const LexLine& l : g.changed) out += l.term + QLatin1Char('=') + l.appValue + QLatin1Char('\n');
        }
        if (!g.appOnly.isEmpty()) {
            out += QStringLiteral("# -- ") + lexMsg(QStringLiteral("lexApAppOnly")) + QStringLiteral(" --\n");
            // appOnly carries terms without values, so the values are looked up in the glossary's
            // text again.
            QHash<QString, QString> values;
            for (const auto& [term, value] : _parse(settings.domainGlossaryContent(g.name))) values.insert(term, value);
            for (const QString& term : g.appOnly) out += term + QLatin1Char('=') + values.value(term) + QLatin1Char('\n');
        }
    }
    QString uuidPart;
    // The uuid comes from the database file and becomes part of a file name: "a/b:c" turns into
    // "a_b_c", so it cannot lead into another folder.
    for (const QChar c : file.uuid) uuidPart += c.isLetterOrNumber() || c == QLatin1Char('-') ? c : QLatin1Char('_');
    const QString path =
        lexapply::freeName(_dir(), QStringLiteral("app_changes_") + uuidPart + QLatin1Char('_'), QStringLiteral(".txt"));
    if (!lexapply::writeText(path, out.toUtf8())) throw StateError(lexMsg(QStringLiteral("lexApExportFailed"), {path}));
    co_return path;
}

} // namespace zelvora
