/*
 * Finds the revision rules packs, picks the one in force, and keeps the user's options and engine
 * profiles beside it. `load` reads the built-in asset, then the data folder and the research
 * folders, ranks what it found by version, and applies the user's pick or the engine choice.
 * Profiles and options are set after that, and `changed` is emitted last. `ensure` is the lazy way
 * in; the option and profile getters read the state as it stands and don't load. Profile edits are
 * written to the preferences first and the list is rebuilt from there.
 */
#include "services/ai/revision_rules/revision_rules_store.h"

#include "platform/asset_bundle.h"
#include "platform/credential_store.h"
#include "platform/preferences.h"
#include "platform/standard_folders.h"
#include "services/ai/revision_rules/revision_rules_prefs.h"
#include "services/ai/ai_targets.h"
#include "services/glossary/lexicon/lexicon_db.h"
#include "services/research/hub/research_db_hub.h"
#include "services/shell/shell_opener.h"
#include "util/capped_read.h"
#include "util/debug_log.h"
#include "util/json_reader.h"
#include "util/json_text.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <algorithm>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QString kEngineAutoPref = QStringLiteral("rev_rules_engine_auto");
const QString kEngineKindPref = QStringLiteral("rev_rules_engine_kind");

// Bytes that cannot be read as JSON become a null value, which `revRulesProblem` refuses as not
// being an object.
Json parsePackBytes(const QByteArray& bytes) {
    JsonReader::Result r = JsonReader::read(bytes, JsonReader::Limits());
    return r.ok() ? std::move(r.value) : Json();
}

// An unusable address gives an empty host. Strict mode refuses malformed text instead of repairing
// it.
QString hostOf(const QString& url) {
    const QUrl u(url, QUrl::StrictMode);
    return u.isValid() ? u.host().toLower() : QString();
}

// A key taken from somewhere else than the profile itself goes only to the host it belongs to, so
// a pack cannot route the user's key to a host of its choosing.
bool sameHost(const QString& profileUrl, const QString& keyUrl) {
    const QString a = hostOf(profileUrl);
    return !a.isEmpty() && a == hostOf(keyUrl);
}

// A failed read and a missing entry both come back as an empty text.
QString storedSecret(const QString& name) {
    const CredentialResult r = CredentialStore::instance().read(name);
    return r.hasValue() ? r.value.trimmed() : QString();
}

} // namespace

RevisionRulesStore& RevisionRulesStore::instance() {
    // Created on first use and not deleted, so it stays usable while other static objects are torn
    // down at exit.
    static auto* store = new RevisionRulesStore();
    return *store;
}

RevisionRulesStore& revisionRules() {
    return RevisionRulesStore::instance();
}

// --- places -----------------------------------------------------------------------------------------

QString RevisionRulesStore::dataDir() {
    const std::optional<QString> docs = ShellOpener::documentsFolder();
    if (docs && !docs->isEmpty()) return *docs;
    // Takes the parent of the lexicon folder: "/a/b/lexicon" gives "/a/b".
    if (const std::optional<QString> lexicon = LexiconDb::instance().dirPath(); lexicon && !lexicon->isEmpty())
        return QFileInfo(*lexicon).absolutePath();
    // Never a fixed name in the shared temporary folder: the platform's documents folder instead.
    return StandardFolders::documents();
}

// Creates the folder on the way, so callers can list it at once.
QString RevisionRulesStore::_dir() {
    const QString dir = dataDir() + QStringLiteral("/revision_rules");
    QDir().mkpath(dir);
    return dir;
}

// Looks for one fixed file name in the hub's folder and beside each attached database, then in a
// folder under HOME. The order matters, because `load` keeps the first pack of a version.
QStringList RevisionRulesStore::_researchFiles() const {
    QStringList out;
    try {
        QStringList folders;
        const ResearchDbHub& hub = ResearchDbHub::instance();
        if (hub.hubFolder() && !hub.hubFolder()->isEmpty()) folders << *hub.hubFolder();
        for (const QString& path : hub.attached()) {
            const QString folder = QFileInfo(path).absolutePath();
            // Several databases in one folder give one lookup.
            if (!folders.contains(folder)) folders << folder;
        }
        for (const QString& folder : folders) {
            const QString file = folder + u'/' + kResearchFileName;
            if (QFileInfo(file).isFile()) out << file;
        }
    } catch (const std::exception& e) {
        debugLog("RRS", QStringLiteral("research folders: ") + QString::fromUtf8(e.what()));
    }
    // Outside the try block, so this place is tried even when the hub failed.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty()) {
        const QString file = home + QStringLiteral("/Databases/Research_DB/") + kResearchFileName;
        if (QFileInfo(file).isFile() && !out.contains(file)) out << file;
    }
    return out;
}

