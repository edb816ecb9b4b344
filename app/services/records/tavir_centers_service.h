#pragma once

namespace zelvora {

// The faith's centres and places of the life map.
class TavirCentersService {
  public:
    // Great-circle kilometres between two positions in degrees (haversine, earth 6371 km).
    static double km(double lat1, double lon1, double lat2, double lon2);
};

} // namespace zelvora
