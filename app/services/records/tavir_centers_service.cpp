#include "services/records/tavir_centers_service.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

double TavirCentersService::km(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = M_PI / 180.0;
    const double sLat = std::sin((lat2 - lat1) * rad / 2);
    const double sLon = std::sin((lon2 - lon1) * rad / 2);
    const double h = sLat * sLat + std::cos(lat1 * rad) * std::cos(lat2 * rad) * sLon * sLon;
    // Rounding can lift h just above 1 for antipodes, where asin has no value.
    return 12742.0 * std::asin(std::sqrt(std::clamp(h, 0.0, 1.0)));
}

} // namespace zelvora
