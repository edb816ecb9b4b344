/*
 * Sends one AI request and returns its answer, following redirects by hand so that each hop can be
 * checked before the headers go out again. The URL and header values are vetted first, then a
 * single timer runs over sending, redirects and reading the body. Failures leave as StateError
 * kinds: a refusal, a transport error or, once the timer has fired, a timeout. Error bodies are
 * turned into one short display line separately, since a response with an error status is returned
 * to the caller like any other.
 */
#include "services/ai/ai_http.h"

#include "services/ai/http_answer_client.h"
#include "services/ai/provider_endpoint.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QNetworkReply>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>

namespace zelvora {

namespace {

// As many as Qt's network manager followed.
constexpr int kMaxRedirects = 50;

bool isRedirectStatus(int status) {
    // Other 3xx codes, such as 304, are handed back as the answer.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool isSameOrigin(const QUrl& from, const QUrl& to) {
    const auto port = [](const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); };
    return from.scheme() == to.scheme() && from.host() == to.host() && port(from) == port(to);
}

QString& anthropicOverride() {
    // Shared by the getter and the test setter; setting an empty text brings the real endpoint
    // back.
    static QString url;
    return url;
}

bool hasControlCharacter(const QString& text) {
    // Covers the C0 range, which includes CR, LF and tab, and DEL. An empty text passes.
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    return false;
}

} // namespace

QString AiEndpoints::anthropicMessages() {
    return anthropicOverride().isEmpty() ? QStringLiteral("https://api.anthropic.com/v1/messages") : anthropicOverride();
}

void AiEndpoints::setAnthropicMessagesForTests(const QString& url) {
    anthropicOverride() = url;
}

QString AiHttp::transportErrorText(int networkError, const QString& detail) {
    return AiTransport::errorText(networkError, detail);
}

QString AiHttp::statusError(int status, const QString& body) {
    QString line;
    line.reserve(std::min<qsizetype>(body.size(), kErrorBodyChars) + 1);
    bool space = false;
    bool more = false;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            // White space is only remembered here and written before the next visible character,
            // so leading and trailing runs vanish: "  a \n\n b " becomes "a b".
            space = !line.isEmpty();
            continue;
        }
        // A surrogate pair is taken as one unit of width 2, so the cut cannot leave half a
        // character at the end of the line.
        const qsizetype width = c.isHighSurrogate() && i + 1 < body.size() ? 2 : 1;
        // The pending space counts too: with 299 characters in the line, a space waiting and one
        // more character, the sum is 301, so the loop stops at 299. The ellipsis added afterwards
        // comes on top of the limit, which is why one extra character is reserved.
        if (line.size() + (space ? 1 : 0) + width > kErrorBodyChars) {
            more = true;
            break;
        }
        if (space) line += QLatin1Char(' ');
        space = false;
        line += QStringView(body).mid(i, width);
        i += width - 1;
    }
    if (more) line += QChar(0x2026);
    // Without its table (a program that loads none) the sentence is the English one.
    const auto sentence = [](const QString& key, const char* english) {
        const QString text = L10nService::instance().tr(key);
        return text == key ? QString::fromUtf8(english) : text;
    };
    const QString code = QString::number(status);
    if (line.isEmpty())
        return sentence(QStringLiteral("aiRequestFailedStatus"), "The EI server answered with an error (HTTP {status}).")
            .replace(QLatin1String("{status}"), code);
    // The body goes in last: a "{status}" in it is the server's text, not a placeholder.
    QString text = sentence(QStringLiteral("aiRequestFailedBody"), "The EI server answered with an error (HTTP {status}): {body}")
                       .replace(QLatin1String("{status}"), code);
    const qsizetype at = text.indexOf(QLatin1String("{body}"));
    // A translation without the "{body}" placeholder still shows the server's text, appended after
    // a space.
    return at < 0 ? text + QLatin1Char(' ') + line : text.replace(at, 6, line);
}

