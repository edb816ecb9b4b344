/*
 * Turns an e-mail address into incoming and outgoing server settings, trying cheaper and surer
 * sources before guesses. discoverMailConfig drives the work: a table lookup without network, then
 * XML documents over HTTPS, then MX records read as DNS JSON, and last TCP probes of likely host
 * names. A source that yields nothing hands over to the next, and the first complete result ends
 * the search. Fetches, probes and endpoint lookups read one process-wide set of test overrides, so
 * those must be set before a discovery starts. The parsers and table lookups are plain synchronous
 * functions that can be called alone.
 */
#include "services/mail/mail_autoconfig.h"

#include "platform/preferences.h"
#include "services/shell/signal_wait.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QXmlStreamReader>
#include <algorithm>
#include <memory>

namespace zelvora {

namespace {

using std::chrono::milliseconds;

// Checked three times per reply: against the announced length, against the bytes received so far
// and against the bytes finally read.
constexpr qint64 kAutoconfigMaxBody = 1024 * 1024;
// Counts the redirects followed, not the requests: the loop in autoconfigFetch runs for hops 0 to
// 3, so up to four requests can go out.
constexpr int kAutoconfigMaxRedirects = 3;

// Overrides set by the ...ForTests functions. Each empty member means normal behaviour, so a
// default-constructed value changes nothing.
struct AutoconfigSeams {
    // Rewrites a request's URL just before it is sent; redirect targets are still resolved against
    // the unmapped URL.
    std::function<QUrl(const QUrl&)> map;
    // Extra certificate authorities, added to the default ones rather than replacing them.
    QList<QSslCertificate> trust;
    // Gives the loopback port that stands for a (host, port) pair; zero or less makes the probe
    // fail without opening a socket.
    std::function<int(const QString&, int)> probe;
    // The first value limits a fetch with all its redirects, the second a single TCP probe.
    std::optional<std::pair<milliseconds, milliseconds>> limits;
};

// A function-local static is built on first use, so nothing depends on static initialisation
// order. The reference is to shared mutable state: a change is seen by whatever reads it next,
// even by a discovery already under way.
AutoconfigSeams& autoconfigSeams() {
    static AutoconfigSeams seams;
    return seams;
}

// The braces fill MailProviderRow in declaration order, so reordering its fields would silently
// swap values of the same type. Only the display name is read as UTF-8; the other strings are
// plain ASCII.
MailProviderRow providerRow(const char* in, const char* out, int port, const char* security, const char* kind, const char* name,
                            const char* note) {
    return {QString::fromLatin1(in), QString::fromLatin1(out), port, QString::fromLatin1(security), QString::fromLatin1(kind),
            QString::fromUtf8(name), QString::fromLatin1(note)};
}

QString autoconfigLocalPart(const QString& address) {
    const QString trimmed = address.trimmed();
    const qsizetype at = trimmed.indexOf(QLatin1Char('@'));
    return at < 0 ? trimmed : trimmed.left(at);
}

// A small element tree of the document; DTDs are refused, so no entity is ever resolved.
struct AutoconfigNode {
    // The local name, without a namespace prefix, so documents with and without prefixes are
    // searched the same way.
    QString name;
    QHash<QString, QString> attributes;
    // Holds the character data of the element and of everything nested in it, untrimmed.
    QString text;
    // The parent shares ownership of its children. Raw node pointers handed out by the search
    // functions stay valid only while the root is held.
    QList<std::shared_ptr<AutoconfigNode>> children;
};

// Builds the tree in one pass with a stack of the open elements. The returned root is a nameless
// container whose child is the document element. Null means the document was refused or malformed;
// a partly read tree is not handed out.
std::shared_ptr<AutoconfigNode> autoconfigTree(const QString& xml) {
    QXmlStreamReader reader(xml);
    auto root = std::make_shared<AutoconfigNode>();
    // The stack holds raw pointers, which is enough because each node is appended to its parent
    // before it is pushed. The container stays at the bottom, so last() has an element even
    // outside the document element.
    QList<AutoconfigNode*> stack{root.get()};
    int elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) return nullptr;
        if (token == QXmlStreamReader::StartElement) {
            // Bounds memory and nesting. The stack counts the container too, so 64 nested elements
            // pass and the 65th is refused; this also bounds the recursion in autoconfigCollect.
            if (++elements > 20000 || stack.size() > 64) return nullptr;
            auto node = std::make_shared<AutoconfigNode>();
            node->name = reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes()) node->attributes.insert(a.name().toString(), a.value().toString());
            stack.last()->children.append(node);
            stack.append(node.get());
        } else if (token == QXmlStreamReader::EndElement) {
            stack.removeLast();
        } else if (token == QXmlStreamReader::Characters) {
            // Text goes to every open element, not just the innermost, so
            // "<hostname>imap.<b>example.org</b></hostname>" gives hostname the text
            // "imap.example.org".
            for (AutoconfigNode* open : stack) open->text += reader.text();
        }
    }
    // The loop also ends on a parse error, such as a document cut off in the middle, so the error
    // has to be checked before the tree is used.
    if (reader.hasError()) return nullptr;
    return root;
}

