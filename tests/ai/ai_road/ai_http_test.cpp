#include "ai_road_fixture.h"

#include "support/relay_stand_in.h"
#include "support/threaded_flood.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <thread>

namespace zelvora::test {
namespace {

using Reply = LocalAiServer::Reply;

class AiHttpTest : public AiRoadTest {};

// What a post came to: "<status> <body>", or the kind of failure and its text.
QString postOutcome(const QString& url, AiHttp::Headers headers = {{"Authorization", "Bearer sk-primary"},
                                                                   {"Content-Type", "application/json"}}) {
    try {
        const AiHttpResponse r = awaitTask(AiHttp::post(url, headers, QByteArrayLiteral("{\"q\":1}"), std::chrono::seconds(20)), 30000);
        return QString::number(r.status) + u' ' + r.body;
    } catch (const AiRefusal& e) {
        return QStringLiteral("refused: ") + e.message();
    } catch (const StateError& e) {
        return QStringLiteral("failed: ") + e.message();
    }
}

Reply redirect(int status, const QString& location) {
    Reply r = LocalAiServer::redirectTo(location);
    r.status = status;
    return r;
}

TEST_F(AiHttpTest, RedirectsAreFollowedOnlyWithinTheOrigin) {
    LocalAiServer other;
    const QString insecure = QStringLiteral("refused: ") +
                             AiHttp::transportErrorText(QNetworkReply::InsecureRedirectError, QStringLiteral("Insecure redirect"));
    const QString tooMany = QStringLiteral("refused: ") +
                            AiHttp::transportErrorText(QNetworkReply::TooManyRedirectsError, QStringLiteral("Too many redirects"));
    const QString moved = server.url(QStringLiteral("/v1/moved"));
    struct Case {
        const char* name;
        QList<Reply> replies;
        QString outcome;
        // The requests the server saw and how the last came: its method and body.
        int requests;
        QByteArray lastMethod;
        QByteArray lastBody;
    };
    const Reply done = LocalAiServer::status(200, "done");
    const auto chain = [&](int redirects, bool answered) {
        QList<Reply> replies;
        for (int i = 0; i < redirects; ++i) replies.append(redirect(307, QStringLiteral("/v1/step%1").arg(i)));
        if (answered) replies.append(done);
        return replies;
    };
    const QList<Case> cases = {
        {"307 keeps the method and body", {redirect(307, moved), done}, QStringLiteral("200 done"), 2, "POST", "{\"q\":1}"},
        {"308 to a relative path", {redirect(308, QStringLiteral("/v1/moved")), done}, QStringLiteral("200 done"), 2, "POST", "{\"q\":1}"},
        {"303 becomes GET without body", {redirect(303, moved), done}, QStringLiteral("200 done"), 2, "GET", ""},
        {"302 becomes GET", {redirect(302, moved), done}, QStringLiteral("200 done"), 2, "GET", ""},
        {"301 becomes GET", {redirect(301, moved), done}, QStringLiteral("200 done"), 2, "GET", ""},
        {"303 then 307 stays GET", {redirect(303, moved), redirect(307, moved), done}, QStringLiteral("200 done"), 3, "GET", ""},
        {"another port", {redirect(307, other.url())}, insecure, 1, "POST", "{\"q\":1}"},
        {"another host name", {redirect(302, QStringLiteral("http://localhost:%1/v1/moved").arg(server.port()))}, insecure, 1, "POST", "{\"q\":1}"},
        {"another scheme", {redirect(307, QStringLiteral("https://127.0.0.1:%1/v1/moved").arg(server.port()))}, insecure, 1, "POST", "{\"q\":1}"},
        {"fifty in a row", chain(50, true), QStringLiteral("200 done"), 51, "POST", "{\"q\":1}"},
        {"fifty-one in a row", chain(51, false), tooMany, 51, "POST", "{\"q\":1}"},
        {"no location is an answer", {LocalAiServer::status(302, "nowhere")}, QStringLiteral("302 nowhere"), 1, "POST", "{\"q\":1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = server.requests().size();
        server.queue(c.replies);
        EXPECT_EQ(postOutcome(server.url()), c.outcome);
        ASSERT_EQ(server.requests().size() - before, c.requests);
        const LocalAiServer::Request& last = server.requests().last();
        EXPECT_EQ(last.method, c.lastMethod);
        EXPECT_EQ(last.body, c.lastBody);
        // Followed within the origin, the key goes along; a body it no longer has is not described.
        EXPECT_EQ(last.headers.value("authorization"), "Bearer sk-primary");
        EXPECT_EQ(last.headers.contains("content-type"), !c.lastBody.isEmpty());
        EXPECT_TRUE(other.requests().isEmpty()) << "the key never reaches another origin";
    }
}

// An untrusted certificate stays untrusted when asked again: nothing retries a refusal.
TEST_F(AiHttpTest, AnUntrustedCertificateIsARefusal) {
    QTemporaryDir dir;
    QString why;
    const std::optional<LoopbackTls> tls = makeLoopbackTls(dir.path(), &why);
    if (!tls) GTEST_SKIP() << why.toStdString();
    LocalAiServer secure(tls->server);
    secure.queue(LocalAiServer::status(200, "secret"));
    AiHttp::setExtraTrustForTests(tls->trust);
    EXPECT_EQ(postOutcome(secure.url()), QStringLiteral("200 secret"));
    AiHttp::setExtraTrustForTests({});
    const QString refused = postOutcome(secure.url());
    const QString tlsLead = l10n().tr(QStringLiteral("netErrTls")).section(u'{', 0, 0);
    EXPECT_TRUE(refused.startsWith(QStringLiteral("refused: ") + tlsLead)) << refused.toStdString();
    EXPECT_EQ(secure.requests().size(), 1);
}

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    return -1;
}

// A server that answers without end while the UI thread is busy: what is taken in stops near the
// cap, and the rest waits in the kernel, whose full window stops the server.
TEST_F(AiHttpTest, AFloodWhileTheUiThreadIsBusyStopsAtTheCap) {
    ThreadedFlood flood;
    QCoreApplication::processEvents();
    [[maybe_unused]] const qint64 idleKb = statusKb("VmRSS:");
    {
        // A new peak of the resident set from here.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        clear.write("5");
    }
    auto post = AiHttp::post(flood.url(), {}, QByteArrayLiteral("{}"), std::chrono::minutes(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flood.sent > 1024 * 1024; }, 60000));
    // Held as a long step of the program would hold it. A reader that takes in all that comes sees
    // eight caps arrive; one that stops at the cap stops the server soon after, and the hold ends
    // on its bound.
    QElapsedTimer held;
    held.start();
    while (flood.sent < 8 * AiHttp::kMaxBodyBytes && held.elapsed() < 3000)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_LT(flood.sent, 8 * AiHttp::kMaxBodyBytes);
    try {
        awaitTask(std::move(post), 240000);
        ADD_FAILURE() << "an endless answer was read to an end";
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), l10n().tr(QStringLiteral("aiAnswerTooLarge")));
    }
#if !defined(__SANITIZE_ADDRESS__)
    // The cap once, what was read of it, and the program's own working room. (A checked build
    // keeps freed blocks aside, so its resident memory says nothing of what was held.)
    const qint64 grownMb = (statusKb("VmHWM:") - idleKb) / 1024;
    EXPECT_LE(grownMb, 3 * AiHttp::kMaxBodyBytes / 1048576) << "the server wrote " << flood.sent / 1048576 << " MB";
#endif
}

} // namespace
} // namespace zelvora::test
