/*
 * Checks how mail server settings are found for an address, first in the separate parsers and
 * tables, then in the whole discovery task. The fixture sends each URL to one local TLS server
 * that answers from a script of path prefixes, and it maps port probes to local listeners.
 * Discovery tries the built-in table, the domain's own document, the ISP database, the MX records
 * and last a probe of common host names, and it stops at the first usable result. The fixture's
 * steps list records which stages were announced, and TearDown resets the process-wide hooks and
 * preferences.
 */
#include "mail/mail_exim.h"
#include "services/mail/mail_autoconfig.h"
#include "support/await_task.h"
#include "support/local_ai_server.h"
#include "support/qstring_print.h"
#include "support/relay_stand_in.h"
#include "support/temp_home.h"

#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zelvora::test {
namespace {

using std::chrono::milliseconds;

// The document has no display name, so the provider has to be taken from elsewhere. With this id
// and the test address, either one gives zelvora.test.
QString acXml(const QString& inner) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<clientConfig version=\"1.1\"><emailProvider id=\"zelvora.test\">") +
           inner + QStringLiteral("</emailProvider></clientConfig>\n");
}

// A null port or socket leaves its element out, while an empty string would write an empty
// element. Callers pass QString() to see which default the parser picks.
QString acServer(const QString& kind, const QString& type, const QString& host, const QString& port, const QString& socket,
                 const QString& user = QStringLiteral("%EMAILADDRESS%")) {
    QString s = QStringLiteral("<%1 type=\"%2\"><hostname>%3</hostname>").arg(kind, type, host);
    if (!port.isNull()) s += QStringLiteral("<port>%1</port>").arg(port);
    if (!socket.isNull()) s += QStringLiteral("<socketType>%1</socketType>").arg(socket);
    // The %EMAILADDRESS% placeholder passes through unchanged, because arg looks for numbered
    // markers. Filling it in is left to the parser under test.
    s += QStringLiteral("<username>%1</username></%2>").arg(user, kind);
    return s;
}

const QString kAcSmtp = acServer(QStringLiteral("outgoingServer"), QStringLiteral("smtp"), QStringLiteral("smtp.zelvora.test"),
                                 QStringLiteral("465"), QStringLiteral("SSL"));

