/*
 * Holds the honorific names, rules, on/off switches and replacement prompts per language, and
 * stores each of the four kinds as one JSON object text in the preferences. Getters and setters
 * first reduce the given code with `honorLangKey`, so "en_US" and "en" share an entry. A getter
 * that finds nothing usable falls back to the defaults from the bundled asset or, for the Korean
 * prompt, to the older single value. Setters change memory, then save, then notify, so a listener
 * already reads the new value. `_loadHonorifics` replaces the whole in-memory state and carries
 * the older Korean values over into the maps.
 */
#include "services/glossary/honorific_settings.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/glossary/glossary_assets.h"
#include "services/settings/app_settings_internal.h"
#include "util/debug_log.h"

#include <QHash>

namespace zelvora {

using namespace settings_detail;

namespace {

const QString kOnMapKey = QStringLiteral("aiHonorificOnL");
const QString kTermsMapKey = QStringLiteral("aiHonorificTermsL");
const QString kRuleMapKey = QStringLiteral("aiHonorificRuleL");
const QString kPromptMapKey = QStringLiteral("aiReplacePromptL");
// The three older keys hold plain Korean values rather than per-language objects. They are only
// read here; the setters update their in-memory copies and save under the map keys above.
const QString kLegacyTermsKey = QStringLiteral("aiHonorificTerms");
const QString kLegacyOnKey = QStringLiteral("aiHonorificOn");
const QString kLegacyPromptKey = QStringLiteral("aiReplacePrompt");
const QString kKorean = QStringLiteral("ko");
const QString kDefaultsAsset = QStringLiteral("assets/honorifics/defaults.json");

// Both tables are looked up with the result of `honorLangKey`, so an asset entry is found only
// when its key has that form, such as "ko", "en" or "zh-Hant".
struct BuiltInHonorifics {
    QHash<QString, QStringList> names;
    QHash<QString, QString> rules;
};

// Malformed entries are skipped one by one: a language whose names are not an array is left out,
// and a non-string inside an array drops only that name. An exception midway keeps whatever was
// filled before it.
BuiltInHonorifics readBuiltIns() {
    BuiltInHonorifics out;
    try {
        const auto j = parseJson(AssetBundle::loadText(kDefaultsAsset));
        if (!j || !j->is_object()) throw std::runtime_error("not a JSON object");
        if (const auto names = j->find("names"); names != j->end() && names->is_object()) {
            for (auto it = names->begin(); it != names->end(); ++it) {
                if (!it.value().is_array()) continue;
                QStringList list;
                for (const auto& n : it.value()) {
                    if (n.is_string()) list.append(textForm(n));
                }
                out.names.insert(fromJson(it.key()), list);
            }
        }
        if (const auto rules = j->find("rules"); rules != j->end() && rules->is_object()) {
            for (auto it = rules->begin(); it != rules->end(); ++it) {
                if (it.value().is_string()) out.rules.insert(fromJson(it.key()), textForm(it.value()));
            }
        }
    } catch (const std::exception& e) {
        // Without the asset the blocks simply have no built-in names or rules.
        logStepFailure(QStringLiteral("honorific defaults"), e);
    }
    return out;
}

// The asset is read at the first call and kept for the life of the process. A failed read is kept
// too, as empty or partial tables, and is not retried.
const BuiltInHonorifics& builtIns() {
    static const BuiltInHonorifics b = readBuiltIns();
    return b;
}

// Lines trimmed, empty ones dropped.
QStringList cleanNames(const QStringList& lines) {
    // Order and duplicates are kept: " A ", "", "B", "B" gives "A", "B", "B".
    QStringList out;
    for (const QString& line : lines) {
        const QString t = jsTrim(line);
        if (!t.isEmpty()) out.append(t);
    }
    return out;
}

// Reverses the line-break join with which `_saveHonorificMap` stores a list, so one line is one
// name.
QStringList splitNames(const QString& text) {
    return cleanNames(text.split(QLatin1Char('\n')));
}

// The object stored under `key`, or nothing when it is absent, blank, not JSON or not an object.
std::optional<OrderedJson> storedObject(const QString& key) {
    const auto text = Preferences::instance().getString(key);
    if (!text || isBlank(*text)) return std::nullopt;
    auto j = parseJson(*text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

} // namespace

QString HonorificSettings::honorLangKey(const QString& code) {
    QString s = code.toLower();
    s.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Chinese is split by script instead of being cut at the dash, and the marks are searched
    // anywhere in the lowercased code. The result maps to itself: "zh-Hant" becomes "zh-hant",
    // contains "hant" and gives "zh-Hant" again, so passing a finished key is harmless.
    if (s.startsWith(QLatin1String("zh"))) {
        for (const char* mark : {"hant", "tw", "hk", "mo"}) {
            if (s.contains(QLatin1String(mark))) return QStringLiteral("zh-Hant");
        }
        return QStringLiteral("zh-Hans");
    }
    // "pt_BR" has become "pt-br" by now and gives "pt". A code without a dash, an empty one or one
    // starting with a dash is returned whole, in lower case.
    const qsizetype dash = s.indexOf(QLatin1Char('-'));
    return dash > 0 ? s.left(dash) : s;
}

// --- reading ----------------------------------------------------------------------------------------

bool HonorificSettings::aiHonorificOnFor(const QString& code) const {
    const bool* on = _onByLang.find(honorLangKey(code));
    return on && *on;
}

QStringList HonorificSettings::aiHonorificTermsFor(const QString& code) const {
    const QStringList* terms = _termsByLang.find(honorLangKey(code));
    return terms ? *terms : QStringList();
}

// An empty stored list counts as none, so clearing a language's names brings the built-in ones
// back.
QStringList HonorificSettings::aiHonorificEffectiveFor(const QString& code) const {
    const QStringList terms = aiHonorificTermsFor(code);
    return terms.isEmpty() ? aiHonorificDefaultFor(code) : terms;
}

QString HonorificSettings::aiHonorificRuleFor(const QString& code) const {
    const QString* rule = _ruleByLang.find(honorLangKey(code));
    const QString trimmed = rule ? jsTrim(*rule) : QString();
    return trimmed.isEmpty() ? aiHonorificRuleDefaultFor(code) : trimmed;
}

QString HonorificSettings::builtinReplacePrompt() {
    return glossary_assets::text(QStringLiteral("ai_replace_prompt.txt")) + QLatin1Char('\n');
}

QString HonorificSettings::aiReplacePromptFor(const QString& code) const {
    const QString lang = honorLangKey(code);
    const QString* prompt = _promptByLang.find(lang);
    const QString trimmed = prompt ? jsTrim(*prompt) : QString();
    if (!trimmed.isEmpty()) return trimmed;
    if (lang == kKorean && !isBlank(_legacyPrompt)) return _legacyPrompt;
    return QString();
}

QStringList HonorificSettings::aiHonorificEffective() const {
    return _legacyTerms.isEmpty() ? aiHonorificDefaultFor(kKorean) : _legacyTerms;
}

QStringList HonorificSettings::aiHonorificDefaultFor(const QString& code) {
    return builtIns().names.value(honorLangKey(code));
}

QString HonorificSettings::aiHonorificRuleDefaultFor(const QString& code) {
    return builtIns().rules.value(honorLangKey(code));
}

// --- writing ----------------------------------------------------------------------------------------

void HonorificSettings::setAiHonorificOnFor(const QString& code, bool on) {
    const QString lang = honorLangKey(code);
    _onByLang.set(lang, on);
    // Keeps the older value in step within this session; the map entry is what gets saved.
    if (lang == kKorean) _legacyOn = on;
    _saveHonorificMap(HonorMap::on);
    _notifyChanged();
}

void HonorificSettings::setAiHonorificTermsFor(const QString& code, const QStringList& names) {
    const QString lang = honorLangKey(code);
    const QStringList clean = cleanNames(names);
    _termsByLang.set(lang, clean);
    // `aiHonorificEffective` reads this older list and not the map, so without the copy it would
    // miss a change to the Korean names.
    if (lang == kKorean) _legacyTerms = clean;
    _saveHonorificMap(HonorMap::terms);
    _notifyChanged();
}

void HonorificSettings::setAiHonorificRuleFor(const QString& code, const QString& rule) {
    // A blank rule stays as an empty entry rather than being removed, and `aiHonorificRuleFor`
    // then answers with the built-in rule.
    _ruleByLang.set(honorLangKey(code), jsTrim(rule));
    _saveHonorificMap(HonorMap::rule);
    _notifyChanged();
}

void HonorificSettings::setAiReplacePromptFor(const QString& code, const QString& prompt) {
    const QString lang = honorLangKey(code);
    const QString trimmed = jsTrim(prompt);
    _promptByLang.set(lang, trimmed);
    if (lang == kKorean) _legacyPrompt = trimmed;
    _saveHonorificMap(HonorMap::prompt);
    _notifyChanged();
}

// The first write after a load stores all four maps, so values migrated from the older keys land
// under the per-language keys; later ones write only their own map: the store saves its whole
// file at every write, and the glossary dialog's strips write at every keystroke.
void HonorificSettings::_saveHonorificMap(HonorMap which) const {
    if (!_allMapsStored) {
        // Must be set before the loop: the nested calls come through this same check and would
        // otherwise recurse without end. The loop also covers `which`, hence the return after it.
        _allMapsStored = true;
        for (HonorMap m : {HonorMap::terms, HonorMap::on, HonorMap::rule, HonorMap::prompt})
            _saveHonorificMap(m);
        return;
    }
    // The object is rebuilt from the whole in-memory map and replaces the stored text, so a
    // language missing in memory disappears from the preferences.
    OrderedJson map = OrderedJson::object();
    QString key;
    switch (which) {
    case HonorMap::terms:
        key = kTermsMapKey;
        // Names "A" and "B" for "en" are stored as one string under "en", with a line break
        // between them.
        for (const auto& [lang, names] : _termsByLang.entries())
            map[lang.toStdString()] = toJson(names.join(QLatin1Char('\n')));
        break;
    case HonorMap::on:
        key = kOnMapKey;
        for (const auto& [lang, value] : _onByLang.entries())
            map[lang.toStdString()] = value;
        break;
    case HonorMap::rule:
        key = kRuleMapKey;
        for (const auto& [lang, text] : _ruleByLang.entries())
            map[lang.toStdString()] = toJson(text);
        break;
    case HonorMap::prompt:
        key = kPromptMapKey;
        for (const auto& [lang, text] : _promptByLang.entries())
            map[lang.toStdString()] = toJson(text);
        break;
    }
    Preferences::instance().setString(key, toJsonText(map));
}

// --- load -------------------------------------------------------------------------------------------

void HonorificSettings::_loadHonorifics() {
    // After a reload the next setter writes all four maps again, since older values may have been
    // merged in anew.
    _allMapsStored = false;
    const Preferences& p = Preferences::instance();
    _legacyPrompt = p.getString(kLegacyPromptKey).value_or(QString());
    _legacyTerms = splitNames(p.getString(kLegacyTermsKey).value_or(QString()));
    _legacyOn = p.getBool(kLegacyOnKey).value_or(false);

    // Without clearing, a second load would keep languages that are no longer stored.
    _termsByLang.clear();
    _onByLang.clear();
    _ruleByLang.clear();
    _promptByLang.clear();
    // Stored language keys are taken as they are, while lookups use `honorLangKey` form.
    if (const auto j = storedObject(kTermsMapKey)) {
        for (auto it = j->begin(); it != j->end(); ++it)
            _termsByLang.set(fromJson(it.key()), splitNames(textForm(it.value())));
    }
    if (const auto j = storedObject(kOnMapKey)) {
        // The type is tested first because `get<bool>` throws on other types. A non-boolean value
        // reads as off, and still counts as an entry below.
        for (auto it = j->begin(); it != j->end(); ++it)
            _onByLang.set(fromJson(it.key()), it.value().is_boolean() && it.value().get<bool>());
    }
    if (const auto j = storedObject(kRuleMapKey)) {
        for (auto it = j->begin(); it != j->end(); ++it)
            _ruleByLang.set(fromJson(it.key()), textForm(it.value()));
    }
    if (const auto j = storedObject(kPromptMapKey)) {
        for (auto it = j->begin(); it != j->end(); ++it)
            _promptByLang.set(fromJson(it.key()), textForm(it.value()));
    }

    // The older Korean-only keys fill the Korean entries in memory; they reach the per-language
    // keys with the next honorific change.
    if (!_promptByLang.contains(kKorean) && !isBlank(_legacyPrompt))
        _promptByLang.set(kKorean, _legacyPrompt);
    // What counts is whether an entry exists, not whether it has content: a stored empty Korean
    // list keeps the older names from returning.
    if (!_termsByLang.contains(kKorean) && !_legacyTerms.isEmpty()) _termsByLang.set(kKorean, _legacyTerms);
    // Unlike the names and the prompt, the switch is filled in even when the older key is absent,
    // so Korean has an on/off entry after every load.
    if (!_onByLang.contains(kKorean)) _onByLang.set(kKorean, _legacyOn);
}

} // namespace zelvora