namespace {

// Packs are read again at every refresh of the settings screens; an unchanged file (same size and
// time) is not parsed twice.
struct PackFileMemo {
    // No file has size -1, so an unfilled memo cannot match.
    qint64 size = -1;
    QDateTime modified;
    std::optional<RevRules> pack;
};

QHash<QString, PackFileMemo>& packFileMemos() {
    static QHash<QString, PackFileMemo> memos;
    return memos;
}

} // namespace

// Failures are remembered as well: an invalid pack is not parsed again until its size or time
// changes.
std::optional<RevRules> RevisionRulesStore::_readFile(const QString& path) {
    const QFileInfo info(path);
    const auto memo = packFileMemos().constFind(path);
    // A file changed within the last two seconds may change again within the same time stamp.
    const bool settled = info.lastModified().secsTo(QDateTime::currentDateTime()) >= 2;
    if (memo != packFileMemos().constEnd() && settled && memo->size == info.size() &&
        memo->modified == info.lastModified() && info.exists())
        return memo->pack;
    std::optional<RevRules> pack = _parseFile(path);
    // `info` took its time stamp before the parse, so a file changed during the parse no longer
    // matches the memo on the next call.
    if (info.exists()) packFileMemos().insert(path, {info.size(), info.lastModified(), pack});
    return pack;
}

std::optional<RevRules> RevisionRulesStore::_parseFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = readCapped(file, kMaxPackBytes);
    // An oversized file is refused whole; a pack cut off at the limit is not parsed.
    if (bytes.size() > kMaxPackBytes) return std::nullopt;
    Json doc = parsePackBytes(bytes);
    if (revRulesProblem(doc)) return std::nullopt;
    return RevRules(std::move(doc), QStringLiteral("external"), path);
}

std::optional<RevisionRulesStore::Json> RevisionRulesStore::_readBuiltIn() {
    // The asset does not change while the program runs; tests may point the bundle elsewhere.
    static QString memoRoot;
    static std::optional<Json> memo;
    static bool memoSet = false;
    // `memoSet` is separate from `memo` so that a missing asset is remembered too and not looked
    // up at each load.
    if (memoSet && memoRoot == AssetBundle::rootFolder()) return memo;
    memoRoot = AssetBundle::rootFolder();
    memoSet = true;
    memo = _parseBuiltIn();
    return memo;
}

std::optional<RevisionRulesStore::Json> RevisionRulesStore::_parseBuiltIn() {
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(kAsset);
    if (!bytes || bytes->size() > kMaxPackBytes) return std::nullopt;
    Json doc = parsePackBytes(*bytes);
    // A null value makes unreadable JSON look the same as a missing asset to `load`. A document
    // that parses but breaks a rule gets its own message there.
    if (doc.is_null()) return std::nullopt;
    return doc;
}

// --- load -------------------------------------------------------------------------------------------

