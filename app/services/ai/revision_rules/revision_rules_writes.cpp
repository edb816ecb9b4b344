/*
 * Saves the user's choices to Preferences and moves pack files into and out of the rules folder.
 * The option setters write their own preference and emit `changed` at once, while the pack
 * operations leave that to `load`, which they run after touching the folder. `update` goes through
 * `importFile` for each newer research pack, so a pack it takes passes the same checks as one the
 * user picks and brings its own reload. An import checks the whole content before it opens the
 * target.
 */
#include "services/ai/revision_rules/revision_rules_store.h"

#include "services/ai/revision_rules/revision_rules_prefs.h"
#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/kill_point.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;


QString rwTr(const char* key, const QVariantMap& args = {}) {
    return L10nService::instance().t(QString::fromLatin1(key), args);
}

// "name.json" -> "name-2.json", "name-3.json", … the first that is not taken.
QString rwFreeNameIn(const QDir& dir, const QString& name) {
    if (!dir.exists(name)) return name;
    const QFileInfo info(name);
    // `completeBaseName` cuts at the last dot only, so a version's dots survive: a taken
    // "QRV_Revision_Rules_1.3.json" becomes "QRV_Revision_Rules_1.3-2.json".
    const QString base = info.completeBaseName();
    const QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate = base + u'-' + QString::number(n) + ext;
        if (!dir.exists(candidate)) return candidate;
    }
}

} // namespace

// --- options ----------------------------------------------------------------------------------------

void RevisionRulesStore::setOpt(const QString& key, const Json& value) {
    _userOpts[key.toStdString()] = value;
    Preferences::instance().setString(revrules::kUserOptsPref, JsonText::dump(_userOpts));
    // This option also has a preference of its own, which `setIncludeFree` writes. That call emits
    // `changed`, so returning here keeps it to one signal per write.
    if (key == QLatin1String("free_polish_groups") && value.is_boolean()) {
        setIncludeFree(value.get<bool>());
        return;
    }
    emit changed();
}

bool RevisionRulesStore::isUserOpt(const QString& key) const {
    // Tells whether a value was stored, not what it is: an option set to false still counts as the
    // user's.
    return _userOpts.is_object() && _userOpts.contains(key.toStdString());
}

void RevisionRulesStore::resetOpts() {
    // The options go from memory and from disk, along with the spelling choices kept under their
    // own preferences; the target language override stays.
    _userOpts = Json::object();
    Preferences& p = Preferences::instance();
    p.remove(revrules::kUserOptsPref);
    p.remove(revrules::kSpellingSelPref);
    p.remove(revrules::kSpellingFreePref);
    emit changed();
}

void RevisionRulesStore::setIncludeFree(bool on) {
    Preferences::instance().setBool(revrules::kSpellingFreePref, on);
    emit changed();
}

void RevisionRulesStore::setSpellingGroups(const QString& lang, const std::optional<QStringList>& names) {
    Preferences& p = Preferences::instance();
    Json sel = JsonText::parse(p.getString(revrules::kSpellingSelPref).value_or(QString()));
    // A missing or non-object preference starts afresh; otherwise the other languages' entries are
    // carried over, since the whole object is written back.
    if (!sel.is_object()) sel = Json::object();
    const std::string code = lang.toStdString();
    if (!names) {
        sel.erase(code);
    } else {
        // An empty list is stored as [], which differs from having no entry at all.
        Json list = Json::array();
        for (const QString& n : *names) list.push_back(JsonText::str(n));
        sel[code] = std::move(list);
    }
    p.setString(revrules::kSpellingSelPref, JsonText::dump(sel));
    emit changed();
}

void RevisionRulesStore::setTargetOverride(const QString& lang) {
    if (lang.isEmpty())
        Preferences::instance().remove(revrules::kTargetLangPref);
    else
        Preferences::instance().setString(revrules::kTargetLangPref, lang);
    emit changed();
}

// --- pack files -------------------------------------------------------------------------------------

bool RevisionRulesStore::versionNamesFile(const QString& version) {
    static const QRegularExpression kSafe(QStringLiteral("^[0-9A-Za-z._-]{1,64}$"));
    return version != u"." && version != u".." && kSafe.match(version).hasMatch();
}

void RevisionRulesStore::_sweepHalfCopies(const QString& rulesDir) {
    // QSaveFile names its temporary file after the target plus a dot and six random characters, as
    // in "QRV_Revision_Rules_1.3.json.aB3xYz". A finished pack has just "json" after its last dot,
    // so it cannot match.
    static const QRegularExpression kHalf(QStringLiteral("^QRV_Revision_Rules_.*\\.json\\.[A-Za-z0-9]{6}$"));
    QDir dir(rulesDir);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
        if (kHalf.match(name).hasMatch()) dir.remove(name);
}

