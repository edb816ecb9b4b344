#include "support/threaded_flood.h"
#include "services/ai/ai_http.h"
#include "services/ai/http_answer_client.h"
#include "services/settings/l10n_service.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/relay_stand_in.h"
#include "support/refused_port.h"
#include "util/state_error.h"

#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using Reply = LocalAiServer::Reply;

// The fixed start of a localised transport message, before its detail.
QString lead(const char* key) {
    const QString text = L10nService::instance().tr(QString::fromLatin1(key));
    return text.left(text.indexOf(u'{'));
}

// What a request ended with: "status <n>: <body>" or "error: <message>".
QString outcome(HttpAnswerClient& client, const QString& url, HttpAnswerClient::Headers headers = {}) {
    try {
        const int status = awaitTask(client.post(url, std::move(headers), QByteArrayLiteral("{\"q\":1}")), 20000);
        const QByteArray body = awaitTask(client.readAll(AiHttp::kMaxBodyBytes), 20000);
        return QStringLiteral("status %1: %2").arg(status).arg(QString::fromUtf8(body));
    } catch (const StateError& e) {
        return QStringLiteral("error: ") + e.message();
    }
}

// Reads until the body ends or the read fails, and says which.
QCoro::Task<> readToTheEnd(HttpAnswerClient* client, bool* failed, bool* ended) {
    try {
        while (co_await client->read()) {
        }
    } catch (const StateError&) {
        *failed = true;
    }
    *ended = true;
}

class HttpAnswerClientTest : public ::testing::Test {
  protected:
    void SetUp() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }
    LocalAiServer server;
};

TEST_F(HttpAnswerClientTest, TheRequestIsHttp11WithItsFramingAndTheCallersHeaders) {
    server.queue(LocalAiServer::chat(QStringLiteral("hello")));
    HttpAnswerClient client;
    const QString got = outcome(client, server.url(QStringLiteral("/v1/chat/completions?x=a%20b")),
                                {{"Authorization", "Bearer sk-secret"}, {"Content-Type", "application/json"}});
    EXPECT_TRUE(got.startsWith(QStringLiteral("status 200: "))) << got.toStdString();
    EXPECT_TRUE(got.contains(QStringLiteral("hello"))) << got.toStdString();
    ASSERT_EQ(server.requests().size(), 1);
    const LocalAiServer::Request& sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/chat/completions?x=a%20b");
    EXPECT_EQ(sent.headers.value("host"), "127.0.0.1:" + QByteArray::number(server.port()));
    EXPECT_EQ(sent.headers.value("content-length"), "7");
    EXPECT_EQ(sent.headers.value("connection"), "close");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer sk-secret");
    EXPECT_EQ(sent.headers.value("accept-encoding"), "identity");
    EXPECT_FALSE(sent.headers.value("user-agent").isEmpty());
    EXPECT_EQ(sent.body, "{\"q\":1}");
}

TEST_F(HttpAnswerClientTest, AnswersAndTheirFailures) {
    LocalAiServer elsewhere;
    Reply cut = LocalAiServer::status(200, "0123456789");
    cut.cutAfter = 4;
    Reply silent;
    silent.closeWithoutAnswer = true;
    Reply cutStream = LocalAiServer::stream({{0, "data: a\n\n"}});
    cutStream.cutStream = true;
    struct Case {
        const char* name;
        Reply reply;
        QString expected; // the whole outcome, or its start for an error
    };
    const QList<Case> cases = {
        {"error status", LocalAiServer::status(500, "broken"), QStringLiteral("status 500: broken")},
        {"redirect handed back", LocalAiServer::redirectTo(elsewhere.url()), QStringLiteral("status 307: ")},
        {"stream to its last chunk", LocalAiServer::stream({{0, "data: a\n\n"}, {5, "data: b\n\n"}}),
         QStringLiteral("status 200: data: a\n\ndata: b\n\n")},
        {"body shorter than its length", cut, QStringLiteral("error: ") + lead("netErrClosed")},
        {"stream without its last chunk", cutStream, QStringLiteral("error: ") + lead("netErrClosed")},
        {"closed without an answer", silent, QStringLiteral("error: ") + lead("netErrClosed")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.queue(c.reply);
        HttpAnswerClient client;
        const QString got = outcome(client, server.url());
        if (got.startsWith(QStringLiteral("error: ")))
            EXPECT_TRUE(got.startsWith(c.expected)) << got.toStdString();
        else
            EXPECT_EQ(got, c.expected);
    }
    EXPECT_TRUE(elsewhere.requests().isEmpty());
}

TEST_F(HttpAnswerClientTest, ARefusedConnectionIsToldInTheUserLanguage) {
    const RefusedPort refused;
    const quint16 freePort = refused.port();
    ASSERT_NE(freePort, 0);
    for (const char* lang : {"ko", "en"}) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(lang));
        HttpAnswerClient client;
        const QString got = outcome(client, QStringLiteral("http://127.0.0.1:%1/v1/chat/completions").arg(freePort));
        EXPECT_TRUE(got.startsWith(QStringLiteral("error: ") + lead("netErrRefused"))) << lang << ": " << got.toStdString();
    }
}

