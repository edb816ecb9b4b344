#include "ui/common/map/geodesic_distance.h"

#include "platform/engine_library.h"
#include "ui/common/map/geodesic_engine.h"

#include <cmath>

namespace zelvora {

namespace {

// Loaded at the first distance and kept: a map measures thousands in a row.
ZelvoraGeodesicInverseFn inverse() {
    static const ZelvoraGeodesicInverseFn fn = [] {
        EngineLibrary library(QStringLiteral("geodesic engine"), QStringLiteral("libapp_geodesic"),
                              "zelvora_geodesic_abi", kGeodesicEngineAbi, "zelvora_geodesic_engine");
        const auto entry = reinterpret_cast<ZelvoraGeodesicEngineFn>(library.entry());
        return entry ? entry() : nullptr;
    }();
    return fn;
}

} // namespace

double geodesicMetres(double lat1, double lng1, double lat2, double lng2) {
    if (!std::isfinite(lat1) || !std::isfinite(lng1) || !std::isfinite(lat2) || !std::isfinite(lng2)) return 0;
    // Latitudes beyond the poles are no places; the library would answer them with NaN.
    if (std::abs(lat1) > 90 || std::abs(lat2) > 90) return 0;
    // Without its engine (a broken installation, logged by the load) a distance measures 0.
    const ZelvoraGeodesicInverseFn fn = inverse();
    if (!fn) return 0;
    const double metres = fn(lat1, lng1, lat2, lng2);
    return std::isfinite(metres) ? metres : 0;
}

} // namespace zelvora
