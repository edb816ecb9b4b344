/*
 * Keeps the glossary texts and their on/off switches in memory and writes each change through to
 * the preferences. Ten fixed languages live in arrays indexed by their place in
 * glossaryLanguages(), each text under its own preference key; other codes share one JSON object
 * per glossary kind. The load steps fill this state from the preferences without notifying, and
 * the getters then read memory alone. Setters change memory first, then the store, and call
 * _notify() last, so a listener that reads back finds the new value in both.
 */
#include "services/glossary/glossary_settings.h"

#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"
#include "services/glossary/glossary_assets.h"

namespace zelvora {

using namespace settings_detail;

namespace {

const QString kFullGlossaryCacheKey = QStringLiteral("fullGlossaryCache");
const QString kTavirByCodeKey = QStringLiteral("tavirGlossaryByCode");
const QString kRefineByCodeKey = QStringLiteral("refineGlossaryByCode");
const QString kTogglesKey = QStringLiteral("glossaryTogglesV1");
// Marks that the one-time clean-up of stage switches has run; under a different key the clean-up
// would run again and drop switches set since.
const QString kStageResetFlag = QStringLiteral("wv712_nonko_stage_reset");

// Key suffixes of the ten fixed codes, in the order of glossaryLanguages().
const std::array<const char*, 10> kKeySuffixes = {"",     "En", "Ja", "Zh", "ZhTw",
                                                  "ZhHk", "Th", "Mn", "Fa", "Ar"};

// Gives -1 for a code outside the fixed ten, which sends callers to the by-code maps. The match is
// exact, so "zh-TW" is not taken for "zh_TW".
int fixedIndex(const QString& lang) {
    return int(GlossarySettings::glossaryLanguages().indexOf(lang));
}

// The index must be 0 to 9. Index 0 has an empty suffix, so Korean uses the bare "tavirGlossary",
// while index 4 gives "tavirGlossaryZhTw". Reordering the suffixes or the languages would attach
// stored texts to the wrong language.
QString glossaryKey(bool tavir, int index) {
    return (tavir ? QStringLiteral("tavirGlossary") : QStringLiteral("refineGlossary")) +
           QLatin1String(kKeySuffixes[std::size_t(index)]);
}

// A missing, blank, unparsable or non-object value leaves the map as it was; it is cleared only
// once there is a valid object to replace its content.
template <class Map> void loadTextMap(const QString& key, Map& map) {
    const auto text = Preferences::instance().getString(key);
    if (!text || isBlank(*text)) return;
    const auto j = parseJson(*text);
    if (!j || !j->is_object()) return;
    map.clear();
    for (auto it = j->begin(); it != j->end(); ++it)
        map.insert(fromJson(it.key()), textForm(it.value()));
}

// Writes the whole map as one JSON object in the order of its keys, so saving a single language
// rewrites the entries of all the others with it.
template <class Map> QString textMapJson(const Map& map) {
    OrderedJson obj = OrderedJson::object();
    for (const QString& k : map.keys())
        obj[k.toStdString()] = toJson(map.value(k));
    return toJsonText(obj);
}

QString toggleKey(const QString& type, const QString& lang) {
    return type + QLatin1Char(':') + lang;
}

} // namespace

// The order is part of the storage scheme: kKeySuffixes, the two arrays and the index ranges in
// _loadOtherGlossaries() all depend on it.
const QStringList& GlossarySettings::glossaryLanguages() {
    static const QStringList codes = {QStringLiteral("ko"), QStringLiteral("en"),    QStringLiteral("ja"),
                                      QStringLiteral("zh"), QStringLiteral("zh_TW"), QStringLiteral("zh_HK"),
                                      QStringLiteral("th"), QStringLiteral("mn"),    QStringLiteral("fa"),
                                      QStringLiteral("ar")};
    return codes;
}

QString GlossarySettings::defaultTavirGlossaryKo() {
    return glossary_assets::text(QStringLiteral("tavir_glossary_ko.txt"));
}

// Korean text is returned for "ko" and also for any code not listed here; the nine other fixed
// languages get an empty text.
QString GlossarySettings::builtinTavirDefaultFor(const QString& lang) {
    static const QStringList ownGlossary = {QStringLiteral("en"),    QStringLiteral("ja"), QStringLiteral("zh"),
                                            QStringLiteral("zh_TW"), QStringLiteral("zh_HK"), QStringLiteral("th"),
                                            QStringLiteral("mn"),    QStringLiteral("fa"), QStringLiteral("ar")};
    return ownGlossary.contains(lang) ? QString() : defaultTavirGlossaryKo();
}

// The texts are built once, on the first call, and shared afterwards. Only ja, zh, zh_TW and zh_HK
// have rules; every other code, "en" and "ko" included, gets a null string.
QString GlossarySettings::defaultRefineGlossaryFor(const QString& lang) {
    static const QString ja =
        QStringList{
            QStringLiteral("日本語推敲ガイドライン (一貫して適用):"),
            QStringLiteral("- 神聖な文書にふさわしい敬体・文語調を維持"),
            QStringLiteral("- 神への呼称は「主」「主よ」など敬意ある語を使用"),
            QStringLiteral("- 漢字・ひらがな・カタカナの使い分けを統一"),
            QStringLiteral("- タヴィル固有名詞は上記用語集どおり片仮名表記"),
            QStringLiteral("- 古典的・文語的な語彙を優先 (現代口語は避ける)"),
            QStringLiteral("- 「である」体と「ですます」体を混在させない"),
        }
            .join(QLatin1Char('\n'));
    static const QString quoteLine = QStringLiteral("- 引用句使用「」而非\"\" ");
    static const QString zh =
        QStringList{
            QStringLiteral("中文润色规则 (一致应用):"),
            QStringLiteral("- 保持适合圣典的庄严文言风格"),
            QStringLiteral("- 神圣称呼使用「主」「祢」「祂」等敬语"),
            QStringLiteral("- 简繁体保持统一 (默认简体中文)"),
            QStringLiteral("- 塔维尔专有名词遵循上方术语集"),
            QStringLiteral("- 避免口语化、网络用语"),
            QStringLiteral("- 偏好古典词汇与四字成语"),
            quoteLine,
        }
            .join(QLatin1Char('\n'));
    // Both traditional variants share one list and differ in two lines, the regional wording rule
    // and the word for "network", so an edit to any other line changes both.
    auto traditional = [&](bool taiwan) {
        return QStringList{
            QStringLiteral("中文潤色規則 (一致應用):"),
            QStringLiteral("- 保持適合聖典的莊嚴文言風格"),
            QStringLiteral("- 神聖稱呼使用「主」「禰」「祂」等敬語"),
            taiwan ? QStringLiteral("- 統一使用繁體中文 (台灣用語、字體)")
                   : QStringLiteral("- 統一使用繁體中文 (香港用語、字體)"),
            QStringLiteral("- 塔维尔專有名詞遵循上方術語集"),
            taiwan ? QStringLiteral("- 避免口語化、網路用語") : QStringLiteral("- 避免口語化、網絡用語"),
            QStringLiteral("- 偏好古典詞彙與四字成語"),
            quoteLine,
        }
            .join(QLatin1Char('\n'));
    };
    static const QString zhTw = traditional(true);
    static const QString zhHk = traditional(false);
    if (lang == QLatin1String("ja")) return ja;
    if (lang == QLatin1String("zh")) return zh;
    if (lang == QLatin1String("zh_TW")) return zhTw;
    if (lang == QLatin1String("zh_HK")) return zhHk;
    return QString();
}

// A stored text of white space alone counts as missing and yields the fallback; any other text is
// returned untrimmed.
QString GlossarySettings::_loadOrDefault(const QString& key, const QString& fallback) {
    const auto stored = Preferences::instance().getString(key);
    return stored && !isBlank(*stored) ? *stored : fallback;
}

// --- per-language texts -------------------------------------------------------------------------

QString GlossarySettings::tavirGlossaryFor(const QString& lang) const {
    const int i = fixedIndex(lang);
    return i >= 0 ? _tavirGlossaries[std::size_t(i)] : _tavirGlossaryByCode.value(lang);
}

QString GlossarySettings::refineGlossaryFor(const QString& lang) const {
    const int i = fixedIndex(lang);
    return i >= 0 ? _refineGlossaries[std::size_t(i)] : _refineGlossaryByCode.value(lang);
}

void GlossarySettings::setTavirGlossaryFor(const QString& lang, const QString& text) {
    _setGlossaryText(true, lang, text);
}

void GlossarySettings::setRefineGlossaryFor(const QString& lang, const QString& text) {
    _setGlossaryText(false, lang, text);
}

// Both public setters end here. The text is not compared with the old one, so setting an equal
// text still raises the revision, writes the preference and notifies.
void GlossarySettings::_setGlossaryText(bool tavir, const QString& lang, const QString& text) {
    // Listeners of the revision defer their work, so raising it first is safe.
    _glossaryChanged();
    Preferences& p = Preferences::instance();
    const int i = fixedIndex(lang);
    if (i >= 0) {
        (tavir ? _tavirGlossaries : _refineGlossaries)[std::size_t(i)] = text;
        p.setString(glossaryKey(tavir, i), text);
    } else {
        auto& map = tavir ? _tavirGlossaryByCode : _refineGlossaryByCode;
        map.insert(lang, text);
        // Unlike a fixed language, which has its own key, a by-code text is saved by storing the
        // complete map again.
        p.setString(tavir ? kTavirByCodeKey : kRefineByCodeKey, textMapJson(map));
    }
    _notify();
}

// A pair text, looked up as "ko>en" for source ko and target en, wins over the target language's
// own glossary unless it is blank. The markers are stripped from whichever text is chosen, so the
// result can differ from what tavirGlossaryFor() returns.
QString GlossarySettings::tavirGlossaryForPair(const QString& src, const QString& tgt) const {
    _ensureDomainParsed();
    const QString pairText = _tavirGlossaryPairs.value(src + QLatin1Char('>') + tgt);
    return _stripGlossaryMarkers(!isBlank(pairText) ? pairText : tavirGlossaryFor(tgt));
}

QString GlossarySettings::_stripGlossaryMarkers(const QString& text) {
    const QString mark = QStringLiteral("※");
    // A text without the mark comes back unchanged, trailing white space included; the line
    // trimming below applies only once a mark is found somewhere.
    if (!text.contains(mark)) return text;
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        line.remove(mark);
        // Removing a mark can leave the space before it, as in "a = b ※", so the end of the line
        // is trimmed to "a = b". Indentation at the start stays.
        qsizetype end = line.size();
        while (end > 0 && jsTrim(line.mid(end - 1, 1)).isEmpty())
            --end;
        line.truncate(end);
    }
    return lines.join(QLatin1Char('\n'));
}

