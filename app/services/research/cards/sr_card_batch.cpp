/*
 * Estimates what analysing a list of cards will cost and then runs the analysis with several
 * coroutines at once. prepare has to come before run, since it chooses the engine and sets the
 * spend limit that the workers obey. The workers share one position in the list, one stop flag and
 * one usage record, none of them locked, so they must resume on the same thread. Progress goes out
 * as a text with a change signal after each card.
 */
#include "services/research/cards/sr_card_batch.h"

#include "services/ai/usage/ai_prices.h"
#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/analysis/rev_usage_stats.h"
#include "services/library/bilingual_text.h"
#include "services/research/cards/sr_card_checks.h"
#include "services/research/cards/sr_card_engine.h"
#include "services/research/cards/sr_card_refresh.h"
#include "util/debug_log.h"

#include <cmath>
#include <vector>

namespace zelvora {

std::optional<AiPrice> srBatchPrice(const RevEngine& engine) {
    // A profile that has no price at the moment falls through to the price of the model.
    if (engine.profile)
        if (const std::optional<AiPrice> p = engine.profile->priceNow()) return p;
    return oaiPrice(engine.target.model);
}

double srBatchEstimate(int refreshCount, int buildCount, const AiPrice& price) {
    const auto cost = [&](std::pair<int, int> tokens) { return tokens.first * price.input + tokens.second * price.output; };
    // Prices are per million tokens. At 1 for input and 2 for output, two refreshes (6500 each)
    // and one build (15000) come to 28000 / 1e6 = 0.028.
    return (refreshCount * cost(kSrRefreshTokens) + buildCount * cost(kSrBuildTokens)) / 1e6;
}

double srSpendLimit(std::optional<double> stored) {
    // Infinity and NaN end up as 0 too, which the workers read as no limit.
    if (!stored || !std::isfinite(*stored) || *stored <= 0) return 0;
    return *stored;
}

SrCardBatch::SrCardBatch(const QList<SrCell>& cards, QString bookTitle, std::function<QString(const QString&)> chapterLabel,
                         QString scope)
    : _bookTitle(std::move(bookTitle)), _chapterLabel(std::move(chapterLabel)), _scope(std::move(scope)) {
    // Cards without a positive paragraph id are left out here, so n() and the totals count only
    // the rest.
    for (const SrCell& c : cards)
        if (c.pid > 0) _cards.append(c);
    _progress = QStringLiteral("0/") + QString::number(n());
}

SrCardBatch::Prep SrCardBatch::prepare() {
    _whyNot.clear();
    if (_cards.isEmpty()) {
        _whyNot = koOrE("분석할 셀이 없습니다", "No cells to analyze");
        return Prep::noCards;
    }
    const std::optional<RevRules> rules = revisionRules().ensure();
    // No message is set for this case; the caller has only the returned value to go by.
    if (!rules) return Prep::noPack;
    // Named, not bound: a lambda cannot capture a structured binding under every compiler we build with.
    const auto chosen = srCardEngine();
    const auto& engineId = chosen.first;
    const auto& model = chosen.second;
    const QList<RevEngine> engines = revEngines(rules);
    const auto found = std::find_if(engines.begin(), engines.end(), [&](const RevEngine& e) { return e.id == engineId; });
    if (found == engines.end()) {
        _whyNot = srEngineWhy(engineId);
        return Prep::noEngine;
    }
    _engine = found->withModel(model);
    _build = int(std::count_if(_cards.begin(), _cards.end(), [](const SrCell& c) { return srNeedsBuild(c); }));
    const std::optional<AiPrice> price = srBatchPrice(_engine);
    // An unknown price leaves the estimate empty but does not keep the batch from running.
    _estimate = price ? std::optional(srBatchEstimate(refreshCount(), _build, *price)) : std::nullopt;
    _limit = srSpendLimit(revisionRules().optNum(QStringLiteral("spend_limit_usd")));
    return Prep::ready;
}

QString SrCardBatch::engineName() const {
    const QString own = _engine.profile ? _engine.profile->name(koreanUi()) : QString();
    return own.trimmed().isEmpty() ? _engine.name : own;
}

void SrCardBatch::stop() {
    if (_stop || _finished) return;
    _stop = true;
    _tick();
}

QCoro::Task<> SrCardBatch::run() {
    // The shared counters still start afresh, for the screens that show them; the limit reads
    // this batch's own, which nothing else touches.
    revUsage().reset();
    _usage->reset();
    _done = _ok = _failed = _next = 0;
    _stop = false;
    _finished = false;
    _running = true;
    _progress = QStringLiteral("0/") + QString::number(n());
    _tick();
    std::vector<QCoro::Task<>> workers;
    // A QCoro task starts when it is called and runs to its first suspension, so the workers are
    // already under way together before the loop below awaits the first of them.
    for (int i = 0; i < kWorkers; ++i)
        workers.push_back(_worker());
    for (QCoro::Task<>& w : workers)
        co_await w;
    _tick();
    _running = false;
    _finished = true;
    emit changed();
}

QCoro::Task<> SrCardBatch::_worker() {
    for (;;) {
        if (_stop || _next >= n()) co_return;
        // Spend is tested only before a card is taken. With a limit of 1.00 and 0.99 spent another
        // card still starts, and cards in flight are not cut short, so the total can pass the
        // limit.
        if (_limit > 0 && _usage->usd >= _limit) {
            _stop = true;
            co_return;
        }
        // Taken before anything is awaited: no card runs twice.
        const SrCell card = _cards.at(_next++);
        SrRefreshOptions options;
        options.paraUid = card.paraUid;
        options.bookTitle = _bookTitle;
        options.chapterTitle = _chapterLabel ? _chapterLabel(card.ch) : QString();
        options.usage = _usage;
        _mostInFlight = std::max(_mostInFlight, ++_inFlight);
        bool ok = false;
        // An exception from one card is logged and counted as a failure; the worker then goes on
        // to the next card.
        try {
            QCoro::Task<bool> refreshing = srCardRefresh(card.pid, std::move(options));
            ok = co_await refreshing;
        } catch (const std::exception& e) {
            debugLog("SRB", QStringLiteral("card failed: pid=%1 error=%2").arg(card.pid).arg(QString::fromUtf8(e.what())));
        }
        --_inFlight;
        ++_done;
        ++(ok ? _ok : _failed);
        _tick();
    }
}

void SrCardBatch::_tick() {
    // The first line reads like "3/10 · ok 2 · failed 1"; the usage of this batch follows on a
    // second line.
    QString text = QString::number(_done) + u'/' + QString::number(n()) + QStringLiteral(" \u00B7 ") + koOrE("반영", "ok") +
                   u' ' + QString::number(_ok) + QStringLiteral(" \u00B7 ") + koOrE("실패", "failed") + u' ' +
                   QString::number(_failed);
    if (_stop) text += QStringLiteral(" \u00B7 ") + koOrE("멈추는 중", "stopping");
    text += u'\n' + revUsageLine(*_usage);
    _progress = text;
    emit changed();
}

} // namespace zelvora
