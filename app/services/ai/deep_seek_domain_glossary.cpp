#include "services/ai/deep_seek_service.h"

#include "services/settings/l10n_service.h"
#include "util/locale_table.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelvora {

QString DeepSeekService::_cleanDomainGlossary(const QString& answer) {
    static const QRegularExpression kLead(QStringLiteral(R"(^\s*(?:\d+\s*[.)]|[-*•])\s*)"));
    QStringList kept;
    for (const QString& raw : answer.split(QLatin1Char('\n'))) {
        QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        line.remove(kLead);
        line = line.trimmed();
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
    const QString ui = L10nService::instance().currentCode();
    const QString language = localeEnglishName(ui);
    const bool english = ui == QLatin1String("en");
    const QString right = english ? QStringLiteral("its English equivalent, or a short definition")
                                  : QStringLiteral("its English equivalent");
    const QString system =
        QStringLiteral("You build terminology glossaries. Output ONLY glossary lines, one per line, each written as "
                       "\"<term in %1> = <%2>\". No numbering, bullets, headings, code fences or explanations.")
            .arg(language, right);
    const QString user = QStringLiteral("Field or topic: %1\nGive exactly %2 distinct entries of this field, the most "
                                        "essential first.")
                             .arg(topic)
                             .arg(n);
    const QString answer = co_await _chat(system, user, 0.3);
    co_return _cleanDomainGlossary(answer);
}

} // namespace zelvora
