#include "services/mail/mail_template_fill.h"

#include "util/js_text.h"

#include <QSet>
#include <algorithm>

namespace zelvora {

namespace {

// Rebuilds `text` with every token replaced by what `replace` gives for its inner text (the
// token itself when it gives nothing).
template <class F> QString mtplEachToken(const QString& text, F replace) {
    QString out;
    out.reserve(text.size());
    qsizetype last = 0;
    bool any = false;
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        any = true;
        out += QStringView(text).mid(last, m.capturedStart() - last);
        if (const std::optional<QString> r = replace(m.captured(1))) out += *r;
        else out += m.capturedView();
        last = m.capturedEnd();
    }
    if (!any) return text;
    out += QStringView(text).mid(last);
    return out;
}

const QRegularExpression& mtplSpaceRunRe() {
    static const QRegularExpression re(QStringLiteral("[ \\t]{2,}"));
    return re;
}

QString mtplSeparatorClass() {
    return QStringLiteral("[") + jsSpaceClassMembers() + QStringLiteral("|·,/:–\\-]+");
}

const QRegularExpression& mtplLeadingSepRe() {
    static const QRegularExpression re(QStringLiteral("^") + mtplSeparatorClass());
    return re;
}

const QRegularExpression& mtplTrailingSepRe() {
    static const QRegularExpression re(mtplSeparatorClass() + QStringLiteral("$"));
    return re;
}

const QRegularExpression& mtplBarRunRe() {
    static const QRegularExpression re(QStringLiteral("(") + jsSpaceClass() + QStringLiteral("*[|·]") + jsSpaceClass() +
                                       QStringLiteral("*){2,}"));
    return re;
}

QString mtplTrimTrailing(const QString& line) {
    qsizetype n = line.size();
    while (n > 0 && isJsSpace(line.at(n - 1))) --n;
    return line.left(n);
}

} // namespace

const QRegularExpression& _tokenRe() {
    static const QRegularExpression re(QStringLiteral("\\{([^{}\\n]{1,32})\\}"));
    return re;
}

const QList<std::pair<QString, QString>>& mtplKoAliases() {
    static const QList<std::pair<QString, QString>> table = {
        {QStringLiteral("recipient_name"), QStringLiteral("수신자")},
        {QStringLiteral("company"), QStringLiteral("회사")},
        {QStringLiteral("my_name"), QStringLiteral("내이름")},
        {QStringLiteral("my_title"), QStringLiteral("내직함")},
        {QStringLiteral("my_company"), QStringLiteral("내회사")},
        {QStringLiteral("my_phone"), QStringLiteral("내전화")},
        {QStringLiteral("my_email"), QStringLiteral("내이메일")},
        {QStringLiteral("website"), QStringLiteral("웹사이트")},
        {QStringLiteral("date"), QStringLiteral("날짜")},
        {QStringLiteral("product"), QStringLiteral("제품")},
        {QStringLiteral("quantity"), QStringLiteral("수량")},
        {QStringLiteral("po_no"), QStringLiteral("주문번호")},
        {QStringLiteral("quote_no"), QStringLiteral("견적번호")},
        {QStringLiteral("amount"), QStringLiteral("금액")},
        {QStringLiteral("delivery_date"), QStringLiteral("납기")},
        {QStringLiteral("invoice_no"), QStringLiteral("송장번호")},
        {QStringLiteral("tracking_no"), QStringLiteral("운송장")},
        {QStringLiteral("due_date"), QStringLiteral("기한")},
        {QStringLiteral("meeting_time"), QStringLiteral("미팅일시")},
        {QStringLiteral("document"), QStringLiteral("서류")},
        {QStringLiteral("project"), QStringLiteral("프로젝트")},
    };
    return table;
}

const QStringList& mtplKeys() {
    static const QStringList keys = [] {
        QStringList k;
        for (const auto& [key, alias] : mtplKoAliases()) k << key;
        return k;
    }();
    return keys;
}

const QHash<QString, QString>& _koToKey() {
    static const QHash<QString, QString> inverse = [] {
        QHash<QString, QString> h;
        for (const auto& [key, alias] : mtplKoAliases()) h.insert(alias, key);
        return h;
    }();
    return inverse;
}

bool mtplIsDateKey(const QString& key) {
    return key == QLatin1String("date") || key == QLatin1String("delivery_date") || key == QLatin1String("due_date") ||
           key == QLatin1String("meeting_time");
}