std::optional<QString> RevisionRulesStore::importFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return rwTr("revImportUnreadable", {{QStringLiteral("e"), file.errorString()}});
    // The size is judged by what is read, not by what the file system says.
    const QByteArray bytes = readCapped(file, kMaxPackBytes);
    if (bytes.size() > kMaxPackBytes) return rwTr("revImportTooBig");
    file.close();
    if (bytes.startsWith("\xEF\xBB\xBF")) return rwTr("revImportNotJson");
    JsonReader::Result parsed = JsonReader::read(bytes, JsonReader::Limits());
    if (!parsed.ok()) return rwTr("revImportNotJson");
    if (const std::optional<QString> why = revRulesProblem(parsed.value)) return *why;
    const QString version = JsonText::field(parsed.value, "version");
    if (!versionNamesFile(version)) return rwTr("revImportBadVersion");

    // `canonicalPath` is empty for a folder that does not exist, which the check below turns into
    // a refusal; otherwise the target would start at the file system root.
    const QString dir = QDir(_dir()).canonicalPath();
    const QString target = dir + QStringLiteral("/QRV_Revision_Rules_") + version + QStringLiteral(".json");
    // The checked version cannot leave the folder; this holds the rule should the check change.
    if (dir.isEmpty() || QFileInfo(target).absolutePath() != dir) return rwTr("revImportBadVersion");

    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return rwTr("revImportCopyFailed", {{QStringLiteral("e"), out.errorString()}});
    // The result of `write` needs no test of its own: QSaveFile remembers a write error and
    // `commit` then fails. Until `commit` renames the temporary file, an existing pack of the same
    // version stays as it was.
    out.write(bytes);
    killPoint("revRules.import");
    if (!out.commit()) return rwTr("revImportCopyFailed", {{QStringLiteral("e"), out.errorString()}});
    Preferences::instance().remove(revrules::kForceBundledPref);
    load();
    return std::nullopt;
}

std::optional<QString> RevisionRulesStore::update() {
    const QStringList files = _researchFiles();
    load();
    // The load already counts the research packs themselves, so "newer" is judged against what
    // this device holds: the built-in pack and the rules folder's copies.
    const auto localNewest = [this, &files]() -> QString {
        QString best;
        for (const RevRules& p : _packs)
            if (!files.contains(p.path) && (best.isEmpty() || revCmpVer(p.version(), best) > 0)) best = p.version();
        return best;
    };
    std::optional<QString> applied;
    for (const QString& path : files) {
        const std::optional<RevRules> pack = _readFile(path);
        if (!pack) continue;
        // Asked again for each file because a successful import reloads `_packs`. With 1.2 held,
        // an offered 1.3 is imported and an offered 1.2 is skipped; with nothing held, the version
        // does not matter.
        const QString held = localNewest();
        if (!held.isEmpty() && revCmpVer(pack->version(), held) <= 0) continue;
        // `importFile` returns nothing on success, so the negation means imported; a refusal
        // leaves `applied` alone and the loop goes on.
        if (!importFile(path)) applied = pack->version();
    }
    return applied;
}

std::optional<QString> RevisionRulesStore::revertBundled() {
    const QDir dir(_dir());
    QStringList packs;
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (info.fileName().toLower().endsWith(QLatin1String(".json"))) packs << info.fileName();
    QStringList stayed;
    // `mkdir` fails on a folder that is already there, so that case is tested first. Without
    // "_bak", all the packs are reported as not moved.
    const bool bakReady = QFileInfo(dir.filePath(QStringLiteral("_bak"))).isDir() || dir.mkdir(QStringLiteral("_bak"));
    if (!bakReady) {
        stayed = packs;
    } else {
        const QDir bak(dir.filePath(QStringLiteral("_bak")));
        for (const QString& name : packs) {
            // An earlier revert's copy of the same name is kept, never replaced.
            if (!QFile::rename(dir.filePath(name), bak.filePath(rwFreeNameIn(bak, name)))) stayed << name;
        }
    }
    // The pick is dropped only when no pack stayed behind. The reload runs either way, because
    // some files may have moved even if others did not.
    if (stayed.isEmpty()) Preferences::instance().remove(revrules::kPickPref);
    load();
    if (stayed.isEmpty()) return std::nullopt;
    debugLog("RRS", QStringLiteral("revert: not moved=") + stayed.join(u','));
    return rwTr("revRevertNotMoved", {{QStringLiteral("files"), stayed.join(QStringLiteral(", "))}});
}

} // namespace zelvora