TEST(MailAutoconfigPure, DomainOfAnAddress) {
    struct Case {
        const char* address;
        const char* domain; // nullptr: none
    };
    const Case cases[] = {
        {" Ann@Zelvora.TEST ", "zelvora.test"},
        {"a@b@mail.zelvora.test", "mail.zelvora.test"},
        {"ann@\xED\x95\x9C\xEA\xB5\xAD.kr", "xn--3e0b707e.kr"},
        {"nodomain", nullptr},
        {"@zelvora.test", nullptr},
        {"ann@", nullptr},
        {"ann@localhost", nullptr},
        {"ann@zel vora.test", nullptr},
        {"ann@[127.0.0.1]", nullptr},
        {"ann@127.0.0.1", nullptr},
        {"ann@::1.test", nullptr},
        {"ann@-bad.test", nullptr},
        {"ann@under_score.test", nullptr},
        {"ann@zelvora..test", nullptr},
        {"ann@evil.test/path", nullptr},
        {"ann@evil.test:8080", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::optional<QString> got = mailDomainOf(QString::fromUtf8(c.address));
        if (c.domain) {
            EXPECT_EQ(got, std::optional<QString>(QString::fromUtf8(c.domain)));
        } else {
            EXPECT_EQ(got, std::nullopt);
        }
    }
    // A DNS label holds at most 63 bytes, so 64 letters are one too many.
    EXPECT_EQ(mailDomainOf(QStringLiteral("ann@") + QString(64, QLatin1Char('a')) + QStringLiteral(".test")), std::nullopt);
}

TEST(MailAutoconfigPure, BuiltinTablesAndPresets) {
    // The counts pin the tables: 25 domains share 15 providers, and 9 exchanger suffixes share 6.
    // Adding or dropping an entry means changing the number here as well.
    EXPECT_EQ(builtinMailProviders().size(), 25);
    QSet<QString> rows;
    for (const auto& [domain, row] : builtinMailProviders()) {
        rows.insert(row.provider);
        EXPECT_EQ(domain, domain.toLower());
    }
    EXPECT_EQ(rows.size(), 15);
    EXPECT_EQ(mxProviderSuffixes().size(), 9);
    QSet<QString> mxRows;
    for (const auto& [suffix, row] : mxProviderSuffixes()) mxRows.insert(row.provider);
    EXPECT_EQ(mxRows.size(), 6);

    const std::optional<MailAutoConfig> naver = builtinMailConfig(QStringLiteral(" Kim.Lee@NAVER.com "));
    ASSERT_TRUE(naver);
    // The provider's row decides whether the login is the local part, as here, or the full
    // address, as for Gmail below. Only the lookup ignores case; the login keeps the capitals as
    // typed.
    EXPECT_EQ(naver->username, QStringLiteral("Kim.Lee"));
    EXPECT_EQ(naver->source, QStringLiteral("builtin"));
    EXPECT_EQ(naver->noteKey, QStringLiteral("madNoteNaver"));
    EXPECT_EQ(naver->incomingPort, 993);
    EXPECT_TRUE(naver->incomingSsl);
    const std::optional<MailAutoConfig> gmail = builtinMailConfig(QStringLiteral("Ann@GMail.com"));
    ASSERT_TRUE(gmail);
    EXPECT_EQ(gmail->username, QStringLiteral("Ann@GMail.com"));
    EXPECT_EQ(gmail->outgoingPort, 465);
    EXPECT_EQ(gmail->outgoingSecurity, QStringLiteral("ssl"));
    const std::optional<MailAutoConfig> outlook = builtinMailConfig(QStringLiteral("a@b@hotmail.com"));
    // With two @ signs the text after the last one, hotmail.com, picks the row, and the whole
    // address stays the login.
    ASSERT_TRUE(outlook);
    EXPECT_EQ(outlook->outgoingSecurity, QStringLiteral("starttls"));
    EXPECT_EQ(outlook->username, QStringLiteral("a@b@hotmail.com"));
    EXPECT_FALSE(builtinMailConfig(QStringLiteral("ann@zelvora.test")));
    const std::optional<MailAutoConfig> daum = builtinMailConfig(QStringLiteral("a@b@hanmail.net"));
    ASSERT_TRUE(daum);
    EXPECT_EQ(daum->username, QStringLiteral("a"));

    // The lowest preference's exchanger decides, even when a later one matches an earlier entry.
    const std::optional<MailAutoConfig> mx =
        mxPresetConfig({QStringLiteral("in1-smtp.MessagingEngine.com."), QStringLiteral("aspmx.l.google.com")}, QStringLiteral("ann@zelvora.test"));
    ASSERT_TRUE(mx);
    // The capitals and the trailing dot of the exchanger's name do not stop the match.
    EXPECT_EQ(mx->provider, QStringLiteral("Fastmail"));
    EXPECT_EQ(mx->source, QStringLiteral("mx"));
    // A suffix matches only at a label boundary. The name notgoogle.com merely ends in the same
    // letters and is refused, while google.com itself counts, as the next check shows.
    EXPECT_FALSE(mxPresetConfig({QStringLiteral("notgoogle.com"), QStringLiteral("mx.zelvora.test")}, QStringLiteral("ann@zelvora.test")));
    EXPECT_TRUE(mxPresetConfig({QStringLiteral("google.com")}, QStringLiteral("ann@zelvora.test")));
}

TEST(MailAutoconfigPure, BaseDomainOfAnExchanger) {
    // The base is usually the last two labels. It is three when a country code follows a label
    // such as co, ne or com: mx.mail.co.kr gives mail.co.kr. In mx.example.co.com the ending is
    // com, no country code, so the base is co.com, and in mx.example.xy.kr the label xy is not
    // such a label, so it is xy.kr. A single label comes back as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"MX1.Zelvora.TEST.", "zelvora.test"}, {"mx.mail.co.kr", "mail.co.kr"},  {"a.b.example.co.uk", "example.co.uk"},
        {"mx.example.co.com", "co.com"},       {"mx.example.ne.jp", "example.ne.jp"}, {"zelvora.test", "zelvora.test"},
        {"localhost", "localhost"},            {"mx.example.com.au", "example.com.au"}, {"mx.example.xy.kr", "xy.kr"},
    };
    for (const auto& [host, base] : cases) EXPECT_EQ(mxBaseDomain(QString::fromLatin1(host)), QString::fromLatin1(base)) << host;
}

