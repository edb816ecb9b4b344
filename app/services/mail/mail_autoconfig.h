#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace zelvora {

// Server settings found for an address.
struct MailAutoConfig {
    QString incomingType;
    QString incomingHost;
    int incomingPort = 993;
    bool incomingSsl = true;
    QString outgoingHost;
    int outgoingPort = 587;
    QString outgoingSecurity;
    QString username;
    QString source;   // "builtin", "domain", "ispdb", "mx" or "guess"
    QString provider;
    QString noteKey;
    bool operator==(const MailAutoConfig&) const = default;
};

// One provider of the built-in tables; its incoming side is IMAP on 993 with TLS.
struct MailProviderRow {
    QString incomingHost;
    QString outgoingHost;
    int outgoingPort = 465;
    QString outgoingSecurity;
    QString userKind; // "email" or "local"
    QString provider;
    QString noteKey;
};

const QList<std::pair<QString, MailProviderRow>>& builtinMailProviders();
const QList<std::pair<QString, MailProviderRow>>& mxProviderSuffixes();

// The address's domain in its ASCII form, lower case; none for no domain, a blank, an IP
// literal, or labels that are not host-name labels.
std::optional<QString> mailDomainOf(const QString& address);
std::optional<MailAutoConfig> builtinMailConfig(const QString& address);
std::optional<MailAutoConfig> mxPresetConfig(const QStringList& mxHosts, const QString& address);
MailAutoConfig _fromPreset(const MailProviderRow& row, const QString& address, const QString& source);
QString mxBaseDomain(const QString& host);
// MX hosts of a DNS JSON answer, lowest preference first; empty on any error.
QStringList parseDohMx(const QString& json);
// None when the text is not well-formed XML, has a DTD, or lacks a usable incoming or outgoing
// server.
std::optional<MailAutoConfig> parseAutoconfigXml(const QString& xml, const QString& address, const QString& source);

// True when a TCP connection to the host opened within `limit`; closed at once.
QCoro::Task<bool> _tcpOpen(QString host, int port, std::chrono::milliseconds limit = std::chrono::milliseconds(3000));
// All candidates tried at once; the first in list order that opened.
QCoro::Task<std::optional<std::pair<QString, int>>> firstOpen(QList<std::pair<QString, int>> candidates);

// Finds the settings: built-in table, the domain's documents, the ISP database, MX records and
// probes, in that order. `step` gets "madStep…" keys as the network steps begin.
QCoro::Task<std::optional<MailAutoConfig>> discoverMailConfig(QString address, std::function<void(const QString&)> step);

// Where the fetches and probes go, for tests and settings.
struct MailAutoconfigEndpoints {
    QString ispdbBase = QStringLiteral("https://autoconfig.thunderbird.net");
    QString dohPrimary = QStringLiteral("https://dns.google");
    QString dohSecondary = QStringLiteral("https://cloudflare-dns.com");
    std::chrono::milliseconds fetchLimit{6000};
    std::chrono::milliseconds probeLimit{3000};
};
// The endpoints from the preferences "mail_ispdb_base", "mail_doh_primary" and
// "mail_doh_secondary" over the defaults above.
MailAutoconfigEndpoints mailAutoconfigEndpoints();
void setMailAutoconfigLimitsForTests(std::optional<std::pair<std::chrono::milliseconds, std::chrono::milliseconds>> fetchAndProbe);
// Every request's URL passes through the map (a stand-in for each host); its authorities are
// trusted beside the system's.
void setMailAutoconfigHttpForTests(std::function<QUrl(const QUrl&)> map, QList<QSslCertificate> trust);
// A probe's (host, port) goes to the loopback port the map gives, or fails when it gives 0.
void setMailProbeMapForTests(std::function<int(const QString& host, int port)> map);

} // namespace zelvora