void RevisionRulesStore::load() {
    // Set at the start, so `ensure` does not start another load from within this one or after one
    // that was cut short.
    _loaded = true;
    _problem.clear();
    _builtIn.reset();
    if (const std::optional<Json> doc = _readBuiltIn()) {
        if (const std::optional<QString> why = revRulesProblem(*doc))
            _problem = QStringLiteral("내장 규칙 팩 오류: ") + *why;
        else
            _builtIn = RevRules(*doc, QStringLiteral("bundled"), kAsset);
    } else {
        _problem = QStringLiteral("내장 규칙 팩 없음");
    }

    // The built-in pack is the starting point, so it stays in force if the search below throws
    // early.
    std::optional<RevRules> chosen = _builtIn;
    QList<RevRules> found; // insertion order, one per version
    // The first pack of a version is kept. Files come before the built-in pack, so a file with the
    // built-in's version takes its place in the list.
    const auto add = [&found](const RevRules& pack) {
        for (const RevRules& p : found)
            if (p.version() == pack.version()) return;
        found.append(pack);
    };
    try {
        const Preferences& prefs = Preferences::instance();
        _pick = prefs.getString(revrules::kPickPref).value_or(QString());
        _engineAuto = prefs.getBool(kEngineAutoPref).value_or(false);
        _engineKind = prefs.getString(kEngineKindPref).value_or(QStringLiteral("any"));

        // Limits the total size read in one load. A file that does not fit is skipped without
        // using up the budget, so a smaller one after it can still be read. Files answered from
        // the memo count too.
        qint64 budget = kMaxLoadBytes;
        const auto readWithinBudget = [&budget](const QString& path) -> std::optional<RevRules> {
            const qint64 size = QFileInfo(path).size();
            if (size > kMaxPackBytes || size > budget) return std::nullopt;
            budget -= size;
            return _readFile(path);
        };
        const QDir dir(_dir());
        _sweepHalfCopies(dir.path());
        // Sorted by name, so the same file wins each time when two carry one version.
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
            if (!info.filePath().toLower().endsWith(QLatin1String(".json"))) continue;
            if (const std::optional<RevRules> pack = readWithinBudget(info.filePath())) add(*pack);
        }
        for (const QString& path : _researchFiles())
            if (const std::optional<RevRules> pack = readWithinBudget(path)) add(*pack);
        if (_builtIn) add(*_builtIn);
        // Only this choice by version is switched off; a pick or the engine choice further down
        // still applies.
        if (!prefs.getBool(revrules::kForceBundledPref).value_or(false)) {
            for (const RevRules& pack : found) {
                if (pack.source == QLatin1String("bundled")) continue;
                // Must be strictly newer: at equal versions the built-in pack, or the earlier
                // file, stays.
                if (!chosen || revCmpVer(pack.version(), chosen->version()) > 0) chosen = pack;
            }
        }
    } catch (const std::exception& e) {
        debugLog("RRS", QStringLiteral("load stopped: ") + QString::fromUtf8(e.what()));
    }

    _packs = found;
    // Newest first, which lets the engine choice below simply take the first match. The stable
    // sort leaves equal versions in the order found.
    std::stable_sort(_packs.begin(), _packs.end(),
                     [](const RevRules& a, const RevRules& b) { return revCmpVer(a.version(), b.version()) > 0; });

    // The pick is a version text and has to match exactly. If no pack has it any more, the choice
    // falls through to the engine or the newest version.
    const auto picked = std::find_if(found.begin(), found.end(), [this](const RevRules& p) { return p.version() == _pick; });
    if (!_pick.isEmpty() && picked != found.end()) {
        chosen = *picked;
    } else if (_engineAuto) {
        QList<RevRules> kindPacks;
        QList<RevRules> anyPacks;
        for (const RevRules& p : _packs) {
            if (p.engine() == _engineKind) kindPacks << p;
            if (p.engine() == QLatin1String("any")) anyPacks << p;
        }
        // A pack for the chosen engine kind comes first, even when a newer general one exists.
        // Without one, a pack already chosen for "any" stays, and one meant for another engine
        // gives way to the newest general pack.
        if (!kindPacks.isEmpty())
            chosen = kindPacks.first();
        else if (!anyPacks.isEmpty() && (!chosen || chosen->engine() != QLatin1String("any")))
            chosen = anyPacks.first();
    }
    _rules = chosen;
    // Has to follow the assignment of `_rules`, whose engine profiles it adds to the list.
    _loadProfiles();

    // Cleared first, so an unreadable stored text leaves no options from an earlier load.
    _userOpts = Json::object();
    if (const std::optional<QString> text = Preferences::instance().getString(revrules::kUserOptsPref)) {
        Json opts = JsonText::parse(*text);
        if (opts.is_object()) _userOpts = std::move(opts);
    }
    // Last, so that listeners see rules, profiles and options of the same load.
    emit changed();
}

// Can still be empty after loading, when neither the built-in pack nor a file was valid.
std::optional<RevRules> RevisionRulesStore::ensure() {
    if (!_loaded) load();
    return _rules;
}

// --- options ----------------------------------------------------------------------------------------

RevisionRulesStore::Json RevisionRulesStore::packOpts() const {
    return _rules ? _rules->userOptions() : Json::object();
}

std::optional<RevisionRulesStore::Json> RevisionRulesStore::opt(const QString& name) const {
    const std::string key = name.toStdString();
    // Presence decides, not the value: a null stored by the user hides the pack's value, and
    // `optNum` then gives none.
    if (_userOpts.contains(key)) return _userOpts[key];
    const Json pack = packOpts();
    if (pack.contains(key)) return pack[key];
    return std::nullopt;
}

