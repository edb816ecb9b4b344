#include "services/ai/ai_request_rules.h"

#include "services/ai/ai_targets.h"
#include "util/json_text.h"

#include <QRegularExpression>
#include <QUrl>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

const QList<Json>& builtInRequestRules() {
    static const QList<Json> rules = [] {
        QList<Json> out;
        Json openAi = Json::object();
        openAi["match"] = Json{{"host", kOpenAiApiHost}, {"model_regex", "^(gpt-5|o1|o3|o4)"}};
        openAi["max_tokens_field"] = "max_completion_tokens";
        openAi["omit"] = Json::array({"temperature", "top_p"});
        openAi["json_mode"] = true;
        out.append(openAi);
        Json deepSeek = Json::object();
        deepSeek["match"] = Json{{"host", kDeepSeekApiHost}};
        deepSeek["max_tokens_field"] = "max_tokens";
        deepSeek["json_mode"] = true;
        deepSeek["max_tokens_cap"] = 393216;
        out.append(deepSeek);
        Json claude = Json::object();
        claude["match"] = Json{{"model_regex", "claude"}};
        claude["max_tokens_field"] = "max_tokens";
        claude["omit"] = Json::array({"temperature", "top_p"});
        out.append(claude);
        out.append(Json{{"max_tokens_field", "max_tokens"}});
        return out;
    }();
    return rules;
}

OaiReqRule ruleOf(const Json& rule) {
    OaiReqRule out;
    out.maxField = JsonText::field(rule, "max_tokens_field", QStringLiteral("max_tokens"));
    if (const Json* omit = JsonText::member(rule, "omit"); omit && omit->is_array())
        for (const Json& name : *omit)
            out.omit.insert(JsonText::of(name));
    const Json* json = JsonText::member(rule, "json_mode");
    out.jsonMode = json && json->is_boolean() && json->get<bool>();
    if (const Json* cap = JsonText::member(rule, "max_tokens_cap"); cap && cap->is_number())
        out.cap = qint64(cap->get<double>());
    return out;
}

} // namespace

QString aiNormModel(const QString& model) {
    const QString m = model.trimmed().toLower();
    const qsizetype slash = m.lastIndexOf(u'/');
    return slash < 0 ? m : m.mid(slash + 1);
}

OaiReqRule oaiReqRule(const QList<nlohmann::ordered_json>& rules, const QString& url, const QString& model) {
    const QUrl parsed(url);
    const QString host = (parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : url).toLower();
    const QString name = aiNormModel(model);
    for (const Json& rule : rules.isEmpty() ? builtInRequestRules() : rules) {
        const Json* m = JsonText::member(rule, "match");
        const Json match = m && m->is_object() ? *m : Json::object();
        const QString wantHost = JsonText::field(match, "host").toLower();
        if (!wantHost.isEmpty() && !host.contains(wantHost)) continue;
        const QString pattern = JsonText::field(match, "model_regex");
        if (!pattern.isEmpty()) {
            const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
            if (!re.isValid() || !re.match(name).hasMatch()) continue;
        }
        return ruleOf(rule);
    }
    return OaiReqRule();
}

std::optional<OaiFix> oaiParamFix(const nlohmann::ordered_json& body, int status, const QString& responseText) {
    if (status != 400) return std::nullopt;
    static const QRegularExpression insteadRe(QStringLiteral("Use '([A-Za-z_]+)' instead"));
    static const QRegularExpression unsupportedRe(QStringLiteral("Unsupported (?:parameter|value):\\s*'([A-Za-z_]+)'"),
                                                  QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression paramRe(QStringLiteral("\"param\"\\s*:\\s*\"([A-Za-z_]+)\""),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch instead = insteadRe.match(responseText);
    const std::optional<QString> suggested = instead.hasMatch() ? std::optional(instead.captured(1)) : std::nullopt;
    QRegularExpressionMatch bad = unsupportedRe.match(responseText);
    if (!bad.hasMatch()) bad = paramRe.match(responseText);
    if (!bad.hasMatch()) return std::nullopt;
    const QString param = bad.captured(1);
    if (!body.is_object() || !body.contains(param.toStdString())) return std::nullopt;
    if (suggested && *suggested != param && !body.contains(suggested->toStdString())) return OaiFix{param, suggested};
    if (responseText.toLower().contains(QLatin1String("unsupported"))) return OaiFix{param, std::nullopt};
    return std::nullopt;
}

nlohmann::ordered_json oaiApplyFixes(const nlohmann::ordered_json& body, const OaiFixes& fixes) {
    Json out = body;
    for (const OaiFix& fix : fixes) {
        const std::string key = fix.first.toStdString();
        if (!out.is_object() || !out.contains(key)) continue;
        Json value = out[key];
        out.erase(key);
        if (fix.second) out[fix.second->toStdString()] = std::move(value);
    }
    return out;
}

bool oaiFixesName(const OaiFixes& fixes, const QString& parameter) {
    for (const OaiFix& fix : fixes)
        if (fix.first == parameter) return true;
    return false;
}

qint64 aiTokenField(const nlohmann::ordered_json& object, const char* name) {
    const Json* v = JsonText::member(object, name);
    return v && v->is_number() ? qint64(v->get<double>()) : 0;
}

std::optional<OaiUsage> oaiUsage(const nlohmann::ordered_json& usage) {
    const Json* details = JsonText::member(usage, "prompt_tokens_details");
    if (!details || !details->is_object() || usage.contains("prompt_cache_hit_tokens")) return std::nullopt;
    const qint64 cached = aiTokenField(*details, "cached_tokens");
    const qint64 prompt = aiTokenField(usage, "prompt_tokens");
    return OaiUsage{std::max<qint64>(0, prompt - cached), cached, aiTokenField(usage, "completion_tokens")};
}

} // namespace zelvora
