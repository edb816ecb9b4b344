#include "services/ai/deep_seek_service.h"

#include "platform/preferences.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "services/ai/usage_log.h"
#include "util/state_error.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <memory>
#include <nlohmann/json.hpp>

namespace zelvora {

namespace {

struct LaterDeleter {
    void operator()(QNetworkReply* reply) const {
        if (reply) reply->deleteLater();
    }
};

QString requestFailed(int status, const QString& body) {
    return QStringLiteral("DeepSeek request failed (") + QString::number(status) + QStringLiteral("): ") + body;
}

// By the character set the response declares; UTF-8 when it declares none or an unknown one.
QString decodeBody(const QByteArray& bytes, const QString& contentType) {
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charsetRe.match(contentType);
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

// A JSON number truncated to an integer, else `fallback`.
qint64 tokenCount(const QJsonValue& v, qint64 fallback) {
    return v.isDouble() ? qint64(v.toDouble()) : fallback;
}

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

struct ChatAnswer {
    QString text;
    qint64 promptTokens = 0;
    qint64 completionTokens = 0;
    qint64 cacheHitTokens = -1;
};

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
        const QJsonValue cached = usage.value(QStringLiteral("prompt_tokens_details"))
                                      .toObject()
                                      .value(QStringLiteral("cached_tokens"));
        out.cacheHitTokens = hit.isDouble() ? tokenCount(hit, -1) : tokenCount(cached, -1);
    }

    const QJsonValue choices = root.value(QStringLiteral("choices"));
    if (!choices.isArray() || choices.toArray().isEmpty())
        throw StateError(QStringLiteral("DeepSeek response is empty."));
    const QJsonValue first = choices.toArray().first();
    if (!first.isObject()) throw StateError(QStringLiteral("DeepSeek response choice is not an object."));
    const QJsonValue message = first.toObject().value(QStringLiteral("message"));
    if (!message.isObject()) throw StateError(QStringLiteral("DeepSeek response format is invalid."));
    out.text = contentText(message.toObject().value(QStringLiteral("content"))).trimmed();
    if (out.text.isEmpty())
        throw StateError(l10n().tE(QStringLiteral("Could not read DeepSeek response body.")));
    return out;
}

} // namespace

bool AiConsent::granted() {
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

DeepSeekService::DeepSeekService() : _network(new QNetworkAccessManager(this)) {}

DeepSeekService& DeepSeekService::instance() {
    static auto* service = new DeepSeekService();
    return *service;
}

QString DeepSeekService::_systemPrompt(const QString& language, const QString& role, const QString& task) {
    return role + QStringLiteral("\n\nTask: ") + task + QStringLiteral(" Output ONLY the result in ") + language +
           QStringLiteral(" — do NOT include explanations, source text, or notes.");
}

QCoro::Task<QString> DeepSeekService::translateToLanguage(QString text, QString languageName) {
    const QString system = _systemPrompt(
        languageName, QStringLiteral("You are a professional translator."),
        QStringLiteral("Translate the passage into natural, accurate ") + languageName +
            QStringLiteral(", preserving the original tone and style."));
    co_return co_await _chat(system, text, 0.2);
}

QCoro::Task<QString> DeepSeekService::_chat(QString system, QString user, double temperature) {
    AiConsent::check();

    const AppSettings& settings = appSettings();
    // The settings give no key for a URL that a key may not be sent to.
    const QString key = settings.effectiveApiKey().trimmed();
    if (key.isEmpty()) throw StateError(l10n().tE(QStringLiteral("Please set the DeepSeek API key first.")));
    const QUrl uri(settings.effectiveApiUrl(), QUrl::StrictMode);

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
    const HttpResponse response =
        co_await _postWithRetry(uri, headers, QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
    if (response.status < 200 || response.status > 299) throw StateError(requestFailed(response.status, response.body));

    const ChatAnswer answer = parseChatAnswer(response.body);
    UsageLog::instance().record(user.size(), answer.text.size(), answer.completionTokens, answer.promptTokens,
                                answer.cacheHitTokens);
    co_return answer.text;
}

QCoro::Task<DeepSeekService::HttpResponse> DeepSeekService::_postWithRetry(QUrl uri, Headers headers,
                                                                            QByteArray body) {
    QString lastError;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        if (attempt == 1) co_await QCoro::sleepFor(_timing.firstWait);
        if (attempt == 2) co_await QCoro::sleepFor(_timing.secondWait);

        QNetworkRequest request(uri);
        for (const auto& [name, value] : headers)
            request.setRawHeader(name, value);
        // The bearer key must not follow a redirect to another host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        std::unique_ptr<QNetworkReply, LaterDeleter> reply(_network->post(request, body));

        const bool finished = co_await qCoro(reply.get()).waitForFinished(_timing.attemptLimit);
        if (!finished) {
            reply->abort();
            lastError = l10n().tE(QStringLiteral("The AI request got no answer in time."));
            continue;
        }
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid()) {
            lastError = reply->errorString();
            continue;
        }
        const int code = status.toInt();
        const QString text =
            decodeBody(reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
        if (code == 429 || (code >= 500 && code <= 599)) {
            lastError = requestFailed(code, text);
            continue;
        }
        co_return HttpResponse{code, text};
    }
    throw StateError(lastError);
}

} // namespace zelvora
