#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace zelvora::test {

struct CurlOutcome {
    int exitCode = -1;
    QByteArray out;
};

// Runs curl without blocking the event loop, so a server in this process can answer it; `input`
// goes to its standard input ("--data-binary @-" reads it).
inline CurlOutcome runCurl(const QStringList& args, const QByteArray& input = {}, int ms = 20000) {
    QProcess p;
    p.start(QStringLiteral("curl"),
            QStringList{QStringLiteral("-s"), QStringLiteral("--max-time"), QString::number(ms / 1000 + 1)} + args);
    if (!p.waitForStarted(5000)) return {};
    p.write(input);
    p.closeWriteChannel();
    (void)QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, ms + 2000);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(2000);
        return {};
    }
    return {p.exitCode(), p.readAllStandardOutput()};
}

// The status curl saw for a POST of `body` to `url`, with `extra` arguments before the URL; 0 when
// no status came.
inline int curlStatus(const QString& url, const QByteArray& body, const QStringList& extra = {}) {
    const CurlOutcome o =
        runCurl(QStringList{QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
                            QStringLiteral("%{http_code}"), QStringLiteral("--data-binary"), QStringLiteral("@-")} +
                    extra + QStringList{url},
                body);
    return o.out.toInt();
}

} // namespace zelvora::test