TEST(MailAutoconfigPure, DnsAnswers) {
    struct Case {
        const char* json;
        QStringList hosts;
    };
    // Only entries with the number 15 as type, which is MX, and a string as data count, so the
    // type "15" in quotes and the data 7 are skipped. Hosts are sorted by preference and lose
    // their trailing dot. Equal preferences keep the order of the answer, so b.test stays before
    // a.test. A preference that is no number does not drop its host: mx9.test comes after
    // mx5.test. A lone word has no host part and is dropped.
    const Case cases[] = {
        {R"({"Answer":[{"type":15,"data":"20 mx2.zelvora.test."},{"type":15,"data":"10 mx1.zelvora.test."}]})",
         {"mx1.zelvora.test", "mx2.zelvora.test"}},
        {R"({"Answer":[{"type":15,"data":"single"},{"type":15,"data":"x mx9.test"},{"type":15,"data":"5 mx5.test"}]})", {"mx5.test", "mx9.test"}},
        {R"({"Answer":[{"type":1,"data":"1 a.test"},{"type":"15","data":"1 b.test"},{"type":15,"data":7},"text",{"type":15,"data":"10   c.test  "}]})",
         {"c.test"}},
        {R"({"Answer":[{"type":15,"data":"10 b.test"},{"type":15,"data":"10 a.test"}]})", {"b.test", "a.test"}},
        // A null MX ("0 .") says the domain takes no mail: no host to ask.
        {R"({"Answer":[{"type":15,"data":"0 ."},{"type":15,"data":"5 ."},{"type":15,"data":"9 mx.test"}]})", {"mx.test"}},
        {R"({"Status":3})", {}},
        {R"({"Answer":{"type":15}})", {}},
        {R"([1,2])", {}},
        {"not json", {}},
        {"", {}},
    };
    // Malformed or unexpected JSON gives an empty list and not an error, so the caller has one
    // case to handle.
    for (const Case& c : cases) EXPECT_EQ(parseDohMx(QString::fromUtf8(c.json)), c.hosts) << c.json;
}