// Walks depth first and appends a parent before its descendants, so matches come out in document
// order. Callers rely on that when they take the first provider or break ties between servers.
void autoconfigCollect(const AutoconfigNode& node, const QString& name, QList<const AutoconfigNode*>& out) {
    for (const auto& child : node.children) {
        if (child->name == name) out.append(child.get());
        autoconfigCollect(*child, name, out);
    }
}

// Looks at direct children only and stops at the first with the name, even if its text is blank. A
// null element, a missing child and a blank child all give an empty string, so callers need one
// check.
QString autoconfigTxt(const AutoconfigNode* element, const QString& child) {
    if (!element) return {};
    for (const auto& c : element->children)
        if (c->name == child) return c->text.trimmed();
    return {};
}

// Lower is preferred. An absent or unknown socket type ranks 2, the same as PLAIN.
int autoconfigRank(const QString& socketType) {
    const QString upper = socketType.toUpper();
    if (upper == QStringLiteral("SSL")) return 0;
    if (upper == QStringLiteral("STARTTLS")) return 1;
    return 2;
}

// Picks the best server of one type, or null when none fits. The pointer belongs to the caller's
// tree. An entry without a host name is dropped first, so it cannot win on its socket type.
const AutoconfigNode* autoconfigPick(const QList<const AutoconfigNode*>& servers, const QString& type) {
    QList<const AutoconfigNode*> fit;
    for (const AutoconfigNode* s : servers)
        if (s->attributes.value(QStringLiteral("type")) == type && !autoconfigTxt(s, QStringLiteral("hostname")).isEmpty()) fit.append(s);
    // A stable sort keeps document order among equals: for STARTTLS, SSL, SSL the ranks are 1, 0,
    // 0 and the second entry wins.
    std::stable_sort(fit.begin(), fit.end(), [](const AutoconfigNode* a, const AutoconfigNode* b) {
        return autoconfigRank(autoconfigTxt(a, QStringLiteral("socketType"))) < autoconfigRank(autoconfigTxt(b, QStringLiteral("socketType")));
    });
    return fit.isEmpty() ? nullptr : fit.first();
}

// Accepts a whole decimal number from 1 to 65535 with blanks around it. "993a", "0" and "70000"
// give none, and the caller then uses its default port.
std::optional<int> autoconfigPort(const QString& text) {
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    if (!ok || port < 1 || port > 65535) return std::nullopt;
    return port;
}

// One GET: the body when the status is 200 and the body is not blank; redirects only to
// https, at most three; no more than 1 MiB read.
QCoro::Task<std::optional<QString>> autoconfigFetch(QNetworkAccessManager& http, QUrl url, milliseconds limit) {
    if (!url.isValid() || url.scheme() != QStringLiteral("https")) co_return std::nullopt;
    // One deadline covers all hops. With a 6000 ms limit and a first redirect that took 4000 ms,
    // the next request has about 2000 ms left.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (int hop = 0; hop <= kAutoconfigMaxRedirects; ++hop) {
        const QUrl target = autoconfigSeams().map ? autoconfigSeams().map(url) : url;
        QNetworkRequest request(target);
        // Redirects are followed by hand so that the scheme of each target can be checked, the
        // hops counted and the URL map applied again.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!autoconfigSeams().trust.isEmpty()) ssl.addCaCertificates(autoconfigSeams().trust);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
        // A mapped request reaches a different host, so its certificate is checked against the
        // loopback address instead of the URL's host. Requests whose host is unchanged keep the
        // normal name check.
        if (target.host() != url.host()) request.setPeerVerifyName(QStringLiteral("127.0.0.1"));
        // The guarded pointer turns null if the reply is destroyed while the coroutine is
        // suspended; it is tested after the wait.
        QPointer<QNetworkReply> reply = http.get(request);
        // Shared with the lambda because the reply is deleted later and can outlive this
        // coroutine's frame, where a captured local would dangle.
        auto tooLargeFlag = std::make_shared<bool>(false);
        QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(), [tooLargeFlag, r = reply.data()](qint64 received, qint64 total) {
            // An unknown length is reported as -1 and passes the second test, so the received
            // count is what stops a reply without an announced length.
            if (received > kAutoconfigMaxBody || total > kAutoconfigMaxBody) {
                *tooLargeFlag = true;
                // Aborting makes the reply finish, which ends the wait below without running out
                // the time limit.
                r->abort();
            }
        });
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            reply->abort();
            reply->deleteLater();
            co_return std::nullopt;
        }
        // A reply that has already finished will not emit the signal again, so waiting for it
        // would only run into the timeout.
        if (!reply->isFinished()) {
            SignalWait wait(left);
            wait.endOn(reply.data(), &QNetworkReply::finished);
            const SignalWait::End end = co_await wait;
            if (!reply) co_return std::nullopt;
            if (end == SignalWait::End::timeout) {
                reply->abort();
                reply->deleteLater();
                co_return std::nullopt;
            }
        }
        // Gives 0 when no HTTP response arrived, which fails the test for 200 below.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool failed = reply->error() != QNetworkReply::NoError;
        // A relative target is resolved against the real URL, not the mapped one, so "/a.xml"
        // stays on the host that was asked for.
        const QUrl next = url.resolved(reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
        const bool redirect = status >= 300 && status < 400 && reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid();
        const bool tooLarge = *tooLargeFlag;
        // Reads one byte past the limit so that a body of exactly 1 MiB can be told from a longer
        // one. It must come before the reply is handed over for deletion.
        const QByteArray body = failed || tooLarge ? QByteArray() : reply->read(kAutoconfigMaxBody + 1);
        reply->deleteLater();
        if (redirect) {
            if (next.scheme() != QStringLiteral("https")) co_return std::nullopt;
            // The loop condition counts this hop. A redirect in answer to the fourth request
            // therefore leaves the loop and ends with none.
            url = next;
            continue;
        }
        if (failed || tooLarge || status != 200 || body.size() > kAutoconfigMaxBody) co_return std::nullopt;
        const QString text = QString::fromUtf8(body);
        if (text.trimmed().isEmpty()) co_return std::nullopt;
        co_return text;
    }
    co_return std::nullopt;
}

} // namespace

