#pragma once

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QString>
#include <chrono>
#include <optional>

namespace zelvora {

// Fetched exchange rates: units of each currency per 1 US dollar.
struct FxLive {
    QMap<QString, double> rates;
    QString at;
    QString src;
};

// The two rate services, tried in order; their bases come from the build.
struct FxServices {
    QString firstBase;
    QString secondBase;
    std::chrono::milliseconds limit{12000};
    qint64 maxBody = 1024 * 1024;
    std::optional<QList<QSslCertificate>> caCertificates;

    static FxServices& current();
    static FxServices built();
};

// The first service, else the second; fails with the second's error text (a StateError).
// Answers are https only, TLS-verified, at most `maxBody` bytes, and rates that are not finite
// numbers are dropped.
QCoro::Task<FxLive> fetchLiveFx();

// A first service's body: none unless "result" is "success" with finite rates.
std::optional<FxLive> fxReadFirstAnswer(const QByteArray& body);
// A second service's body, USD 1 first; fails with a StateError naming what is wrong.
FxLive fxReadSecondAnswer(const QByteArray& body);

// The name of a currency in the UI language; the upper-cased code when it is not one of the 36.
QString fxName(const QString& code);
// The 36 codes of the currency picker, in its order.
const QStringList& fxKnownCodes();
// ISO 4217 minor-unit digits from ICU; 2 when it has none.
int fxDigits(const QString& code);
// Grouped, with 2 fraction digits from 100 up, else 4.
QString fxRateText(double rate);

} // namespace zelvora