TEST(MailAutoconfigPure, AutoconfigDocuments) {
    // The outer spaces and capitals are deliberate: the login must come out trimmed but with its
    // capitals, and the domain in lower case.
    const QString address = QStringLiteral(" Ann.Lee@Zelvora.test ");
    struct Case {
        const char* name;
        QString xml;
        bool found;
        QString type, host;
        int port;
        bool ssl;
        QString outHost;
        int outPort;
        QString security, user;
    };
    // The host holds a placeholder that is filled from the address's domain, which gives
    // imap.zelvora.test.
    const QString imapSsl = acServer(QStringLiteral("incomingServer"), QStringLiteral("imap"), QStringLiteral("imap.%EMAILDOMAIN%"), QStringLiteral("993"), QStringLiteral("SSL"));
    const QString imapStarttls = acServer(QStringLiteral("incomingServer"), QStringLiteral("imap"), QStringLiteral("imap-tls.zelvora.test"), QStringLiteral("143"), QStringLiteral("STARTTLS"));
    // A result needs both an incoming server with a host name and an SMTP server. Missing ports,
    // and impossible ones such as 70000 and -25, give way to defaults: 993 for IMAP over SSL, 995
    // for POP3 over SSL and 587 for outgoing mail. A missing outgoing socket type becomes none,
    // and an empty username becomes the full address. The document whose host is an external
    // entity gives no result.
    const QList<Case> cases = {
        {"SSL wins over STARTTLS whatever the order", acXml(imapStarttls + imapSsl + kAcSmtp), true, "imap", "imap.zelvora.test", 993, true,
         "smtp.zelvora.test", 465, "ssl", "Ann.Lee@Zelvora.test"},
        {"STARTTLS alone connects plain and upgrades", acXml(imapStarttls + kAcSmtp), true, "imap", "imap-tls.zelvora.test", 143, false,
         "smtp.zelvora.test", 465, "ssl", "Ann.Lee@Zelvora.test"},
        {"POP3 only, no port", acXml(acServer("incomingServer", "pop3", "pop.zelvora.test", QString(), "SSL", "%EMAILLOCALPART%") + kAcSmtp),
         true, "pop3", "pop.zelvora.test", 995, true, "smtp.zelvora.test", 465, "ssl", "Ann.Lee"},
        {"plain in lower case", acXml(acServer("incomingServer", "imap", "i.test", "143", "plain") + kAcSmtp), true, "imap", "i.test", 143, false,
         "smtp.zelvora.test", 465, "ssl", "Ann.Lee@Zelvora.test"},
        {"outgoing without socket type or port",
         acXml(imapSsl + acServer("outgoingServer", "smtp", "o.test", QString(), QString())), true, "imap", "imap.zelvora.test", 993, true,
         "o.test", 587, "none", "Ann.Lee@Zelvora.test"},
        {"odd ports count as none", acXml(acServer("incomingServer", "imap", "i.test", "70000", "SSL", "") + acServer("outgoingServer", "smtp", "o.test", "-25", "STARTTLS")),
         true, "imap", "i.test", 993, true, "o.test", 587, "starttls", "Ann.Lee@Zelvora.test"},
        {"no SMTP", acXml(imapSsl), false, "", "", 0, false, "", 0, "", ""},
        {"no host name", acXml(acServer("incomingServer", "imap", "  ", "993", "SSL") + kAcSmtp), false, "", "", 0, false, "", 0, "", ""},
        {"not XML", QStringLiteral("<html><body>no</body>"), false, "", "", 0, false, "", 0, "", ""},
        {"a DTD with an entity", QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><c>") +
                                     acServer("incomingServer", "imap", "&x;", "993", "SSL") + kAcSmtp + QStringLiteral("</c>"),
         false, "", "", 0, false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last argument plays no part in the parsing here; it comes back unchanged as the
        // source.
        const std::optional<MailAutoConfig> got = parseAutoconfigXml(c.xml, address, QStringLiteral("domain"));
        ASSERT_EQ(got.has_value(), c.found);
        if (!got) continue;
        EXPECT_EQ(got->incomingType, c.type);
        EXPECT_EQ(got->incomingHost, c.host);
        EXPECT_EQ(got->incomingPort, c.port);
        EXPECT_EQ(got->incomingSsl, c.ssl);
        EXPECT_EQ(got->outgoingHost, c.outHost);
        EXPECT_EQ(got->outgoingPort, c.outPort);
        EXPECT_EQ(got->outgoingSecurity, c.security);
        EXPECT_EQ(got->username, c.user);
        EXPECT_EQ(got->source, QStringLiteral("domain"));
        EXPECT_EQ(got->provider, QStringLiteral("zelvora.test"));
        // The well-formed documents of this table are what xmllint reads too.
        if (QString::fromLatin1(c.name) != QStringLiteral("not XML")) {
            QProcess lint;
            lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("-")});
            // The second opinion is optional: where xmllint cannot be started, the check is left
            // out and the test goes on.
            if (lint.waitForStarted(5000)) {
                lint.write(c.xml.toUtf8());
                // Closing the channel marks the end of the input. Without it xmllint would go on
                // waiting for more until the time limit below.
                lint.closeWriteChannel();
                lint.waitForFinished(10000);
                EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
            }
        }
    }
    const QString named = QStringLiteral("<clientConfig><emailProvider><displayName>Zelvora Mail</displayName><displayShortName> ZM </displayShortName>") +
                          acServer("incomingServer", "imap", "i.test", "993", "SSL") + kAcSmtp + QStringLiteral("</emailProvider></clientConfig>");
    // The short name wins over the longer display name, and its outer spaces are removed.
    EXPECT_EQ(parseAutoconfigXml(named, address, QStringLiteral("ispdb"))->provider, QStringLiteral("ZM"));
}