// Keys are whole mail domains, compared exactly and in lower case. The table is built once on
// first call and lives until the program ends, so the returned reference stays valid.
const QList<std::pair<QString, MailProviderRow>>& builtinMailProviders() {
    static const QList<std::pair<QString, MailProviderRow>> table = [] {
        const MailProviderRow gmail = providerRow("imap.gmail.com", "smtp.gmail.com", 465, "ssl", "email", "Gmail", "madNoteAppPassword");
        const MailProviderRow microsoft =
            providerRow("outlook.office365.com", "smtp-mail.outlook.com", 587, "starttls", "email", "Outlook.com", "madNoteOAuth");
        const MailProviderRow icloud = providerRow("imap.mail.me.com", "smtp.mail.me.com", 587, "starttls", "email", "iCloud", "madNoteAppPassword");
        const MailProviderRow yahoo = providerRow("imap.mail.yahoo.com", "smtp.mail.yahoo.com", 465, "ssl", "email", "Yahoo", "madNoteAppPassword");
        // "local" makes _fromPreset sign in with the part before the '@', where "email" rows use
        // the whole address.
        const MailProviderRow naver = providerRow("imap.naver.com", "smtp.naver.com", 465, "ssl", "local", "Naver", "madNoteNaver");
        const MailProviderRow daum = providerRow("imap.daum.net", "smtp.daum.net", 465, "ssl", "local", "Daum", "madNoteDaum");
        const MailProviderRow kakao = providerRow("imap.kakao.com", "smtp.kakao.com", 465, "ssl", "email", "Kakao", "madNoteAppPassword");
        // An empty note key leaves the resulting noteKey empty, so the caller has no note to look
        // up.
        const MailProviderRow nate = providerRow("imap.nate.com", "smtp.mail.nate.com", 465, "ssl", "local", "Nate", "");
        const MailProviderRow zoho = providerRow("imap.zoho.com", "smtp.zoho.com", 465, "ssl", "email", "Zoho Mail", "madNoteAppPassword");
        const MailProviderRow aol = providerRow("imap.aol.com", "smtp.aol.com", 465, "ssl", "email", "AOL", "madNoteAppPassword");
        const MailProviderRow gmx = providerRow("imap.gmx.com", "mail.gmx.com", 587, "starttls", "email", "GMX", "");
        const MailProviderRow yandex = providerRow("imap.yandex.com", "smtp.yandex.com", 465, "ssl", "email", "Yandex", "madNoteAppPassword");
        const MailProviderRow qq = providerRow("imap.qq.com", "smtp.qq.com", 465, "ssl", "email", "QQ Mail", "madNoteAppPassword");
        const MailProviderRow n163 = providerRow("imap.163.com", "smtp.163.com", 465, "ssl", "email", "163 Mail", "madNoteAppPassword");
        const MailProviderRow fastmail = providerRow("imap.fastmail.com", "smtp.fastmail.com", 465, "ssl", "email", "Fastmail", "madNoteAppPassword");
        return QList<std::pair<QString, MailProviderRow>>{
            {QStringLiteral("gmail.com"), gmail},       {QStringLiteral("googlemail.com"), gmail}, {QStringLiteral("outlook.com"), microsoft},
            {QStringLiteral("hotmail.com"), microsoft}, {QStringLiteral("live.com"), microsoft},   {QStringLiteral("msn.com"), microsoft},
            {QStringLiteral("icloud.com"), icloud},     {QStringLiteral("me.com"), icloud},        {QStringLiteral("mac.com"), icloud},
            {QStringLiteral("yahoo.com"), yahoo},       {QStringLiteral("ymail.com"), yahoo},      {QStringLiteral("naver.com"), naver},
            {QStringLiteral("daum.net"), daum},         {QStringLiteral("hanmail.net"), daum},     {QStringLiteral("kakao.com"), kakao},
            {QStringLiteral("nate.com"), nate},         {QStringLiteral("zoho.com"), zoho},        {QStringLiteral("zohomail.com"), zoho},
            {QStringLiteral("aol.com"), aol},           {QStringLiteral("gmx.com"), gmx},          {QStringLiteral("yandex.com"), yandex},
            {QStringLiteral("yandex.ru"), yandex},      {QStringLiteral("qq.com"), qq},            {QStringLiteral("163.com"), n163},
            {QStringLiteral("fastmail.com"), fastmail}};
    }();
    return table;
}