// --- toggles and switches -----------------------------------------------------------------------

bool GlossarySettings::glossaryTypeEnabledFor(const QString& type, const QString& lang) const {
    // Keys look like "refine:ja". A missing key means on, so a new type or language starts enabled
    // without anything being stored.
    return _glossaryToggles.value(toggleKey(type, lang), true);
}

void GlossarySettings::setGlossaryTypeEnabledFor(const QString& type, const QString& lang, bool on) {
    _glossaryToggles.insert(toggleKey(type, lang), on);
    _saveToggles();
    _notify();
}

bool GlossarySettings::tavirGlossaryEnabledFor(const QString& lang) const {
    return glossaryTypeEnabledFor(QStringLiteral("tavir"), lang);
}
bool GlossarySettings::refineGlossaryEnabledFor(const QString& lang) const {
    return glossaryTypeEnabledFor(QStringLiteral("refine"), lang);
}
bool GlossarySettings::domainGlossaryEnabledFor(const QString& lang) const {
    return glossaryTypeEnabledFor(QStringLiteral("domain"), lang);
}

void GlossarySettings::_saveToggles() {
    OrderedJson obj = OrderedJson::object();
    for (const QString& k : _glossaryToggles.keys())
        obj[k.toStdString()] = _glossaryToggles.value(k, true);
    Preferences::instance().setString(kTogglesKey, toJsonText(obj));
}

