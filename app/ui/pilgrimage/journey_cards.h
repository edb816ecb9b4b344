#pragma once

#include "services/records/journey_data.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace zelvora {

// The journeys inside the pilgrimage journal: a folding header and one card per journey with its
// cover, its places and how many of them are visited. Nothing shows while no journey is there.
class JourneyCards : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCover = 56;
    static constexpr int kCoverDecode = 168;
    // Stops of two journeys this close in both coordinates share a cover photo.
    static constexpr double kNearDegrees = 0.3;

    JourneyCards(bool folded, std::function<void()> onHeader, QWidget* parent = nullptr);

    // Shows these journeys (what the load gives).
    void setJourneys(JourneyDataList journeys);
    // Stops of a journey that the journal has as visited.
    static int visitedStops(const JourneyData& journey);
    // The cover photo's asset: the journey's first stop photo, else a photo of another journey's
    // stop near one of its stops; none when neither is there.
    static std::optional<QString> _cover(const JourneyData& journey, const QList<JourneyData>& all);
    // The name of the cover icon: the route for the founder's journeys, else the globe.
    static QString coverIconName(const JourneyData& journey);
    static QPixmap _coverIcon(const JourneyData& journey);
    // The first load has ended (`loaded` may already have been emitted, even inside the constructor).
    bool hasLoaded() const { return _hasLoaded; }

  Q_SIGNALS:
    void loaded();
    // The cards were made again (visited counts read afresh).
    void rebuilt();

  private:
    QCoro::Task<> _load();
    QCoro::Task<> _open(JourneyData journey);
    void _build();
    QPixmap _coverOf(const JourneyData& journey);

    bool _folded;
    bool _hasLoaded = false;
    std::function<void()> _onHeader;
    JourneyDataList _journeys;
    QVBoxLayout* _col = nullptr;
    QHash<QString, QPixmap> _covers;
};

} // namespace zelvora
