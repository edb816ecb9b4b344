#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace zelvora {

// How one OpenAI-compatible request is shaped.
struct OaiReqRule {
    QString maxField = QStringLiteral("max_tokens");
    QSet<QString> omit;
    bool jsonMode = false;
    std::optional<qint64> cap;
};

// A parameter to drop (no new name) or rename; gathered in order, one per parameter.
using OaiFix = std::pair<QString, std::optional<QString>>;
using OaiFixes = QList<OaiFix>;

// (uncached input, cached input, output) tokens.
struct OaiUsage {
    qint64 input = 0;
    qint64 cached = 0;
    qint64 output = 0;
};

// The rule of the first request rule that fits the URL's host and the model; the built-in list when
// `rules` is empty.
OaiReqRule oaiReqRule(const QList<nlohmann::ordered_json>& rules, const QString& url, const QString& model);
// The fix a 400 answer asks for: a rename when it names the replacement, a removal when it calls
// the parameter unsupported; none for a parameter the body does not send.
std::optional<OaiFix> oaiParamFix(const nlohmann::ordered_json& body, int status, const QString& responseText);
nlohmann::ordered_json oaiApplyFixes(const nlohmann::ordered_json& body, const OaiFixes& fixes);
bool oaiFixesName(const OaiFixes& fixes, const QString& parameter);
// The chat-completions detail form of usage ("prompt_tokens_details" without "prompt_cache_hit_tokens").
std::optional<OaiUsage> oaiUsage(const nlohmann::ordered_json& usage);
// Trimmed, lower-cased, the part after the last "/".
QString aiNormModel(const QString& model);
// The whole part of a JSON number member, 0 when absent or not a number.
qint64 aiTokenField(const nlohmann::ordered_json& object, const char* name);

} // namespace zelvora