// The stand-in: each host's path answered by the script; every URL goes to it as /host/path.
class MailDiscovery : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        tls = makeLoopbackTls(dir.path(), &why);
        ASSERT_TRUE(tls) << why.toStdString();
        server = std::make_unique<LocalAiServer>(tls->server);
        // The first matching prefix wins, so the order in the script matters where prefixes
        // overlap. The script is read anew for each request, which lets a test replace it between
        // two discoveries. A path without an entry gets a 404, and discovery then moves on.
        server->fallback = [this](const LocalAiServer::Request& r) {
            const QString path = QString::fromUtf8(r.path);
            for (const auto& [prefix, reply] : script)
                if (path.startsWith(prefix)) return reply;
            return LocalAiServer::status(404, "no");
        };
        const QString base = server->url(QString());
        // The trust passed here is what makes the local server's certificate acceptable. With an
        // empty one, the same answers count for nothing, as a later test shows.
        setMailAutoconfigHttpForTests([base](const QUrl& url) { return mailStandInUrl(base, url); }, tls->trust);
        // Both limits lie far below the 4000 ms that the slow reply waits in a later test, so
        // silence ends a request quickly.
        setMailAutoconfigLimitsForTests(std::pair{milliseconds(1500), milliseconds(1000)});
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // The ISP database and the two resolvers get host names of their own, which then appear as
        // the first part of the path in the script.
        Preferences::instance().setString(QStringLiteral("mail_ispdb_base"), QStringLiteral("https://ispdb.zelvora.test"));
        Preferences::instance().setString(QStringLiteral("mail_doh_primary"), QStringLiteral("https://doh1.zelvora.test"));
        Preferences::instance().setString(QStringLiteral("mail_doh_secondary"), QStringLiteral("https://doh2.zelvora.test"));
        // Probes: only the ports named here listen.
        setMailProbeMapForTests([this](const QString& host, int port) { return open.value(host + QLatin1Char(':') + QString::number(port), 0); });
    }
    void TearDown() override {
        // The hooks hold a pointer to this fixture and the address of its server. They are cleared
        // here because a discovery started later would otherwise call into a destroyed object.
        setMailAutoconfigHttpForTests({}, {});
        setMailAutoconfigLimitsForTests(std::nullopt);
        setMailProbeMapForTests({});
        Preferences::setInstance(nullptr);
    }
    std::optional<MailAutoConfig> discover(const QString& address, int ms = 60000) {
        // Emptied before each run, so after several discoveries in one test the list describes
        // only the last one.
        steps.clear();
        return awaitTask(discoverMailConfig(address, [this](const QString& key) { steps.append(key); }), ms);
    }
    void listen(const QString& hostPort) {
        auto s = std::make_unique<QTcpServer>();
        // Port 0 lets the system choose a free port, so a test can play port 993 without binding
        // it.
        s->listen(QHostAddress::LocalHost, 0);
        open.insert(hostPort, s->serverPort());
        // The listener has to be kept, because a QTcpServer stops listening when it is destroyed.
        listeners.push_back(std::move(s));
    }
    QStringList paths() const {
        QStringList out;
        for (const auto& r : server->requests()) out.append(QString::fromUtf8(r.path));
        return out;
    }
    QTemporaryDir dir;
    std::optional<LoopbackTls> tls;
    // Declared after dir and tls, so it is destroyed before them.
    std::unique_ptr<LocalAiServer> server;
    QList<std::pair<QString, LocalAiServer::Reply>> script;
    QStringList steps;
    // Maps a name such as imap.zelvora.test:993 to the local port that stands in for it. A name
    // without an entry is looked up as 0, which counts as closed.
    QHash<QString, int> open;
    std::vector<std::unique_ptr<QTcpServer>> listeners;
};

