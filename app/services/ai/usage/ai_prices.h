#pragma once

#include "services/ai/usage/ai_price.h"

#include <QString>
#include <optional>

namespace zelvora {

// The chat-completions price list by normalised model name; dated or suffixed names take the
// longest key they begin with (followed by "-").
std::optional<AiPrice> oaiPrice(const QString& model);
// Monday to Friday UTC, 01:00–03:59 and 06:00–09:59.
bool aiDeepSeekPeak(const QDateTime& utc);
// The price the usage logs use: the first engine profile of that model with a price now, then the
// built-in vendor prices, then `oaiPrice`.
std::optional<AiPrice> aiPriceOf(const QString& model, const QDateTime& utcNow);
inline std::optional<AiPrice> aiPriceOf(const QString& model) {
    return aiPriceOf(model, aiUtcNow());
}

} // namespace zelvora
