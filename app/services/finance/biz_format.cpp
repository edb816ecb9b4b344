#include "services/finance/biz_format.h"

#include "repositories/biz_repository.h"
#include "services/settings/l10n_service.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace zelvora {

namespace {

const QChar kBizMinus(0x2212);
const QString kBizNoBase = QStringLiteral("—");

// The default locale's decimal format, made once.
const QLocale& bizDec() {
    static const QLocale dec = [] {
        QLocale l;
        l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
        return l;
    }();
    return dec;
}

quint64 bizMagnitude(qint64 v) {
    return v < 0 ? quint64(0) - quint64(v) : quint64(v);
}

// The localised text of a key, or nothing when the tables have none.
QString bizTextOf(const QString& key) {
    const QString text = l10n().tr(key);
    return text == key ? QString() : text;
}

} // namespace

QString bizNum(qint64 v) {
    return bizDec().toString(v);
}

QString bizNum(double v) {
    // The decimal pattern shows at most three fraction digits, none that are trailing zeros.
    QString text = bizDec().toString(v, 'f', 3);
    const QString point = bizDec().decimalPoint();
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0'))) text.chop(1);
        if (text.endsWith(point)) text.chop(point.size());
    }
    return text;
}

QString bizMoney(qint64 v, const QString& currency) {
    // Sign, code and digits copied once into a text of their size: a ledger or a report makes
    // thousands of these a build.
    const QString digits = bizDec().toString(static_cast<qulonglong>(bizMagnitude(v)));
    QString text;
    text.reserve((v < 0 ? 1 : 0) + currency.size() + 1 + digits.size());
    if (v < 0) text.append(kBizMinus);
    text.append(currency).append(QLatin1Char(' ')).append(digits);
    return text;
}

QString bizPct(double p, double q) {
    if (q == 0) return kBizNoBase;
    return QString::number(p * 100.0 / q, 'f', 1) + QLatin1Char('%');
}

QString bizDelta(qint64 a, qint64 b) {
    if (b == 0) return kBizNoBase;
    const double x = (static_cast<double>(a) - static_cast<double>(b)) * 100.0 / static_cast<double>(bizMagnitude(b));
    return (x >= 0 ? QString(QLatin1Char('+')) : QString(kBizMinus)) + QString::number(std::fabs(x), 'f', 1) + QLatin1Char('%');
}

QString bizCompact(double x) {
    const double a = std::fabs(x);
    const struct {
        double from;
        char unit;
    } steps[] = {{1e9, 'B'}, {1e6, 'M'}, {1e3, 'K'}};
    for (const auto& s : steps) {
        if (a < s.from) continue;
        const double d = a / s.from;
        return QString::number(d, 'f', d < 10 ? 1 : 0) + QLatin1Char(s.unit);
    }
    return QString::number(std::round(a), 'f', 0);
}

QString bizDate(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 bizInt(const QString& fieldText) {
    QString text = fieldText;
    text.remove(QLatin1Char(','));
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok, 10);
    return ok ? v : 0;
}

QString finCatLabel(const QString& id) {
    if (id == QLatin1String("__add_cat__")) return QStringLiteral("+ ") + l10n().tr(QStringLiteral("finAddCategory"));
    const QString text = bizTextOf(QStringLiteral("fincat_") + id);
    return text.isEmpty() ? id : text;
}

QString finAcctTypeLabel(const QString& type) {
    const QString text = bizTextOf(QStringLiteral("finacctype_") + type);
    return text.isEmpty() ? type : text;
}

QString finAcctLabel(const QString& id) {
    if (id == QLatin1String("__add_acct__")) return QStringLiteral("+ ") + l10n().tr(QStringLiteral("finAddFundAccount"));
    if (id.isEmpty()) return l10n().tr(QStringLiteral("finNoFundAccount"));
    const std::optional<FundAccount> account = BizRepository::instance().fundAccountById(id);
    if (!account) return id;
    if (account->isDefault()) {
        // The default accounts' names are keys of their own, "finacc_" and the id.
        const QString key = QStringLiteral("finacc_") + account->id;
        return l10n().tr(key);
    }
    return account->name + QStringLiteral(" · ") + finAcctTypeLabel(account->type);
}

} // namespace zelvora
