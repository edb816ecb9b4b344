/*
 * Turns the usage object of one AI answer into a line of the translation usage CSV. `log` reads
 * the token counts under the field names of several providers, prices them with `aiPriceOf`, and
 * hands nine formed fields to `appendUsageCsvLine`. Standard exceptions end in the debug log, so
 * the caller's translation work goes on.
 */
#include "services/ai/usage/translation_usage_log.h"

#include "services/ai/usage/ai_prices.h"
#include "services/ai/ai_request_rules.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/ai/usage/usage_csv.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

namespace zelvora {

QString TranslationUsageLog::path() {
    return revisionRules().dataDir() + u'/' + kFileName;
}

void TranslationUsageLog::log(const QString& model, const nlohmann::ordered_json& usage, const QString& stopReason) {
    if (!usage.is_object()) return;
    try {
        // Hit and miss counts split the prompt in two: hit 800 and miss 200 give `cachedRead` 800
        // and `input` 200, so cached tokens are not priced a second time as fresh input.
        qint64 input = 0;
        qint64 cachedRead = 0;
        if (usage.contains("prompt_cache_hit_tokens")) {
            cachedRead = aiTokenField(usage, "prompt_cache_hit_tokens");
            input = aiTokenField(usage, "prompt_cache_miss_tokens");
        } else {
            cachedRead = aiTokenField(usage, "cache_read_input_tokens");
            input = aiTokenField(usage, "input_tokens") + aiTokenField(usage, "prompt_tokens");
        }
        const qint64 cacheWrite = aiTokenField(usage, "cache_creation_input_tokens");
        qint64 output = aiTokenField(usage, "output_tokens") + aiTokenField(usage, "completion_tokens");
        // When `oaiUsage` recognises the object its three figures replace those above;
        // `cacheWrite` has no counterpart there and stays.
        if (const std::optional<OaiUsage> detail = oaiUsage(usage)) {
            input = detail->input;
            cachedRead = detail->cached;
            output = detail->output;
        }
        const QDateTime now = aiUtcNow();
        // The moment that picks the price is also the one written to the line. Without a known
        // price the last field stays empty, which differs from a cost of 0.0000.
        const std::optional<AiPrice> price = aiPriceOf(model, now);
        const QString usd = price ? QString::number(price->costOf(input, output, cachedRead, cacheWrite), 'f', 4) : QString();
        // Milliseconds, and microseconds only when there are any.
        const QDateTime local = now.toLocalTime();
        // The order must match `kHeader`. Cache writes come before cache reads here, the reverse
        // of the `costOf` arguments.
        const QStringList fields{usageCsvField(isoTime(local, 3)),
                                 usageCsvField(model),
                                 QStringLiteral("\"\""),
                                 QString::number(input),
                                 QString::number(cacheWrite),
                                 QString::number(cachedRead),
                                 QString::number(output),
                                 usageCsvField(stopReason),
                                 usd};
        if (!appendUsageCsvLine(path(), kHeader, fields)) debugLog("AIU", QStringLiteral("usage line not written"));
    } catch (const std::exception& e) {
        debugLog("AIU", QStringLiteral("usage not logged: ") + QString::fromUtf8(e.what()));
    }
}

} // namespace zelvora
