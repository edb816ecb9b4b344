#pragma once

#include "services/ai/usage/ai_price.h"
#include "services/ai/ai_request_rules.h"
#include "services/analysis/rev_plan.h"
#include "util/state_error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

// Where an analysis request goes. The key is a secret: it never reaches a log.
struct RevTarget {
    QString url;
    QString key;
    QString model;
    // Anthropic Messages format; chat completions otherwise.
    bool anthropic = false;
};

// A failure of the engine call that the screens show after "엔진 오류" / "Engine error" and ": ".
class RevDrop : public StateError {
  public:
    using StateError::StateError;
};

// Running counters of the analysis answers since the last reset.
struct RevUsage {
    qint64 calls = 0;
    qint64 inTok = 0;
    qint64 cacheWriteTok = 0;
    qint64 cacheReadTok = 0;
    qint64 outTok = 0;
    qint64 cacheMisses = 0;
    double usd = 0;
    bool unpriced = false;

    void reset() { *this = RevUsage(); }
};
RevUsage& revUsage();

struct RevCallOptions {
    std::optional<QString> effort;
    // Off for the talks: no JSON response format whatever the request rule says.
    bool json = true;
    std::optional<int> maxTokens;
    bool retryOnLength = false;
    // Counters of a caller's own (a card batch), counted besides the shared ones.
    std::shared_ptr<RevUsage> alsoCount;
};

using RevPrice = AiPrice;

// One analysis request with its retries: effort refused, an unsupported parameter (once each),
// an answer cut at the token limit. Consent comes first, so no analysis request leaves without it.
// Records the usage and gives the answer untrimmed. `messages` is a list of {"role", "content"}
// objects. Keys go only to endpoints that may receive them.
QCoro::Task<QString> revCallEngine(RevTarget target, RevPlan plan, nlohmann::ordered_json messages,
                                   QString cellLabel, RevCallOptions options = {});

bool revIsDeepSeek(const QString& url);
// The vendor of a key of a recognisable form that does not belong to the URL's host; none when
// the key or the URL is empty, the key has no known form or the host fits.
std::optional<QString> revKeyMismatch(const QString& url, const QString& key);
// The price of a model: an engine profile's, else the built-in ones; none when it is not known.
std::optional<RevPrice> _price(const QString& model, const QDateTime& utcNow);
// Adds the answer's usage to the counters (and to `also`) and appends its line to
// "revision_usage.csv". Never throws.
void revLogUsage(const QString& model, const QString& cellLabel, const nlohmann::ordered_json& answer,
                 RevUsage* also = nullptr);
// The folder of the revision data files ("revision_usage.csv", "revision_talk", …).
QString revDataDir();

// The whole-response limit of the calls; tests shorten it.
void revSetTimeoutForTests(std::optional<std::chrono::seconds> limit);

} // namespace zelvora
