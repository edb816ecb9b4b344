#include "services/analysis/rev_engine_call.h"

#include "platform/standard_folders.h"
#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/ai/provider_endpoint.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QCoro/QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>
#include <memory>

namespace zelvora {

namespace {

using Fix = std::pair<QString, std::optional<QString>>;
using json = nlohmann::ordered_json;

constexpr int kDefaultMaxTokens = 16000;
constexpr int kTimeoutSec = 300;

std::optional<std::chrono::seconds>& timeoutOverride() {
    static std::optional<std::chrono::seconds> limit;
    return limit;
}

QNetworkAccessManager& network() {
    static auto* manager = new QNetworkAccessManager();
    return *manager;
}

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

std::string s(const QString& text) {
    return text.toStdString();
}

QString q(const json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

qint64 num(const json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key)) return 0;
    const json& v = obj[key];
    if (v.is_number()) return qint64(v.get<double>());
    return 0;
}

// What one attempt sends.
struct Attempt {
    std::optional<int> maxTokensArg;
    bool withEffort = true;
    bool retryOnLength = false;
    QList<Fix> fixes;
};

struct Prepared {
    QByteArray body;
    int maxTokens = kDefaultMaxTokens;
    QString effort;
    json params; // the body without "messages", for the parameter fixes
};

int maxTokensOf(const Attempt& a) {
    return a.maxTokensArg.value_or(kDefaultMaxTokens);
}

Prepared prepare(const RevTarget& target, const QString& system, const json& messages, const QString& effort,
                 const Attempt& a) {
    Prepared out;
    out.maxTokens = maxTokensOf(a);
    out.effort = effort;
    json block = json::object();
    block["type"] = "text";
    block["text"] = s(system);
    // Without a rules profile the system part is marked for the provider's cache.
    json cached = block;
    cached["cache_control"] = json{{"type", "ephemeral"}};
    json body = json::object();
    if (target.anthropic) {
        body["model"] = s(target.model);
        body["max_tokens"] = out.maxTokens;
        if (a.withEffort && !effort.isEmpty()) body["output_config"] = json{{"effort", s(effort)}};
        body["system"] = json::array({cached});
        out.params = body;
        body["messages"] = messages;
    } else {
        body["model"] = s(target.model);
        body["max_tokens"] = out.maxTokens;
        body = oaiApplyFixes(body, a.fixes);
        out.params = body;
        json all = json::array();
        json sys = json::object();
        sys["role"] = "system";
        if (target.model.toLower().contains(QLatin1String("claude")) && !revIsDeepSeek(target.url))
            sys["content"] = json::array({cached});
        else
            sys["content"] = s(system);
        all.push_back(sys);
        for (const json& m : messages)
            all.push_back(m);
        body["messages"] = all;
    }
    out.body = QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
    return out;
}

QString authMessage(int status, const RevTarget& target = {}) {
    const QString head = koOrE("인증 실패", "Authentication failed") + QStringLiteral(" (") + QString::number(status) +
                         QStringLiteral(") — ");
    if (const std::optional<QString> vendor = revKeyMismatch(target.url, target.key)) {
        const QUrl url(target.url);
        const QString host = url.isValid() && !url.host().isEmpty() ? url.host() : target.url;
        if (koreanUi())
            return head + *vendor + QStringLiteral(" 키를 ") + host +
                   QStringLiteral(" 에 보냈습니다. 설정 › EI 에서 주소나 키를 맞추세요");
        return head + QStringLiteral("a ") + *vendor + QStringLiteral(" key was sent to ") +
               host + QStringLiteral(". Fix the URL or key in Settings › EI");
    }
    return head + koOrE("키가 없거나 이 제공자의 키가 아닙니다(설정 › EI)",
                        "missing key or not a key for this provider (Settings › EI)");
}

// The next step after one response.
struct Outcome {
    std::optional<QString> answer;
    std::optional<Attempt> retry;
};

Outcome interpret(const RevTarget& target, const QString& label, int status, const QString& text,
                  const Prepared& sent, const Attempt& a) {
    const bool deepSeek = revIsDeepSeek(target.url);
    if (status == 200) {
        const json doc = json::parse(text.toStdString(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) throw StateError(QStringLiteral("answer is not JSON"));
        revLogUsage(target.model, label, doc);
        if (target.anthropic) {
            const QString stop = doc.contains("stop_reason") ? q(doc["stop_reason"]) : QString();
            if (stop == u"refusal") throw RevDrop(QStringLiteral("stop_reason refusal"));
            if (stop == u"max_tokens") {
                const int cap = 64000;
                if (!a.maxTokensArg || (a.retryOnLength && sent.maxTokens < cap)) {
                    Attempt next = a;
                    next.retryOnLength = false;
                    next.maxTokensArg = std::clamp(sent.maxTokens * 2, 1, cap);
                    return {std::nullopt, next};
                }
                throw RevDrop(QStringLiteral("stop_reason max_tokens (") + QString::number(sent.maxTokens) + u')');
            }
            QString answer;
            if (doc.contains("content") && doc["content"].is_array())
                for (const json& part : doc["content"])
                    if (part.is_object() && part.value("type", std::string()) == "text" && part.contains("text"))
                        answer += q(part["text"]);
            if (answer.trimmed().isEmpty())
                throw RevDrop(QStringLiteral("빈 응답(text 블록 없음 · stop_reason ") + stop + u')');
            return {answer, std::nullopt};
        }
        json first;
        if (doc.contains("choices") && doc["choices"].is_array() && !doc["choices"].empty())
            first = doc["choices"][0];
        const QString finish = first.is_object() && first.contains("finish_reason") ? q(first["finish_reason"]) : QString();
        if (finish == u"length") {
            const int cap = deepSeek ? 393216 : 64000;
            if (!a.maxTokensArg && sent.maxTokens < cap) {
                Attempt next = a;
                next.retryOnLength = false;
                next.maxTokensArg = std::clamp(sent.maxTokens * 4, 1, cap);
                return {std::nullopt, next};
            }
            if (a.maxTokensArg && a.retryOnLength && sent.maxTokens < cap) {
                Attempt next = a;
                next.retryOnLength = false;
                next.maxTokensArg = std::clamp(sent.maxTokens * 2, 1, cap);
                return {std::nullopt, next};
            }
            throw RevDrop(QStringLiteral("finish_reason length (") + QString::number(sent.maxTokens) + u')');
        }
        QString answer;
        if (first.is_object() && first.contains("message") && first["message"].is_object() &&
            first["message"].contains("content"))
            answer = q(first["message"]["content"]);
        if (answer.trimmed().isEmpty())
            throw RevDrop(QStringLiteral("빈 응답(content 없음 · finish_reason ") + finish + u')');
        return {answer, std::nullopt};
    }
    if (status == 400 && a.withEffort && !sent.effort.isEmpty() &&
        (text.contains(QLatin1String("output_config")) || text.contains(QLatin1String("effort")))) {
        Attempt next = a;
        next.withEffort = false;
        next.retryOnLength = false;
        return {std::nullopt, next};
    }
    if (!target.anthropic) {
        if (const auto fix = oaiParamFix(sent.params, status, text)) {
            bool known = false;
            for (const Fix& f : a.fixes)
                known = known || f.first == fix->first;
            if (!known) {
                Attempt next = a;
                next.retryOnLength = false;
                next.fixes.append(*fix);
                return {std::nullopt, next};
            }
        }
    }
    if (status == 401 || status == 403) throw RevDrop(authMessage(status, target));
    throw RevDrop(QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") +
                  (text.size() > 200 ? text.left(200) : text));
}

struct Response {
    int status = 0;
    QString body;
};

QCoro::Task<Response> post(RevTarget target, QByteArray body) {
    QNetworkRequest request{QUrl(target.url)};
    if (target.anthropic) {
        request.setRawHeader("x-api-key", target.key.toUtf8());
        request.setRawHeader("anthropic-version", "2023-06-01");
    } else {
        request.setRawHeader("Authorization", QByteArrayLiteral("Bearer ") + target.key.toUtf8());
    }
    request.setRawHeader("content-type", "application/json");
    // The key must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    const std::chrono::seconds limit = timeoutOverride().value_or(std::chrono::seconds(kTimeoutSec));
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(network().post(request, body));
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit);
    if (!finished) {
        reply->abort();
        throw RevDrop(QStringLiteral("timeout ") + QString::number(limit.count()) + u's');
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw StateError(reply->errorString());
    co_return Response{status.toInt(), QString::fromUtf8(reply->readAll())};
}

void appendCsv(const QString& line) {
    const QString dir = revDataDir();
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/revision_usage.csv"));
    const bool fresh = !file.exists();
    if (!file.open(QIODevice::Append | QIODevice::Text)) return;
    if (fresh)
        file.write("time,model,cell,input_tokens,cache_creation_input_tokens,cache_read_input_tokens,output_tokens,"
                   "stop_reason,usd\n");
    file.write((line + u'\n').toUtf8());
}

bool deepSeekPeak(const QDateTime& utc) {
    const int day = utc.date().dayOfWeek();
    const int hour = utc.time().hour();
    return day <= 5 && ((hour >= 1 && hour <= 3) || (hour >= 6 && hour <= 9));
}

} // namespace

RevUsage& revUsage() {
    static RevUsage usage;
    return usage;
}

void revSetTimeoutForTests(std::optional<std::chrono::seconds> limit) {
    timeoutOverride() = limit;
}

std::optional<QString> revKeyMismatch(const QString& url, const QString& key) {
    struct Form {
        const char* prefix;
        const char* vendor;
        const char* host;
    };
    // The first form that fits counts: the longer OpenAI prefixes before the plain ones.
    static constexpr Form forms[] = {
        {"sk-ant-", "Anthropic", "anthropic.com"},  {"sk-or-", "OpenRouter", "openrouter.ai"},
        {"sk-proj-", "OpenAI", "openai.com"},      {"sk-svcacct-", "OpenAI", "openai.com"},
        {"sk-admin-", "OpenAI", "openai.com"},     {"pplx-", "Perplexity", "perplexity.ai"},
        {"AIza", "Google", "googleapis.com"},
    };
    const QString k = key.trimmed();
    if (k.isEmpty() || url.isEmpty()) return std::nullopt;
    for (const Form& f : forms) {
        if (!k.startsWith(QLatin1String(f.prefix))) continue;
        if (url.toLower().contains(QLatin1String(f.host))) return std::nullopt;
        return QString::fromLatin1(f.vendor);
    }
    return std::nullopt;
}

bool revIsDeepSeek(const QString& url) {
    return url.toLower().contains(QLatin1String("deepseek"));
}

QString revDataDir() {
    return StandardFolders::documents();
}

std::optional<RevPrice> revPriceOf(const QString& model, const QDateTime& utcNow) {
    const QString m = model.toLower();
    const double f = deepSeekPeak(utcNow) ? 2 : 1;
    if (m.contains(QLatin1String("deepseek")) && m.contains(QLatin1String("pro")))
        return RevPrice{0.66 * f, 1.98 * f, 0.022 * f, 0};
    if (m.contains(QLatin1String("deepseek"))) return RevPrice{0.15 * f, 0.6 * f, 0.003 * f, 0};
    if (m.contains(QLatin1String("sonnet"))) return RevPrice{2, 10, 0.2, 2.5};
    if (m.contains(QLatin1String("haiku"))) return RevPrice{1, 5, 0.1, 1.25};
    if (m.contains(QLatin1String("opus")) || m.contains(QLatin1String("claude"))) return RevPrice{4, 20, 0.2, 5};
    return std::nullopt;
}

void revLogUsage(const QString& model, const QString& cellLabel, const nlohmann::ordered_json& answer) {
    try {
        if (!answer.is_object() || !answer.contains("usage") || !answer["usage"].is_object()) return;
        const json& u = answer["usage"];
        qint64 cacheRead = 0;
        qint64 input = 0;
        if (u.contains("prompt_cache_hit_tokens")) {
            cacheRead = num(u, "prompt_cache_hit_tokens");
            input = u.contains("prompt_cache_miss_tokens") ? num(u, "prompt_cache_miss_tokens")
                                                           : num(u, "prompt_tokens") - cacheRead;
        } else {
            cacheRead = num(u, "cache_read_input_tokens");
            input = num(u, "input_tokens") + num(u, "prompt_tokens");
        }
        const qint64 cacheWrite = num(u, "cache_creation_input_tokens");
        qint64 output = num(u, "output_tokens") + num(u, "completion_tokens");
        if (u.contains("prompt_tokens_details") && u["prompt_tokens_details"].is_object() &&
            !u.contains("prompt_cache_hit_tokens")) {
            const qint64 cached = num(u["prompt_tokens_details"], "cached_tokens");
            input = std::max<qint64>(0, num(u, "prompt_tokens") - cached);
            cacheRead = cached;
            output = num(u, "completion_tokens");
        }
        const std::optional<RevPrice> price = revPriceOf(model, QDateTime::currentDateTimeUtc());
        double usd = 0;
        RevUsage& counters = revUsage();
        if (price)
            usd = (input * price->input + output * price->output + cacheRead * price->cacheRead +
                   cacheWrite * price->cacheWrite) /
                  1e6;
        else
            counters.unpriced = true;
        if (counters.calls > 0 && cacheRead == 0) ++counters.cacheMisses;
        ++counters.calls;
        counters.inTok += input;
        counters.cacheWriteTok += cacheWrite;
        counters.cacheReadTok += cacheRead;
        counters.outTok += output;
        counters.usd += usd;

        QString stop;
        if (answer.contains("stop_reason")) stop = q(answer["stop_reason"]);
        else if (answer.contains("choices") && answer["choices"].is_array() && !answer["choices"].empty() &&
                 answer["choices"][0].is_object() && answer["choices"][0].contains("finish_reason"))
            stop = q(answer["choices"][0]["finish_reason"]);
        const QStringList fields{isoLocalNow(), model, u'"' + cellLabel + u'"', QString::number(input),
                                 QString::number(cacheWrite), QString::number(cacheRead), QString::number(output),
                                 stop, price ? QString::number(usd, 'f', 4) : QString()};
        appendCsv(fields.join(u','));
    } catch (const std::exception& e) {
        debugLog("REV", QStringLiteral("usage not logged: ") + QString::fromUtf8(e.what()));
    }
}

std::optional<std::pair<QString, std::optional<QString>>> oaiParamFix(const nlohmann::ordered_json& body, int status,
                                                                      const QString& responseText) {
    if (status != 400) return std::nullopt;
    static const QRegularExpression unsupported(QStringLiteral("Unsupported (?:parameter|value):\\s*'([A-Za-z_]+)'"));
    static const QRegularExpression instead(QStringLiteral("Use '([A-Za-z_]+)' instead"));
    QString param;
    if (const QRegularExpressionMatch m = unsupported.match(responseText); m.hasMatch()) {
        param = m.captured(1);
    } else {
        const json doc = json::parse(responseText.toStdString(), nullptr, false);
        std::function<void(const json&)> find = [&](const json& v) {
            if (!param.isEmpty()) return;
            if (v.is_object()) {
                if (v.contains("param") && v["param"].is_string()) {
                    const QString p = q(v["param"]);
                    static const QRegularExpression word(QStringLiteral("^[A-Za-z_]+$"));
                    if (word.match(p).hasMatch()) param = p;
                }
                for (const auto& [k, child] : v.items())
                    find(child);
            }
        };
        if (!doc.is_discarded()) find(doc);
    }
    if (param.isEmpty() || !body.contains(s(param))) return std::nullopt;
    if (const QRegularExpressionMatch m = instead.match(responseText); m.hasMatch()) {
        const QString to = m.captured(1);
        if (to != param && !body.contains(s(to))) return std::make_pair(param, std::optional<QString>(to));
    }
    if (responseText.toLower().contains(QLatin1String("unsupported")))
        return std::make_pair(param, std::optional<QString>());
    return std::nullopt;
}

nlohmann::ordered_json oaiApplyFixes(const nlohmann::ordered_json& body,
                                     const QList<std::pair<QString, std::optional<QString>>>& fixes) {
    json out = body;
    for (const Fix& fix : fixes) {
        const std::string key = s(fix.first);
        if (!out.contains(key)) continue;
        const json value = out[key];
        out.erase(key);
        if (fix.second) out[s(*fix.second)] = value;
    }
    return out;
}

QCoro::Task<QString> revCallEngine(RevTarget target, QString systemText, nlohmann::ordered_json messages,
                                   QString cellLabel, RevCallOptions options) {
    // A key leaves the device only for https or this computer.
    if (!isAllowedProviderEndpoint(target.url)) {
        requireAllowedProviderEndpoint(target.url);
        throw RevDrop(koOrE("엔진 주소가 없습니다", "The engine has no URL"));
    }
    Attempt attempt;
    attempt.maxTokensArg = options.maxTokens;
    attempt.retryOnLength = options.retryOnLength;
    const QString effort = options.effort.value_or(QString());
    // Each retry changes one setting and turns the length retry off, so the loop ends: effort once,
    // each parameter once, one length retry per request.
    for (;;) {
        const Prepared sent = prepare(target, systemText, messages, effort, attempt);
        Response response = co_await post(target, sent.body);
        const Outcome outcome = interpret(target, cellLabel, response.status, response.body, sent, attempt);
        if (outcome.answer) co_return *outcome.answer;
        attempt = *outcome.retry;
    }
}

} // namespace zelvora
