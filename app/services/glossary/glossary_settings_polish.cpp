/*
 * Keeps the on/off switches and the texts of the numbered polish boxes, the switch presets over
 * them and the named texts saved for a box. Switches and box texts live twice, in _polishBoxes and
 * _koBoxTexts and in Preferences; their setters write both and then call _notify().
 * _loadPolishBoxes fills the two maps, so stored values are visible to the getters only after it
 * has run. Named texts have no copy in memory and are read from Preferences on each call. The
 * active switch preset is not stored but worked out from the switches.
 */
#include "platform/preferences.h"
#include "services/settings/app_settings_internal.h"
#include "services/glossary/glossary_assets.h"
#include "services/glossary/glossary_settings.h"
#include "services/glossary/pure_korean_dict.h"

namespace zelvora {

using namespace settings_detail;

namespace {

// The key builders below fix the storage format: with a changed prefix, values already stored are
// no longer found. Box 3 has its switch under polishBox_3 and its text under koBoxText_3.
QString boxSwitchKey(int box) {
    return QStringLiteral("polishBox_") + QString::number(box);
}
QString boxTextKey(int box) {
    return QStringLiteral("koBoxText_") + QString::number(box);
}
QString boxPresetKey(const QString& boxId) {
    return QStringLiteral("boxPreset_") + boxId;
}

constexpr int kFirstPresetBox = 1;
constexpr int kLastPresetBox = 7;
// Box 8 keeps its text like the others; its switch is not part of the presets.
constexpr int kLastTextBox = 8;

// Boxes 1 to 7 that are on in a preset; nothing for an unknown name.
std::optional<QList<int>> presetBoxes(const QString& preset) {
    // These lists mirror the tests in koPolishPreset: box 2 separates precise from basic, box 7
    // separates pure from precise. Changed here alone, an applied preset would read back under
    // another name or as custom.
    if (preset == QLatin1String("basic")) return QList<int>{1, 3, 4, 5, 6};
    if (preset == QLatin1String("precise")) return QList<int>{1, 2, 3, 4, 5, 6};
    if (preset == QLatin1String("pure")) return QList<int>{1, 2, 3, 4, 5, 6, 7};
    return std::nullopt;
}

GlossarySettings::NamedTexts readPresets(const QString& boxId) {
    GlossarySettings::NamedTexts out;
    const auto text = Preferences::instance().getString(boxPresetKey(boxId));
    // A missing, empty or unparsable value, or JSON that is not an object, reads as no presets;
    // the next save then starts a new object in its place.
    if (!text || text->isEmpty()) return out;
    const auto j = parseJson(*text);
    if (!j || !j->is_object()) return out;
    for (auto it = j->begin(); it != j->end(); ++it)
        out.append({fromJson(it.key()), textForm(it.value())});
    return out;
}

void writePresets(const QString& boxId, const GlossarySettings::NamedTexts& presets) {
    OrderedJson obj = OrderedJson::object();
    for (const auto& [name, text] : presets)
        obj[name.toStdString()] = toJson(text);
    Preferences::instance().setString(boxPresetKey(boxId), toJsonText(obj));
}

} // namespace

bool GlossarySettings::polishBoxEnabled(int box) const {
    if (const auto it = _polishBoxes.constFind(box); it != _polishBoxes.constEnd()) return *it;
    // A box without a stored switch is off, except box 1. With nothing stored koPolishPreset
    // therefore gives custom, as boxes 3 to 6 are off.
    return box == 1;
}

void GlossarySettings::setPolishBox(int box, bool on) {
    _polishBoxes.insert(box, on);
    Preferences::instance().setBool(boxSwitchKey(box), on);
    _notify();
}

QString GlossarySettings::koBoxText(int box) const {
    const QString stored = _koBoxTexts.value(box);
    // An empty text stands for no text of one's own: saving an empty string through setKoBoxText
    // brings the default back.
    return stored.isEmpty() ? defaultKoBoxText(box) : stored;
}

QString GlossarySettings::defaultKoBoxText(int box) {
    switch (box) {
    case 2:
        return PureKoreanDict::instance().box2Text();
    case 7:
        return PureKoreanDict::instance().box7Text();
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        return glossary_assets::text(QStringLiteral("ko_box%1.txt").arg(box));
    default:
        // Box 1 is the Korean faith-term glossary itself.
        return QString();
    }
}

void GlossarySettings::setKoBoxText(int box, const QString& text) {
    _koBoxTexts.insert(box, text);
    Preferences::instance().setString(boxTextKey(box), text);
    _notify();
}

QString GlossarySettings::koPolishPreset() const {
    auto on = [this](int box) { return polishBoxEnabled(box); };
    const bool oneToSix = on(1) && on(2) && on(3) && on(4) && on(5) && on(6);
    if (oneToSix && on(7)) return QStringLiteral("pure");
    if (oneToSix) return QStringLiteral("precise");
    // Box 2 off with box 7 on matches none of the three presets and ends as custom.
    if (on(1) && !on(2) && on(3) && on(4) && on(5) && on(6) && !on(7)) return QStringLiteral("basic");
    return QStringLiteral("custom");
}

void GlossarySettings::applyKoPolishPreset(const QString& preset) {
    const auto boxes = presetBoxes(preset);
    if (!boxes) return;
    Preferences& p = Preferences::instance();
    // Boxes outside the preset are written as off, not skipped, so a switch left on earlier cannot
    // remain. _notify() waits for the last box and so does not fire on a half applied preset.
    for (int box = kFirstPresetBox; box <= kLastPresetBox; ++box) {
        const bool on = boxes->contains(box);
        _polishBoxes.insert(box, on);
        p.setBool(boxSwitchKey(box), on);
    }
    _notify();
}

GlossarySettings::NamedTexts GlossarySettings::boxPresets(const QString& boxId) const {
    return readPresets(boxId);
}

void GlossarySettings::saveBoxPreset(const QString& boxId, const QString& presetName, const QString& text) {
    NamedTexts presets = readPresets(boxId);
    auto it =
        std::find_if(presets.begin(), presets.end(), [&](const auto& e) { return e.first == presetName; });
    // A known name keeps its position and gets the new text; a new name goes to the end.
    if (it != presets.end())
        it->second = text;
    else
        presets.append({presetName, text});
    writePresets(boxId, presets);
    _notify();
}

void GlossarySettings::deleteBoxPreset(const QString& boxId, const QString& presetName) {
    NamedTexts presets = readPresets(boxId);
    presets.removeIf([&](const auto& e) { return e.first == presetName; });
    writePresets(boxId, presets);
    _notify();
}

void GlossarySettings::_loadPolishBoxes() {
    static const QString loanword =
        QStringLiteral("외래어를 가능한 우리말로 바꿔주세요. 예시: 컨퍼런스 → 회의, 미팅 → 모임, 시스템 → "
                       "체계, 데이터 → 자료, "
                       "프로세스 → 과정, 컨텐츠 → 내용, 매뉴얼 → 안내서, 가이드 → 안내, 룰 → 규칙.");
    static const QString beautiful = QStringLiteral(
        "한국어다운 자연스러운 표현을 우선하세요. 한자어보다 순우리말 우선 활용 (시작 → 비롯, 사용 → 쓰임 등 "
        "문맥에 "
        "맞게), \"친구\" 대신 \"벗\", \"함께\" 대신 \"더불어\" 도 적절히, 풍부한 우리말 어휘 활용.");
    static const QString grammar = QStringLiteral("한국어 어법 규칙을 지켜주세요. \"되/돼\" 구분 (\"안 돼\", "
                                                  "\"그래도 돼\"), 띄어쓰기 (\"그동안\", \"할 수 "
                                                  "있다\", \"할 수밖에 없다\"), \"의\" 남발 지양 (사용자의 "
                                                  "입력 → 사용자 입력), 일본식 표현 지양 (\"~에 "
                                                  "있어서\" → \"~에서/~을 때\"), 영어식 수동태 남발 피하기.");
    _koLoanwordGlossary = _loadOrDefault(QStringLiteral("koLoanwordGlossary"), loanword);
    _koBeautifulGlossary = _loadOrDefault(QStringLiteral("koBeautifulGlossary"), beautiful);
    _koGrammarGlossary = _loadOrDefault(QStringLiteral("koGrammarGlossary"), grammar);

    Preferences& p = Preferences::instance();
    for (int box = kFirstPresetBox; box <= kLastPresetBox; ++box) {
        // Only stored switches enter the map; the others stay absent so that polishBoxEnabled can
        // apply its default.
        if (const auto on = p.getBool(boxSwitchKey(box))) _polishBoxes.insert(box, *on);
    }
    // Every box the dialog saves a text for is read back, the first and the last included.
    for (int box = 1; box <= kLastTextBox; ++box) {
        if (const auto text = p.getString(boxTextKey(box)); text && !text->isEmpty())
            _koBoxTexts.insert(box, *text);
    }
}

} // namespace zelvora