LocalAiServer::Reply acDoc(const QString& xml) { return LocalAiServer::status(200, xml.toUtf8(), "text/xml"); }

// Joined with kAcSmtp it makes a document the parser accepts, since one incoming and one outgoing
// server are both needed.
const QString kAcImap = acServer(QStringLiteral("incomingServer"), QStringLiteral("imap"), QStringLiteral("imap.zelvora.test"), QStringLiteral("993"), QStringLiteral("SSL"));

TEST_F(MailDiscovery, BuiltinAndNoDomainAskNobody) {
    EXPECT_EQ(discover(QStringLiteral("ann@naver.com"))->source, QStringLiteral("builtin"));
    EXPECT_FALSE(discover(QStringLiteral("ann@127.0.0.1")));
    EXPECT_FALSE(discover(QStringLiteral("no-at-sign")));
    // The built-in table answers before the first step is announced, and an address without a
    // usable domain ends there too, so none of the three calls leaves a trace.
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(server->requests().isEmpty());
}

TEST_F(MailDiscovery, TheDomainsOwnDocumentFirst) {
    script = {{QStringLiteral("/autoconfig.zelvora.test/mail/config-v1.1.xml"), acDoc(acXml(kAcImap + kAcSmtp))}};
    const std::optional<MailAutoConfig> c = discover(QStringLiteral("ann+x@zelvora.test"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, QStringLiteral("domain"));
    // A hit ends the search: no later step is announced, and the single request shows that nothing
    // was fetched ahead.
    EXPECT_EQ(steps, QStringList{QStringLiteral("madStepDomain")});
    ASSERT_EQ(server->requests().size(), 1);
    // The plus has to be encoded as %2B, because servers commonly read a bare plus in a query as a
    // space.
    EXPECT_TRUE(server->requests()[0].path.endsWith("?emailaddress=ann%2Bx%40zelvora.test")) << server->requests()[0].path.constData();
}

TEST_F(MailDiscovery, BadAnswersFallThroughToTheNextStep) {
    struct Case {
        const char* name;
        LocalAiServer::Reply bad;
    };
    // The body is a valid document, so only the delay can make this answer fail. The 404 and the 5
    // MB answer work the same way: their contents would parse, and the status or the size has to
    // rule them out.
    LocalAiServer::Reply slow = acDoc(acXml(kAcImap + kAcSmtp));
    slow.delayMs = 4000;
    const QList<Case> cases = {
        {"404", LocalAiServer::status(404, acXml(kAcImap + kAcSmtp).toUtf8())},
        {"blank", LocalAiServer::status(200, "  \n ")},
        {"HTML", LocalAiServer::status(200, "<html><body>hello</body></html>", "text/html")},
        {"5 MB", acDoc(acXml(kAcImap + kAcSmtp) + QString(5 * 1024 * 1024, QLatin1Char(' ')))},
        {"silent past the limit", slow},
        {"redirect to http", LocalAiServer::redirectTo(QStringLiteral("http://autoconfig.zelvora.test/plain.xml"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places where the domain may keep its own document give the bad answer, so the ISP
        // database is the first to offer a usable one.
        script = {{QStringLiteral("/autoconfig.zelvora.test/"), c.bad},
                  {QStringLiteral("/zelvora.test/.well-known/"), c.bad},
                  {QStringLiteral("/plain.xml"), acDoc(acXml(kAcImap + kAcSmtp))},
                  {QStringLiteral("/ispdb.zelvora.test/v1.1/zelvora.test"), acDoc(acXml(kAcImap + kAcSmtp))}};
        const std::optional<MailAutoConfig> found = discover(QStringLiteral("ann@zelvora.test"));
        ASSERT_TRUE(found);
        EXPECT_EQ(found->source, QStringLiteral("ispdb"));
        // The two places on the domain count as one step, so madStepDomain appears once although
        // both failed.
        EXPECT_EQ(steps, (QStringList{QStringLiteral("madStepDomain"), QStringLiteral("madStepIspdb")}));
    }
}

TEST_F(MailDiscovery, RedirectsOnlyToHttpsAndAtMostThree) {
    // Two redirects, by way of hop1 to hop2, stay within the limit.
    script = {{QStringLiteral("/autoconfig.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop1.zelvora.test/a"))},
              {QStringLiteral("/hop1.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop2.zelvora.test/a"))},
              {QStringLiteral("/hop2.zelvora.test/"), acDoc(acXml(kAcImap + kAcSmtp))}};
    EXPECT_EQ(discover(QStringLiteral("ann@zelvora.test"))->source, QStringLiteral("domain"));
    // The document now lies behind four redirects, hop1 to hop4, which is one more than allowed.
    script = {{QStringLiteral("/autoconfig.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop1.zelvora.test/a"))},
              {QStringLiteral("/hop1.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop2.zelvora.test/a"))},
              {QStringLiteral("/hop2.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop3.zelvora.test/a"))},
              {QStringLiteral("/hop3.zelvora.test/"), LocalAiServer::redirectTo(QStringLiteral("https://hop4.zelvora.test/a"))},
              {QStringLiteral("/hop4.zelvora.test/"), acDoc(acXml(kAcImap + kAcSmtp))}};
    const std::optional<MailAutoConfig> far = discover(QStringLiteral("ann@zelvora.test"));
    // Only the source matters here: no result at all is accepted, and so is one from a later step.
    EXPECT_FALSE(far && far->source == QStringLiteral("domain"));
}

