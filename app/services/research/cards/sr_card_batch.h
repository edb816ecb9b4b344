#pragma once

#include "services/ai/usage/ai_price.h"
#include "services/analysis/rev_engine.h"
#include "services/research/grid/scripture_research_types.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

// Tokens a card is reckoned at before it runs: (input, output) for a refresh and for a build.
inline constexpr std::pair<int, int> kSrRefreshTokens{3500, 1500};
inline constexpr std::pair<int, int> kSrBuildTokens{9000, 3000};

// The engine's price: its profile's now, else its model's; none when neither is known.
std::optional<AiPrice> srBatchPrice(const RevEngine& engine);
// US$ for the counts at a price.
double srBatchEstimate(int refreshCount, int buildCount, const AiPrice& price);
// The stored spend limit as US$; 0 (no limit) for a missing, negative or unreadable one.
double srSpendLimit(std::optional<double> stored);

// One run of card analysis over many cards: three workers take the cards in turn until the list
// ends, the user stops, or the batch's own spend reaches its limit.
class SrCardBatch : public QObject {
    Q_OBJECT
  public:
    static constexpr int kWorkers = 3;
    enum class Prep { ready, noCards, noPack, noEngine };

    SrCardBatch(const QList<SrCell>& cards, QString bookTitle, std::function<QString(const QString&)> chapterLabel,
                QString scope);

    // Counts, engine, price, estimate and limit; what ends the batch before it runs otherwise.
    Prep prepare();
    // The message of a batch that cannot start (no cells, no engine); empty otherwise.
    QString whyNot() const { return _whyNot; }

    // Runs every card; ends when all three workers have ended.
    QCoro::Task<> run();
    // No new card starts; the cards in flight finish and are counted.
    void stop();

    const QList<SrCell>& cards() const { return _cards; }
    int n() const { return int(_cards.size()); }
    int buildCount() const { return _build; }
    int refreshCount() const { return n() - _build; }
    const RevEngine& engine() const { return _engine; }
    QString engineName() const;
    std::optional<double> estimate() const { return _estimate; }
    double limit() const { return _limit; }
    const QString& scope() const { return _scope; }
    int done() const { return _done; }
    int succeeded() const { return _ok; }
    int failed() const { return _failed; }
    bool stopping() const { return _stop; }
    bool running() const { return _running; }
    bool finished() const { return _finished; }
    const QString& progress() const { return _progress; }
    // This batch's engine use alone.
    const RevUsage& usage() const { return *_usage; }
    // The most cards that were running at one moment.
    int mostInFlight() const { return _mostInFlight; }

  Q_SIGNALS:
    void changed();

  private:
    QCoro::Task<> _worker();
    void _tick();

    QList<SrCell> _cards;
    QString _bookTitle;
    std::function<QString(const QString&)> _chapterLabel;
    QString _scope;
    QString _whyNot;
    int _build = 0;
    RevEngine _engine;
    std::optional<double> _estimate;
    double _limit = 0;
    int _done = 0;
    int _ok = 0;
    int _failed = 0;
    int _next = 0;
    int _inFlight = 0;
    int _mostInFlight = 0;
    bool _stop = false;
    bool _running = false;
    bool _finished = false;
    QString _progress;
    std::shared_ptr<RevUsage> _usage = std::make_shared<RevUsage>();
};

} // namespace zelvora
