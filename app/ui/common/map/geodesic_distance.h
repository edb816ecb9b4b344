#pragma once

namespace zelvora {

// Metres along the WGS-84 ellipsoid between two positions in degrees. Converges for every pair,
// nearly antipodal ones included; a pair that is not finite numbers measures 0.
double geodesicMetres(double lat1, double lng1, double lat2, double lng2);

} // namespace zelvora