void GlossarySettings::setFullGlossaryCache(bool on) {
    _fullGlossaryCache = on;
    Preferences::instance().setBool(kFullGlossaryCacheKey, on);
    _notify();
}

// --- load steps ---------------------------------------------------------------------------------

void GlossarySettings::_loadFullGlossarySwitch() {
    _fullGlossaryCache = Preferences::instance().getBool(kFullGlossaryCacheKey).value_or(true);
}

void GlossarySettings::_loadKoreanGlossaries() {
    // An emptied Korean glossary gets the built-in rules back at the next start.
    _tavirGlossaries[0] = _loadOrDefault(glossaryKey(true, 0), defaultTavirGlossaryKo());
    _refineGlossaries[0] = _loadOrDefault(glossaryKey(false, 0), QString());
}

void GlossarySettings::_loadOtherGlossaries() {
    const QStringList& langs = glossaryLanguages();
    // Indexes 1 to 5 are en, ja, zh, zh_TW and zh_HK. Their blank texts fall back to the default,
    // so an emptied Japanese refine glossary returns to the built-in rules at the next load, while
    // English has no rules and stays empty.
    for (int i = 1; i <= 5; ++i)
        _tavirGlossaries[std::size_t(i)] = _loadOrDefault(glossaryKey(true, i), QString());
    for (int i = 1; i <= 5; ++i)
        _refineGlossaries[std::size_t(i)] =
            _loadOrDefault(glossaryKey(false, i), defaultRefineGlossaryFor(langs[i]));
    // These four have no built-in text, so a stored blank one stands as it is.
    Preferences& p = Preferences::instance();
    for (int i = 6; i < kFixedLangs; ++i)
        _tavirGlossaries[std::size_t(i)] = p.getString(glossaryKey(true, i)).value_or(QString());
    for (int i = 6; i < kFixedLangs; ++i)
        _refineGlossaries[std::size_t(i)] = p.getString(glossaryKey(false, i)).value_or(QString());
}

