/*
 * Keeps named domain glossaries in ordered maps, answers which of them apply to a feature and
 * language pair, and writes each change back to the preferences. Public methods first make sure
 * the stored texts have been parsed; a load either defers that parse to the first use or, while a
 * one-time seed step is still due, does it at once. Setters change the maps, refresh the primary
 * active name, save the touched keys and then notify. The savers rewrite a whole key from its map
 * and raise the glossary revision, so the maps must be complete before a saver runs.
 */
#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"
#include "services/glossary/glossary_assets.h"
#include "services/glossary/glossary_settings.h"
#include "services/records/life_edition.h"

#include <algorithm>

namespace zelvora {

using namespace settings_detail;

namespace {

// Under these keys the texts are an object of name to text, the active set is an array of names,
// the primary is one bare name, the features are an object of name to array, and the language
// pairs are an object of name to "src>tgt". Changing a key leaves the data stored under the old
// one unread.
const QString kDomainGlossariesKey = QStringLiteral("domainGlossaries");
const QString kActiveSetKey = QStringLiteral("activeDomainGlossariesSet");
const QString kPrimaryActiveKey = QStringLiteral("activeDomainGlossary");
const QString kFeaturesKey = QStringLiteral("domainGlossaryFeatures");
const QString kLangsKey = QStringLiteral("domainGlossaryLangs");

// Feature identifiers are stored in the preferences as written here and compared exactly. Their
// sorted order is chat, refine, translate, which is also the order of the full default list.
const QString kTranslate = QStringLiteral("translate");
const QString kRefine = QStringLiteral("refine");
const QString kChat = QStringLiteral("chat");
// Matched as a complete glossary name, so a variant such as this name with "@ja" added is not left
// out by the translate join that excludes it.
const QString kTranslitRules = QStringLiteral("타비르 음차 규칙");
const QString kConciseStyle = QStringLiteral("스타일_간결명료");

const QString kWordlistSeed = QStringLiteral("domain_seed_wordlist.json");
const QString kStyleSeed = QStringLiteral("domain_seed_style.json");
const QString kGrammarSeed = QStringLiteral("domain_seed_grammar.json");
const QString kOrthographySeed = QStringLiteral("domain_seed_orthography.json");

// The one-time steps' flags, in the order the steps run. A start with all of them set seeds
// nothing, so its parse of the stored glossaries waits for their first use; a step whose flag is
// missing here still runs, at that first use.
const QString kWordlistFlag = QStringLiteral("wordlistSeedV1");
const QString kRenameFlag = QStringLiteral("glren03");
const QString kTavirRulesFlag = QStringLiteral("wordlistSeedTavirRulesV2");
const QString kStyleTextsFlag = QStringLiteral("wordlistSeedTavirRulesV3b");
const QString kRespectStyleFlag = QStringLiteral("wordlistSeedTavirRulesV3c");
const QString kGrammarFlag = QStringLiteral("koGrammarSeedV1");
const QString kRespectRenameFlag = QStringLiteral("styleRenameJondV1");
const QString kOrthographyFlag = QStringLiteral("krRulesSeedV1");
const QString kPureKoreanRenameFlag = QStringLiteral("tobakRenameV1");

const QStringList& domainSeedFlags() {
    static const QStringList flags = {kWordlistFlag, kRenameFlag, kTavirRulesFlag, kStyleTextsFlag, kRespectStyleFlag, kGrammarFlag, kRespectRenameFlag, kOrthographyFlag, kPureKoreanRenameFlag};
    return flags;
}

bool isStyle(const QString& name) {
    return name.startsWith(QStringLiteral("스타일"));
}

bool isSpecial(const QString& name) {
    return name.startsWith(QStringLiteral("특수_")) || name.startsWith(QStringLiteral("특수 "));
}

// The name itself or a variant of it for another target language ("<name>@<code>").
bool isNameOrVariant(const QString& name, const QString& base) {
    return name == base || name.startsWith(base + QLatin1Char('@'));
}

// The listed names and their "@" variants are the tones that the life edition decides by itself. A
// style of any other name counts as no tone, and there its stored features and active state still
// matter.
bool isToneStyle(const QString& name) {
    static const QStringList kTones = {
        QStringLiteral("스타일_경전체_어체판정"), QStringLiteral("스타일_계시체"),
        QStringLiteral("스타일_자애서한체"),      QStringLiteral("스타일_강연체"),
        QStringLiteral("스타일_기도체"),          QStringLiteral("스타일_간결명료"),
        QStringLiteral("스타일_친근한대화체"),    QStringLiteral("스타일_격식비즈니스"),
        QStringLiteral("스타일_소셜포스트"),      QStringLiteral("스타일_설득"),
        QStringLiteral("스타일_존중체"),
    };
    return std::any_of(kTones.begin(), kTones.end(),
                       [&](const QString& t) { return isNameOrVariant(name, t); });
}

bool isConciseStyle(const QString& name) {
    return isNameOrVariant(name, kConciseStyle);
}

// An add-on can be active beside another style. The prefix and its separator take four characters
// and a language suffix is cut at the last "@": "스타일_소유격_생략@en" becomes "소유격_생략@en", then
// "소유격_생략", which matches.
bool isAddOnStyle(const QString& name) {
    if (!isStyle(name)) return false;
    QString core = name.mid(4);
    if (const qsizetype at = core.lastIndexOf(QLatin1Char('@')); at >= 0) core.truncate(at);
    return core == QStringLiteral("소유격_생략") || core == QStringLiteral("하느님_지칭");
}

// This is wider than the tone list: a user's own style that is neither a listed tone nor an add-on
// is exclusive too, so activating it displaces the other exclusive styles.
bool isExclusiveStyle(const QString& name) {
    return isStyle(name) && !isAddOnStyle(name);
}

// Used only while no feature set is stored for the name. Only the beginning of the name counts:
// "번역_조사_받침교정" gives translate alone, while "특별_번역_형용사_영한" starts differently and gets all three.
// A style gets none, so outside the life edition it contributes nothing until a feature is turned
// on for it.
QStringList defaultFeatures(const QString& name) {
    if (isStyle(name)) return {};
    if (name.startsWith(QStringLiteral("번역"))) return {kTranslate};
    if (name.startsWith(QStringLiteral("윤문"))) return {kRefine};
    if (name.startsWith(QStringLiteral("채팅"))) return {kChat};
    return {kChat, kRefine, kTranslate};
}

QStringList sortedUnique(QStringList list) {
    list.sort();
    list.removeDuplicates();
    return list;
}

// Returns a pointer into the given table, valid only as long as that table lives, or null when the
// name is not there. The first entry wins if a name occurs twice.
const QString* seedText(const GlossarySettings::NamedTexts& seed, const QString& name) {
    for (const auto& [n, text] : seed) {
        if (n == name) return &text;
    }
    return nullptr;
}

// A flag that was never stored counts as not set, so on an empty store every seed step is due.
bool flagSet(const QString& flag) {
    return Preferences::instance().getBool(flag).value_or(false);
}

void setFlag(const QString& flag) {
    Preferences::instance().setBool(flag, true);
}

} // namespace

// --- reading ------------------------------------------------------------------------------------

QStringList GlossarySettings::domainGlossaryNames() const {
    _ensureDomainParsed();
    QStringList names = _domainTexts.keys();
    names.sort();
    return names;
}

// Without a stored pair the source is "en". A stored "ja > ko" gives "ja", and ">ko" gives an
// empty code rather than the default, because the separator was found at position 0.
QString GlossarySettings::domainGlossarySrc(const QString& name) const {
    _ensureDomainParsed();
    const QString pair = _domainLangs.value(name);
    const qsizetype gt = pair.indexOf(QLatin1Char('>'));
    return gt >= 0 ? jsTrim(pair.left(gt)) : QStringLiteral("en");
}

// A stored pair comes before the name. Only the part up to a second ">" is taken, so "en>ko>x"
// gives "ko". Without a pair, a style reads its suffix: "스타일_계시체@ja" gives "ja", and a name ending
// in "@" falls through to "ko". The suffix of a name that is not a style is ignored here.
QString GlossarySettings::domainGlossaryTgt(const QString& name) const {
    _ensureDomainParsed();
    const QString pair = _domainLangs.value(name);
    if (const qsizetype gt = pair.indexOf(QLatin1Char('>')); gt >= 0)
        return jsTrim(pair.mid(gt + 1).section(QLatin1Char('>'), 0, 0));
    const qsizetype at = name.lastIndexOf(QLatin1Char('@'));
    if (isStyle(name) && at >= 0 && at < name.size() - 1) return jsTrim(name.mid(at + 1));
    return QStringLiteral("ko");
}

// A stored empty list is an answer of its own: it means that every feature was turned off, and the
// defaults do not come back.
QStringList GlossarySettings::domainGlossaryFeatures(const QString& name) const {
    _ensureDomainParsed();
    if (_domainFeatures.contains(name)) return _domainFeatures.value(name);
    return defaultFeatures(name);
}

// The life edition ignores stored features for ordinary glossaries, which serve every feature
// unless their name marks them as special. Styles outside the tone list keep their own features.
// Of the tones, only the concise one and its variants answer, and only for refine.
bool GlossarySettings::_lifeFeature(const QString& name, const QString& feature) const {
    if (!isStyle(name)) return !isSpecial(name);
    if (!isToneStyle(name)) return domainGlossaryFeatures(name).contains(feature);
    return feature == kRefine && isConciseStyle(name);
}

bool GlossarySettings::domainGlossaryHasFeature(const QString& name, const QString& feature) const {
    _ensureDomainParsed();
    if (LifeEdition::isOn()) return _lifeFeature(name, feature);
    return domainGlossaryFeatures(name).contains(feature);
}

// The order depends on the edition: the life edition walks the texts in insertion order, otherwise
// the names come in the order they were activated. Callers that need a stable order go through
// _joinCandidates. Outside the life edition, an active name without a text is skipped here but
// stays in the stored set.
QStringList GlossarySettings::activeDomainGlossaries() const {
    _ensureDomainParsed();
    QStringList out;
    if (LifeEdition::isOn()) {
        for (const QString& name : _domainTexts.keys()) {
            bool active = false;
            // In the life edition the stored set decides only for styles that are not tones.
            // Ordinary glossaries are active without being in it, and a tone other than the
            // concise one stays out even if it is in it.
            if (!isStyle(name))
                active = !isSpecial(name);
            else if (!isToneStyle(name))
                active = _activeDomainSet.contains(name);
            else
                active = isConciseStyle(name);
            if (active) out.append(name);
        }
        return out;
    }
    for (const QString& name : _activeDomainSet) {
        if (_domainTexts.contains(name)) out.append(name);
    }
    return out;
}

bool GlossarySettings::domainAppliesTo() const {
    _ensureDomainParsed();
    const QStringList active = activeDomainGlossaries();
    return std::any_of(active.begin(), active.end(),
                       [&](const QString& n) { return domainGlossaryHasFeature(n, kTranslate); });
}

// Sorting makes the joined text independent of the order of activation, so the same set of active
// glossaries gives the same request text. _syncPrimaryActive also relies on this order for its
// choice.
QStringList GlossarySettings::_joinCandidates() const {
    QStringList names = activeDomainGlossaries();
    names.sort();
    return names;
}

// Styles are skipped here because domainStyleForFeature collects them. Codes must match exactly: a
// glossary without a pair counts as en to ko, so a request with source "ja" leaves it out, while
// an empty source lets it in. Blank texts are dropped so that they leave no empty lines.
QString GlossarySettings::_joinFeature(const QString& feature, const QString& src, const QString& tgt,
                                       bool excludeTranslit) const {
    QStringList parts;
    for (const QString& name : _joinCandidates()) {
        if (isStyle(name) || !domainGlossaryHasFeature(name, feature)) continue;
        if (!src.isEmpty() && domainGlossarySrc(name) != src) continue;
        if (!tgt.isEmpty() && domainGlossaryTgt(name) != tgt) continue;
        if (excludeTranslit && name == kTranslitRules) continue;
        const QString text = jsTrim(domainGlossaryContent(name));
        if (!text.isEmpty()) parts.append(text);
    }
    return _stripGlossaryMarkers(parts.join(QLatin1Char('\n')));
}

QString GlossarySettings::domainGlossaryForFeature(const QString& feature, const QString& src,
                                                   const QString& tgt) const {
    _ensureDomainParsed();
    return _joinFeature(feature, src, tgt, false);
}

QString GlossarySettings::domainGlossaryForFeatureExcluding(const QString& src, const QString& tgt) const {
    _ensureDomainParsed();
    // The transliteration rules are applied by the engine's masking, not as prompt text.
    return _joinFeature(kTranslate, src, tgt, true);
}

// Unlike the glossary join, an empty target is compared as well and does not switch the check off,
// so it matches only a style whose own target is empty. The markers are not stripped from the
// text.
QString GlossarySettings::domainStyleForFeature(const QString& feature, const QString& tgt) const {
    _ensureDomainParsed();
    QStringList parts;
    for (const QString& name : _joinCandidates()) {
        if (!isStyle(name) || !domainGlossaryHasFeature(name, feature) || domainGlossaryTgt(name) != tgt)
            continue;
        const QString text = jsTrim(domainGlossaryContent(name));
        if (!text.isEmpty()) parts.append(text);
    }
    return parts.join(QLatin1Char('\n'));
}

QString GlossarySettings::styleContentForFeature(const QString& feature, const QString& tgt) const {
    _ensureDomainParsed();
    return jsTrim(domainStyleForFeature(feature, tgt));
}

// --- writing ------------------------------------------------------------------------------------

void GlossarySettings::setDomainGlossary(const QString& name, const QString& text) {
    _ensureDomainParsed();
    const QString n = jsTrim(name);
    if (n.isEmpty()) return;
    _domainTexts.insert(n, text);
    _saveDomainGlossaries();
    _notify();
}

void GlossarySettings::setDomainGlossaryLangs(const QString& name, const QString& src, const QString& tgt) {
    _ensureDomainParsed();
    if (!hasDomainGlossary(name)) return;
    _domainLangs.insert(name, src + QLatin1Char('>') + tgt);
    _saveDomainGlossaryLangs();
    _notify();
}

// The first change turns the defaults into a stored set: turning refine off on a name that has all
// three stores chat and translate. Turning a feature on also activates the glossary, while turning
// the last one off leaves it in the active set.
void GlossarySettings::setDomainGlossaryFeature(const QString& name, const QString& feature, bool on) {
    _ensureDomainParsed();
    if (!hasDomainGlossary(name)) return;
    QStringList features = domainGlossaryFeatures(name);
    if (on)
        features.append(feature);
    else
        features.removeAll(feature);
    _domainFeatures.insert(name, sortedUnique(features));
    _saveDomainGlossaryFeatures();
    if (on && !_activeDomainSet.contains(name)) {
        _activeDomainSet.append(name);
        _syncPrimaryActive();
        _saveActiveDomainSet();
    }
    _notify();
}

void GlossarySettings::setDomainActive(const QString& name, bool on) {
    _ensureDomainParsed();
    if (!hasDomainGlossary(name)) return;
    // Tracks whether the set really changed, so that a repeated call neither writes the
    // preferences nor raises the revision.
    bool changed = false;
    if (on && isExclusiveStyle(name)) {
        const qsizetype before = _activeDomainSet.size();
        // At most one exclusive style remains after an activation here. With "스타일_계시체" and
        // "스타일_소유격_생략" active, turning on "스타일_기도체" removes the first, keeps the add-on and
        // appends the new name.
        _activeDomainSet.removeIf([&](const QString& n) { return n != name && isExclusiveStyle(n); });
        changed = _activeDomainSet.size() != before;
    }
    if (on && !_activeDomainSet.contains(name)) {
        _activeDomainSet.append(name);
        changed = true;
    } else if (!on) {
        changed = _activeDomainSet.removeAll(name) > 0 || changed;
    }
    if (!changed) return;
    _syncPrimaryActive();
    _saveActiveDomainSet();
    _notify();
}

// Refuses a blank or unchanged name, an unknown old name and a new name already in use, so a
// rename never overwrites another glossary. The new name is trimmed, the old one must match
// exactly. The entry moves to the end of the text order, as does its place in the active set.
void GlossarySettings::renameDomainGlossary(const QString& oldName, const QString& newName) {
    _ensureDomainParsed();
    const QString n = jsTrim(newName);
    if (n.isEmpty() || n == oldName || !hasDomainGlossary(oldName) || hasDomainGlossary(n)) return;
    const QString text = _domainTexts.value(oldName);
    _domainTexts.remove(oldName);
    _domainTexts.insert(n, text);
    if (_activeDomainSet.removeAll(oldName) > 0) _activeDomainSet.append(n);
    if (_domainFeatures.contains(oldName)) {
        const QStringList features = _domainFeatures.value(oldName);
        _domainFeatures.remove(oldName);
        _domainFeatures.insert(n, features);
        _saveDomainGlossaryFeatures();
    }
    if (_domainLangs.contains(oldName)) {
        const QString pair = _domainLangs.value(oldName);
        _domainLangs.remove(oldName);
        _domainLangs.insert(n, pair);
        _saveDomainGlossaryLangs();
    }
    // Must follow the changes to the texts and the active set, because the primary is chosen from
    // names that are active and have a text. A rename can move the primary to another glossary,
    // since the choice goes by sorted name.
    _syncPrimaryActive();
    _saveActiveDomainSet();
    _saveDomainGlossaries();
    _notify();
}

void GlossarySettings::removeDomainGlossary(const QString& name) {
    _ensureDomainParsed();
    if (!hasDomainGlossary(name)) return;
    _domainTexts.remove(name);
    _activeDomainSet.removeAll(name);
    // These two keys are rewritten only when the name had an entry in them.
    if (_domainFeatures.remove(name)) _saveDomainGlossaryFeatures();
    if (_domainLangs.remove(name)) _saveDomainGlossaryLangs();
    _syncPrimaryActive();
    _saveActiveDomainSet();
    _saveDomainGlossaries();
    _notify();
}

// --- savers -------------------------------------------------------------------------------------

void GlossarySettings::_saveDomainGlossaries() {
    OrderedJson obj = OrderedJson::object();
    for (const QString& name : _domainTexts.keys())
        obj[name.toStdString()] = toJson(_domainTexts.value(name));
    Preferences::instance().setString(kDomainGlossariesKey, toJsonText(obj));
    _glossaryChanged();
}

void GlossarySettings::_saveDomainGlossaryLangs() {
    OrderedJson obj = OrderedJson::object();
    for (const QString& name : _domainLangs.keys())
        obj[name.toStdString()] = toJson(_domainLangs.value(name));
    Preferences::instance().setString(kLangsKey, toJsonText(obj));
    _glossaryChanged();
}

void GlossarySettings::_saveDomainGlossaryFeatures() {
    OrderedJson obj = OrderedJson::object();
    for (const QString& name : _domainFeatures.keys()) {
        OrderedJson arr = OrderedJson::array();
        for (const QString& f : sortedUnique(_domainFeatures.value(name)))
            arr.push_back(toJson(f));
        obj[name.toStdString()] = arr;
    }
    Preferences::instance().setString(kFeaturesKey, toJsonText(obj));
    _glossaryChanged();
}

void GlossarySettings::_saveActiveDomainSet() {
    OrderedJson arr = OrderedJson::array();
    for (const QString& name : _activeDomainSet)
        arr.push_back(toJson(name));
    Preferences::instance().setString(kActiveSetKey, toJsonText(arr));
    _glossaryChanged();
}

// The primary is the first active name in sorted order, not the latest one activated. With an
// empty stored set it is empty, even where the life edition reports ordinary glossaries as active.
// It saves its own key but does not raise the revision; the savers called beside it do that.
void GlossarySettings::_syncPrimaryActive() {
    QString primary;
    if (!_activeDomainSet.isEmpty()) {
        const QStringList active = _joinCandidates();
        if (!active.isEmpty()) primary = active.first();
    }
    _primaryActiveDomain = primary;
    Preferences::instance().setString(kPrimaryActiveKey, primary);
}

// --- load ---------------------------------------------------------------------------------------

void GlossarySettings::_loadDomainGlossaries() {
    // What an earlier load left unparsed goes in first, as it would have then.
    _ensureDomainParsed();
    Preferences& p = Preferences::instance();
    StoredDomainTexts stored{p.getString(kDomainGlossariesKey), p.getString(kTavirPairsKey),
                             p.getString(kPrimaryActiveKey),    p.getString(kActiveSetKey),
                             p.getString(kFeaturesKey),         p.getString(kLangsKey)};
    const QStringList& flags = domainSeedFlags();
    if (std::all_of(flags.begin(), flags.end(), flagSet)) {
        // Every one-time step has run: the parse writes nothing and can wait for the first use.
        const std::lock_guard lock(_domainParse);
        // The texts are put in place before the flag is raised. The release store pairs with the
        // acquire load in _ensureDomainParsed, so a thread that sees the flag also finds the
        // texts.
        _storedDomain = std::move(stored);
        _domainPending.store(true, std::memory_order_release);
        return;
    }
    // A step still to run writes what it seeds now, in the load's order.
    _applyStoredDomain(stored);
}

void GlossarySettings::_parseStoredDomain() {
    const std::lock_guard lock(_domainParse);
    // A thread that waited for the lock finds the texts already taken and returns. So does the
    // parse itself when a seed or a getter it calls asks for the maps again, which is what ends
    // the recursion.
    if (!_storedDomain) return;
    const StoredDomainTexts stored = std::move(*_storedDomain);
    _storedDomain.reset();
    _applyStoredDomain(stored);
    // Cleared only after the maps are filled. Were it cleared earlier, another thread could skip
    // the lock and read half-built maps.
    _domainPending.store(false, std::memory_order_release);
}

// Text that is missing, blank or not a JSON object leaves the map it belongs to as it was. The
// seeds run last because their savers write whole maps: run before the stored texts are in, they
// would replace the user's glossaries with the seeds alone.
void GlossarySettings::_applyStoredDomain(const StoredDomainTexts& stored) {
    if (const auto& text = stored.texts; text && !isBlank(*text)) {
        if (const auto j = parseJson(*text); j && j->is_object()) {
            _domainTexts.clear();
            for (auto it = j->begin(); it != j->end(); ++it)
                _domainTexts.insert(fromJson(it.key()), textForm(it.value()));
        }
    }
    // The faith-term pairs wait for the same deferred parse as the domain glossaries, so their map
    // holds the stored pairs only after it has run.
    if (const auto& text = stored.tavirPairs; text && !isBlank(*text)) {
        if (const auto j = parseJson(*text); j && j->is_object()) {
            _tavirGlossaryPairs.clear();
            for (auto it = j->begin(); it != j->end(); ++it)
                _tavirGlossaryPairs.insert(fromJson(it.key()), textForm(it.value()));
        }
    }
    _loadDomainState(stored);
    // The seeds can go through renameDomainGlossary, which notifies. Without this scope a plain
    // getter that triggers the parse could send a change notice. The destructor lifts the silence
    // on every way out of the block.
    struct QuietScope {
        bool& quiet;
        explicit QuietScope(bool& q) : quiet(q) { quiet = true; }
        ~QuietScope() { quiet = false; }
    } quiet(_quietLoad);
    _runDomainSeeds();
}

void GlossarySettings::_loadDomainState(const StoredDomainTexts& stored) {
    _primaryActiveDomain = stored.primaryActive.value_or(QString());

    _activeDomainSet.clear();
    const auto& setText = stored.activeSet;
    // The single primary name is used only when the set's text is missing or blank. A stored "[]"
    // is a real answer, nothing active, and does not bring the primary back.
    if (setText && !isBlank(*setText)) {
        const auto j = parseJson(*setText);
        if (j && j->is_array()) {
            for (const auto& e : *j) {
                // A bad element ends the list; what came before it stays.
                if (!e.is_string()) break;
                const QString name = fromJson(e.get_ref<const std::string&>());
                if (!name.isEmpty() && !_activeDomainSet.contains(name)) _activeDomainSet.append(name);
            }
        }
    } else if (!_primaryActiveDomain.isEmpty()) {
        _activeDomainSet.append(_primaryActiveDomain);
    }

    if (const auto& text = stored.features; text && !isBlank(*text)) {
        if (const auto j = parseJson(*text); j && j->is_object()) {
            for (auto it = j->begin(); it != j->end(); ++it) {
                if (!it.value().is_array()) continue;
                QStringList features;
                for (const auto& f : it.value()) {
                    if (f.is_string()) features.append(fromJson(f.get_ref<const std::string&>()));
                }
                // Duplicates and entries that are not strings are dropped:
                // ["refine","chat","refine"] becomes chat, refine. An empty array is still
                // inserted, which keeps the defaults switched off for that name.
                _domainFeatures.insert(fromJson(it.key()), sortedUnique(features));
            }
        }
    }

    if (const auto& text = stored.langs; text && !isBlank(*text)) {
        if (const auto j = parseJson(*text); j && j->is_object()) {
            for (auto it = j->begin(); it != j->end(); ++it) {
                if (!it.value().is_string()) continue;
                const QString pair = fromJson(it.value().get_ref<const std::string&>());
                // Dropping a text without the separator lets the name use the default languages
                // instead of a pair that cannot be split.
                if (pair.contains(QLatin1Char('>'))) _domainLangs.insert(fromJson(it.key()), pair);
            }
        }
    }
}

// Adds only names that do not exist yet; an existing glossary keeps its text, languages and active
// state even if it is in activeNames. New entries are stored as en to ko. Nothing is written when
// every name was already there.
bool GlossarySettings::_seedFromTable(const NamedTexts& seed, const QStringList& activeNames) {
    bool added = false;
    for (const auto& [name, text] : seed) {
        if (hasDomainGlossary(name)) continue;
        _domainTexts.insert(name, text);
        _domainLangs.insert(name, QStringLiteral("en>ko"));
        if (activeNames.contains(name)) _addToActiveSet(name);
        added = true;
    }
    if (added) {
        _syncPrimaryActive();
        _saveDomainGlossaries();
        _saveDomainGlossaryLangs();
        _saveActiveDomainSet();
    }
    return added;
}

void GlossarySettings::_addToActiveSet(const QString& name) {
    if (!_activeDomainSet.contains(name)) _activeDomainSet.append(name);
}

// When both names exist, the new one keeps its own text and state and the old text is dropped.
// Otherwise the text, languages, features and active state are copied to the new name before the
// old text goes. The result is false only when the old name was absent, and then nothing is saved.
bool GlossarySettings::_moveRenamedGlossary(const QString& oldName, const QString& newName,
                                            const std::optional<QStringList>& featuresWhenNone) {
    if (!hasDomainGlossary(oldName)) return false;
    if (!hasDomainGlossary(newName)) {
        _domainTexts.insert(newName, _domainTexts.value(oldName));
        if (_domainLangs.contains(oldName)) _domainLangs.insert(newName, _domainLangs.value(oldName));
        if (_domainFeatures.contains(oldName))
            _domainFeatures.insert(newName, _domainFeatures.value(oldName));
        else if (featuresWhenNone)
            _domainFeatures.insert(newName, *featuresWhenNone);
        if (_activeDomainSet.contains(oldName)) _addToActiveSet(newName);
    }
    _domainTexts.remove(oldName);
    _activeDomainSet.removeAll(oldName);
    // Saved before the caller sets the flag: the flag alone must never stand for a rename that a
    // crash kept out of the store.
    _syncPrimaryActive();
    _saveDomainGlossaries();
    _saveDomainGlossaryLangs();
    _saveDomainGlossaryFeatures();
    _saveActiveDomainSet();
    return true;
}

// Each step saves first and sets its flag afterwards, so an interrupted step runs again; the
// checks for existing names let most steps repeat without replacing a user's text. Once the flag
// is set, a seeded glossary that the user removes is not added again by that step. The order
// matters, since later steps rename or extend what earlier ones put in.
void GlossarySettings::_runDomainSeeds() {
    // A seed reads its tables when it runs: a start after every seed has run reads none of them.
    const auto wordlist = []() -> const NamedTexts& { return glossary_assets::table(kWordlistSeed); };
    const auto styles = []() -> const NamedTexts& { return glossary_assets::table(kStyleSeed); };

    if (const QString& flag = kWordlistFlag; !flagSet(flag)) {
        for (const auto& [name, text] : wordlist()) {
            if (!hasDomainGlossary(name)) _domainTexts.insert(name, text);
        }
        _saveDomainGlossaries();
        setFlag(flag);
    }
    if (const QString& flag = kRenameFlag; !flagSet(flag)) {
        static const QList<QPair<QString, QString>> kRenames = {
            {QStringLiteral("번역_형용사_영한"), QStringLiteral("특별_번역_형용사_영한")},
            {QStringLiteral("번역_초기풀이말_영한"), QStringLiteral("특별_번역_초기풀이말_영한")},
            {QStringLiteral("번역_영어구_접사변환"), QStringLiteral("특별_번역_영어구_접사변환")},
        };
        for (const auto& [from, to] : kRenames) {
            // If both names exist, both stay, unlike in _moveRenamedGlossary.
            if (hasDomainGlossary(from) && !hasDomainGlossary(to)) renameDomainGlossary(from, to);
        }
        setFlag(flag);
    }
    if (const QString& flag = kTavirRulesFlag; !flagSet(flag)) {
        static const QStringList kNames = {
            QStringLiteral("스타일_경전체_어체판정"), QStringLiteral("스타일_소유격_생략"),
            QStringLiteral("스타일_하느님_지칭"), QStringLiteral("윤문_어법_대명사축약"),
            QStringLiteral("번역_하느님2인칭_영한")};
        for (const QString& name : kNames) {
            const QString* text = seedText(wordlist(), name);
            // The word list is searched first and the style table only when it lacks the name. A
            // name found in neither is passed over, and the step still counts as done.
            if (!text) text = seedText(styles(), name);
            if (text && !hasDomainGlossary(name)) _domainTexts.insert(name, *text);
        }
        _saveDomainGlossaries();
        setFlag(flag);
    }
    if (const QString& flag = kStyleTextsFlag; !flagSet(flag)) {
        static const QStringList kNames = {QStringLiteral("스타일_계시체"),
                                           QStringLiteral("스타일_자애서한체"),
                                           QStringLiteral("스타일_존중체"), QStringLiteral("스타일_강연체"),
                                           QStringLiteral("스타일_기도체")};
        for (const QString& name : kNames) {
            const QString* text = seedText(styles(), name);
            if (text && !hasDomainGlossary(name)) _domainTexts.insert(name, *text);
        }
        _saveDomainGlossaries();
        setFlag(flag);
    }
    // This step replaces an existing text instead of only filling a gap, so the table's version
    // also takes the place of the one added by the step before.
    if (const QString& flag = kRespectStyleFlag; !flagSet(flag)) {
        if (const QString* text = seedText(styles(), QStringLiteral("스타일_존중체")))
            _domainTexts.insert(QStringLiteral("스타일_존중체"), *text);
        _saveDomainGlossaries();
        setFlag(flag);
    }
    if (const QString& flag = kGrammarFlag; !flagSet(flag)) {
        _seedFromTable(glossary_assets::table(kGrammarSeed),
                       {QStringLiteral("번역_조사_받침교정"), QStringLiteral("번역_이중피동_금지"),
                        QStringLiteral("번역_번역투_제거"), QStringLiteral("윤문_조사_받침교정")});
        setFlag(flag);
    }
    if (const QString& flag = kRespectRenameFlag; !flagSet(flag)) {
        // No fallback features are needed: both names begin as styles, so their default set is the
        // same empty one.
        _moveRenamedGlossary(QStringLiteral("스타일_수호자체"), QStringLiteral("스타일_존중체"),
                             std::nullopt);
        setFlag(flag);
    }
    if (const QString& flag = kOrthographyFlag; !flagSet(flag)) {
        _seedFromTable(glossary_assets::table(kOrthographySeed),
                       {
                           QStringLiteral("번역_한국어 맞춤법(제30항)_사이시옷"),
                           QStringLiteral("번역_한국어 맞춤법(제10~12항)_두음법칙"),
                           QStringLiteral("번역_한국어 맞춤법(제32~40항)_준말"),
                           QStringLiteral("번역_한국어 맞춤법(제57항)_구별어"),
                           QStringLiteral("번역_한국어 맞춤법(제51항)_부사_이히"),
                           QStringLiteral("번역_한국어 맞춤법(제56항)_시제_보강"),
                           QStringLiteral("번역_한국어 맞춤법(제22항)_이중피동_보강"),
                           QStringLiteral("번역_한국어 맞춤법(보충)_조사_받침_보강"),
                           QStringLiteral("윤문_한국어 맞춤법(제19·23항)_아름다운 한국어"),
                           QStringLiteral("윤문_바른말(일본어투)_겹조사"),
                           QStringLiteral("윤문_바른말(일본어투)_번역투문형"),
                           QStringLiteral("윤문_바른말(일본어투)_피동_능동화"),
                           QStringLiteral("윤문_바른말_적的_정리"),
                           QStringLiteral("윤문_바른말_일본식한자어_문맥"),
                       });
        setFlag(flag);
    }
    if (const QString& flag = kPureKoreanRenameFlag; !flagSet(flag)) {
        // The old name got translate alone by its beginning, but the new one starts with "특별" and
        // would default to all three features. Passing the list keeps the glossary limited to
        // translation when it had no stored set.
        _moveRenamedGlossary(QStringLiteral("번역_토박이말_영한"), QStringLiteral("특별_번역_토박이말_영한"),
                             QStringList{kTranslate});
        setFlag(flag);
    }
}

} // namespace zelvora
