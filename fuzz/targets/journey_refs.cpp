// A journey asset and a reference to it: the asset's text before the first NUL byte, then the
// item id, a second NUL, and the source text.
#include "support/fuzz_support.h"

#include "services/journeys/journeys.h"

using namespace zelvora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    const QList<QByteArray> parts = bytes.split('\0');
    const std::optional<Journey> journey = journeyFromAsset(parts.value(0));
    if (!journey) return 0;
    const QString refId = QString::fromUtf8(parts.value(1));
    const QString text = QString::fromUtf8(parts.value(2));
    const std::optional<JourneyTarget> target = journeyRefTarget({*journey}, refId, text);
    // A found stop lies within the journey, or is 0 for one without stops.
    if (target && (target->stopIndex < 0 || (target->stopIndex > 0 && target->stopIndex >= journey->stopIds.size())))
        __builtin_trap();
    return 0;
}
