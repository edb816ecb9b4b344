#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

namespace zelvora {

// Where the self-test's network probes go, and how long a probe may take.
struct SelfTestOptions {
    QUrl faithSiteUrl;
    QUrl osmTileUrl;
    QUrl aiApiUrl;
    QString userAgent;
    QHostAddress broadcastAddress;
    quint16 broadcastPort = 45999;
    std::chrono::milliseconds probeTimeout{20000};

    static SelfTestOptions defaults();
};

using SelfTestLineWriter = std::function<void(const QString& line)>;

// "SBXT|name|OK|detail" or "SBXT|name|FAIL|detail".
QString selfTestLine(const QString& name, bool ok, const QString& detail);
// The text before the first line break.
QString firstLineOf(const QString& text);

// Runs one probe within the time limit and writes its line. An error or a time-out gives a
// FAIL line; a probe that times out is not stopped.
QCoro::Task<> runSelfTestProbe(const QString& name, std::function<QCoro::Task<QString>()> probe,
                               std::chrono::milliseconds timeout, const SelfTestLineWriter& write);

// Writes the environment line, runs every probe in order and writes "SBXT_DONE".
QCoro::Task<> runSelfTestProbes(SelfTestOptions options, SelfTestLineWriter write);

// The diagnostic run in place of the normal start: prints to standard output and ends the
// process with exit code 0. Never returns.
QCoro::Task<> runSandboxSelfTest();

// Lets a test process keep the network probes on loopback.
void setSelfTestOptionsOverride(std::optional<SelfTestOptions> options);

} // namespace zelvora
