// The centres asset: every entry read or none, positions finite, nearest sorted.
#include "support/fuzz_support.h"

#include "services/records/tavir_centers_service.h"

#include <cmath>

using namespace zelvora;

// Parses the bytes as a list of centres, then checks their positions and the order of a nearest
// search over them.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::setUpProcess();
    const QList<TavirCenter> centres = TavirCentersService::parse(fuzz::bytesOf(data, size));
    for (const TavirCenter& c : centres) {
        if (!std::isfinite(c.lat) || !std::isfinite(c.lng)) __builtin_trap();
        (void)c.typeLabel(false);
        (void)c.photoKey();
    }
    const auto near = TavirCentersService::nearestIn(centres, 10, 37.5, 127.0);
    // Starting at 1 lets an empty or single result pass. The negated <= also traps on NaN, which a
    // plain > would let through.
    for (qsizetype i = 1; i < near.size(); ++i)
        if (!(near[i - 1].second <= near[i].second)) __builtin_trap();
    return 0;
}