QString AiHttp::decode(const QByteArray& bytes, const QString& contentType) {
    static const QRegularExpression charsetRe(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = charsetRe.match(contentType);
    // The quotes around the name are optional and the case is ignored, so both charset=euc-kr and
    // Charset="EUC-KR" match. A name Qt has no decoder for falls through to UTF-8.
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) return decoder.decode(bytes);
    }
    return QString::fromUtf8(bytes);
}

int AiHttp::trustGeneration() {
    return AiTransport::trustGeneration();
}

void AiHttp::setExtraTrustForTests(const QList<QSslCertificate>& authorities) {
    AiTransport::setExtraTrust(authorities);
}

QSslConfiguration AiHttp::tlsConfiguration() {
    return AiTransport::tlsConfiguration();
}

void AiHttp::checkRoute(const QString& url, const QString& key) {
    if (!isAllowedProviderEndpoint(url))
        throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiEndpointNotAllowed")));
    if (hasControlCharacter(key)) throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
}

QCoro::Task<AiHttpResponse> AiHttp::post(QString url, Headers headers, QByteArray body,
                                         std::chrono::milliseconds limit, bool utf8Only) {
    // Only the URL is checked by this call, because the empty key passes; the loop below covers
    // the key wherever it sits among the headers.
    checkRoute(url, QString());
    // The key travels in a header: a control character there would end the header early.
    for (const auto& header : headers)
        if (hasControlCharacter(QString::fromUtf8(header.second)))
            throw AiRefusal(L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
    HttpAnswerClient client;
    // The limit covers the whole answer, redirects included: when it runs out, the client's
    // pending wait ends at once.
    bool late = false;
    // Declared after the client and the flag, so it is destroyed before the two objects its
    // handler refers to.
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &client, [&] {
        late = true;
        client.close();
    });
    timer.start(limit);
    try {
        QUrl target(url, QUrl::StrictMode);
        QByteArray method = QByteArrayLiteral("POST");
        int status = 0;
        // Fifty redirects are followed; a fifty-first one arrives with the counter at 0 and is
        // refused.
        for (int redirectsLeft = kMaxRedirects;; --redirectsLeft) {
            status = co_await client.send(method, target.toString(QUrl::FullyEncoded), headers, body);
            if (!isRedirectStatus(status)) break;
            const QUrl location = QUrl::fromEncoded(client.header("location"));
            // A redirect that names no place is the answer itself.
            if (!location.isValid() || location.isEmpty()) break;
            if (redirectsLeft <= 0)
                throw AiRefusal(transportErrorText(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects")));
            // A relative location such as "/v2/chat" is resolved against the current target, not
            // the first URL, and so stays on the same host. The origin check must come before the
            // next send, which repeats the key header.
            const QUrl next = target.resolved(location);
            if (!isSameOrigin(target, next))
                throw AiRefusal(transportErrorText(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect")));
            // Only 307 and 308 keep the method; the others ask again with GET and without a body
            // or what described it.
            if (status != 307 && status != 308 && method != "GET") {
                method = QByteArrayLiteral("GET");
                body.clear();
                headers.removeIf([](const auto& header) {
                    return header.first.compare("content-type", Qt::CaseInsensitive) == 0 ||
                           header.first.compare("content-length", Qt::CaseInsensitive) == 0;
                });
            }
            target = next;
        }
        const QByteArray received = co_await client.readAll(kMaxBodyBytes);
        const QString contentType = QString::fromLatin1(client.header("content-type"));
        co_return AiHttpResponse{status, utf8Only ? QString::fromUtf8(received) : decode(received, contentType)};
    } catch (const StateError&) {
        // Closing the client makes the pending wait fail with a StateError too. The flag tells
        // that case from a real transport error or a refusal, which passes on unchanged.
        if (!late) throw;
    }
    throw AiTimeout(L10nService::instance().tE(QStringLiteral("The AI request got no answer in time.")));
}

} // namespace zelvora
