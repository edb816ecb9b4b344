/*
 * Does the arithmetic and wording of the playback speed: slider positions, steps and wheel turns
 * become a multiplier, and multipliers become short texts. Slider positions are base-2 logarithms,
 * so equal distances mean equal ratios. Changes end in _bbSpdSet, which bounds and stores the
 * speed, emits changed and then gives the replay controller its new duration.
 */
#include "ui/research/orbit/orbit_speed_math.h"

#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_state.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

// About -9.97 and 3.58. They are set during static initialisation, so static initialisers in other
// files must not rely on them.
const double _kSpdL2Min = std::log2(kSpdMin);
const double _kSpdL2Max = std::log2(kSpdMax);

double _spdL2(double v, double min, double max) {
    if (std::isnan(v)) v = 1;
    return std::log2(std::clamp(v, min, max));
}

double _spdOfL2(double x) {
    // The dead zone makes ×1 easy to hit: positions within 0.06 of zero, speeds of roughly 0.96 to
    // 1.04, all give 1.
    if (std::isnan(x) || std::abs(x) < 0.06) return 1;
    return std::exp2(x);
}

double _spdMul(double a, double f) {
    const double c = std::clamp(a * f, kSpdMin, kSpdMax);
    // std::clamp lets a NaN through, so a bad factor leaves the speed as it was.
    if (std::isnan(c)) return a;
    return std::abs(c - 1) < 0.01 ? 1 : c;
}

namespace {
// The exponent of y's two-significant-digit form after rounding (0.0999 rounds to 0.10: -1).
int spdExp2(double y) {
    const QString e = QString::number(y, 'e', 1);
    return e.mid(e.indexOf(u'e') + 1).toInt();
}

// y with two significant digits, trailing zeros kept ("0.50"); 4 decimals where the short form
// would need an exponent.
QString spdTwoDigits(double y) {
    if (y == 0) return QStringLiteral("0.0");
    const int ex = spdExp2(y);
    if (ex < -6) return QString::number(y, 'f', 4);
    // For 0.05 the exponent is -2, which gives three decimals: "0.050".
    return QString::number(y, 'f', std::max(0, 1 - ex));
}
} // namespace

QString _spdLabel(double x) {
    const double y = std::abs(x);
    if (!std::isfinite(y)) return QStringLiteral("×—");
    QString t;
    // The limits sit where rounding would add a digit: 9.96 with one decimal would read "10.0", so
    // it takes the whole-number form, "10".
    if (y >= 9.95)
        t = QString::number(y, 'f', 0);
    else if (y >= 0.995)
        t = QString::number(y, 'f', 1);
    else if (y >= 0.0995)
        t = QString::number(y, 'f', 2);
    else {
        // Trailing zeros go, so "0.050" becomes "0.05"; the ".0" test keeps one decimal on a plain
        // zero.
        t = spdTwoDigits(y);
        while (t.contains(u'.') && !t.endsWith(QStringLiteral(".0")) && t.endsWith(u'0')) t.chop(1);
    }
    return QStringLiteral("×") + t;
}

double _spdWheelF(const QWheelEvent& e) {
    // One notch (120 units upward) stands for 100 px of scrolling up.
    const double dy = -wheelDy(e) / 120.0 * 100.0;
    if (dy == 0 || !std::isfinite(dy)) return 1;
    // Three notches up are held to two, giving 1.21; the same downward gives about 0.83.
    return std::pow(1.1, std::clamp(-dy / 100.0, -2.0, 2.0));
}

QString _spdPerEvText(double x) {
    const bool ko = l10n().uiLanguage() == u"ko";
    const bool minutes = x >= 90;
    const double v = minutes ? x / 60 : x;
    QString n;
    if (v >= 10)
        n = QString::number(v, 'f', 0);
    else if (v >= 1)
        n = QString::number(v, 'f', 1);
    else
        n = spdTwoDigits(v);
    if (ko) return QStringLiteral("사건당 약 ") + n + (minutes ? QStringLiteral("분") : QStringLiteral("초"));
    return l10n().tF(minutes ? QStringLiteral("≈{0} min per event") : QStringLiteral("≈{0} s per event"), {n});
}

std::optional<double> _bbSecPerEv(const _RsOrbitViewState& s) {
    const double sp = std::clamp(std::isnan(s.playSpeed) ? 1.0 : s.playSpeed, kSpdMin, kSpdMax);
    if (s.anim.bbOn) {
        // 5.58 s: the pour-out's share (0.31) of the replay's 18 s at ×1.
        const int after = s.anim.bbPostAll;
        if (after > 0) return 5.58 / sp / double(after);
        return std::nullopt;
    }
    // At ×1.5 with 30 events: 45 / 1.5 / 30 = 1 s each.
    const qsizetype n = s.seq.size();
    if (n > 1) return 45.0 / sp / double(n);
    return std::nullopt;
}

void _bbSpdSet(_RsOrbitViewState& s, double x) {
    if (std::isnan(x)) return;
    const double v = std::clamp(x, kSpdMin, kSpdMax);
    // Stops here when a step at a bound changes nothing, so holding the button there causes no
    // rebuilds.
    if (v == s.playSpeed) return;
    s.playSpeed = v;
    // The state is used again after this signal, so a directly connected slot must not destroy it.
    Q_EMIT s.changed();
    _OrbitAnimUi{s}._bbSpeedChanged();
}

void _OrbitAnimUi::_bbSpeedChanged() {
    _BbCtrl* c = s.anim.bbCtrl;
    if (!c) return;
    // A replay under way keeps its place and runs the rest at the new pace.
    const bool running = c->isAnimating();
    c->setDuration(_bbDur());
    if (running) c->forward(c->value());
}

void _bbSpdMul(_RsOrbitViewState& s, double f) { _bbSpdSet(s, _spdMul(s.playSpeed, f)); }

} // namespace zelvora