// Keys are endings of MX host names, not mail domains. They serve addresses on a customer's own
// domain whose mail is handled by a known provider, so the rows can differ from the built-in ones:
// the Microsoft row here has another outgoing host.
const QList<std::pair<QString, MailProviderRow>>& mxProviderSuffixes() {
    static const QList<std::pair<QString, MailProviderRow>> table = [] {
        const MailProviderRow gmail = providerRow("imap.gmail.com", "smtp.gmail.com", 465, "ssl", "email", "Google Workspace", "madNoteAppPassword");
        const MailProviderRow m365 = providerRow("outlook.office365.com", "smtp.office365.com", 587, "starttls", "email", "Microsoft 365", "madNoteOAuth");
        const MailProviderRow zoho = providerRow("imap.zoho.com", "smtp.zoho.com", 465, "ssl", "email", "Zoho Mail", "madNoteAppPassword");
        const MailProviderRow yandex = providerRow("imap.yandex.com", "smtp.yandex.com", 465, "ssl", "email", "Yandex", "madNoteAppPassword");
        const MailProviderRow icloud = providerRow("imap.mail.me.com", "smtp.mail.me.com", 587, "starttls", "email", "iCloud", "madNoteAppPassword");
        const MailProviderRow fastmail = providerRow("imap.fastmail.com", "smtp.fastmail.com", 465, "ssl", "email", "Fastmail", "madNoteAppPassword");
        return QList<std::pair<QString, MailProviderRow>>{
            {QStringLiteral("google.com"), gmail},         {QStringLiteral("googlemail.com"), gmail},
            {QStringLiteral("mail.protection.outlook.com"), m365}, {QStringLiteral("outlook.com"), m365},
            {QStringLiteral("zoho.com"), zoho},            {QStringLiteral("zoho.eu"), zoho},
            {QStringLiteral("yandex.net"), yandex},        {QStringLiteral("icloud.com"), icloud},
            {QStringLiteral("messagingengine.com"), fastmail}};
    }();
    return table;
}

std::optional<QString> mailDomainOf(const QString& address) {
    const QString lower = address.trimmed().toLower();
    const qsizetype at = lower.lastIndexOf(QLatin1Char('@'));
    // Rejects a missing '@', nothing before it and nothing after it. The last '@' marks the
    // domain.
    if (at <= 0 || at == lower.size() - 1) return std::nullopt;
    const QString domain = lower.mid(at + 1);
    if (!domain.contains(QLatin1Char('.')) || domain.contains(QRegularExpression(QStringLiteral("\\s")))) return std::nullopt;
    // Only host names lead anywhere: no IP literal, no label a resolver would not take.
    if (domain.startsWith(QLatin1Char('[')) || !QHostAddress(domain).isNull()) return std::nullopt;
    // An international name becomes its ASCII form, so "münchen.de" turns into
    // "xn--mnchen-3ya.de". An empty result means the conversion failed.
    const QString ace = QString::fromLatin1(QUrl::toAce(domain)).toLower();
    if (ace.isEmpty() || ace.size() > 253) return std::nullopt;
    // One to 63 characters per label, so an empty label is refused too; hyphens at either end are
    // refused in the loop below.
    static const QRegularExpression label(QStringLiteral("^[a-z0-9-]{1,63}$"));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QStringList labels = ace.split(QLatin1Char('.'));
    for (const QString& l : labels)
        if (!label.match(l).hasMatch() || l.startsWith(QLatin1Char('-')) || l.endsWith(QLatin1Char('-'))) return std::nullopt;
    // An all-digit last label looks like part of a numeric address rather than a top-level domain.
    if (digits.match(labels.last()).hasMatch()) return std::nullopt;
    return ace;
}

MailAutoConfig _fromPreset(const MailProviderRow& row, const QString& address, const QString& source) {
    MailAutoConfig c;
    c.incomingType = QStringLiteral("imap");
    c.incomingHost = row.incomingHost;
    c.incomingPort = 993;
    c.incomingSsl = true;
    c.outgoingHost = row.outgoingHost;
    c.outgoingPort = row.outgoingPort;
    c.outgoingSecurity = row.outgoingSecurity;
    c.username = row.userKind == QStringLiteral("local") ? autoconfigLocalPart(address) : address.trimmed();
    c.source = source;
    c.provider = row.provider;
    c.noteKey = row.noteKey;
    return c;
}