// Accepts numbers written as text, so " 0.7 " gives 0.7; other text gives none.
std::optional<double> RevisionRulesStore::optNum(const QString& name) const {
    const std::optional<Json> v = opt(name);
    if (!v || v->is_null()) return std::nullopt;
    if (v->is_number()) return v->get<double>();
    bool ok = false;
    const double d = JsonText::of(*v).trimmed().toDouble(&ok);
    return ok ? std::optional(d) : std::nullopt;
}

// An option that is missing or not a boolean counts as on.
bool RevisionRulesStore::optBool(const QString& name) const {
    const std::optional<Json> v = opt(name);
    return v && v->is_boolean() ? v->get<bool>() : true;
}

QString RevisionRulesStore::optStr(const QString& name) const {
    const std::optional<Json> v = opt(name);
    return v && !v->is_null() ? JsonText::of(*v) : QString();
}

QString RevisionRulesStore::targetOverride() const {
    return Preferences::instance().getString(revrules::kTargetLangPref).value_or(QString());
}

// --- engine profiles ----------------------------------------------------------------------------------

QString RevisionRulesStore::profileKeyName(const QString& id) {
    return QStringLiteral("rev_profile_key:") + id;
}

// Builds the list with the user's profiles before the pack's. The lookups take the first match, so
// a user profile hides a pack profile with the same id.
void RevisionRulesStore::_loadProfiles() {
    QList<EngineProfile> list;
    const std::optional<QString> stored = Preferences::instance().getString(kUserProfilesPref);
    if (stored) {
        Json users = JsonText::parse(*stored);
        if (users.is_array()) {
            // A key typed into an older version sits in the clear here: it moves to the credential store.
            bool moved = false;
            for (Json& p : users) {
                // A broken element is left out of the list but stays in the stored array when that
                // is written back.
                if (!p.is_object()) continue;
                const QString key = JsonText::field(p, "key").trimmed();
                if (p.contains("key")) {
                    const QString id = JsonText::field(p, "id");
                    // The key is erased only once the store reports it persisted. Otherwise it
                    // stays in the preference, `profileTarget` can still use it, and the next call
                    // tries again.
                    if (!key.isEmpty() && CredentialStore::instance().write(profileKeyName(id), key).persisted()) {
                        p.erase("key");
                        moved = true;
                    } else if (key.isEmpty()) {
                        p.erase("key");
                        moved = true;
                    }
                }
                list.append(EngineProfile(p, true));
            }
            // Written back only after a change, so a normal load does not touch the preference.
            if (moved) Preferences::instance().setString(kUserProfilesPref, JsonText::dump(users));
        }
    }
    if (_rules)
        for (const Json& p : _rules->engineProfiles())
            list.append(EngineProfile(p, false));
    _profiles = list;
}

std::optional<EngineProfile> RevisionRulesStore::profileById(const QString& id) const {
    for (const EngineProfile& p : _profiles)
        if (p.id() == id) return p;
    return std::nullopt;
}

// Two passes, so an exact match of address and model later in the list beats an earlier one by
// address alone. If the address fits but no model does, the first profile with that address is
// returned. Profiles without an address are not matched.
std::optional<EngineProfile> RevisionRulesStore::profileFor(const QString& url, const QString& model) const {
    const QString u = url.trimmed();
    const QString m = model.trimmed().toLower();
    for (const EngineProfile& p : _profiles)
        if (!p.url().isEmpty() && p.url() == u && p.model().toLower() == m) return p;
    for (const EngineProfile& p : _profiles)
        if (!p.url().isEmpty() && p.url() == u) return p;
    return std::nullopt;
}

// The id is not checked against the list, so `profileById` may find nothing for it.
QString RevisionRulesStore::defaultProfileId() const {
    const QString id = _rules ? _rules->engineProfileDefault() : QString();
    return id.isEmpty() ? QStringLiteral("claude-opus") : id;
}

