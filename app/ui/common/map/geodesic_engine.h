#pragma once

// The ellipsoid's arithmetic is a library of its own beside the application, loaded at the first
// distance asked, so that a start does not load GeographicLib.

namespace zelvora {

// Raised whenever the entries below change, so that an engine library left from another build is
// refused instead of misread.
inline constexpr int kGeodesicEngineAbi = 1;

} // namespace zelvora

// The engine library's entries, found by name.
extern "C" {
using ZelvoraGeodesicAbiFn = int (*)();
// Metres along the WGS-84 ellipsoid between two positions in degrees, as the library gives them
// (NaN included); the caller has checked the positions.
using ZelvoraGeodesicInverseFn = double (*)(double lat1, double lng1, double lat2, double lng2);
using ZelvoraGeodesicEngineFn = ZelvoraGeodesicInverseFn (*)();
}
