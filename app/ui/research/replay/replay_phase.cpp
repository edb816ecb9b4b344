/*
 * Runs the replay's clock and works out from its progress t what the view shows: caption and
 * counts, the fade of the controls, and the dot under the pointer. _bbToggle starts, pauses and
 * resumes; _bb makes the controllers on first use and connects the listener that repeats a
 * finished run and announces changes. _bbNow counts in the dot lists that _bbEnsure builds, and
 * _bbHit searches the buffers left by the last fill.
 */
#include "ui/research/replay/replay_phase.h"

#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_speed.h"

#include <algorithm>
#include <cmath>

namespace zelvora {

qint64 _bbDurFor(double playSpeed) {
    // NaN would slip through the clamp. A speed of ×2 gives 9 s and ×12 gives 1.5 s, which is also
    // the floor.
    const double sp = std::isnan(playSpeed) ? 1.0 : std::clamp(playSpeed, kSpdMin, kSpdMax);
    return std::max<qint64>(1500000, std::llround(18000000.0 / sp));
}

int _bbDotAt(double u, int n) {
    if (n <= 0) return -1;
    // Reverses the even spacing of appear in _bbEnsure: with 5 dots, half of kBbKeySpan gives 0.5
    // * 4 = 2. Past the span the last dot stays, and clamping before the cast keeps the value
    // within int.
    const double k = std::floor(u / kBbKeySpan * (n - 1));
    return int(std::clamp(std::isnan(k) ? 0.0 : k, 0.0, double(n - 1)));
}

qint64 _OrbitAnimUi::_bbDur() const { return _bbDurFor(s.playSpeed); }

double _OrbitAnimUi::_bbS0() const { return s.anim.bbPostOnly ? kBbPourAt : 0.0; }

_BbCtrl* _OrbitAnimUi::_bb() {
    _OrbAnim& a = s.anim;
    if (!a.bbCtrl) {
        a.bbCtrl = new _BbCtrl(_bbDur(), &s);
        _bbListen(a.bbCtrl);
    }
    if (!a.bbPulse) a.bbPulse = new _BbCtrl(1000000, &s);
    return a.bbCtrl;
}

void _OrbitAnimUi::_bbListen(_BbCtrl* c) {
    // The lambda takes the state, not this, because _OrbitAnimUi objects are made on the spot
    // around a state, as below. With c as context the connection ends with it.
    _RsOrbitViewState* st = &s;
    QObject::connect(c, &_BbCtrl::statusChanged, c, [st, c](_BbCtrl::Status status) {
        _OrbAnim& a = st->anim;
        if (status == _BbCtrl::Status::completed && st->repeat && a.bbOn && a.bbMounted)
            c->forward(_OrbitAnimUi{*st}._bbS0());
        if (a.bbMounted) Q_EMIT st->changed();
    });
}

_BbNow _OrbitAnimUi::_bbNow(double t) const {
    const _OrbAnim& a = s.anim;
    const QString P = QString::number(s.params.pivotYear);
    const bool ko = l10n().uiLanguage() == QLatin1String("ko");
    auto cap = [&](const QString& koText, const char* en) {
        return ko ? koText : l10n().tF(QString::fromUtf8(en), {P});
    };
    const int pre = int(a.bbPre.size()), post = int(a.bbPost.size());
    _BbNow now;
    // An empty list gives k = -1, so shown is 0 and no event is set. total counts the dots left
    // after the cap, not the events.
    auto at = [&](const BbDots& list, double u) {
        const int k = _bbDotAt(u, int(list.size()));
        if (k >= 0) now.event = list[size_t(k)].event;
        now.shown = k + 1;
        now.total = int(list.size());
    };
    if (t < kBbGather) {
        now.caption = cap(QStringLiteral("① ") + P + QStringLiteral(" 이전 사건이 모여듭니다"), "① Events before {0} gather in");
        at(a.bbPre, t / kBbGather);
    } else if (t < 0.5) {
        now.caption = cap(QStringLiteral("① ") + P + QStringLiteral(" 로 빨려 듭니다"), "① Drawn into {0}");
        now.shown = now.total = pre;
    } else if (t < 0.55) {
        now.caption = cap(QStringLiteral("② 모든 빛이 ") + P + QStringLiteral(" 로 사라집니다"), "② All light vanishes into {0}");
        now.total = post;
    } else if (t < kBbPourAt) {
        now.caption = cap(QStringLiteral("② 한 점의 빛 — ") + P, "② A single point of light — {0}");
        now.total = post;
    } else {
        if (t < 0.95)
            now.caption = cap(QStringLiteral("③ ") + P + QStringLiteral(" 이후 사건이 쏟아져 나옵니다"),
                              "③ Events after {0} pour out");
        else
            now.caption = ko ? QStringLiteral("③ 모두 쏟아져 나왔습니다") : l10n().tE(QStringLiteral("③ Everything has poured out"));
        at(a.bbPost, std::clamp((t - kBbPourAt) / kBbPour, 0.0, 1.0));
    }
    return now;
}

void _OrbitAnimUi::_bbResume() {
    _BbCtrl* c = _bb();
    if (c->isAnimating()) return;
    c->setDuration(_bbDur());
    // A finished run starts over; a paused one goes on from where it stands, at the speed now set.
    c->forward(c->value() >= 1 ? _bbS0() : c->value());
}

bool _OrbitAnimUi::_bbRunning() const { return s.anim.bbCtrl && s.anim.bbCtrl->isAnimating(); }

double _OrbitAnimUi::_bbUiFade(double t) const {
    auto S = [](double x) {
        x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0);
        return x * x * (3 - 2 * x);
    };
    if (t < 0.5 || s.anim.bbPostOnly) return 1;
    // Falls smoothly from 1 to 0.15 within 0.04 of progress: at t = 0.52, S(0.5) is 0.5 and the
    // result 0.575.
    if (t < kBbPourAt) return 1 - 0.85 * S((t - 0.5) / 0.04);
    return 0.15 + 0.85 * S((t - kBbPourAt) / 0.07);
}

