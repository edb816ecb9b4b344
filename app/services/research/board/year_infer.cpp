#include "services/research/board/year_infer.h"

#include "services/research/board/research_periods.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QDate>
#include <QRegularExpression>
#include <array>
#include <bitset>

namespace zelvora {
namespace {

// The patterns were written for ECMAScript: \s is spelled as its class and \d as ASCII digits.
QString yrJs(QString pattern) {
    pattern.replace(QStringLiteral("\\s"), jsSpaceClass());
    pattern.replace(QStringLiteral("\\d"), QStringLiteral("[0-9]"));
    return pattern;
}

const QRegularExpression& yrRx() {
    static const QRegularExpression re(
        yrJs(QStringLiteral("(?<![0-9가-힣A-Za-z])(1[0-9]{3}|20[0-4][0-9]|[5-9][0-9]{2})\\s*년(?:\\s*(\\d{1,2})\\s*월)?"
                            "(?:\\s*(\\d{1,2})\\s*일)?")));
    return re;
}

struct YrCtx {
    QRegularExpression rx;
    const char* ko;
    const char* en;
};

const std::array<YrCtx, 3>& yrCtx() {
    static const std::array<YrCtx, 3> table = {{
        {QRegularExpression(yrJs(QStringLiteral("서거\\s*(이후|뒤|후)|별세\\s*(뒤|후)|수호자\\s*서거\\s*이후"))),
         "수호자 서거 이후(1957-11 이후)", "After the Guardian's passing (after 1957-11)"},
        {QRegularExpression(yrJs(QStringLiteral("가람회의\\s*(선출|구성|첫|제\\d+차)"))), "1963 이후", "After 1963"},
        {QRegularExpression(yrJs(QStringLiteral("7년\\s*계획|십년\\s*(성업|계획)|10년\\s*성업"))), "형성 2기 전후",
         "Around the second epoch of the Formative Age"},
    }};
    return table;
}

// The grade mark at the start of a text is either head of the period rules, with its white space.
QString yrWithoutGradeHead(const QString& text) {
    qsizetype len = rsKoGradeHeadLen(text);
    if (len < 0) len = rsEnGradeHeadLen(text);
    return len < 0 ? text : text.mid(len);
}

int yrNumber(QStringView digits) {
    return digits.isEmpty() ? 0 : digits.toInt();
}

} // namespace

std::optional<RsYearGuess> rsInferYear(const QStringList& texts) {
    QStringList cleaned;
    cleaned.reserve(texts.size());
    for (const QString& t : texts)
        cleaned << yrWithoutGradeHead(t);
    const QString joined = cleaned.join(QLatin1Char('\n'));

    // The editor asks at every keystroke: views instead of copies, and the years as bits.
    constexpr int kFirstYear = 500, kLastYear = 2100;
    std::optional<RsYearGuess> first;
    std::bitset<kLastYear - kFirstYear + 1> years;
    for (auto it = yrRx().globalMatch(joined); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int year = m.capturedView(1).toInt();
        if (year < kFirstYear || year > kLastYear) continue;
        int month = yrNumber(m.capturedView(2));
        if (month < 1 || month > 12) month = 0;
        int day = yrNumber(m.capturedView(3));
        if (month == 0 || day < 1 || day > 31) day = 0;
        years.set(size_t(year - kFirstYear));
        if (!first) {
            first = RsYearGuess{};
            first->year = QString::number(year);
            if (month) first->month = QString::number(month);
            if (day) first->day = QString::number(day);
        }
    }
    if (first) {
        first->yearCount = int(years.count());
        first->unique = first->yearCount == 1;
        return first;
    }
    for (const YrCtx& c : yrCtx()) {
        if (!c.rx.match(joined).hasMatch()) continue;
        RsYearGuess hint;
        hint.hint = QString::fromUtf8(c.ko);
        return hint;
    }
    return std::nullopt;
}

QString RsYearGuess::label() const {
    QStringList parts;
    if (!year.isEmpty()) parts << year + QStringLiteral("년");
    if (!month.isEmpty()) parts << month + QStringLiteral("월");
    if (!day.isEmpty()) parts << day + QStringLiteral("일");
    return parts.join(QLatin1Char(' '));
}

QString RsYearGuess::shown() const {
    const L10nService& l = l10n();
    bool yOk = false, mOk = false, dOk = false;
    const int y = year.toInt(&yOk);
    if (l.uiLanguage() == u"ko" || !yOk) return label();
    const int m = month.toInt(&mOk);
    if (!mOk) return QString::number(y);
    const int d = day.toInt(&dOk);
    // A day the calendar does not have (30 February) shows as its month: the mention is kept
    // as written, but there is no such date to format.
    if (!dOk || !QDate(y, m, d).isValid()) return l.yearMonth(y, m);
    return l.fullDate(QDate(y, m, d));
}

QString RsYearGuess::hintShown() const {
    if (l10n().uiLanguage() == u"ko") return hint;
    for (const YrCtx& c : yrCtx())
        if (hint == QString::fromUtf8(c.ko)) return l10n().tE(QString::fromUtf8(c.en));
    return l10n().tE(hint);
}

} // namespace zelvora