std::optional<QString> mtplKeyOf(const QString& raw) {
    static const QSet<QString> keys(mtplKeys().begin(), mtplKeys().end());
    const QString t = jsTrimmed(raw);
    if (keys.contains(t)) return t;
    if (const auto it = _koToKey().constFind(t); it != _koToKey().constEnd()) return *it;
    return std::nullopt;
}

QString mtplCanonical(const QString& text) {
    return mtplEachToken(text, [](const QString& inner) -> std::optional<QString> {
        if (const auto key = mtplKeyOf(inner)) return QLatin1Char('{') + *key + QLatin1Char('}');
        return std::nullopt;
    });
}

QString mtplDisplay(const QString& text, const QString& lang) {
    if (lang != QLatin1String("ko")) return mtplCanonical(text);
    return mtplEachToken(text, [](const QString& inner) -> std::optional<QString> {
        if (const auto key = mtplKeyOf(inner)) return mtplTokenFor(*key, QStringLiteral("ko"));
        return std::nullopt;
    });
}

QString mtplTokenFor(const QString& key, const QString& lang) {
    if (lang == QLatin1String("ko"))
        for (const auto& [k, alias] : mtplKoAliases())
            if (k == key) return QLatin1Char('{') + alias + QLatin1Char('}');
    return QLatin1Char('{') + key + QLatin1Char('}');
}

QStringList mtplTokensIn(const QString& text) {
    QStringList out;
    auto it = _tokenRe().globalMatch(text);
    while (it.hasNext()) {
        const auto key = mtplKeyOf(it.next().captured(1));
        if (key && !out.contains(*key)) out << *key;
    }
    return out;
}

QString mtplFill(const QString& text, const MtplValues& values) {
    return mtplEachToken(text, [&](const QString& inner) -> std::optional<QString> {
        const auto key = mtplKeyOf(inner);
        if (!key) return std::nullopt;
        const auto v = values.constFind(*key);
        if (v == values.constEnd() || isJsBlank(*v)) return std::nullopt;
        return jsTrimmed(*v);
    });
}

std::optional<MtplTokenPos> mtplFindToken(const QString& text, const QString& key, int start) {
    const qsizetype from = std::clamp<qsizetype>(start, 0, text.size());
    auto it = _tokenRe().globalMatch(text, from);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (mtplKeyOf(m.captured(1)) == key) return MtplTokenPos{int(m.capturedStart()), int(m.capturedEnd())};
    }
    return std::nullopt;
}

QString mtplDateFor(const QString& lang, QDate date) {
    if (lang == QLatin1String("ko"))
        return QStringLiteral("%1년 %2월 %3일").arg(date.year()).arg(date.month()).arg(date.day());
    static const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};
    const int m = std::clamp(date.month(), 1, 12);
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(months[m - 1])).arg(date.year());
}

QString mtplRenderSignature(const QString& body, const MtplValues& values) {
    QString normal = body;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = normal.split(QLatin1Char('\n'));
    QStringList kept;
    for (const QString& line : lines) {
        const QStringList keys = mtplTokensIn(line);
        if (keys.isEmpty()) {
            kept << mtplTrimTrailing(line);
            continue;
        }
        const bool anyValue = std::any_of(keys.begin(), keys.end(), [&](const QString& k) {
            const auto v = values.constFind(k);
            return v != values.constEnd() && !isJsBlank(*v);
        });
        if (!anyValue) continue;
        QString filled = mtplEachToken(line, [&](const QString& inner) -> std::optional<QString> {
            const auto key = mtplKeyOf(inner);
            if (!key) return std::nullopt;
            return jsTrimmed(values.value(*key));
        });
        filled.replace(mtplSpaceRunRe(), QStringLiteral(" "));
        filled.remove(mtplLeadingSepRe());
        filled.remove(mtplTrailingSepRe());
        filled.replace(mtplBarRunRe(), QStringLiteral(" | "));
        if (!isJsBlank(filled)) kept << filled;
    }
    while (!kept.isEmpty() && isJsBlank(kept.first())) kept.removeFirst();
    while (!kept.isEmpty() && isJsBlank(kept.last())) kept.removeLast();
    return kept.join(QLatin1Char('\n'));
}

} // namespace zelvora
