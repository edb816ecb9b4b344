/*
 * Builds prompts for translation, refining and proofreading and sends each as one chat request,
 * either to an engine target or to the configured HTTP provider. The public text methods differ
 * only in the system prompt they compose; they all hand it to _chat(), which checks setup, then
 * consent, then the route. On the HTTP path the JSON body goes through _postWithRetry(), and
 * parseChatAnswer() turns the reply into text and token counts. Both paths end in the usage log,
 * and failures reach the caller as exceptions, not as empty strings.
 */
#include "services/ai/deep_seek_service.h"

#include "services/ai/ai_setup.h"

#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "services/ai/usage/usage_log.h"
#include "services/ai/ai_http.h"
#include "services/ai/provider_endpoint.h"
#include "services/ai/tr_engine.h"
#include "util/state_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QScopeGuard>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

// Shared by the retry loop and the final status check, so a 503 that used up its attempts and a
// 401 that was never retried are worded by the same helper.
QString requestFailed(int status, const QString& body) {
    return AiHttp::statusError(status, body);
}

// A JSON number truncated to an integer, else `fallback`.
qint64 tokenCount(const QJsonValue& v, qint64 fallback) {
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

// Accepts both shapes of `content`: a plain string, or an array of parts whose "text" strings are
// joined by newlines. A part without text still adds an empty string, so "a", an image part and
// "b" give "a", a blank line and "b". Any other type gives an empty string, which
// parseChatAnswer() reports as unreadable.
QString contentText(const QJsonValue& content) {
    if (content.isString()) return content.toString();
    if (!content.isArray()) return QString();
    QStringList parts;
    for (const QJsonValue& part : content.toArray()) {
        const QJsonValue text = part.isObject() ? part.toObject().value(QStringLiteral("text")) : QJsonValue();
        parts << (text.isString() ? text.toString() : QString());
    }
    return parts.join(QLatin1Char('\n'));
}

// What one reply yields. Missing prompt and completion counts stay 0, while -1 in cacheHitTokens
// means the provider reported no cache figure, which differs from a reported 0.
struct ChatAnswer {
    QString text;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cacheHitTokens = -1;
};

// Reads a successful reply and throws StateError at the first level that has the wrong shape:
// JSON, root object, choices, first choice, message, text. Usage is optional and cannot make it
// fail; only the first choice is read.
ChatAnswer parseChatAnswer(const QString& body) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw StateError(QStringLiteral("DeepSeek response is not JSON: ") + error.errorString());
    if (!doc.isObject()) throw StateError(QStringLiteral("DeepSeek response is not a JSON object."));
    const QJsonObject root = doc.object();

    ChatAnswer out;
    const QJsonValue usageValue = root.value(QStringLiteral("usage"));
    if (usageValue.isObject()) {
        const QJsonObject usage = usageValue.toObject();
        out.promptTokens = tokenCount(usage.value(QStringLiteral("prompt_tokens")), 0);
        out.completionTokens = tokenCount(usage.value(QStringLiteral("completion_tokens")), 0);
        const QJsonValue hit = usage.value(QStringLiteral("prompt_cache_hit_tokens"));
        // toObject() of an absent or non-object value is an empty object, so the chained lookup
        // needs no checks of its own.
        const QJsonValue cached = usage.value(QStringLiteral("prompt_tokens_details"))
                                      .toObject()
                                      .value(QStringLiteral("cached_tokens"));
        // The top-level field wins when it is a number, otherwise the nested one is tried. With a
        // hit count of 128 and cached_tokens of 64 the result is 128; with neither it is -1.
        out.cacheHitTokens = hit.isDouble() ? tokenCount(hit, -1) : tokenCount(cached, -1);
    }

    const QJsonValue choices = root.value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        throw StateError(QStringLiteral("DeepSeek response is empty."));
    const QJsonValue first = choices.toArray().first();
    if (!first.isObject()) throw StateError(QStringLiteral("DeepSeek response choice is not an object."));
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    if (!message.isObject()) throw StateError(QStringLiteral("DeepSeek response format is invalid."));
    // Trimming comes before the empty test, so an answer of nothing but spaces or newlines counts
    // as unreadable too.
    out.text = contentText(message.toObject().value(QStringLiteral("content"))).trimmed();
    if (out.text.isEmpty())
        throw StateError(l10n().tE(QStringLiteral("Could not read DeepSeek response body.")));
    return out;
}

} // namespace

bool AiConsent::granted() {
    // A preference that was never stored counts as no consent.
    return Preferences::instance().getBool(kPrefKey).value_or(false);
}