std::optional<MailAutoConfig> builtinMailConfig(const QString& address) {
    const std::optional<QString> domain = mailDomainOf(address);
    if (!domain) return std::nullopt;
    for (const auto& [key, row] : builtinMailProviders())
        if (key == *domain) return _fromPreset(row, address, QStringLiteral("builtin"));
    return std::nullopt;
}

// Hosts are tried in the order given, so with parseDohMx output the most preferred host that
// matches any suffix decides.
std::optional<MailAutoConfig> mxPresetConfig(const QStringList& mxHosts, const QString& address) {
    for (QString host : mxHosts) {
        host = host.toLower();
        // DNS names may carry a final root dot, which would defeat the suffix comparison.
        if (host.endsWith(QLatin1Char('.'))) host.chop(1);
        // The added dot keeps the match on a label boundary: "aspmx.l.google.com" matches
        // "google.com", "notgoogle.com" does not.
        for (const auto& [suffix, row] : mxProviderSuffixes())
            if (host == suffix || host.endsWith(QLatin1Char('.') + suffix)) return _fromPreset(row, address, QStringLiteral("mx"));
    }
    return std::nullopt;
}

// Reduces a mail host to the domain it probably belongs to, by a short rule rather than a full
// public suffix list. Names of one or two labels come back unchanged apart from case and a final
// dot.
QString mxBaseDomain(const QString& host) {
    QString h = host.toLower();
    if (h.endsWith(QLatin1Char('.'))) h.chop(1);
    const QStringList labels = h.split(QLatin1Char('.'));
    if (labels.size() < 3) return labels.join(QLatin1Char('.'));
    static const QStringList second = {QStringLiteral("co"), QStringLiteral("or"), QStringLiteral("ne"), QStringLiteral("go"),
                                       QStringLiteral("ac"), QStringLiteral("com"), QStringLiteral("net"), QStringLiteral("org")};
    // Keeps three labels when a two-letter ending follows a known second level:
    // "mx1.mail.example.co.kr" gives "example.co.kr", while "mx.example.com" gives "example.com".
    const bool country = second.contains(labels[labels.size() - 2]) && labels.last().size() == 2;
    return labels.mid(labels.size() - (country ? 3 : 2)).join(QLatin1Char('.'));
}

QStringList parseDohMx(const QString& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    const QJsonObject root = doc.object();
    // A missing "Answer" is fine and simply yields no hosts; one of another type marks the reply
    // as unusable.
    if (root.contains(QStringLiteral("Answer")) && !root.value(QStringLiteral("Answer")).isArray()) return {};
    QList<std::pair<int, QString>> found;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QJsonValue& v : root.value(QStringLiteral("Answer")).toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject record = v.toObject();
        const QJsonValue type = record.value(QStringLiteral("type"));
        // 15 is the DNS record type of MX. Other types, such as a CNAME in the same answer, are
        // skipped.
        if (!type.isDouble() || type.toDouble() != 15) continue;
        const QJsonValue data = record.value(QStringLiteral("data"));
        QString text;
        // Any JSON type is turned into text, and the split below then decides. A bare number or
        // boolean has one part only and is dropped there.
        if (data.isString()) text = data.toString();
        else if (data.isDouble()) text = QString::number(data.toDouble());
        else if (data.isBool()) text = data.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        else text = QString::fromUtf8(QJsonDocument(data.isArray() ? QJsonDocument(data.toArray()) : QJsonDocument(data.toObject())).toJson(QJsonDocument::Compact));
        // MX data reads "10 mx1.example.com.", giving preference 10 and host "mx1.example.com"
        // once the root dot is removed.
        const QStringList parts = text.trimmed().split(blanks, Qt::SkipEmptyParts);
        if (parts.size() < 2) continue;
        bool ok = false;
        int preference = parts[0].toInt(&ok);
        // An unreadable preference keeps the host but puts it behind those with the usual small
        // values.
        if (!ok) preference = 99;
        QString host = parts[1];
        if (host.endsWith(QLatin1Char('.'))) host.chop(1);
        // "." alone is the null MX of a domain that takes no mail.
        if (host.isEmpty()) continue;
        found.append({preference, host});
    }
    // Stable, so hosts of equal preference keep the order of the answer. Callers treat the first
    // entry as the main mail host.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList hosts;
    for (const auto& [preference, host] : found) hosts.append(host);
    return hosts;
}

