/*
 * Offers two entries with C linkage, so they can be looked up by plain name: the ABI number and a
 * pointer to GeographicLib's WGS-84 inverse solution in metres.
 */
#include "ui/common/map/geodesic_engine.h"

#include <GeographicLib/Geodesic.hpp>
#include <QtGlobal>

namespace {

double inverseMetres(double lat1, double lng1, double lat2, double lng2) {
    double metres = 0;
    GeographicLib::Geodesic::WGS84().Inverse(lat1, lng1, lat2, lng2, metres);
    return metres;
}

} // namespace

extern "C" Q_DECL_EXPORT int zelvora_geodesic_abi() {
    return zelvora::kGeodesicEngineAbi;
}

extern "C" Q_DECL_EXPORT ZelvoraGeodesicInverseFn zelvora_geodesic_engine() {
    return &inverseMetres;
}
