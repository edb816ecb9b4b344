#pragma once

#include "services/records/journey_data.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zelvora {

// What the stop list's rows read of the screen that shows them, and the colours a stop is shown in.
class JourneyStopRows {
  public:
    static constexpr QRgb kGold = 0xFFB99A5B;
    static constexpr QRgb kGreen = 0xFF3E8E5E;
    static constexpr QRgb kTeal = 0xFF2F6F7E;

    virtual ~JourneyStopRows() = default;
    virtual const JourneyData& journey() const = 0;
    virtual const QList<JourneyStop>& _shown() const = 0;
    virtual int sel() const = 0;
    virtual bool isVisitedStop(int index) const = 0;
    virtual QString periodHeading(int index, bool drawer) const = 0;
    virtual QString pairText(const char* korean, const char* english) const = 0;
};

} // namespace zelvora