void AiConsent::check() {
    if (!granted()) throw StateError(blockedMessage());
}

QString AiConsent::blockedMessage() {
    if (l10n().uiLanguage() == QLatin1String("ko"))
        return QStringLiteral("EI 사용 동의가 필요합니다 — 설정 › EI 설정에서 [저장]을 누르면 동의 창이 나옵니다.");
    return l10n().tE(QStringLiteral(
        "EI consent is needed — open Settings › EI Settings and press [Save] to see the consent prompt."));
}

DeepSeekService::DeepSeekService() = default;

DeepSeekService& DeepSeekService::instance() {
    // Allocated once and never deleted, so coroutines that still hold `this` at program exit do
    // not outlive the service.
    static auto* service = new DeepSeekService();
    return *service;
}

// The parts are joined with fixed separators, so `task` must bring its own final punctuation. Role
// "R.", task "Do it." and language "Japanese" give "R.", a blank line, then "Task: Do it. Output
// ONLY the result in Japanese" and the ban on extras.
QString DeepSeekService::_systemPrompt(const QString& language, const QString& role, const QString& task) {
    return role + QStringLiteral("\n\nTask: ") + task + QStringLiteral(" Output ONLY the result in ") + language +
           QStringLiteral(" — do NOT include explanations, source text, or notes.");
}

QString DeepSeekService::_currentLang() {
    return L10nService::instance().uiLanguage();
}

// The language name enters the prompt twice, in the task and in the output rule. The parameters
// are taken by value because the coroutine can suspend, and references to a caller's temporaries
// could dangle by then.
QCoro::Task<QString> DeepSeekService::translateToLanguage(QString text, QString languageName, QString addedInstructions) {
    QString system = _systemPrompt(
        languageName, QStringLiteral("You are a professional translator."),
        QStringLiteral("Translate the passage into natural, accurate ") + languageName +
            QStringLiteral(", preserving the original tone and style."));
    if (!addedInstructions.trimmed().isEmpty()) system += QStringLiteral("\n\n") + addedInstructions.trimmed();
    co_return co_await _chat(system, text, 0.2);
}

QCoro::Task<QString> DeepSeekService::translateKoreanToEnglish(QString text) {
    QString system = QStringLiteral(
        "You are a professional translator. Translate the following Korean text to natural, fluent English. "
        "Output only the English translation — no explanations, no quotes, no preamble.");
    // Looked up on each call, so an edited glossary applies to the next translation. An empty one
    // leaves out the heading as well, so the prompt never announces a list that is not there.
    const QString glossary =
        appSettings().domainGlossaryForFeature(QStringLiteral("translate"), QStringLiteral("ko"), QStringLiteral("en")).trimmed();
    if (!glossary.isEmpty())
        system += QStringLiteral("\n\n[Glossary — render each listed Korean term exactly as the specified English; do not deviate]\n") +
                  glossary;
    co_return co_await _chat(system, text, 0.2);
}

QCoro::Task<QString> DeepSeekService::refineKoreanText(QString text) {
    co_return co_await _chat(QStringLiteral("Rewrite in the most refined, proper Korean word order."), text, 0.2);
}

QCoro::Task<QString> DeepSeekService::translateMail(QString text, std::optional<QString> sourceLanguage,
                                                    QString targetLanguage) {
    const QString system =
        QStringLiteral("You are a professional translator of e-mail. Translate the user text from ") +
        (sourceLanguage ? *sourceLanguage : QStringLiteral("the source language (detect it automatically)")) +
        QStringLiteral(" into ") + targetLanguage +
        QStringLiteral(". Keep the greeting, line breaks, lists, names, e-mail addresses, numbers and signatures in place. "
                       "Output ONLY the translation — no explanation, no quotes, no preamble.");
    co_return co_await _chat(system, text, 0.2);
}

QCoro::Task<QString> DeepSeekService::proofreadAuto(QString text) {
    co_return co_await _chat(
        QStringLiteral("Detect the language of the user text and proofread it IN THAT SAME LANGUAGE: fix spelling, "
                       "spacing, grammar and awkward phrasing while keeping the meaning, tone, line breaks, names and "
                       "signatures. Never translate. Output ONLY the corrected text — no explanation, no commentary."),
        text, 0.2);
}

