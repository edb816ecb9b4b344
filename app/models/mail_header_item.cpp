#include "models/mail_header_item.h"

#include "util/iso_time.h"

#include <QJsonValue>
#include <algorithm>
#include <stdexcept>

namespace zelvora {

namespace {

std::optional<QString> mailJsonText(const QJsonValue& v, const char* key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a text");
    return v.toString();
}

std::optional<qint64> mailJsonInt(const QJsonValue& v, const char* key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a number");
    const double d = v.toDouble();
    if (!(d > -9.0e15 && d < 9.0e15)) throw std::invalid_argument(std::string("mail row: ") + key + " is out of range");
    return qint64(d);
}

bool mailJsonOne(const QJsonValue& v) { return v.isDouble() && v.toDouble() == 1.0; }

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
    // One pass over the members: a list of 60 rows reads each key once.
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"mid") m.mid = mailJsonText(v, "mid");
        else if (key == u"uid") m.uid = mailJsonInt(v, "uid");
        else if (key == u"seq") m.seq = mailJsonInt(v, "seq");
        else if (key == u"fn") m.fn = mailJsonText(v, "fn").value_or(QString());
        else if (key == u"fa") m.fa = mailJsonText(v, "fa").value_or(QString());
        else if (key == u"s") m.s = mailJsonText(v, "s").value_or(QString());
        else if (key == u"d") {
            if (const std::optional<QString> d = mailJsonText(v, "d")) {
                const QDateTime t = parseIsoTime(*d);
                if (t.isValid()) m.d = t;
            }
        } else if (key == u"att") m.att = mailJsonOne(v);
        else if (key == u"r") m.r = mailJsonOne(v);
        else if (key == u"sz") m.sz = mailJsonInt(v, "sz").value_or(0);
        else if (key == u"tn") m.tn = mailJsonText(v, "tn").value_or(QString());
        else if (key == u"ta") m.ta = mailJsonText(v, "ta").value_or(QString());
        else if (key == u"acc") m.acc = mailJsonText(v, "acc");
        else if (key == u"box") m.box = mailJsonText(v, "box");
        else if (key == u"fl") m.fl = int(std::clamp<qint64>(mailJsonInt(v, "fl").value_or(-1), -1, 6));
    }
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