void GlossarySettings::_loadTavirGlossaryMap() {
    loadTextMap(kTavirByCodeKey, _tavirGlossaryByCode);
}

void GlossarySettings::_loadGlossaryTogglesAndRefineMap() {
    Preferences& p = Preferences::instance();
    if (const auto text = p.getString(kTogglesKey); text && !isBlank(*text)) {
        if (const auto j = parseJson(*text); j && j->is_object()) {
            // Anything but a JSON true, such as 1 or "true", is loaded as off. Entries are added
            // to the map without clearing it first.
            for (auto it = j->begin(); it != j->end(); ++it)
                _glossaryToggles.insert(fromJson(it.key()),
                                        it.value().is_boolean() && it.value().get<bool>());
        }
    }
    // Runs after the toggles are loaded, since it works on the map, and only until the flag is
    // stored, so stages switched off later survive.
    if (!p.getBool(kStageResetFlag).value_or(false)) {
        // Older builds switched stage chips off for every language by mistake; only Korean ones
        // were meant to be kept.
        static const QStringList kStages = {QStringLiteral("refine"), QStringLiteral("termmap"),
                                            QStringLiteral("analysis")};
        bool removed = false;
        // The keys are copied into a list of their own because the loop removes entries from the
        // map.
        for (const QString& key : QStringList(_glossaryToggles.keys())) {
            if (_glossaryToggles.value(key, true)) continue;
            const QStringList parts = key.split(QLatin1Char(':'));
            // "refine:ja" set to off is dropped and so reads as on again; "refine:ko" and
            // "tavir:ja" keep their stored value, as does any key that does not split into exactly
            // two parts.
            if (parts.size() != 2 || parts[1] == QLatin1String("ko") || !kStages.contains(parts[0])) continue;
            removed = _glossaryToggles.remove(key) || removed;
        }
        if (removed) _saveToggles();
        // The flag is set even when nothing was removed, and only after the cleaned toggles have
        // been handed to the preferences.
        p.setBool(kStageResetFlag, true);
    }
    loadTextMap(kRefineByCodeKey, _refineGlossaryByCode);
}

} // namespace zelvora
