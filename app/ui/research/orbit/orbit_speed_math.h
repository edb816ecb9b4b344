#pragma once

#include <QString>
#include <optional>

class QWheelEvent;

namespace zelvora {

class _RsOrbitViewState;

// The shared playback speed: a multiplier within these bounds; the slider works on its log2.
inline constexpr double kSpdMin = 0.001;
inline constexpr double kSpdMax = 12.0;
extern const double _kSpdL2Min;
extern const double _kSpdL2Max;

// log2 of v held within [min, max]; a value that is not a number counts as ×1.
double _spdL2(double v, double min, double max);
// 2^x, exactly 1 near the slider's ×1 position; not a number gives 1.
double _spdOfL2(double x);
// a·f held within the bounds; within 1 % of ×1 it is exactly ×1.
double _spdMul(double a, double f);
// "×12", "×1.6", "×0.80", "×0.05", "×0.001".
QString _spdLabel(double x);
// The speed factor of one wheel signal: 1.1 per 100 px upward, at most 1.21 either way.
double _spdWheelF(const QWheelEvent& e);
// "≈0.50 s per event", "사건당 약 3.1분".
QString _spdPerEvText(double seconds);

// Seconds per event at the present speed: of the replay's pour-out while it is shown (none without
// events after the pivot), else of the playback (none for fewer than two events).
std::optional<double> _bbSecPerEv(const _RsOrbitViewState& s);
// Sets the speed, held within the bounds; a value that is not a number changes nothing. Rebuilds
// only when the speed changed.
void _bbSpdSet(_RsOrbitViewState& s, double x);
void _bbSpdMul(_RsOrbitViewState& s, double f);

} // namespace zelvora