TEST_F(HttpAnswerClientTest, HttpsNeedsATrustedCertificateForTheHostAsked) {
    QTemporaryDir dir;
    QString why;
    const std::optional<LoopbackTls> tls = makeLoopbackTls(dir.path(), &why);
    if (!tls) GTEST_SKIP() << why.toStdString();
    LocalAiServer secure(tls->server);
    ASSERT_TRUE(secure.url().startsWith(QLatin1String("https://127.0.0.1:")));
    secure.queue(LocalAiServer::chat(QStringLiteral("secret answer")));
    AiHttp::setExtraTrustForTests(tls->trust);
    {
        HttpAnswerClient client;
        EXPECT_TRUE(outcome(client, secure.url()).contains(QStringLiteral("secret answer")));
    }
    // The certificate names 127.0.0.1, not "localhost", though both reach the same server.
    {
        HttpAnswerClient client;
        const QString url = QStringLiteral("https://localhost:%1/v1/chat/completions").arg(secure.port());
        const QString got = outcome(client, url);
        EXPECT_TRUE(got.startsWith(QStringLiteral("error: ") + lead("netErrTls"))) << got.toStdString();
    }
    AiHttp::setExtraTrustForTests({});
    {
        HttpAnswerClient client;
        const QString got = outcome(client, secure.url());
        EXPECT_TRUE(got.startsWith(QStringLiteral("error: ") + lead("netErrTls"))) << got.toStdString();
    }
    // Only the trusted attempt got as far as a request.
    EXPECT_EQ(secure.requests().size(), 1);
}

// A client whose caller does not read, while the event loop turns: what it holds stays within its
// read buffer and the server is stopped by the full window, however fast it writes.
TEST_F(HttpAnswerClientTest, AnUnreadAnswerWaitsInTheKernelNotInMemory) {
    ThreadedFlood flood;
    HttpAnswerClient client;
    EXPECT_EQ(awaitTask(client.post(flood.url(), {}, QByteArrayLiteral("{}")), 20000), 200);
    // Ends on its bound when the server is held up, as it should be.
    (void)QTest::qWaitFor([&] { return flood.sent > 4 * AiHttp::kMaxBodyBytes; }, 2000);
    EXPECT_LT(flood.sent, 4 * AiHttp::kMaxBodyBytes);
    EXPECT_LE(client.bytesWaiting(), 2 * HttpAnswerClient::kReadBuffer);
    const std::optional<QByteArray> piece = awaitTask(client.read(), 20000);
    ASSERT_TRUE(piece);
    EXPECT_TRUE(piece->contains("flood ")) << piece->left(80).toStdString();
    client.close();
    EXPECT_THROW(awaitTask(client.read(), 20000), StateError);
}

// The same over TLS, where decrypted bytes sit in a buffer of their own beside the socket's.
TEST_F(HttpAnswerClientTest, AnUnreadHttpsAnswerWaitsInTheKernelToo) {
    QTemporaryDir dir;
    QString why;
    const std::optional<LoopbackTls> tls = makeLoopbackTls(dir.path(), &why);
    if (!tls) GTEST_SKIP() << why.toStdString();
    LocalAiServer secure(tls->server);
    Reply endless = LocalAiServer::stream({{0, QByteArray(60000, 'x')}});
    endless.endless = true;
    secure.queue(endless);
    AiHttp::setExtraTrustForTests(tls->trust);
    HttpAnswerClient client;
    EXPECT_EQ(awaitTask(client.post(secure.url(), {}, QByteArrayLiteral("{}")), 20000), 200);
    qint64 most = 0;
    // Ends on its bound when the server is held up, as it should be.
    (void)QTest::qWaitFor([&] {
        most = std::max(most, client.bytesWaiting());
        return most > 4 * AiHttp::kMaxBodyBytes;
    }, 2000);
    AiHttp::setExtraTrustForTests({});
    // The decrypted buffer, at most what one pass decrypts from the socket's, and one piece taken.
    EXPECT_LE(most, 3 * HttpAnswerClient::kReadBuffer);
    const std::optional<QByteArray> piece = awaitTask(client.read(), 20000);
    ASSERT_TRUE(piece);
    EXPECT_TRUE(piece->startsWith("xxxx")) << piece->left(80).toStdString();
}

TEST_F(HttpAnswerClientTest, CloseEndsAPendingReadAtOnce) {
    Reply open = LocalAiServer::stream({{0, "data: a\n\n"}});
    open.keepOpen = true;
    server.queue(open);
    HttpAnswerClient client;
    ASSERT_EQ(awaitTask(client.post(server.url(), {}, QByteArrayLiteral("{}")), 20000), 200);
    (void)awaitTask(client.read(), 20000);
    bool failed = false;
    bool ended = false;
    auto pending = readToTheEnd(&client, &failed, &ended);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ended);
    client.close();
    // No data and no time limit ends it: the close does, within a few turns of the event loop.
    for (int turn = 0; turn < 5 && !ended; ++turn) QCoreApplication::processEvents();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(failed);
}

TEST_F(HttpAnswerClientTest, AHeaderThatWouldEndEarlyIsRefusedBeforeSending) {
    HttpAnswerClient client;
    const QString got = outcome(client, server.url(), {{"Authorization", "Bearer a\r\nX-Injected: 1"}});
    EXPECT_EQ(got, QStringLiteral("error: ") + L10nService::instance().tr(QStringLiteral("aiKeyInvalid")));
    QTest::qWait(0);
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zelvora::test
