/*
 * Gives finance and marketing records their derived values and works out the dates of recurring
 * entries. All month and year arithmetic goes through the function table held in one static slot,
 * so setBizEra must run before a valid date is asked for its year or a monthly or yearly series is
 * stepped.
 */
#include "models/biz_models.h"

#include <stdexcept>

namespace zelvora {

namespace {

BizEra& bizEraSlot() {
    static BizEra era;
    return era;
}

QDate parsedDayKey(const QString& text) {
    return QDate::fromString(text, Qt::ISODate);
}

} // namespace

void setBizEra(const BizEra& era) {
    bizEraSlot() = era;
}

// An empty yearOf marks the table as unbound; the other pointers are not tested, so they must be
// bound together with it.
const BizEra& bizEra() {
    const BizEra& era = bizEraSlot();
    if (!era.yearOf) throw std::logic_error("faith calendar not bound");
    return era;
}

int FinanceEntry::year() const {
    const QDate d = parsedDayKey(date);
    return d.isValid() ? bizEra().yearOf(d) : 0;
}

int FinanceEntry::month() const {
    const QDate d = parsedDayKey(date);
    return d.isValid() ? bizEra().monthOf(d) : 0;
}

// Receipts are always replaced. A change that holds an empty string clears its field, while an
// absent one keeps the old value.
FinanceEntry FinanceEntry::copyWith(const QStringList& newReceipts, const Changes& changes) const {
    FinanceEntry copy = *this;
    copy.receipts = newReceipts;
    if (changes.date) copy.date = *changes.date;
    if (changes.repeat) copy.repeat = *changes.repeat;
    if (changes.repeatUntil) copy.repeatUntil = *changes.repeatUntil;
    if (changes.seriesId) copy.seriesId = *changes.seriesId;
    if (changes.source) copy.source = *changes.source;
    return copy;
}

QString MktChannel::label() const {
    QStringList parts;
    for (const QString& part : {platform, handle})
        if (!part.isEmpty()) parts.append(part);
    return parts.join(QStringLiteral(" · "));
}

bool FundAccount::isDefault() const {
    return id == QLatin1String("card") || id == QLatin1String("loan") || id == QLatin1String("bank");
}

QJsonObject FundAccount::toMap() const {
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("type"), type}};
}

// Only a missing key becomes "other"; a type that is present but empty stays empty.
FundAccount FundAccount::fromMap(const QVariantMap& map) {
    const auto text = [&map](const char* key) { return map.value(QString::fromLatin1(key)).toString(); };
    const QString type = map.contains(QStringLiteral("type")) ? text("type") : QStringLiteral("other");
    return {text("id"), text("name"), type};
}

// Weekly steps need no calendar, so they return before the anchor is computed.
QDate recurNth(const QDate& start, const QString& rule, int n) {
    if (rule == QLatin1String("weekly")) return start.addDays(7LL * n);
    return recurNth(recurAnchor(start), rule, n);
}

RecurAnchor recurAnchor(const QDate& start) {
    const BizEra& era = bizEra();
    const int y = era.yearOf(start);
    const int m = era.monthOf(start);
    return {start, y, m, era.monthStart(y, m).daysTo(start)};
}

// Any rule but weekly and yearly counts as monthly. Months are counted from zero: month 18 with n
// = 3 gives k = 20, so the next year's month 2. k must not go negative, as C++ division rounds
// toward zero. A day offset past the target month's end becomes its last day.
QDate recurNth(const RecurAnchor& anchor, const QString& rule, int n) {
    if (rule == QLatin1String("weekly")) return anchor.start.addDays(7LL * n);
    const BizEra& era = bizEra();
    const int steps = rule == QLatin1String("yearly") ? 19 * n : n;
    const int k = anchor.month - 1 + steps;
    const int targetYear = anchor.year + k / 19;
    const int targetMonth = k % 19 + 1;
    const QDate first = era.monthStart(targetYear, targetMonth);
    const qint64 length = first.daysTo(era.monthEndEx(targetYear, targetMonth));
    return first.addDays(anchor.offset < length ? anchor.offset : length - 1);
}

} // namespace zelvora
