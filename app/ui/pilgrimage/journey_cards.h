#pragma once

#include "services/records/journey_data.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace zelvora {

// The journeys inside the pilgrimage journal: a folding header and one card per journey with its
// followed stops. Nothing shows while no journey is there.
class JourneyCards : public QWidget {
    Q_OBJECT
  public:
    JourneyCards(bool folded, std::function<void()> onHeader, QWidget* parent = nullptr);

    // Shows these journeys (what the load gives).
    void setJourneys(JourneyDataList journeys);
    // Stops of a journey that the journal has as visited.
    static int visitedStops(const JourneyData& journey);

  Q_SIGNALS:
    void loaded();

  private:
    QCoro::Task<> _load();
    void _build();

    bool _folded;
    std::function<void()> _onHeader;
    JourneyDataList _journeys;
    QVBoxLayout* _col = nullptr;
};

} // namespace zelvora