// Turns a profile into address, key and model for a request. "key_from" says where the key comes
// from; an empty key in the result means none was found or it belongs to another host.
ProfileTarget RevisionRulesStore::profileTarget(const EngineProfile& profile, bool draft) const {
    const QList<AiChatTarget> targets = aiChatTargets(draft);
    // Skips targets without a key. The pointer leads into the local `targets` list and must not
    // outlive this call.
    const auto firstCandidate = [&targets](const std::function<bool(const AiChatTarget&)>& test) -> const AiChatTarget* {
        for (const AiChatTarget& t : targets)
            if (!t.key.trimmed().isEmpty() && test(t)) return &t;
        return nullptr;
    };
    const auto urlHas = [](const char* text) {
        return [text](const AiChatTarget& t) { return t.url.toLower().contains(QLatin1String(text)); };
    };
    ProfileTarget out{profile.url(), QString(), profile.model()};
    const QString from = profile.keyFrom();
    // `out` is captured by reference, so the host check sees the address as it stands at the time
    // of the call, including one filled in later.
    const auto keyOf = [&out](const AiChatTarget* t) {
        return t && sameHost(out.url, t->url) ? t->key.trimmed() : QString();
    };
    if (from == QLatin1String("anthropic_key")) {
        // With a draft the key comes from its unsaved field, otherwise from the credential store.
        const QString revKey = draft && aiDraft() ? aiDraft()->revKey.trimmed() : storedSecret(kAnthropicKeyName);
        // Once such a key exists it settles the matter: for another host the result is empty, and
        // the chat targets are not tried.
        if (!revKey.isEmpty())
            out.key = hostOf(out.url) == QLatin1String(kAnthropicApiHost) ? revKey : QString();
        else
            out.key = keyOf(firstCandidate(urlHas(kAnthropicApiHost)));
    } else if (from == QLatin1String("deepseek_key")) {
        out.key = keyOf(firstCandidate(urlHas(kDeepSeekDomain)));
    } else if (from == QLatin1String("openai_key")) {
        out.key = keyOf(firstCandidate(urlHas(kOpenAiApiHost)));
    } else if (from == QLatin1String("qwen_key")) {
        const AiChatTarget* t = firstCandidate([](const AiChatTarget& t) {
            return t.url.toLower().contains(QLatin1String("dashscope")) || t.model.toLower().contains(QLatin1String("qwen"));
        });
        // Address and model are borrowed only where the profile leaves them empty. This must come
        // before `keyOf`, which would refuse the key for an empty address.
        if (out.model.isEmpty()) out.model = t ? t->model : QString();
        if (out.url.isEmpty()) out.url = t ? t->url : QString();
        out.key = keyOf(t);
    } else if (profile.user) {
        // A pack's own "key" is never used: a pack found beside a research database could
        // otherwise route texts to a host of its choosing.
        out.key = storedSecret(profileKeyName(profile.id()));
        // Kept in the preference only while no credential store could take it.
        if (out.key.isEmpty()) out.key = JsonText::field(profile.data, "key").trimmed();
    }
    // A pack profile with some other key source ends up here with an empty key.
    return out;
}

void RevisionRulesStore::saveUserProfile(Json profile) {
    if (!profile.is_object()) return;
    const QString id = JsonText::field(profile, "id");
    // The "key" member has three meanings: absent leaves the stored key alone, blank removes it,
    // and any other text replaces it. It is erased from the profile before the list is saved.
    if (profile.contains("key")) {
        const QString key = JsonText::field(profile, "key").trimmed();
        if (key.isEmpty())
            CredentialStore::instance().remove(profileKeyName(id));
        else
            CredentialStore::instance().write(profileKeyName(id), key);
        profile.erase("key");
    }
    // Starts from the stored list, not from `_profiles`, which also holds the pack's profiles and
    // would copy them into the user's.
    Json users = JsonText::parse(Preferences::instance().getString(kUserProfilesPref).value_or(QString()));
    Json next = Json::array();
    if (users.is_array())
        for (const Json& p : users)
            if (!(p.is_object() && JsonText::field(p, "id") == id)) next.push_back(p);
    // A saved profile moves to the end: saving a in [a, b, c] gives [b, c, a]. This can change
    // which one `profileFor` meets first.
    next.push_back(std::move(profile));
    Preferences::instance().setString(kUserProfilesPref, JsonText::dump(next));
    _loadProfiles();
    emit changed();
}

// Removes the user's entry and its stored key. A pack profile with the same id is not touched and
// is found again under that id.
void RevisionRulesStore::deleteUserProfile(const QString& id) {
    Json users = JsonText::parse(Preferences::instance().getString(kUserProfilesPref).value_or(QString()));
    Json next = Json::array();
    if (users.is_array())
        for (const Json& p : users)
            if (!(p.is_object() && JsonText::field(p, "id") == id)) next.push_back(p);
    Preferences::instance().setString(kUserProfilesPref, JsonText::dump(next));
    CredentialStore::instance().remove(profileKeyName(id));
    // Rebuilds the list before the signal, so listeners no longer see the deleted entry.
    _loadProfiles();
    emit changed();
}

} // namespace zelvora
