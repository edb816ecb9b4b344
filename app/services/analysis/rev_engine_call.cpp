/*
 * Sends one analysis request to a model endpoint and repeats it with changed settings until there
 * is an answer or a reason to give up. revCallEngine fixes a Shape once per call and then loops:
 * prepare makes a body from the Shape and the current Attempt, post sends it, and interpret
 * returns the text, hands back the next Attempt or throws RevDrop. Two wire formats run through
 * these steps, chosen by target.anthropic. The counters in revUsage are shared by all calls, and a
 * cut answer that is retried adds to them as well.
 */
#include "services/analysis/rev_engine_call.h"

#include "services/library/bilingual_text.h"
#include "services/settings/l10n_service.h"
#include "services/ai/ai_http.h"
#include "services/ai/deep_seek_service.h"
#include "services/ai/usage/ai_prices.h"
#include "services/ai/ai_targets.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/ai/usage/usage_csv.h"
#include "util/json_text.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace zelvora {

namespace {

using json = nlohmann::ordered_json;

constexpr int kDefaultMaxTokens = 16000;
constexpr int kTimeoutSec = 300;

// Returns a reference to one static value, so what revSetTimeoutForTests writes is what post
// reads. While it is empty, the limit of the Shape applies.
std::optional<std::chrono::seconds>& timeoutOverride() {
    static std::optional<std::chrono::seconds> limit;
    return limit;
}

std::string s(const QString& text) {
    return text.toStdString();
}

// Reads a JSON value of any kind without throwing on its type: a string as it is, null as empty
// text, the rest as JSON text, so the number 5 gives "5".
QString q(const json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

qint64 num(const json& obj, const char* key) {
    return aiTokenField(obj, key);
}

// What one attempt sends.
struct Attempt {
    // Set when the caller gave a limit or a length retry raised it. interpret reads an empty value
    // as "still on the default limit", which earns one raise even without retryOnLength.
    std::optional<qint64> maxTokensArg;
    bool withEffort = true;
    bool retryOnLength = false;
    OaiFixes fixes;
};

// How every attempt of one call is shaped: from the matching engine profile, else the pack.
struct Shape {
    OaiReqRule rule;
    qint64 maxTokens = kDefaultMaxTokens;
    QString effort;
    int timeoutSec = kTimeoutSec;
    bool cacheMark = true;
    bool retryOnParamError = true;
    bool json = true;
};

// Takes the request settings from the profile that matches URL and model, else from the pack's
// request rules and call block. The token limit is the first found of the caller's option, the
// profile, the pack's call block and the default, so a profile without a limit still gets the
// pack's.
Shape shapeFor(const RevTarget& target, const RevPlan& plan, const RevCallOptions& options) {
    RevisionRulesStore& store = revisionRules();
    const std::optional<RevRules>& rules = plan.rules;
    const json call = plan.call();
    const std::optional<EngineProfile> profile = store.profileFor(target.url, target.model);
    Shape out;
    out.json = options.json;
    // This switch comes from the pack even when a profile matches; without rules it is on.
    out.retryOnParamError = !rules || rules->retryOnParamError();
    if (profile) {
        out.rule.maxField = profile->maxField();
        out.rule.omit = profile->omit();
        out.rule.jsonMode = profile->jsonMode();
        out.rule.cap = profile->cap();
        out.timeoutSec = int(profile->timeoutSec());
        out.cacheMark = profile->cache() == QLatin1String("cache_control");
    } else {
        out.rule = oaiReqRule(rules ? rules->requestRules() : QList<json>(), target.url, target.model);
        const json* cache = JsonText::member(call, "cache_system");
        // Only an explicit false turns the cache mark off; a missing member or one of another kind
        // leaves it on.
        out.cacheMark = !(cache && cache->is_boolean() && !cache->get<bool>());
    }
    if (options.maxTokens)
        out.maxTokens = *options.maxTokens;
    else if (profile && profile->maxTokens())
        out.maxTokens = *profile->maxTokens();
    else if (const json* v = JsonText::member(call, "max_tokens"); v && v->is_number())
        out.maxTokens = qint64(v->get<double>());
    // std::clamp needs its lower bound not above the upper one, hence the inner max: a cap of 0
    // counts as 1. With a cap of 8192 the default 16000 becomes 8192.
    if (out.rule.cap) out.maxTokens = std::clamp<qint64>(out.maxTokens, 1, std::max<qint64>(1, *out.rule.cap));
    // The pack's effort counts only when no profile matched. A profile with an empty effort
    // therefore sends none, rather than falling back to the pack.
    if (options.effort)
        out.effort = *options.effort;
    else if (!profile)
        out.effort = JsonText::field(call, "effort");
    else
        out.effort = profile->effort();
    return out;
}

struct Prepared {
    QByteArray body;
    qint64 maxTokens = kDefaultMaxTokens;
    json params; // the body without "messages", for the parameter fixes
};

Prepared prepare(const RevTarget& target, const QString& system, const json& messages, const Shape& shape,
                 const Attempt& a) {
    Prepared out;
    out.maxTokens = a.maxTokensArg.value_or(shape.maxTokens);
    // The attempt's limit can be the caller's raw option, which has not passed the clamp in
    // shapeFor, so the cap is applied again here.
    if (shape.rule.cap) out.maxTokens = std::clamp<qint64>(out.maxTokens, 1, std::max<qint64>(1, *shape.rule.cap));
    json block = json::object();
    block["type"] = "text";
    block["text"] = s(system);
    if (shape.cacheMark) block["cache_control"] = json{{"type", "ephemeral"}};
    json body = json::object();
    if (target.anthropic) {
        body["model"] = s(target.model);
        body["max_tokens"] = out.maxTokens;
        if (a.withEffort && !shape.effort.isEmpty()) body["output_config"] = json{{"effort", s(shape.effort)}};
        body["system"] = json::array({block});
        // Copied before the messages go in, so that the parameter fixes never have to look through
        // the conversation.
        out.params = body;
        body["messages"] = messages;
    } else {
        body["model"] = s(target.model);
        body[s(shape.rule.maxField)] = out.maxTokens;
        if (shape.rule.jsonMode && shape.json) body["response_format"] = json{{"type", "json_object"}};
        // Runs after the limit and the response format are set, so a rule can omit those two as
        // well.
        for (const QString& name : shape.rule.omit)
            body.erase(s(name));
        // The fixes come before the copy into params, because interpret must look for the next fix
        // in what was really sent.
        body = oaiApplyFixes(body, a.fixes);
        out.params = body;
        json all = json::array();
        json sys = json::object();
        sys["role"] = "system";
        // Only the block form can carry the cache mark, so a model with "claude" in its name gets
        // it over chat completions too. The rest get the system text as a plain string.
        if (target.model.toLower().contains(QLatin1String("claude")) && !revIsDeepSeek(target.url))
            sys["content"] = json::array({block});
        else
            sys["content"] = s(system);
        all.push_back(sys);
        for (const json& m : messages)
            all.push_back(m);
        body["messages"] = all;
    }
    // With the replace handler, invalid UTF-8 in a text becomes a replacement character; the
    // default handler would throw and lose the whole request.
    out.body = QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
    return out;
}

QString authMessage(int status, const RevTarget& target = {}) {
    const QString head = koOrE("인증 실패", "Authentication failed") + QStringLiteral(" (") + QString::number(status) +
                         QStringLiteral(") — ");
    // If the key's form belongs to another vendor, the message names that vendor and the host it
    // was sent to, which tells more than "missing key". A URL without a readable host is shown
    // whole.
    if (const std::optional<QString> vendor = aiKeyMismatch(target.url, target.key)) {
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

Attempt lengthRetry(const Attempt& a, qint64 tokens) {
    // Starts from the failed attempt, so a dropped effort and the fixes found so far stay in
    // force. Setting the limit and clearing the flag together close both ways to a further length
    // retry in interpret.
    Attempt next = a;
    next.retryOnLength = false;
    next.maxTokensArg = tokens;
    return next;
}

// Decides what follows one response. It returns an Outcome with exactly one of its two members
// set, or throws RevDrop; revCallEngine depends on this when it reads the retry without a check.
Outcome interpret(const RevTarget& target, const QString& label, int status, const QString& text,
                  const Prepared& sent, const Shape& shape, const Attempt& a, RevUsage* also) {
    const bool deepSeek = revIsDeepSeek(target.url);
    const qint64 n = sent.maxTokens;
    if (status == 200) {
        const json doc = json::parse(text.toStdString(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object())
            throw RevDrop(L10nService::instance().tr(QStringLiteral("rev_answerNotJson")));
        // Logged before the stop reason is looked at, since a refused or cut answer has used
        // tokens too.
        revLogUsage(target.model, label, doc, also);
        if (target.anthropic) {
            const QString stop = doc.contains("stop_reason") ? q(doc["stop_reason"]) : QString();
            if (stop == u"refusal") throw RevDrop(QStringLiteral("stop_reason refusal"));
            if (stop == u"max_tokens") {
                const qint64 c = shape.rule.cap.value_or(64000);
                if (!a.maxTokensArg || (a.retryOnLength && n < c)) {
                    // On the default limit of 16000 without a cap, a cut answer is asked for again
                    // with 32000; if that is cut too, the call ends. With a cap of 16000 the
                    // doubled value is clamped back to 16000 and no retry follows.
                    const qint64 next = std::clamp<qint64>(n * 2, 1, c);
                    // The same limit again would pay for the same cut answer.
                    if (next > n) return {std::nullopt, lengthRetry(a, next)};
                }
                throw RevDrop(QStringLiteral("stop_reason max_tokens (") + QString::number(n) + u')');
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
        // Stays null when there is no choice to read. The finish reason and the answer are then
        // empty, and the call ends in the empty answer error below.
        json first;
        if (doc.contains("choices") && doc["choices"].is_array() && !doc["choices"].empty())
            first = doc["choices"][0];
        const QString finish = first.is_object() && first.contains("finish_reason") ? q(first["finish_reason"]) : QString();
        if (finish == u"length") {
            // The ceiling for a raise is the rule's cap if there is one; otherwise it depends on
            // the endpoint and on the name of the limit field.
            const qint64 d = shape.rule.cap.value_or(deepSeek ? 393216
                                                     : shape.rule.maxField == QLatin1String("max_completion_tokens")
                                                         ? 128000
                                                         : 64000);
            if (n < d && (!a.maxTokensArg || a.retryOnLength)) {
                // The default limit is raised fourfold and a caller's own is doubled: 16000
                // becomes 64000, while a given 4000 becomes 8000.
                const qint64 next = std::clamp<qint64>(n * (a.maxTokensArg ? 2 : 4), 1, d);
                if (next > n) return {std::nullopt, lengthRetry(a, next)};
            }
            throw RevDrop(QStringLiteral("finish_reason length (") + QString::number(n) + u')');
        }
        QString answer;
        if (first.is_object() && first.contains("message") && first["message"].is_object() &&
            first["message"].contains("content"))
            answer = q(first["message"]["content"]);
        if (answer.trimmed().isEmpty())
            throw RevDrop(QStringLiteral("빈 응답(content 없음 · finish_reason ") + finish + u')');
        return {answer, std::nullopt};
    }
    // A 400 whose text speaks of the effort setting is answered by dropping that setting. The next
    // attempt has withEffort off, so this branch cannot be taken twice in a call.
    if (status == 400 && a.withEffort && !shape.effort.isEmpty() &&
        (text.contains(QLatin1String("output_config")) || text.contains(QLatin1String("effort")))) {
        Attempt next = a;
        next.withEffort = false;
        next.retryOnLength = false;
        return {std::nullopt, next};
    }
    if (!target.anthropic && shape.retryOnParamError) {
        // A parameter that has already been fixed is not fixed again. If the endpoint still
        // refuses it, the code falls through to the errors below, which keeps the loop finite.
        if (const auto fix = oaiParamFix(sent.params, status, text); fix && !oaiFixesName(a.fixes, fix->first)) {
            Attempt next = a;
            next.retryOnLength = false;
            next.fixes.append(*fix);
            return {std::nullopt, next};
        }
    }
    if (status == 401 || status == 403) throw RevDrop(authMessage(status, target));
    throw RevDrop(QStringLiteral("HTTP ") + QString::number(status) + QStringLiteral(": ") +
                  (text.size() > 200 ? text.left(200) : text));
}

// The parameters are taken by value because a coroutine keeps its own copies while suspended;
// references could outlive what they refer to.
QCoro::Task<AiHttpResponse> post(RevTarget target, QByteArray body, int timeoutSec) {
    AiHttp::Headers headers;
    if (target.anthropic) {
        headers = {{"x-api-key", target.key.toUtf8()}, {"anthropic-version", "2023-06-01"}};
    } else {
        headers = {{"Authorization", QByteArrayLiteral("Bearer ") + target.key.toUtf8()}};
    }
    headers.append({QByteArrayLiteral("content-type"), QByteArrayLiteral("application/json")});
    const std::chrono::seconds limit = timeoutOverride().value_or(std::chrono::seconds(timeoutSec));
    try {
        co_return co_await AiHttp::post(target.url, headers, body, limit, true);
    } catch (const AiTimeout&) {
        throw RevDrop(QStringLiteral("timeout ") + QString::number(limit.count()) + u's');
    }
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
    return aiKeyMismatch(url, key);
}

bool revIsDeepSeek(const QString& url) {
    // Searches the whole URL, so the name counts in a path as well as in the host.
    return url.toLower().contains(QLatin1String("deepseek"));
}

QString revDataDir() {
    return revisionRules().dataDir();
}

std::optional<RevPrice> _price(const QString& model, const QDateTime& utcNow) {
    return aiPriceOf(model, utcNow);
}

void revLogUsage(const QString& model, const QString& cellLabel, const nlohmann::ordered_json& answer, RevUsage* also) {
    try {
        if (!answer.is_object() || !answer.contains("usage") || !answer["usage"].is_object()) return;
        const json& u = answer["usage"];
        qint64 cacheRead = 0;
        qint64 input = 0;
        // Some answers split the prompt into cache hits and misses. If the miss count is absent it
        // is worked out: 1000 prompt tokens with 600 hits leave 400 as input.
        if (u.contains("prompt_cache_hit_tokens")) {
            cacheRead = num(u, "prompt_cache_hit_tokens");
            input = u.contains("prompt_cache_miss_tokens") ? num(u, "prompt_cache_miss_tokens")
                                                           : num(u, "prompt_tokens") - cacheRead;
        } else {
            cacheRead = num(u, "cache_read_input_tokens");
            // The two names come from the two answer formats, so the sum needs the absent one to
            // count as zero.
            input = num(u, "input_tokens") + num(u, "prompt_tokens");
        }
        const qint64 cacheWrite = num(u, "cache_creation_input_tokens");
        qint64 output = num(u, "output_tokens") + num(u, "completion_tokens");
        // Here prompt_tokens includes the cached ones, so they are taken out to avoid charging
        // them twice: 1000 with 300 cached gives 700 input and 300 cache reads. Answers with hit
        // counts are left out, as their split is already done.
        if (u.contains("prompt_tokens_details") && u["prompt_tokens_details"].is_object() &&
            !u.contains("prompt_cache_hit_tokens")) {
            const qint64 cached = num(u["prompt_tokens_details"], "cached_tokens");
            input = std::max<qint64>(0, num(u, "prompt_tokens") - cached);
            cacheRead = cached;
            output = num(u, "completion_tokens");
        }
        const std::optional<RevPrice> price = _price(model, aiUtcNow());
        double usd = 0;
        // Prices are per million tokens, so 2000 input tokens at a price of 3 cost 0.006.
        if (price)
            usd = (input * price->input + output * price->output + cacheRead * price->cacheRead +
                   cacheWrite * price->cacheWrite) /
                  1e6;
        for (RevUsage* counters : {&revUsage(), also}) {
            if (!counters) continue;
            // The call still counts, but usd gets nothing for it; the flag tells that the sum is
            // incomplete.
            if (!price) counters->unpriced = true;
            // The first call after a reset has no earlier one to profit from, so it is no miss.
            // The test must stay before the increment of calls.
            if (counters->calls > 0 && cacheRead == 0) ++counters->cacheMisses;
            ++counters->calls;
            counters->inTok += input;
            counters->cacheWriteTok += cacheWrite;
            counters->cacheReadTok += cacheRead;
            counters->outTok += output;
            counters->usd += usd;
        }

        QString stop;
        if (answer.contains("stop_reason")) stop = q(answer["stop_reason"]);
        else if (answer.contains("choices") && answer["choices"].is_array() && !answer["choices"].empty() &&
                 answer["choices"][0].is_object() && answer["choices"][0].contains("finish_reason"))
            stop = q(answer["choices"][0]["finish_reason"]);
        // The cell is always quoted; quotes inside it are doubled, so spreadsheets and csv readers agree.
        QString cell = usageCsvField(cellLabel);
        if (!cell.startsWith(u'"')) cell = u'"' + cell + u'"';
        // The order must match the column names passed below. An unknown price leaves the last
        // cell empty, so it cannot be taken for a cost of zero.
        const QStringList fields{isoLocalNow(), usageCsvField(model), cell, QString::number(input),
                                 QString::number(cacheWrite), QString::number(cacheRead), QString::number(output),
                                 usageCsvField(stop), price ? QString::number(usd, 'f', 4) : QString()};
        appendUsageCsvLine(revDataDir() + QStringLiteral("/revision_usage.csv"),
                           QStringLiteral("time,model,cell,input_tokens,cache_creation_input_tokens,"
                                          "cache_read_input_tokens,output_tokens,stop_reason,usd"),
                           fields);
    } catch (const std::exception& e) {
        // The answer has already arrived at this point, and an exception from here would throw it
        // away for the sake of a log line.
        debugLog("REV", QStringLiteral("usage not logged: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QString> revCallEngine(RevTarget target, RevPlan plan, nlohmann::ordered_json messages,
                                   QString cellLabel, RevCallOptions options) {
    AiConsent::check();
    // A key leaves the device only for https or this computer.
    if (target.url.isEmpty()) throw RevDrop(koOrE("엔진 주소가 없습니다", "The engine has no URL"));
    AiHttp::checkRoute(target.url, target.key);
    // Worked out once, so the attempts of a call differ only in what Attempt holds, even if the
    // rules change while a response is awaited.
    const Shape shape = shapeFor(target, plan, options);
    Attempt attempt;
    attempt.maxTokensArg = options.maxTokens;
    attempt.retryOnLength = options.retryOnLength;
    // Each retry changes one setting and turns the length retry off, so the loop ends: effort once,
    // each parameter once, one length retry per request.
    for (;;) {
        const Prepared sent = prepare(target, plan.system, messages, shape, attempt);
        const AiHttpResponse response = co_await post(target, sent.body, shape.timeoutSec);
        const Outcome outcome =
            interpret(target, cellLabel, response.status, response.body, sent, shape, attempt, options.alsoCount.get());
        if (outcome.answer) co_return *outcome.answer;
        attempt = *outcome.retry;
    }
}

} // namespace zelvora
