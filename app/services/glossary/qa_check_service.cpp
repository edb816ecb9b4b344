/*
 * Picks the domain glossary a rule line belongs to and writes the line there. saveRule asks
 * ruleTarget for the glossary; that walks the candidates of ruleNames and looks for the term with
 * ruleIndex. The same ruleIndex then decides between replacing a line and appending one. The
 * glossary texts live in the app settings and are read anew for each step.
 */
#include "services/glossary/qa_check_service.h"

#include "services/glossary/glossary_lines.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"

namespace zelvora {

namespace {
bool qaIsProper(const QString& kind) { return kind == QLatin1String("proper"); }
} // namespace

QaCheckService& QaCheckService::instance() {
    static QaCheckService service;
    return service;
}

QStringList QaCheckService::ruleNames(const QString& kind) {
    const QString ui = L10nService::instance().uiLanguage().trimmed().toLower();
    // A Korean interface uses one fixed glossary per kind, without checking here that it exists.
    if (ui == QLatin1String("ko"))
        return {qaIsProper(kind) ? QStringLiteral("타비르 음차 규칙") : QStringLiteral("타비르 기본 용어집")};
    const AppSettings& s = appSettings();
    QStringList out;
    for (const QString& name : s.domainGlossaryNames()) {
        if (s.domainGlossaryTgt(name).trimmed().toLower() != ui) continue;
        const QString lower = name.toLower();
        const bool translit = lower.contains(QStringLiteral("음차")) || lower.contains(QLatin1String("translit"));
        // Splits the glossaries in two: those whose name says transliteration serve "proper", the
        // rest serve all other kinds.
        if (translit == qaIsProper(kind)) out << name;
    }
    return out;
}

int QaCheckService::ruleIndex(const QStringList& lines, const QString& kind, const QString& term) {
    int found = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = GlossaryLines::trimmed(lines.at(i));
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue;
        if (GlossaryLines::trimmed(line.left(eq)) != term) continue;
        found = i;
        // With the lines "A=1", "B=2", "A=3" the term "A" gives 0 here, while "proper" runs on and
        // gives 2.
        if (!qaIsProper(kind)) return i;
    }
    return found;
}

QString QaCheckService::ruleTarget(const QString& kind, const QString& term) {
    const QStringList names = ruleNames(kind);
    if (names.isEmpty()) return {};
    QString holder;
    for (const QString& name : names) {
        if (ruleIndex(GlossaryLines::split(appSettings().domainGlossaryContent(name)), kind, term) < 0) continue;
        if (!qaIsProper(kind)) return name;
        // Overwritten by later hits, so for "proper" the last glossary holding the term wins, in
        // line with ruleIndex.
        holder = name;
    }
    // A term that no glossary holds goes to the first candidate.
    return holder.isEmpty() ? names.first() : holder;
}

QString QaCheckService::saveRule(const QString& kind, const QString& term, const QString& line) {
    const QString target = ruleTarget(kind, term);
    if (target.isEmpty()) return {};
    AppSettings& s = appSettings();
    const QString text = s.domainGlossaryContent(target);
    QStringList lines = GlossaryLines::split(text);
    const int at = ruleIndex(lines, kind, term);
    QString next;
    if (at < 0) {
        // The three cases put exactly one line end between old text and new line: "a=1" and "b=2"
        // never run together, and no blank line arises.
        if (text.isEmpty())
            next = line;
        else if (text.endsWith(QLatin1Char('\n')))
            next = text + line;
        else
            next = text + QLatin1Char('\n') + line;
    } else {
        // A file written with Windows line ends keeps them on the replaced line.
        lines[at] = lines.at(at).endsWith(QLatin1Char('\r')) ? line + QLatin1Char('\r') : line;
        next = lines.join(QLatin1Char('\n'));
    }
    s.setDomainGlossary(target, next);
    return target;
}

} // namespace zelvora
