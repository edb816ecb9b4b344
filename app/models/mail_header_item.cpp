/*
 * Carries mail list rows to and from compact JSON, merges several lists into one by date, and
 * works out a flag number from a message's flags. Writing leaves out members that hold their
 * default and reading puts the same defaults back, so a default changed on one side must be
 * changed on the other. Reading is strict about the kind of most members, but lenient about an
 * unreadable date and the two yes/no marks.
 */
#include "models/mail_header_item.h"

#include "util/iso_time.h"

#include <QJsonValue>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace zelvora {

namespace {

// A missing key arrives as undefined and counts the same as an explicit null; anything else that
// is not a text throws.
std::optional<QString> mailJsonText(const QJsonValue& v, const char* key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isString()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a text");
    return v.toString();
}

std::optional<qint64> mailJsonInt(const QJsonValue& v, const char* key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) throw std::invalid_argument(std::string("mail row: ") + key + " is not a number");
    const double d = v.toDouble();
    // Both bounds lie just inside 2^53, below which a double holds every whole number exactly. The
    // negated test would also refuse a NaN. A fraction is cut towards zero, so 12.7 gives 12.
    if (!(d > -9.0e15 && d < 9.0e15)) throw std::invalid_argument(std::string("mail row: ") + key + " is out of range");
    return qint64(d);
}

// Does not throw: a missing key, true or the text "1" all read as false, since toJson writes the
// number 1 for a set mark.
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
    // Converted to UTC so that the stored text does not depend on the device's time zone.
    if (d) o.insert(QStringLiteral("d"), isoTime(d->toUTC(), 3));
    if (att) o.insert(QStringLiteral("att"), 1);
    if (r) o.insert(QStringLiteral("r"), 1);
    if (sz != 0) o.insert(QStringLiteral("sz"), double(sz));
    if (!tn.isEmpty()) o.insert(QStringLiteral("tn"), tn);
    if (!ta.isEmpty()) o.insert(QStringLiteral("ta"), ta);
    if (acc) o.insert(QStringLiteral("acc"), *acc);
    if (box) o.insert(QStringLiteral("box"), *box);
    // The omitted value is -1 because 0 is a real flag value, given for \Flagged without any of
    // the bit keywords.
    if (fl != -1) o.insert(QStringLiteral("fl"), fl);
    return o;
}

MailHeaderItem MailHeaderItem::fromJson(const QJsonObject& o) {
    MailHeaderItem m;
    // Each key is looked up as Latin-1 in the sorted members: walking them would make a string of
    // every key of every row.
    const auto at = [&o](const char* key) { return o.value(QLatin1StringView(key)); };
    m.mid = mailJsonText(at("mid"), "mid");
    m.uid = mailJsonInt(at("uid"), "uid");
    m.seq = mailJsonInt(at("seq"), "seq");
    m.fn = mailJsonText(at("fn"), "fn").value_or(QString());
    m.fa = mailJsonText(at("fa"), "fa").value_or(QString());
    m.s = mailJsonText(at("s"), "s").value_or(QString());
    if (const std::optional<QString> d = mailJsonText(at("d"), "d")) {
        // Only a text reaches this point; a date of another kind has already thrown in
        // mailJsonText.
        const QDateTime t = parseIsoTime(*d);
        if (t.isValid()) m.d = t;
    }
    m.att = mailJsonOne(at("att"));
    m.r = mailJsonOne(at("r"));
    m.sz = mailJsonInt(at("sz"), "sz").value_or(0);
    m.tn = mailJsonText(at("tn"), "tn").value_or(QString());
    m.ta = mailJsonText(at("ta"), "ta").value_or(QString());
    m.acc = mailJsonText(at("acc"), "acc");
    m.box = mailJsonText(at("box"), "box");
    // Limited while still 64 bits wide, then narrowed: 4294967296 becomes 6, where narrowing first
    // would wrap it to 0. A missing key gives -1.
    m.fl = int(std::clamp<qint64>(mailJsonInt(at("fl"), "fl").value_or(-1), -1, 6));
    return m;
}

QList<MailHeaderItem> mailMergeNewestFirst(const QList<QList<MailHeaderItem>>& lists) {
    // The rows are sorted as pointers and copied once, in their order: moved about by the sort,
    // each move of a row is a move of every text in it.
    std::vector<const MailHeaderItem*> order;
    // The pointers lead into `lists`, which stays unchanged until the rows are copied out below.
    for (const auto& list : lists)
        for (const MailHeaderItem& h : list) order.push_back(&h);
    // Stable, so rows with the same date, and undated rows among themselves, keep the order of the
    // incoming lists. For two undated rows the comparison is false both ways, as a strict ordering
    // requires.
    std::stable_sort(order.begin(), order.end(), [](const MailHeaderItem* a, const MailHeaderItem* b) {
        if (a->d && b->d) return *a->d > *b->d;
        return a->d.has_value() && !b->d.has_value();
    });
    QList<MailHeaderItem> all;
    all.reserve(qsizetype(order.size()));
    for (const MailHeaderItem* h : order) all.append(*h);
    return all;
}

int mailFlagFromFlags(const std::optional<QStringList>& flags) {
    if (!flags) return -1;
    QStringList lower;
    // IMAP flags are case-insensitive, so both sides of the comparisons below are in lower case.
    for (const QString& f : *flags) lower.append(f.toLower());
    if (!lower.contains(QStringLiteral("\\flagged"))) return -1;
    int value = 0;
    // Bits 0 and 2 together give 1 | 4 = 5. All three would give 7, which the limit below brings
    // down to 6. A repeated flag changes nothing.
    for (int i = 0; i < 3; ++i)
        if (lower.contains(QStringLiteral("$mailflagbit") + QString::number(i))) value |= 1 << i;
    return std::min(value, 6);
}

} // namespace zelvora