// Picks the path once, at the start: an engine target if there is one, else the HTTP provider. The
// order of the checks decides which error the user sees, and no text is sent before
// AiConsent::check() has passed.
QCoro::Task<QString> DeepSeekService::_chat(QString system, QString user, double temperature) {
    const std::optional<EngineTarget> target = trEngineTarget();
    const AppSettings& settings = appSettings();
    const QString url = settings.effectiveApiUrl();
    // The settings give no key for a URL that a key may not be sent to.
    const QString key = settings.effectiveApiKey().trimmed();
    // Without a provider there is nothing to consent to: what is missing is said first.
    if (!target && key.isEmpty()) {
        // For a URL that is not allowed, checkRoute() gets the first say; AiNotSetUp is thrown
        // only if it returns.
        if (!isAllowedProviderEndpoint(url)) AiHttp::checkRoute(url, key);
        throw AiNotSetUp();
    }
    AiConsent::check();
    // Counted only after the setup and consent checks, so a refused call never shows in
    // chatsRunning(). The guard takes the count back on return, on an exception and when a
    // suspended coroutine is destroyed.
    ++_chatsRunning;
    const auto ended = qScopeGuard([this] { --_chatsRunning; });

    if (target) {
        const QString answer = co_await trEngineChat(*target, system, user, temperature);
        // Sizes are in QString units, not bytes. This path has no token figures, so it logs 0, 0
        // and the -1 that stands for an unknown cache count.
        UsageLog::instance().record(user.size(), answer.size(), 0, 0, -1);
        co_return answer;
    }

    // Reaching this point without a target means the key is not empty, because the combination of
    // neither was rejected above.
    AiHttp::checkRoute(url, key);

    // The ordered type writes the fields in the order they are inserted here: model, temperature,
    // messages.
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["model"] = settings.effectiveApiModel().toStdString();
    body["temperature"] = temperature;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    nlohmann::ordered_json systemMessage = nlohmann::ordered_json::object();
    systemMessage["role"] = "system";
    systemMessage["content"] = system.toStdString();
    nlohmann::ordered_json userMessage = nlohmann::ordered_json::object();
    userMessage["role"] = "user";
    userMessage["content"] = user.toStdString();
    messages.push_back(std::move(systemMessage));
    messages.push_back(std::move(userMessage));
    body["messages"] = std::move(messages);

    const Headers headers{
        {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + key.toUtf8()},
    };
    // Strict parsing leaves a malformed URL invalid instead of repairing it. The `replace` handler
    // matters as well: with the default one, dump() throws on invalid UTF-8 in a string.
    const HttpResponse response = co_await _postWithRetry(
        QUrl(url, QUrl::StrictMode), headers,
        QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    // _postWithRetry() also returns statuses such as 400 or 401 as ordinary responses, so they
    // have to be turned into errors here before the body is parsed as an answer.
    if (response.status < 200 || response.status > 299) throw StateError(requestFailed(response.status, response.body));

    const ChatAnswer answer = parseChatAnswer(response.body);
    // Completion tokens go before prompt tokens in this call. An answer that fails to parse has
    // thrown already and is not logged.
    UsageLog::instance().record(user.size(), answer.text.size(), answer.completionTokens, answer.promptTokens,
                                answer.cacheHitTokens);
    co_return answer.text;
}

// Makes up to kMaxAttempts attempts and keeps only the latest failure for the final error. With
// the default timing it waits 4 s before the second attempt and 15 s before the third, and does
// not wait after the last.
QCoro::Task<DeepSeekService::HttpResponse> DeepSeekService::_postWithRetry(QUrl uri, Headers headers,
                                                                            QByteArray body) {
    QString lastError;
    // The waits stand at the top of the loop because C++ does not allow co_await inside a catch
    // block. They are tied to attempts 1 and 2, so a larger kMaxAttempts would need a wait of its
    // own for each further attempt.
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        // A precise timer: a coarse one may end a retry wait up to 5% early.
        if (attempt == 1) co_await sleepFor(_timing.firstWait);
        if (attempt == 2) co_await sleepFor(_timing.secondWait);
        try {
            const AiHttpResponse r = co_await AiHttp::post(uri.toString(), headers, body, _timing.attemptLimit);
            if (r.status == 429 || (r.status >= 500 && r.status <= 599)) {
                lastError = requestFailed(r.status, r.body);
                continue;
            }
            co_return HttpResponse{r.status, r.body};
        } catch (const AiRefusal&) {
            throw;
        } catch (const StateError& e) {
            lastError = e.message();
        }
    }
    // Each pass that neither returned nor threw has set lastError, so the message belongs to the
    // final attempt.
    throw StateError(lastError);
}

} // namespace zelvora