// Searches the whole document for servers, whichever provider element they sit in. Both an
// incoming and an SMTP server with a host name are required; other gaps are filled with defaults.
// noteKey stays empty, since a document carries no such key.
std::optional<MailAutoConfig> parseAutoconfigXml(const QString& xml, const QString& address, const QString& source) {
    // Must stay alive to the end of the function, because the server pointers below point into
    // this tree.
    const std::shared_ptr<AutoconfigNode> root = autoconfigTree(xml);
    if (!root) return std::nullopt;
    const QString trimmed = address.trimmed();
    const QString local = autoconfigLocalPart(address);
    const QString domain = mailDomainOf(address).value_or(QString());
    QList<const AutoconfigNode*> providers, incoming, outgoing;
    autoconfigCollect(*root, QStringLiteral("emailProvider"), providers);
    autoconfigCollect(*root, QStringLiteral("incomingServer"), incoming);
    autoconfigCollect(*root, QStringLiteral("outgoingServer"), outgoing);
    QString provider;
    if (!providers.isEmpty()) {
        provider = autoconfigTxt(providers.first(), QStringLiteral("displayShortName"));
        if (provider.isEmpty()) provider = autoconfigTxt(providers.first(), QStringLiteral("displayName"));
    }
    const AutoconfigNode* in = autoconfigPick(incoming, QStringLiteral("imap"));
    // POP3 is looked at only when no IMAP server fits, so a PLAIN IMAP entry still wins over an
    // SSL POP3 one.
    if (!in) in = autoconfigPick(incoming, QStringLiteral("pop3"));
    const AutoconfigNode* out = autoconfigPick(outgoing, QStringLiteral("smtp"));
    if (!in || !out) return std::nullopt;
    const auto fill = [&](QString text) {
        text = text.trimmed();
        text.replace(QStringLiteral("%EMAILADDRESS%"), trimmed);
        text.replace(QStringLiteral("%EMAILLOCALPART%"), local);
        text.replace(QStringLiteral("%EMAILDOMAIN%"), domain);
        return text;
    };
    MailAutoConfig c;
    const bool pop3 = in->attributes.value(QStringLiteral("type")) == QStringLiteral("pop3");
    c.incomingType = pop3 ? QStringLiteral("pop3") : QStringLiteral("imap");
    c.incomingHost = fill(autoconfigTxt(in, QStringLiteral("hostname")));
    // A missing or invalid port falls back to the TLS port of the protocol, whatever the socket
    // type says.
    c.incomingPort = autoconfigPort(autoconfigTxt(in, QStringLiteral("port"))).value_or(pop3 ? 995 : 993);
    const QString inSocket = autoconfigTxt(in, QStringLiteral("socketType")).toUpper();
    // TLS from the first byte only for SSL (or none named); STARTTLS and PLAIN connect plain,
    // and the connection then requires STARTTLS.
    c.incomingSsl = inSocket != QStringLiteral("PLAIN") && inSocket != QStringLiteral("STARTTLS");
    c.outgoingHost = fill(autoconfigTxt(out, QStringLiteral("hostname")));
    c.outgoingPort = autoconfigPort(autoconfigTxt(out, QStringLiteral("port"))).value_or(587);
    const QString outSocket = autoconfigTxt(out, QStringLiteral("socketType")).toUpper();
    // Unlike the incoming side, a missing or unknown socket type counts as "none" here, not as
    // TLS.
    c.outgoingSecurity = outSocket == QStringLiteral("SSL") ? QStringLiteral("ssl")
                         : outSocket == QStringLiteral("STARTTLS") ? QStringLiteral("starttls")
                                                                   : QStringLiteral("none");
    c.username = fill(autoconfigTxt(in, QStringLiteral("username")));
    // Covers both a missing user name element and a blank one.
    if (c.username.isEmpty()) c.username = trimmed;
    c.source = source;
    c.provider = provider.isEmpty() ? domain : provider;
    return c;
}

// Reports whether a port accepts connections; no mail protocol is spoken. The host is taken by
// value because the coroutine can outlive the caller's argument.
QCoro::Task<bool> _tcpOpen(QString host, int port, milliseconds limit) {
    QString target = host;
    if (autoconfigSeams().probe) {
        port = autoconfigSeams().probe(host, port);
        target = QStringLiteral("127.0.0.1");
        if (port <= 0) co_return false;
    }
    // Checked before the cast to 16 bits, where 65537 would wrap to port 1.
    if (port < 1 || port > 65535) co_return false;
    QTcpSocket socket;
    SignalWait wait(limit);
    // Both signals are registered before connecting, so an early result is not missed. Watching
    // for errors lets a refused port end at once instead of using up the limit.
    wait.endOn(&socket, &QTcpSocket::connected);
    wait.endOn(&socket, &QAbstractSocket::errorOccurred);
    socket.connectToHost(target, quint16(port));
    co_await wait;
    // The socket's state decides, not the reason the wait ended: after an error or a timeout it is
    // not connected, so the result is false.
    const bool open = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    co_return open;
}

// Gives list order priority over speed: if the second candidate opens after 50 ms and the first
// after 400 ms, the first is returned. An empty list gives none.
QCoro::Task<std::optional<std::pair<QString, int>>> firstOpen(QList<std::pair<QString, int>> candidates) {
    const milliseconds limit = autoconfigSeams().limits ? autoconfigSeams().limits->second : milliseconds(3000);
    std::vector<QCoro::Task<bool>> attempts;
    attempts.reserve(size_t(candidates.size()));
    // A QCoro task starts running when it is called, so this loop launches all the probes
    // together. The total wait is then about one limit, not one per candidate.
    for (const auto& [host, port] : candidates) attempts.push_back(_tcpOpen(host, port, limit));
    std::optional<std::pair<QString, int>> found;
    // Every attempt is awaited, even after a hit, so no probe is still running when the function
    // returns.
    for (size_t i = 0; i < attempts.size(); ++i) {
        const bool open = co_await std::move(attempts[i]);
        if (open && !found) found = candidates[qsizetype(i)];
    }
    co_return found;
}