TEST_F(MailDiscovery, UntrustedCertificateIsNothing) {
    setMailAutoconfigHttpForTests([base = server->url(QString())](const QUrl& url) { return mailStandInUrl(base, url); }, {});
    // The prefix / matches each path, so a valid document waits at every address and only the
    // certificate can explain the lack of a result.
    script = {{QStringLiteral("/"), acDoc(acXml(kAcImap + kAcSmtp))}};
    EXPECT_FALSE(discover(QStringLiteral("ann@zelvora.test")));
}

TEST_F(MailDiscovery, MxAnswersNameTheProvider) {
    // Only the first resolver has an entry. The domain's document and the ISP database get a 404,
    // which is how the search reaches the MX step.
    script = {{QStringLiteral("/doh1.zelvora.test/resolve?name=zelvora.test&type=MX"),
               LocalAiServer::status(200, R"({"Answer":[{"type":15,"data":"10 aspmx.l.google.com."}]})")}};
    const std::optional<MailAutoConfig> c = discover(QStringLiteral("ann@zelvora.test"));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->source, QStringLiteral("mx"));
    // The exchanger's name ends in google.com, so the settings come from the matching preset and
    // no document is needed.
    EXPECT_EQ(c->incomingHost, QStringLiteral("imap.gmail.com"));
    EXPECT_EQ(steps, (QStringList{QStringLiteral("madStepDomain"), QStringLiteral("madStepIspdb"), QStringLiteral("madStepMx")}));

    // The secondary resolver when the first is silent; the base domain's ISP document.
    script = {{QStringLiteral("/doh2.zelvora.test/dns-query?name=zelvora.test&type=MX"),
               LocalAiServer::status(200, R"({"Answer":[{"type":15,"data":"5 mx.hosting.co.kr."}]})")},
              {QStringLiteral("/ispdb.zelvora.test/v1.1/hosting.co.kr"), acDoc(acXml(kAcImap + kAcSmtp))}};
    const std::optional<MailAutoConfig> base = discover(QStringLiteral("ann@zelvora.test"));
    ASSERT_TRUE(base);
    // The first resolver now gets a 404, so the second one is asked. Its mx.hosting.co.kr matches
    // no preset, and the base hosting.co.kr is looked up in the ISP database. The source stays mx
    // although that database supplied the document, because the exchanger led to it.
    EXPECT_EQ(base->source, QStringLiteral("mx"));
    EXPECT_EQ(base->incomingHost, QStringLiteral("imap.zelvora.test"));
}

