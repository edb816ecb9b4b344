#include "services/ai/deep_seek_service.h"

#include "services/settings/l10n_service.h"
#include "services/ai/token_mask.h"
#include "services/ai/translation_prompt.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelvora {

QString DeepSeekService::_cleanGlossaryLines(const QString& answer) {
    // White space as JavaScript counts it; digits ASCII only.
    static const QString kWs =
        QStringLiteral("[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]*");
    static const QRegularExpression kLead(QStringLiteral("^") + kWs + QStringLiteral("([0-9]+[.)]") + kWs +
                                          QStringLiteral("|[-*\\x{2022}]") + kWs + QStringLiteral(")"));
    QStringList kept;
    for (const QString& raw : answer.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        const QRegularExpressionMatch lead = kLead.match(line);
        if (lead.hasMatch()) line = line.mid(lead.capturedEnd()).trimmed();
        if (line.startsWith(QStringLiteral("```")) || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString term = line.left(eq).trimmed();
        const QString rendering = line.mid(eq + 1).trimmed();
        if (term.isEmpty() || rendering.isEmpty()) continue;
        kept << term + QStringLiteral(" = ") + rendering;
    }
    return kept.join(QLatin1Char('\n'));
}

QCoro::Task<QString> DeepSeekService::generateDomainGlossary(QString topic, int count) {
    const int n = std::clamp(count, 5, 100);
    const QString lang = TranslationPrompt::_translationPromptFor(L10nService::instance().currentCode());
    const QString q = QStringLiteral("\"");
    const QString system =
        QStringLiteral("You are a bilingual terminology expert. Produce a glossary of the most important, commonly-used "
                       "technical terms for the given field. Respond with ONLY plain lines in the exact format ") +
        q + QStringLiteral("TERM = TRANSLATION") + q +
        QStringLiteral(", one per line, no numbering, no markdown, no headings, no extra text. TERM is the canonical term in ") +
        lang + QStringLiteral("; TRANSLATION is its standard English equivalent. If ") + lang +
        QStringLiteral(" is English, give the English term on both sides or a concise definition after ") + q +
        QStringLiteral("=") + q + QStringLiteral(".");
    const QString user = QStringLiteral("Field/topic: ") + topic + QStringLiteral("\nProduce exactly ") + QString::number(n) +
                         QStringLiteral(" distinct, non-overlapping glossary entries in ") + lang +
                         QStringLiteral(", most essential first. Format strictly: ") + q + lang +
                         QStringLiteral(" term = English term") + q + QStringLiteral(" per line.");
    QCoro::Task<QString> asking = _chat(system, user, 0.3);
    const QString answer = co_await std::move(asking);
    // Nothing was masked here, so a masking token in the answer is junk that no restore can mend.
    TokenMask::_guardTokens(answer);
    co_return _cleanGlossaryLines(answer);
}

} // namespace zelvora
