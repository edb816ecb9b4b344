#include "services/import/format_guard.h"

#include "services/import/import_text.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

const QString kCenterMark = QStringLiteral("{center}");
const QString kParagraphBreak = QStringLiteral("\n\n");

// One to four ideographic spaces or braille blanks opening a paragraph.
const QRegularExpression& guardLeadRe() {
    static const QRegularExpression re(QStringLiteral("^[\u3000\u2800]{1,4}"));
    return re;
}

// A whole paragraph in one mark; the last "}" closes it, so the body may hold braces and breaks.
const QRegularExpression& guardWrapRe() {
    static const QRegularExpression re(QStringLiteral("^\\{(h1|h2|fn):([\\s\\S]*)\\}\\z"));
    return re;
}

} // namespace

FormatGuardState FormatGuard::protect(const QString& text) {
    FormatGuardState state;
    QString rest = text;
    if (rest.startsWith(kCenterMark)) {
        state.centered = true;
        rest = rest.mid(kCenterMark.size());
    }
    QStringList bodies;
    for (const QString& paragraph : rest.split(kParagraphBreak)) {
        const QRegularExpressionMatch lead = guardLeadRe().match(paragraph);
        const QString afterLead = lead.hasMatch() ? paragraph.mid(lead.capturedLength()) : paragraph;
        state.leads << (lead.hasMatch() ? lead.captured() : QString());
        const QRegularExpressionMatch wrap = guardWrapRe().match(importTrimmed(afterLead));
        state.kinds << (wrap.hasMatch() ? wrap.captured(1) : QString());
        bodies << (wrap.hasMatch() ? wrap.captured(2) : afterLead);
    }
    state.text = bodies.join(kParagraphBreak);
    return state;
}

QString FormatGuard::restore(const QString& answer, const FormatGuardState& state) {
    QStringList parts = answer.split(kParagraphBreak);
    const qsizetype marked = std::min(parts.size(), state.kinds.size());
    for (qsizetype i = 0; i < marked; ++i) {
        QString& part = parts[i];
        if (!state.kinds.at(i).isEmpty()) part = QLatin1Char('{') + state.kinds.at(i) + QLatin1Char(':') + importTrimmed(part) + QLatin1Char('}');
        part = state.leads.value(i) + part;
    }
    const QString joined = parts.join(kParagraphBreak);
    return state.centered ? kCenterMark + joined : joined;
}

} // namespace zelvora