TEST_F(MailDiscovery, ProbesOfCommonNames) {
    struct Case {
        const char* name;
        QStringList listening;
        bool found;
        QString type, in, out, security;
        int outPort;
    };
    // A guess needs an incoming and an outgoing port that both answer. In the first case
    // mail.zelvora.test:465 listens too, yet smtp.zelvora.test:587 is chosen, so the smtp name
    // goes before the mail name even on the other port. Port 465 means ssl and 587 means starttls.
    // POP3 is the answer when no IMAP name listens.
    const QList<Case> cases = {
        {"IMAP and SMTP on 587", {"imap.zelvora.test:993", "smtp.zelvora.test:587", "mail.zelvora.test:465"}, true, "imap", "imap.zelvora.test",
         "smtp.zelvora.test", "starttls", 587},
        {"mail. on 465", {"mail.zelvora.test:993", "mail.zelvora.test:465"}, true, "imap", "mail.zelvora.test", "mail.zelvora.test", "ssl", 465},
        {"POP3 when no IMAP", {"pop3.zelvora.test:995", "smtp.zelvora.test:465"}, true, "pop3", "pop3.zelvora.test", "smtp.zelvora.test", "ssl", 465},
        {"the .co.kr name of the MX base", {"imap.hosting.co.kr:993", "smtp.hosting.co.kr:465"}, true, "imap", "imap.hosting.co.kr",
         "smtp.hosting.co.kr", "ssl", 465},
        {"no SMTP", {"imap.zelvora.test:993"}, false, "", "", "", "", 0},
        {"nothing", {}, false, "", "", "", "", 0},
    };
    // The exchanger mx.hosting.com matches no preset, and its base has no document in the script,
    // so each case gets as far as guessing. The base hosting.com is also tried as hosting.co.kr,
    // which is the name one case listens on.
    script = {{QStringLiteral("/doh1.zelvora.test/"), LocalAiServer::status(200, R"({"Answer":[{"type":15,"data":"10 mx.hosting.com."}]})")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are emptied so that ports opened for the previous case do not answer in this one.
        open.clear();
        listeners.clear();
        for (const QString& hp : c.listening) listen(hp);
        const std::optional<MailAutoConfig> got = discover(QStringLiteral("ann@zelvora.test"));
        ASSERT_EQ(got.has_value(), c.found);
        // The guess step is announced even when nothing answers, so this is checked before the
        // cases without a result leave the loop.
        EXPECT_EQ(steps.last(), QStringLiteral("madStepGuess"));
        if (!got) continue;
        EXPECT_EQ(got->source, QStringLiteral("guess"));
        EXPECT_EQ(got->incomingType, c.type);
        EXPECT_EQ(got->incomingHost, c.in);
        // Holds for each case with a result, because the incoming ports that listen here are 993
        // and 995, both used with SSL from the start.
        EXPECT_TRUE(got->incomingSsl);
        EXPECT_EQ(got->outgoingHost, c.out);
        EXPECT_EQ(got->outgoingPort, c.outPort);
        EXPECT_EQ(got->outgoingSecurity, c.security);
        // Nothing tells a guess which login form the server wants, so the full address is
        // expected.
        EXPECT_EQ(got->username, QStringLiteral("ann@zelvora.test"));
    }
}

} // namespace
} // namespace zelvora::test
