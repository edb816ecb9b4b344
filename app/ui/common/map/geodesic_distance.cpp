#include "ui/common/map/geodesic_distance.h"

#include <GeographicLib/Geodesic.hpp>
#include <cmath>

namespace zelvora {

double geodesicMetres(double lat1, double lng1, double lat2, double lng2) {
    if (!std::isfinite(lat1) || !std::isfinite(lng1) || !std::isfinite(lat2) || !std::isfinite(lng2)) return 0;
    // Latitudes beyond the poles are no places; the library would answer them with NaN.
    if (std::abs(lat1) > 90 || std::abs(lat2) > 90) return 0;
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lng1, lat2, lng2, metres);
    return std::isfinite(metres) ? metres : 0;
}

} // namespace zelvora
