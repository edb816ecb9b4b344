/*
 * Chooses which AI engine analyses a card, explains why an engine cannot run, and publishes the
 * choice to the interface. The picked id lives in Preferences; srCardEngine reads it back and
 * falls back to the revision flow's default. srLoadEngineName joins that id with the engine list
 * from the rule pack and fills three shared notifiers, which stay at their initial values until it
 * has run. srSetCardEngine saves a pick and then reloads, so the notifiers follow the stored
 * preference.
 */
#include "services/research/cards/sr_card_engine.h"

#include "platform/preferences.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_engine.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

namespace {

bool engineUiKorean() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// Without a rule pack the list is empty: srEngineWhy then answers "not found" and srLoadEngineName
// publishes an empty list and name.
QList<RevEngine> allEngines() {
    const std::optional<RevRules> rules = revisionRules().ensure();
    if (!rules) return {};
    return revEngines(rules, true);
}

QString engineDisplayName(const RevEngine& e) {
    if (e.profile) {
        const QString n = e.profile->name(engineUiKorean());
        if (!n.trimmed().isEmpty()) return n;
    }
    return e.name;
}

// Expects an engine that is already known to be unusable. A recognised key source decides the
// answer before the target is looked at; otherwise the first missing part in the order key, URL is
// named, and the model is blamed by elimination.
QString engineReason(const RevEngine& e, bool ko) {
    const QString keyFrom = e.profile ? e.profile->keyFrom() : QString();
    const QString openAi = QString::fromLatin1(kOpenAiApiHost);
    const QString deepSeek = QString::fromLatin1(kDeepSeekApiHost);
    if (keyFrom == u"openai_key")
        return ko ? QStringLiteral("EI 설정에 ") + openAi + QStringLiteral(" 주소의 OpenAI 제공자(키 포함)가 없습니다")
                  : QStringLiteral("No OpenAI provider (") + openAi + QStringLiteral(" + key) in EI settings");
    if (keyFrom == u"deepseek_key")
        return ko ? QStringLiteral("EI 설정에 ") + deepSeek + QStringLiteral(" 주소의 DeepSeek 제공자(키 포함)가 없습니다")
                  : QStringLiteral("No DeepSeek provider (") + deepSeek + QStringLiteral(" + key) in EI settings");
    if (keyFrom == u"anthropic_key") return ko ? QStringLiteral("Anthropic API 키가 없습니다") : QStringLiteral("No Anthropic API key");
    if (keyFrom == u"qwen_key")
        return ko ? QStringLiteral("EI 설정에 Qwen 제공자(키 포함)가 없습니다") : QStringLiteral("No Qwen provider (with key) in EI settings");
    if (e.target.key.isEmpty()) return ko ? QStringLiteral("키가 없습니다") : QStringLiteral("No key");
    if (e.target.url.isEmpty()) return ko ? QStringLiteral("주소가 없습니다") : QStringLiteral("No URL");
    return ko ? QStringLiteral("모델이 없습니다") : QStringLiteral("No model");
}

const QString kAdviceKo = QStringLiteral("설정 › EI › 상세 분석 점검 엔진에서 다른 엔진(예: Claude 오퍼스)을 고르고 [저장]하거나, 키를 넣으세요");
const QString kAdviceEn =
    QStringLiteral("Pick another engine (e.g. Claude Opus) in Settings › EI › Revision check engine and Save, or add the key");

QString cardEngineQuoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

// The function-local static is built on first use, so callers in other source files cannot reach
// it before it exists.
ValueNotifier<QString>& srCardEngineId() {
    static ValueNotifier<QString> v;
    return v;
}

ValueNotifier<QString>& srCardEngineName() {
    static ValueNotifier<QString> v;
    return v;
}

ValueNotifier<QList<SrEngineEntry>>& srCardEngineList() {
    static ValueNotifier<QList<SrEngineEntry>> v;
    return v;
}

// A picked engine comes with an empty model override; the default engine brings the model
// revDefaultEngine chose.
std::pair<QString, QString> srCardEngine() {
    const QString picked = Preferences::instance().getString(kSrCardEnginePref).value_or(QString());
    if (!picked.isEmpty()) return {picked, QString()};
    return revDefaultEngine();
}

QString srEngineWhy(const QString& engineId) {
    const bool ko = engineUiKorean();
    const QList<RevEngine> engines = allEngines();
    const auto it = std::find_if(engines.begin(), engines.end(), [&](const RevEngine& e) { return e.id == engineId; });
    if (it == engines.end()) {
        // The Korean text is returned as built, while the English text goes through tE.
        if (ko) return QStringLiteral("점검 엔진 ") + cardEngineQuoted(engineId) + QStringLiteral(" 을(를) 찾지 못했습니다 — ") + kAdviceKo;
        return L10nService::instance().tE(QStringLiteral("Check engine ") + cardEngineQuoted(engineId) +
                                          QStringLiteral(" not found — ") + kAdviceEn);
    }
    if (ko)
        return QStringLiteral("점검 엔진 ") + cardEngineQuoted(it->name) + QStringLiteral(" 을(를) 쓸 수 없습니다: ") +
               engineReason(*it, true) + QStringLiteral(" — ") + kAdviceKo;
    return L10nService::instance().tE(QStringLiteral("Check engine ") + cardEngineQuoted(it->name) +
                                      QStringLiteral(" unavailable: ") + engineReason(*it, false) +
                                      QStringLiteral(" — ") + kAdviceEn);
}

QString srBookInstructions(const QString& bookUid) {
    return Preferences::instance().getString(kSrBookInstrPrefix + bookUid).value_or(QString());
}

void srLoadEngineName() {
    const QString id = srCardEngine().first;
    const QList<RevEngine> engines = allEngines();
    QList<SrEngineEntry> list;
    // Engines that are not ready stay in the list with ready = false, so a menu can still show
    // them.
    for (const RevEngine& e : engines) list.append({e.id, engineDisplayName(e), e.target.model, e.ready()});
    const auto it = std::find_if(list.begin(), list.end(), [&](const SrEngineEntry& e) { return e.id == id; });
    // An engine that cannot run is not named: the chip then offers the choice, or is not shown
    // while no engine at all is set up.
    const QString name = it != list.end() && it->ready ? it->name : QString();
    // The name is set last, so a listener on it already finds the new list and id.
    srCardEngineList().set(list);
    srCardEngineId().set(id);
    srCardEngineName().set(name);
}

void srSetCardEngine(const QString& engineId) {
    // Must come before the reload, which reads the id back from Preferences. Saving an empty id
    // returns to the default engine, because srCardEngine treats empty as not picked.
    Preferences::instance().setString(kSrCardEnginePref, engineId);
    srLoadEngineName();
}

} // namespace zelvora