// Reads the preferences anew on each call. Trailing slashes are cut off because callers append
// paths that begin with one.
MailAutoconfigEndpoints mailAutoconfigEndpoints() {
    MailAutoconfigEndpoints e;
    const Preferences& prefs = Preferences::instance();
    // A preference that is unset or blank leaves the default in place, so clearing the setting
    // restores the public service.
    if (const auto v = prefs.getString(QStringLiteral("mail_ispdb_base")); v && !v->trimmed().isEmpty()) e.ispdbBase = v->trimmed();
    if (const auto v = prefs.getString(QStringLiteral("mail_doh_primary")); v && !v->trimmed().isEmpty()) e.dohPrimary = v->trimmed();
    if (const auto v = prefs.getString(QStringLiteral("mail_doh_secondary")); v && !v->trimmed().isEmpty()) e.dohSecondary = v->trimmed();
    if (autoconfigSeams().limits) {
        e.fetchLimit = autoconfigSeams().limits->first;
        e.probeLimit = autoconfigSeams().limits->second;
    }
    while (e.ispdbBase.endsWith(QLatin1Char('/'))) e.ispdbBase.chop(1);
    while (e.dohPrimary.endsWith(QLatin1Char('/'))) e.dohPrimary.chop(1);
    while (e.dohSecondary.endsWith(QLatin1Char('/'))) e.dohSecondary.chop(1);
    return e;
}

// Passing no value restores the normal limits.
void setMailAutoconfigLimitsForTests(std::optional<std::pair<milliseconds, milliseconds>> fetchAndProbe) {
    autoconfigSeams().limits = fetchAndProbe;
}

// Replaces both overrides together; an empty function and an empty list bring back direct requests
// with the default authorities.
void setMailAutoconfigHttpForTests(std::function<QUrl(const QUrl&)> map, QList<QSslCertificate> trust) {
    autoconfigSeams().map = std::move(map);
    autoconfigSeams().trust = std::move(trust);
}

void setMailProbeMapForTests(std::function<int(const QString&, int)> map) { autoconfigSeams().probe = std::move(map); }

