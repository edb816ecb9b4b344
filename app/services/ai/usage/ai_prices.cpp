/*
 * Finds the price of a model by name and time. aiPriceOf asks the user's profiles first, then
 * matches known name parts, and leaves the rest to the table in oaiPrice. A model that none of
 * them knows gives no price rather than zero.
 */
#include "services/ai/usage/ai_prices.h"

#include "services/ai/ai_request_rules.h"
#include "services/ai/revision_rules/revision_rules_store.h"

#include <QList>
#include <algorithm>

namespace zelvora {

std::optional<AiPrice> oaiPrice(const QString& model) {
    struct Row {
        const char* key;
        double input, output, cached;
    };
    static const QList<Row> table = [] {
        QList<Row> rows{
            {"gpt-5", 1.25, 10.0, 0.125},        {"gpt-5-mini", 0.25, 2.0, 0.025},
            {"gpt-5-nano", 0.05, 0.4, 0.005},     {"gpt-5-pro", 15.0, 120.0, 15.0},
            {"gpt-5.1", 1.25, 10.0, 0.125},       {"gpt-5.2", 1.75, 14.0, 0.175},
            {"gpt-5.4", 2.5, 15.0, 0.25},         {"gpt-5.4-pro", 30.0, 180.0, 30.0},
            {"gpt-5.4-mini", 0.75, 4.5, 0.075},   {"gpt-5.4-nano", 0.2, 1.25, 0.02},
            {"gpt-5.5", 5.0, 30.0, 0.5},          {"gpt-5.5-pro", 30.0, 180.0, 30.0},
            {"gpt-5.6-sol", 4.0, 20.0, 0.4},      {"gpt-5.6-terra", 2.0, 12.0, 0.2},
            {"gpt-5.6-luna", 0.2, 1.2, 0.02},     {"o3", 2.0, 8.0, 0.5},
            {"o4-mini", 1.1, 4.4, 0.275},         {"gpt-4.1", 2.0, 8.0, 0.5},
            {"gpt-4o", 2.5, 10.0, 1.25},
        };
        // Longer keys must come first: "gpt-5-mini" also starts with "gpt-5-" and would otherwise
        // get the "gpt-5" row.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const Row& a, const Row& b) { return qstrlen(a.key) > qstrlen(b.key); });
        return rows;
    }();
    const QString name = aiNormModel(model);
    for (const Row& row : table) {
        const QString key = QString::fromLatin1(row.key);
        if (name == key || name.startsWith(key + u'-')) return AiPrice{row.input, row.output, row.cached, 0};
    }
    return std::nullopt;
}

// True from Monday to Friday, 01:00 to 03:59 and 06:00 to 09:59 UTC, as whole hours are compared.
// aiPriceOf then doubles the price, so an input of 0.66 becomes 1.32.
bool aiDeepSeekPeak(const QDateTime& utc) {
    const QDateTime t = utc.toUTC();
    const int hour = t.time().hour();
    return t.date().dayOfWeek() <= 5 && ((hour >= 1 && hour <= 3) || (hour >= 6 && hour <= 9));
}

std::optional<AiPrice> aiPriceOf(const QString& model, const QDateTime& utcNow) {
    const QString m = model.toLower();
    // A matching profile without a current price does not end the search; the next profile and
    // then the built-in prices get their turn.
    for (const EngineProfile& p : revisionRules().profiles())
        if (p.model().toLower() == m)
            if (const std::optional<AiPrice> price = p.priceNow(utcNow)) return price;
    if (m.contains(QLatin1String("deepseek"))) {
        const double f = aiDeepSeekPeak(utcNow) ? 2 : 1;
        if (m.contains(QLatin1String("pro"))) return AiPrice{0.66, 1.98, 0.022, 0}.scaled(f);
        return AiPrice{0.15, 0.6, 0.003, 0}.scaled(f);
    }
    if (m.contains(QLatin1String("sonnet"))) return AiPrice{2.0, 10.0, 0.2, 2.5};
    if (m.contains(QLatin1String("haiku"))) return AiPrice{1.0, 5.0, 0.1, 1.25};
    // Has to follow the two tests above, because a name like "claude-sonnet" also contains
    // "claude".
    if (m.contains(QLatin1String("opus")) || m.contains(QLatin1String("claude"))) return AiPrice{4.0, 20.0, 0.2, 5.0};
    return oaiPrice(model);
}

} // namespace zelvora
