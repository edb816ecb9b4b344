#include "models/mail_header_item.h"

#include "util/iso_time.h"

#include <QJsonValue>
#include <algorithm>
#include <stdexcept>

namespace zelvora {

namespace {

std::optional<QString> mailJsonText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a text");
    return v.toString();
}

std::optional<qint64> mailJsonInt(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a number");
    const double d = v.toDouble();
    if (!(d > -9.0e15 && d < 9.0e15)) throw std::invalid_argument(std::string("mail row: ") + key + " is out of range");
    return qint64(d);
}

bool mailJsonOne(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && v.toDouble() == 1.0;
}

} // namespace

QJsonObject MailHeaderItem::toJson() const {
    QJsonObject o;
    if (mid) o.insert(QStringLiteral("mid"), *mid);
    if (uid) o.insert(QStringLiteral("uid"), double(*uid));
    if (seq) o.insert(QStringLiteral("seq"), double(*seq));
    o.insert(QStringLiteral("fn"), fn);
    o.insert(QStringLiteral("fa"), fa);
    o.insert(QStringLiteral("s"), s);
    if (d) o.insert(QStringLiteral("d"), isoTime(d->toUTC(), 3));
    if (att) o.insert(QStringLiteral("att"), 1);
    if (r) o.insert(QStringLiteral("r"), 1);
    if (sz != 0) o.insert(QStringLiteral("sz"), double(sz));
    if (!tn.isEmpty()) o.insert(QStringLiteral("tn"), tn);
    if (!ta.isEmpty()) o.insert(QStringLiteral("ta"), ta);
    if (acc) o.insert(QStringLiteral("acc"), *acc);
    if (box) o.insert(QStringLiteral("box"), *box);
    if (fl != -1) o.insert(QStringLiteral("fl"), fl);
    return o;
}

MailHeaderItem MailHeaderItem::fromJson(const QJsonObject& o) {
    MailHeaderItem m;
    m.mid = mailJsonText(o, "mid");
    m.uid = mailJsonInt(o, "uid");
    m.seq = mailJsonInt(o, "seq");
    m.fn = mailJsonText(o, "fn").value_or(QString());
    m.fa = mailJsonText(o, "fa").value_or(QString());
    m.s = mailJsonText(o, "s").value_or(QString());
    if (const std::optional<QString> d = mailJsonText(o, "d")) {
        const QDateTime t = parseIsoTime(*d);
        if (t.isValid()) m.d = t;
    }
    m.att = mailJsonOne(o, "att");
    m.r = mailJsonOne(o, "r");
    m.sz = mailJsonInt(o, "sz").value_or(0);
    m.tn = mailJsonText(o, "tn").value_or(QString());
    m.ta = mailJsonText(o, "ta").value_or(QString());
    m.acc = mailJsonText(o, "acc");
    m.box = mailJsonText(o, "box");
    m.fl = int(std::clamp<qint64>(mailJsonInt(o, "fl").value_or(-1), -1, 6));
    return m;
}

QList<MailHeaderItem> mailMergeNewestFirst(const QList<QList<MailHeaderItem>>& lists) {
    QList<MailHeaderItem> all;
    for (const auto& list : lists) all += list;
    std::stable_sort(all.begin(), all.end(), [](const MailHeaderItem& a, const MailHeaderItem& b) {
        if (a.d && b.d) return *a.d > *b.d;
        return a.d.has_value() && !b.d.has_value();
    });
    return all;
}

int mailFlagFromFlags(const std::optional<QStringList>& flags) {
    if (!flags) return -1;
    QStringList lower;
    for (const QString& f : *flags) lower.append(f.toLower());
    if (!lower.contains(QStringLiteral("\\flagged"))) return -1;
    int value = 0;
    for (int i = 0; i < 3; ++i)
        if (lower.contains(QStringLiteral("$mailflagbit") + QString::number(i))) value |= 1 << i;
    return std::min(value, 6);
}

} // namespace zelvora