// Each stage returns as soon as it has a complete configuration, and a failed fetch or unusable
// document just leads to the next stage. None means the address has no usable domain, or that no
// incoming or no outgoing port opened in the final probes.
QCoro::Task<std::optional<MailAutoConfig>> discoverMailConfig(QString address, std::function<void(const QString&)> givenStep) {
    // A copy before the first suspension (g++ 12 and by-value std::function parameters).
    const std::function<void(const QString&)> step = givenStep;
    const std::optional<QString> found = mailDomainOf(address);
    if (!found) co_return std::nullopt;
    const QString domain = *found;
    // Returns before any step is reported, so a caller must not expect a progress key for every
    // success.
    if (std::optional<MailAutoConfig> builtin = builtinMailConfig(address)) co_return builtin;
    const QString trimmed = address.trimmed();
    const MailAutoconfigEndpoints endpoints = mailAutoconfigEndpoints();
    // One client for the whole discovery, gone at every way out with this frame.
    QNetworkAccessManager http;
    const auto report = [&](const char* key) {
        if (step) step(QString::fromLatin1(key));
    };

    report("madStepDomain");
    QUrl first(QStringLiteral("https://autoconfig.") + domain + QStringLiteral("/mail/config-v1.1.xml"));
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it stands, and many servers read that as a blank. Encoding
    // first sends "a+b" as "a%2Bb".
    query.addQueryItem(QStringLiteral("emailaddress"), QString::fromLatin1(QUrl::toPercentEncoding(trimmed)));
    first.setQuery(query);
    const QUrl second(QStringLiteral("https://") + domain + QStringLiteral("/.well-known/autoconfig/mail/config-v1.1.xml"));
    // Tried one after the other, so two silent hosts can cost two full fetch limits. A body that
    // does not parse into settings counts like a failed fetch.
    for (const QUrl& url : {first, second}) {
        const std::optional<QString> body = co_await autoconfigFetch(http, url, endpoints.fetchLimit);
        if (!body) continue;
        if (std::optional<MailAutoConfig> c = parseAutoconfigXml(*body, address, QStringLiteral("domain"))) co_return c;
    }

    report("madStepIspdb");
    const QUrl ispdb(endpoints.ispdbBase + QStringLiteral("/v1.1/") + domain);
    if (const std::optional<QString> body = co_await autoconfigFetch(http, ispdb, endpoints.fetchLimit))
        if (std::optional<MailAutoConfig> c = parseAutoconfigXml(*body, address, QStringLiteral("ispdb"))) co_return c;

    report("madStepMx");
    QUrlQuery mxQuery;
    mxQuery.addQueryItem(QStringLiteral("name"), domain);
    mxQuery.addQueryItem(QStringLiteral("type"), QStringLiteral("MX"));
    QUrl primary(endpoints.dohPrimary + QStringLiteral("/resolve"));
    primary.setQuery(mxQuery);
    QUrl secondary(endpoints.dohSecondary + QStringLiteral("/dns-query"));
    secondary.setQuery(mxQuery);
    std::optional<QString> answer = co_await autoconfigFetch(http, primary, endpoints.fetchLimit);
    // The second resolver is asked only when the first gave no body. An answer without MX records
    // is accepted as it is.
    if (!answer) answer = co_await autoconfigFetch(http, secondary, endpoints.fetchLimit);
    const QStringList mx = answer ? parseDohMx(*answer) : QStringList();
    // Known providers are matched before the database is asked about the MX host's domain, which
    // saves a request. An empty list simply matches nothing.
    if (std::optional<MailAutoConfig> c = mxPresetConfig(mx, address)) co_return c;
    QString base;
    if (!mx.isEmpty()) {
        base = mxBaseDomain(mx.first());
        // The database has already been asked about the address's own domain, so an equal base
        // would only repeat that request.
        if (base != domain) {
            const QUrl baseUrl(endpoints.ispdbBase + QStringLiteral("/v1.1/") + base);
            if (const std::optional<QString> body = co_await autoconfigFetch(http, baseUrl, endpoints.fetchLimit))
                if (std::optional<MailAutoConfig> c = parseAutoconfigXml(*body, address, QStringLiteral("mx"))) co_return c;
        }
    }

    report("madStepGuess");
    // Domains to build guesses from, most likely first. For "shop.kr" with the MX host
    // "mx1.mailhost.com" the list becomes shop.kr, mailhost.com, mailhost.co.kr.
    QStringList domains{domain};
    if (!base.isEmpty() && !domains.contains(base)) domains.append(base);
    if (!base.isEmpty() && base != domain && base.endsWith(QStringLiteral(".com"))) {
        // Drops the four characters of ".com" and tries the Korean form of the same name.
        const QString kr = base.left(base.size() - 4) + QStringLiteral(".co.kr");
        if (!domains.contains(kr)) domains.append(kr);
    }
    QList<std::pair<QString, int>> imap;
    // firstOpen prefers earlier entries, so this order is the ranking: "imap." before "mail." for
    // each domain, with the MX host itself as the last resort.
    for (const QString& d : domains) imap << std::pair{QStringLiteral("imap.") + d, 993} << std::pair{QStringLiteral("mail.") + d, 993};
    if (!mx.isEmpty()) imap << std::pair{mx.first(), 993};
    QString type = QStringLiteral("imap");
    std::optional<std::pair<QString, int>> incoming = co_await firstOpen(imap);
    // POP3 is probed only after every IMAP guess has failed, which can add a second probe limit to
    // the wait.
    if (!incoming) {
        QList<std::pair<QString, int>> pop;
        for (const QString& d : domains)
            pop << std::pair{QStringLiteral("pop.") + d, 995} << std::pair{QStringLiteral("pop3.") + d, 995}
                << std::pair{QStringLiteral("mail.") + d, 995} << std::pair{QStringLiteral("imap.") + d, 995};
        incoming = co_await firstOpen(pop);
        type = QStringLiteral("pop3");
        if (!incoming) co_return std::nullopt;
    }
    QList<std::pair<QString, int>> smtp;
    for (const QString& d : domains)
        smtp << std::pair{QStringLiteral("smtp.") + d, 465} << std::pair{QStringLiteral("smtp.") + d, 587}
             << std::pair{QStringLiteral("mail.") + d, 465} << std::pair{QStringLiteral("mail.") + d, 587};
    // The host that answered for incoming mail may also send. It comes last, so the conventional
    // names win; a host already in the list is just probed twice.
    smtp << std::pair{incoming->first, 465} << std::pair{incoming->first, 587};
    const std::optional<std::pair<QString, int>> outgoing = co_await firstOpen(smtp);
    if (!outgoing) co_return std::nullopt;
    MailAutoConfig c;
    c.incomingType = type;
    c.incomingHost = incoming->first;
    c.incomingPort = incoming->second;
    // Both guessed incoming ports, 993 and 995, use TLS from the first byte.
    c.incomingSsl = true;
    c.outgoingHost = outgoing->first;
    c.outgoingPort = outgoing->second;
    // Port 465 starts with TLS; 587, the only other port probed, begins plain and upgrades.
    c.outgoingSecurity = outgoing->second == 465 ? QStringLiteral("ssl") : QStringLiteral("starttls");
    c.username = trimmed;
    c.source = QStringLiteral("guess");
    c.provider = domain;
    // Names the provider after the first listed domain that ends the incoming host:
    // "mx1.mailhost.com" found for "shop.kr" gives "mailhost.com". Without a match the address's
    // own domain stays.
    for (const QString& d : domains)
        if (c.incomingHost.endsWith(d)) {
            c.provider = d;
            break;
        }
    co_return c;
}

} // namespace zelvora