bool _OrbitAnimUi::_bbDarkUi() const { return zelvora::_bbDarkUi(s); }

void _OrbitAnimUi::_bbToggle() {
    _BbCtrl* c = _bb();
    _OrbAnim& a = s.anim;
    if (s.playing) _stopPlay(s);
    if (a.bbOn) {
        if (!c->isAnimating())
            _bbResume();
        else
            c->stop();
        Q_EMIT s.changed();
        return;
    }
    a.bbOn = true;
    s.hovNode.reset();
    s.hov3 = -1;
    s.sel3 = -1;
    a.bbHov = -1;
    a.bbPinned = false;
    c->setDuration(_bbDur());
    // Must come before _bbS0, which reads the bbPostOnly that the scene build sets.
    _bbEnsure();
    c->forward(_bbS0());
    a.bbPulse->repeat();
    Q_EMIT s.changed();
}

void _OrbitAnimUi::_bbExit() {
    _OrbAnim& a = s.anim;
    if (a.bbCtrl) {
        a.bbCtrl->stop();
        a.bbCtrl->setValue(0);
    }
    if (a.bbPulse) a.bbPulse->stop();
    a.bbOn = false;
    a.bbHov = -1;
    a.bbPinned = false;
    if (!a.bbPick.isEmpty()) {
        a.bbPick.clear();
        // The revision is part of the scene key, so the next _bbEnsure builds the scene without
        // the pick.
        ++a.bbPickRev;
    }
    Q_EMIT s.changed();
}

int _OrbitAnimUi::_bbHit(QPointF point) const {
    const _BbBuf& b = *s.anim.bbBuf;
    const int n = std::min(b.drawn, b.dotRoom());
    const double px = point.x(), py = point.y();
    int best = -1;
    double bestD = 0;
    for (int i = 0; i < n; ++i) {
        // Small dots are easier to reach: size 2 gives 9 px, size 6 gives 11. Where reaches
        // overlap the nearest centre wins, and on a tie the lower index.
        const double R = std::max(9.0, b.size[size_t(i)] + 5);
        const double dx = b.x[size_t(i)] - px, dy = b.y[size_t(i)] - py;
        const double d2 = dx * dx + dy * dy;
        if (d2 <= R * R && (best < 0 || d2 < bestD)) best = i, bestD = d2;
    }
    return best;
}

} // namespace zelvora
