/*
 * Builds the control bars of the orbit view and runs the playback that moves its progress from 0
 * to 1. The bars and the ticker share one _RsOrbitViewState: controls write to it and its changed
 * signal announces the new values. The ticker, a child of that state, calls _orbPlayTick while
 * playing. A bar's refresh goes the other way, copying the state into the widgets with slider
 * signals blocked, so that showing a value does not set it. Language, theme and optional buttons
 * are settled in the constructors, and styleKey names those choices.
 */
#include "ui/research/orbit/orbit_bars.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_speed.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Being a child of the state, the ticker is deleted with it, so the reference it keeps does not
// outlive its target. The precise timer type matters at 16 ms, about 60 ticks a second, where Qt's
// default coarse timer may drift by some 5%.
_OrbPlayTicker::_OrbPlayTicker(_RsOrbitViewState& s) : QObject(&s), _s(s) {
    setObjectName(QStringLiteral("orbPlayTicker"));
    _timer.setInterval(16);
    _timer.setTimerType(Qt::PreciseTimer);
    connect(&_timer, &QTimer::timeout, this, &_OrbPlayTicker::fire);
}

// Takes a new start moment, so fire hands over the time since this call. playLast is measured on
// the same scale and has to be zeroed along with it, as _togglePlay does.
void _OrbPlayTicker::restart() {
    _start = _bbClock();
    _timer.start();
}

void _OrbPlayTicker::stop() { _timer.stop(); }

void _OrbPlayTicker::fire() { _orbPlayTick(_s, _bbClock() - _start); }

// The state has no pointer to its ticker; it is looked up by type among the direct children, which
// keeps it to one per state. With make false the result may be null, so a stop does not create a
// ticker just to halt it.
_OrbPlayTicker* _orbPlayTicker(_RsOrbitViewState& s, bool make) {
    auto* t = s.findChild<_OrbPlayTicker*>(QString(), Qt::FindDirectChildrenOnly);
    if (!t && make) t = new _OrbPlayTicker(s);
    return t;
}

// Leaves progress where it is, so the next _togglePlay carries on from the same point.
void _stopPlay(_RsOrbitViewState& s) {
    s.playing = false;
    if (auto* t = _orbPlayTicker(s)) t->stop();
    Q_EMIT s.changed();
}

void _togglePlay(_RsOrbitViewState& s) {
    if (s.playing) {
        _stopPlay(s);
        return;
    }
    // The playback and the replay exclude each other.
    if (s.anim.bbOn) _OrbitAnimUi{s}._bbExit();
    // Playback that has reached the end starts over. The negated test also catches a NaN progress,
    // which a plain >= 1 would let through.
    if (!(s.progress < 1)) s.progress = 0;
    s.playing = true;
    auto* t = _orbPlayTicker(s, true);
    // Zero marks that no tick has come yet: the first one then adds no time and only sets the
    // reference for the second.
    t->playLast = 0;
    t->restart();
    Q_EMIT s.changed();
}

// Advances progress by the time since the previous tick, e being the time since the ticker's
// restart. At the end it wraps to 0 when repeat is on; otherwise it holds at 1 and stops the
// timer.
void _orbPlayTick(_RsOrbitViewState& s, qint64 e) {
    auto* t = _orbPlayTicker(s, true);
    // A clock read that went back adds nothing.
    const double dt = t->playLast == 0 ? 0.0 : std::max(0.0, double(e - t->playLast) / 1e6);
    // Stored before the playing check, so a tick that arrives while paused still moves the
    // reference and its time is not added later.
    t->playLast = e;
    if (!s.playing) return;
    const double speed = std::isnan(s.playSpeed) ? 1.0 : std::clamp(s.playSpeed, kSpdMin, kSpdMax);
    // At speed 1 the whole run takes a dt total of 45. If e goes from 1,000,000 to 1,090,000, dt
    // is 0.09 and progress grows by 0.002.
    double p = s.progress + dt * speed / 45;
    // A NaN progress counts as finished, so the branch below wraps or ends it instead of carrying
    // the NaN on.
    if (std::isnan(p)) p = 1;
    if (p >= 1) {
        if (s.repeat) {
            p = 0;
        } else {
            p = 1;
            s.playing = false;
            t->stop();
        }
    }
    s.progress = std::max(0.0, p);
    Q_EMIT s.changed();
}

// While playing, the ticker simply goes on from 0. Otherwise _togglePlay starts it, and since
// progress is already 0 its own rewind has nothing to do.
void _orbFromStart(_RsOrbitViewState& s) {
    s.progress = 0;
    Q_EMIT s.changed();
    if (!s.playing) _togglePlay(s);
}

// Keeps progress within 0..1 whatever the caller passes. NaN becomes 1 and has to be tested first,
// because std::clamp would hand it back unchanged.
void _orbSetProgress(_RsOrbitViewState& s, double p) {
    s.progress = std::isnan(p) ? 1.0 : std::clamp(p, 0.0, 1.0);
    Q_EMIT s.changed();
}

// x is the base-2 logarithm of the speed, as the rotation slider holds it: 1 stands for double
// speed, -1 for half. NaN leaves the current speed alone, since the clamp would not stop it.
void _orbSetRotL2(_RsOrbitViewState& s, double x) {
    if (std::isnan(x)) return;
    s.rotSpeed = std::clamp(_spdOfL2(x), kOrbRotMin, kOrbRotMax);
    Q_EMIT s.changed();
}

void _setMode(_RsOrbitViewState& s, _OrbMode mode) {
    // Choosing a view, the one shown under the replay too, leaves the replay for it.
    if (s.anim.bbOn) _OrbitAnimUi{s}._bbExit();
    s.mode = mode;
    // Hover and selection belong to the view being left, so they are dropped before the new one is
    // announced.
    s.hovNode.reset();
    s.hovPos.reset();
    s.hov3 = -1;
    s.sel3 = -1;
    // The galaxy is seen from a steeper pitch than the other views. The flat view leaves pitch as
    // it was.
    if (mode != _OrbMode::flat) s.pitch = mode == _OrbMode::galaxy ? 1.1 : 0.55;
    // Each entry of the mind map starts again from its best-connected event, undragged.
    if (mode == _OrbMode::mindmap) {
        s.mindDrag.clear();
        s.mindCentreId.reset();
    }
    Q_EMIT s.changed();
}

QString _orbModeName(_OrbMode mode) {
    switch (mode) {
    case _OrbMode::flat: return rsKE(QStringLiteral("원형"), QStringLiteral("Rings"));
    case _OrbMode::universe: return rsKE(QStringLiteral("우주 3D"), QStringLiteral("Universe 3D"));
    case _OrbMode::galaxy: return rsKE(QStringLiteral("은하 3D"), QStringLiteral("Galaxy 3D"));
    case _OrbMode::network: return rsKE(QStringLiteral("관계망 3D"), QStringLiteral("Network 3D"));
    case _OrbMode::mindmap: return rsKE(QStringLiteral("마인드맵"), QStringLiteral("Mind map"));
    }
    return {};
}

// The event that appeared last at the current progress, or null when nothing is shown yet.
// _ensureSeq has to come first, because the count is used as an index into s.seq: with 5 shown,
// the result is the event of entry 4.
std::shared_ptr<ResearchEvent> _orbLastShown(_RsOrbitViewState& s) {
    _OrbitUi ui{s};
    ui._ensureSeq();
    const int c = ui._shownCount();
    if (c < 1 || c > s.seq.size()) return nullptr;
    const auto& n = s.seq[c - 1];
    return n ? n->event : nullptr;
}

namespace {
// Glyphs standing for the named icons.
QString orbGlyph(_OrbMode m) {
    switch (m) {
    case _OrbMode::flat: return QStringLiteral("○");
    case _OrbMode::universe: return QStringLiteral("◍");
    case _OrbMode::galaxy: return QStringLiteral("✺");
    case _OrbMode::network: return QStringLiteral("⬡");
    case _OrbMode::mindmap: return QStringLiteral("⧉");
    }
    return {};
}

constexpr QRgb kOrbAccentLight = 0xFF4A148C;
constexpr QRgb kOrbAccentDark = 0xFF9AA3B2;

// Qt style sheets take the alpha in rgba() as 0..255, so the channel goes in unscaled: 0x73FFFFFF
// gives rgba(255,255,255,115).
QString orbRgba(QRgb c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// An empty sheet leaves the light slider to the platform style. In the dark one the hover border
// adds 6px on each side, and the margins shrink by the same 6px, from -4px 0 to -10px -6px, so the
// handle does not shift when its ring appears.
QString orbSliderCss(bool dark) {
    if (!dark) return {};
    return QStringLiteral("QSlider::groove:horizontal { height: 2px; background: rgba(255,255,255,26); }"
                          " QSlider::sub-page:horizontal { height: 2px; background: rgba(154,163,178,140); }"
                          " QSlider::handle:horizontal { background: #9AA3B2; width: 10px; height: 10px;"
                          " margin: -4px 0; border-radius: 5px; }"
                          " QSlider::handle:horizontal:hover { border: 6px solid rgba(154,163,178,34);"
                          " margin: -10px -6px; }");
}

QToolButton* orbTextBtn(const QString& text, const QString& tip, QRgb colour, double px, int weight,
                        QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: %2px; font-weight: %3; border: none;"
                                    " background: transparent; padding: 2px 4px; border-radius: 8px; }"
                                    " QToolButton:hover { background: rgba(127,127,127,30); }")
                         .arg(orbRgba(colour))
                         .arg(px)
                         .arg(weight));
    return b;
}

// QSlider holds integers, so positions are thousandths of the value. Rounding the lower limit up
// and the upper one down keeps the positions within lo..hi: a lower limit of -1.73697 becomes
// -1736, not -1737. A width of 0 leaves the slider free to stretch.
QSlider* orbSlider(double lo, double hi, int width, bool dark, QWidget* parent) {
    auto* sl = new QSlider(Qt::Horizontal, parent);
    sl->setRange(int(std::ceil(lo * 1000)), int(std::floor(hi * 1000)));
    if (width > 0) sl->setFixedWidth(width);
    sl->setStyleSheet(orbSliderCss(dark));
    return sl;
}

void orbSetSlider(QSlider* sl, double v) {
    // Without the blocker, valueChanged would write the rounded position back into the state and
    // emit changed again from within a refresh.
    const QSignalBlocker block(sl);
    sl->setValue(int(std::lround(std::clamp(v * 1000, double(sl->minimum()), double(sl->maximum())))));
}
} // namespace

_DkPill::_DkPill(bool on, bool gold, const QString& label, const QString& icon, QWidget* parent)
    : QAbstractButton(parent), _on(on), _gold(gold), _label(label), _icon(icon) {
    setObjectName(QStringLiteral("dkPill"));
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the pill when the pointer enters or leaves, which the hover tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
}

void _DkPill::setOn(bool on) {
    if (_on == on) return;
    _on = on;
    // The label is heavier while on, so its width changes and the layout has to ask for sizeHint
    // again.
    updateGeometry();
    update();
}

// The three colours are ARGB and follow one rule: an off pill looks the same whether gold or not,
// and gold matters only once it is on.
QRgb _DkPill::textColour() const { return !_on ? 0xA6FFFFFF : _gold ? 0xFF9AA3B2 : 0xEBFFFFFF; }
QRgb _DkPill::fillColour() const { return !_on ? 0x0AFFFFFF : _gold ? 0x2E9AA3B2 : 0x734A148C; }
QRgb _DkPill::borderColour() const { return !_on ? 0x1AFFFFFF : _gold ? 0x739AA3B2 : 0x599575CD; }

namespace {
QFont dkPillFont(const QFont& base, bool on) {
    QFont f = base;
    f.setPixelSize(12);
    f.setWeight(on ? QFont::ExtraBold : QFont::Bold);
    return f;
}
} // namespace

// Must reserve what paintEvent uses: 9 on either side, plus a 15-wide glyph cell and a gap of 4
// when there is an icon or a gold tick box. A label 40 wide with an icon needs 9 + 40 + 9 + 19 =
// 77.
QSize _DkPill::sizeHint() const {
    const QFontMetricsF fm(dkPillFont(font(), _on));
    double w = 9 + fm.horizontalAdvance(_label) + 9;
    if (!_icon.isEmpty() || _gold) w += 15 + 4;
    return {int(std::ceil(w)), int(std::ceil(std::max(fm.height(), 15.0) + 10))};
}

void _DkPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // GroundLook carries the fill, the border and the hover state, which is what the drawing below
    // varies with besides size and pixel ratio. Anything new that changes the ground should be
    // added to it too.
    _ground.draw(p, size(), devicePixelRatioF(), GroundLook{fillColour(), borderColour(), underMouse()},
                 [&](QPainter& g) {
                     g.setRenderHint(QPainter::Antialiasing);
                     // The half-pixel inset centres the 1-wide border on the edge pixels; on the
                     // bare rectangle half of the stroke would fall outside the widget.
                     const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
                     g.setPen(QPen(QColor::fromRgba(borderColour()), 1));
                     g.setBrush(QColor::fromRgba(fillColour()));
                     g.drawRoundedRect(r, 14, 14);
                     if (underMouse()) {
                         g.setPen(Qt::NoPen);
                         g.setBrush(QColor::fromRgba(0x0FFFFFFF));
                         g.drawRoundedRect(r, 14, 14);
                     }
                 });
    p.setRenderHint(QPainter::Antialiasing);
    double x = 9;
    const double h = height();
    if (!_icon.isEmpty() || _gold) {
        QString glyph = _icon;
        QRgb c = textColour();
        // A gold pill without an icon shows a tick box instead. Unticked, the box is drawn fainter
        // than the label; ticked, it shares the label's colour.
        if (_icon.isEmpty()) {
            glyph = _on ? QStringLiteral("☑") : QStringLiteral("☐");
            if (!_on) c = 0x59FFFFFF;
        }
        QFont f = font();
        f.setPixelSize(_icon.isEmpty() ? 13 : 15);
        p.setFont(f);
        p.setPen(QColor::fromRgba(c));
        p.drawText(QRectF(x, 0, 15, h), Qt::AlignCenter, glyph);
        x += 15 + 4;
    }
    p.setFont(dkPillFont(font(), _on));
    p.setPen(QColor::fromRgba(textColour()));
    p.drawText(QRectF(x, 0, width() - x - 9, h), Qt::AlignVCenter | Qt::AlignLeft, _label);
}

// The pill itself is the context of the connection, so the callback goes when the pill does. An
// empty onTap is allowed and makes a click do nothing here. The pill does not switch itself: its
// on state changes through setOn.
_DkPill* dkPill(bool on, bool gold, const QString& label, std::function<void()> onTap, const QString& ic,
                QWidget* parent) {
    auto* pill = new _DkPill(on, gold, label, ic, parent);
    QObject::connect(pill, &QAbstractButton::clicked, pill, [f = std::move(onTap)] {
        if (f) f();
    });
    return pill;
}

// Records the style key the bar was built under, to be compared with the key of the present state.
_OrbBar::_OrbBar(_RsOrbitViewState& s, QWidget* parent)
    : QFrame(parent), _s(s), _dark(_bbDarkUi(s)), _madeFor(styleKey(s)) {}

namespace {
// Room the painted shadow takes around a light surface.
constexpr int kOrbShadowSide = 2, kOrbShadowTop = 1, kOrbShadowBottom = 3;
} // namespace

// Layout margins with the shadow's room added, so content stays clear of the painted surface's
// edge: pad(8, 4, 8, 4) gives 10, 5, 10 and 7.
QMargins _OrbBar::pad(int left, int top, int right, int bottom) {
    return {left + kOrbShadowSide, top + kOrbShadowTop, right + kOrbShadowSide, bottom + kOrbShadowBottom};
}

void _OrbBar::paintEvent(QPaintEvent*) {
    // Painted rather than a graphics effect: the bars change on every playback frame, and an
    // effect would draw the whole bar twice for each.
    QPainter p(this);
    _surface.draw(p, size(), devicePixelRatioF(), SurfaceLook{_dark, _fill, _radius}, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing);
        // The surface proper, inside the room that pad adds. Dark bars keep the same room although
        // they draw no shadow, so both themes measure alike.
        const QRectF r = QRectF(rect()).adjusted(kOrbShadowSide, kOrbShadowTop, -kOrbShadowSide, -kOrbShadowBottom);
        if (_dark) {
            g.setPen(QPen(QColor::fromRgba(0x17FFFFFF), 1));
            g.setBrush(QColor::fromRgba(0xC70E1220));
            g.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), _radius, _radius);
            return;
        }
        g.setPen(Qt::NoPen);
        // Drawn from the widest layer inwards, so the shadow darkens towards the surface. The
        // division is an integer one: the alphas are 8, 11 and 18 for i = 3, 2 and 1. The widest
        // layer reaches 1.8 sideways, within the 2 kept for it.
        for (int i = 3; i >= 1; --i) {
            g.setBrush(QColor(0, 0, 0, 14 / i + 4));
            g.drawRoundedRect(r.translated(0, 1).adjusted(-i * 0.6, -i * 0.3, i * 0.6, i * 0.9), _radius + i,
                              _radius + i);
        }
        g.setBrush(QColor::fromRgba(_fill));
        g.drawRoundedRect(r, _radius, _radius);
    });
}

// Lists what the constructors decide once and refresh does not redo: wording, colours and which
// optional buttons exist. A new choice of that kind needs its own part in the key.
QString _OrbBar::styleKey(const _RsOrbitViewState& s) {
    return l10n().uiLanguage() + (_bbDarkUi(s) ? QStringLiteral("|dark") : QStringLiteral("|light")) +
           (s.params.onFullScreen ? QStringLiteral("|fs") : QString()) +
           // The replay's stop button stands in the play bar only while the replay is up.
           (s.anim.bbOn ? QStringLiteral("|bb") : QString());
}

_OrbModeBar::_OrbModeBar(_RsOrbitViewState& s, QWidget* parent) : _OrbBar(s, parent) {
    setObjectName(QStringLiteral("orbModeBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(pad(8, 4, 6, 4));
    row->setSpacing(0);
    // The order has to match the numeric values of _OrbMode, because refresh marks chip i when
    // int(_s.mode) equals i.
    const _OrbMode modes[] = {_OrbMode::flat, _OrbMode::universe, _OrbMode::galaxy, _OrbMode::network,
                              _OrbMode::mindmap};
    for (const _OrbMode m : modes) {
        // Made without a parent; adding the chip to the row hands it to the bar.
        QAbstractButton* chip;
        auto tap = [this, m] { _setMode(_s, m); };
        if (_dark) {
            chip = dkPill(s.mode == m, false, _orbModeName(m), tap, orbGlyph(m));
        } else {
            auto* b = new QToolButton;
            b->setText(orbGlyph(m) + u' ' + _orbModeName(m));
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QToolButton { color: #263238; font-size: 11.5px; font-weight: 800;"
                                            " border: 1px solid #D0C7DD; border-radius: 8px; padding: 3px 7px;"
                                            " background: white; }"
                                            " QToolButton:checked { background: #4A148C; color: white;"
                                            " border-color: #4A148C; }"));
            connect(b, &QToolButton::clicked, b, tap);
            chip = b;
        }
        chip->setObjectName(QStringLiteral("orbModeChip"));
        _chips.append(chip);
        row->addWidget(chip);
        row->addSpacing(4);
    }
    auto toggle = [this, row](const QString& label, bool value, std::function<void(bool)> set) -> QAbstractButton* {
        row->addSpacing(4);
        QAbstractButton* t;
        if (_dark) {
            auto* pill = new _DkPill(value, true, label, {});
            // The pill has not changed when clicked arrives, so the wanted value is the opposite
            // of on().
            connect(pill, &QAbstractButton::clicked, pill, [pill, set] { set(!pill->on()); });
            t = pill;
        } else {
            auto* b = new QToolButton;
            b->setText(label);
            b->setCheckable(true);
            b->setCursor(Qt::PointingHandCursor);
            b->setStyleSheet(QStringLiteral("QToolButton { color: #263238; font-size: 11.5px; font-weight: 700;"
                                            " border: 1px solid #D0C7DD; border-radius: 8px; padding: 3px 7px;"
                                            " background: white; }"
                                            " QToolButton:checked { background: #EDE4F7; color: #4A148C; }"));
            // A checkable button has already flipped itself by now, so checked is the new value
            // and is passed on as it is.
            connect(b, &QToolButton::clicked, b, [set](bool checked) { set(checked); });
            t = b;
        }
        t->setObjectName(QStringLiteral("orbModeToggle"));
        row->addWidget(t);
        return t;
    };
    _links = toggle(rsKE(QStringLiteral("관계선"), QStringLiteral("Links")), s.links, [this](bool v) {
        _s.links = v;
        Q_EMIT _s.changed();
    });
    _major = toggle(rsKE(QStringLiteral("주요 사건만"), QStringLiteral("Major events only")), s.majorOnly,
                    [this](bool v) {
                        _s.majorOnly = v;
                        // Progress is kept as a fraction when the filter changes, so the same
                        // share of the new list is shown; the clamp only repairs a value outside
                        // 0..1 or NaN.
                        _s.progress = std::isnan(_s.progress) ? 1.0 : std::clamp(_s.progress, 0.0, 1.0);
                        Q_EMIT _s.changed();
                    });
    refresh();
}

void _OrbModeBar::refresh() {
    auto set = [this](QAbstractButton* b, bool on) {
        // Dark bars hold pills and light ones checkable tool buttons, so the type decides how the
        // state is shown. A light chip also flips itself when clicked, and this puts it back in
        // line with the mode.
        if (auto* pill = qobject_cast<_DkPill*>(b)) {
            pill->setOn(on);
        } else {
            const QSignalBlocker block(b);
            b->setChecked(on);
        }
    };
    for (int i = 0; i < _chips.size(); ++i) set(_chips[i], int(_s.mode) == i);
    set(_links, _s.links);
    set(_major, _s.majorOnly);
    // Pills change width with their on state, so the bar is fitted to its content again.
    adjustSize();
}

// Buttons whose text or tooltip depends on the state are made empty here and filled by refresh.
// That call has to stay last, since refresh uses the widgets without checking that they exist.
_OrbPlayBar::_OrbPlayBar(_RsOrbitViewState& s, QWidget* parent) : _OrbBar(s, parent) {
    setObjectName(QStringLiteral("orbPlayBar"));
    const QRgb accent = _dark ? kOrbAccentDark : kOrbAccentLight;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(pad(8, 4, 8, 4));
    row->setSpacing(2);
    if (_dark) {
        _play = _bbRoundBtn(QString(), [this] { _togglePlay(_s); }, QString(), 17);
    } else {
        _play = orbTextBtn(QString(), QString(), accent, 22, 400, nullptr);
        connect(_play, &QToolButton::clicked, this, [this] { _togglePlay(_s); });
    }
    _play->setObjectName(QStringLiteral("orbPlay"));
    row->addWidget(_play);

    _spin = orbTextBtn(QString(), QString(), accent, 11.5, 800, nullptr);
    _spin->setObjectName(QStringLiteral("orbSpin"));
    connect(_spin, &QToolButton::clicked, this, [this] {
        _s._setSpin(!_s.spin);
        Q_EMIT _s.changed();
    });
    row->addWidget(_spin);

    // The slider works on base-2 logarithms, so each doubling of the speed takes the same travel:
    // position 0 is speed 1, 1000 is 2 and -1000 is 0.5, as far as the limits reach.
    _rot = orbSlider(std::log2(kOrbRotMin), std::log2(kOrbRotMax), 84, _dark, nullptr);
    _rot->setObjectName(QStringLiteral("orbRotSpeed"));
    _rot->setToolTip(rsKE(QStringLiteral("회전 속도"), QStringLiteral("Rotation speed")));
    connect(_rot, &QSlider::valueChanged, this, [this](int v) { _orbSetRotL2(_s, v / 1000.0); });
    row->addWidget(_rot);
    _rotLabel = _spdTapLabel(QColor::fromRgba(accent),
                             [this] {
                                 _s.rotSpeed = 1;
                                 Q_EMIT _s.changed();
                             },
                             s.rotSpeed, 11, 40);
    _rotLabel->setObjectName(QStringLiteral("orbRotLabel"));
    row->addWidget(_rotLabel);

    _fromStart = orbTextBtn(QStringLiteral("⟲"), rsKE(QStringLiteral("처음부터"), QStringLiteral("From the start")),
                            accent, 20, 400, nullptr);
    _fromStart->setObjectName(QStringLiteral("orbFromStart"));
    connect(_fromStart, &QToolButton::clicked, this, [this] { _orbFromStart(_s); });
    row->addWidget(_fromStart);

    auto* speedWord = new QLabel(rsKE(QStringLiteral("속도"), QStringLiteral("Speed")));
    speedWord->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: 700;")
                                 .arg(orbRgba(_dark ? 0x73FFFFFF : accent)));
    row->addWidget(speedWord);
    _speed = orbSlider(_kSpdL2Min, _kSpdL2Max, 150, _dark, nullptr);
    _speed->setObjectName(QStringLiteral("orbSpeed"));
    connect(_speed, &QSlider::valueChanged, this, [this](int v) { _bbSpdSet(_s, _spdOfL2(v / 1000.0)); });
    // The wheel multiplies the current speed by a factor instead of stepping the slider's
    // position.
    _spdWheel(_speed, [this](double f) { _bbSpdMul(_s, f); });
    row->addWidget(_speed);

    auto* fineCol = new QWidget;
    auto* col = new QVBoxLayout(fineCol);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* fine = _spdFine(s, QColor::fromRgba(accent));
    // Looked up by object name inside the fine control, so a renamed label gives null here;
    // refresh checks for that before writing to it.
    _speedLabel = fine->findChild<QToolButton*>(QStringLiteral("spdTapLabel"));
    col->addWidget(fine);
    _perEv = new QLabel;
    _perEv->setObjectName(QStringLiteral("spdPerEv"));
    _perEv->setStyleSheet(QStringLiteral("color: %1; font-size: 9px; font-weight: 600;")
                              .arg(orbRgba(_dark ? 0x73FFFFFF : 0xFF757575)));
    col->addWidget(_perEv);
    row->addWidget(fineCol);

    _repeat = orbTextBtn(QStringLiteral("↻"), QString(), accent, 19, 400, nullptr);
    _repeat->setObjectName(QStringLiteral("orbRepeat"));
    connect(_repeat, &QToolButton::clicked, this, [this] {
        _s.repeat = !_s.repeat;
        Q_EMIT _s.changed();
    });
    row->addWidget(_repeat);
    _animButtons(row);

    _hide = orbTextBtn(QStringLiteral("◱"), rsKE(QStringLiteral("메뉴 숨기기 (H)"), QStringLiteral("Hide menus (H)")),
                       accent, 19, 400, nullptr);
    _hide->setObjectName(QStringLiteral("orbHideMenus"));
    connect(_hide, &QToolButton::clicked, this, [this] { _OrbImmUi{_s}._immToggle(true); });
    row->addWidget(_hide);

    // The button exists only when a callback was supplied. The click tests it again, since the
    // callback is read from the shared state at that moment and may have been cleared meanwhile.
    if (s.params.onFullScreen) {
        auto* fs = orbTextBtn(s.params.fullScreen ? QStringLiteral("⤡") : QStringLiteral("⤢"),
                              s.params.fullScreen
                                  ? rsKE(QStringLiteral("전체 화면 나가기 (Esc)"), QStringLiteral("Exit full screen (Esc)"))
                                  : rsKE(QStringLiteral("궤도만 전체 화면"), QStringLiteral("Orbit only, full screen")),
                              accent, 22, 400, nullptr);
        fs->setObjectName(QStringLiteral("orbFullScreen"));
        connect(fs, &QToolButton::clicked, this, [this] {
            if (_s.params.onFullScreen) _s.params.onFullScreen();
        });
        row->addWidget(fs);
    }
    refresh();
}

void _OrbPlayBar::_animButtons(QHBoxLayout* row) {
    const QRgb fg = _dark ? 0xFF9AA3B2 : 0xFFB26A00;
    _animate = orbTextBtn(QString(), QString(), fg, 11.5, 900, nullptr);
    _animate->setObjectName(QStringLiteral("orbAnimate"));
    connect(_animate, &QToolButton::clicked, this, [this] { _OrbitAnimUi{_s}._bbToggle(); });
    row->addWidget(_animate);
    // Without a replay the row ends here and _animStop gets no button, so refresh must not rely on
    // it.
    if (!_s.anim.bbOn) return;
    _animStop = _bbRoundBtn(QStringLiteral("■"), [this] { _OrbitAnimUi{_s}._bbExit(); },
                            rsKE(QStringLiteral("애니메이션 끝내기"), QStringLiteral("Stop the animation")), 15, 24);
    _animStop->setObjectName(QStringLiteral("orbAnimStop"));
    row->addWidget(_animStop);
}

void _OrbPlayBar::refresh() {
    const QRgb accent = _dark ? kOrbAccentDark : kOrbAccentLight;
    // A paused replay is still on but not running, so the button then offers to animate, not to
    // pause.
    const bool running = _s.anim.bbOn && _OrbitAnimUi{_s}._bbRunning();
    _animate->setText(running ? QStringLiteral("⏸ ") + rsKE(QStringLiteral("일시정지"), QStringLiteral("Pause"))
                              : rsKE(QStringLiteral("▶ 애니메이션"), QStringLiteral("▶ Animate")));
    _play->setText(_s.playing ? QStringLiteral("⏸") : QStringLiteral("▶"));
    _play->setToolTip(_s.playing ? rsKE(QStringLiteral("일시정지"), QStringLiteral("Pause"))
                                 : rsKE(QStringLiteral("사건이 차례로 생겨나게 보기"), QStringLiteral("Play events in order")));
    _spin->setText(_s.spin ? QStringLiteral("⏹ ") + rsKE(QStringLiteral("회전 멈춤"), QStringLiteral("Stop rotating"))
                           : QStringLiteral("⟳ ") + rsKE(QStringLiteral("회전"), QStringLiteral("Rotate")));
    // Turns the speed back into its logarithm, the reverse of what the slider's handler does.
    orbSetSlider(_rot, _spdL2(_s.rotSpeed, kOrbRotMin, kOrbRotMax));
    _rotLabel->setText(_spdLabel(_s.rotSpeed));
    orbSetSlider(_speed, _spdL2(_s.playSpeed, kSpdMin, kSpdMax));
    if (_speedLabel) _speedLabel->setText(_spdLabel(_s.playSpeed));
    // May hold no value; the line is then emptied and hidden, so it takes no room under the speed
    // control.
    const auto sec = _bbSecPerEv(_s);
    _perEv->setText(sec ? _spdPerEvText(*sec) : QString());
    _perEv->setVisible(bool(sec));
    const QRgb off = _dark ? 0x4DFFFFFF : 0xFF9E9E9E;
    // Setting a style sheet replaces the whole of the old one, so the size and padding are stated
    // again although only the colour follows the state.
    _repeat->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 19px; border: none;"
                                          " background: transparent; padding: 2px 4px; }")
                               .arg(orbRgba(_s.repeat ? accent : off)));
    _repeat->setToolTip(_s.repeat ? rsKE(QStringLiteral("반복 켜짐"), QStringLiteral("Repeat on"))
                                  : rsKE(QStringLiteral("반복"), QStringLiteral("Repeat")));
    adjustSize();
}

_OrbProgressBar::_OrbProgressBar(_RsOrbitViewState& s, QWidget* parent) : _OrbBar(s, parent) {
    setObjectName(QStringLiteral("orbProgressBar"));
    // Always light, whatever the mode.
    _dark = false;
    _fill = 0xF0FFFFFF;
    _radius = 12;
    setFixedWidth(460 + 2 * kOrbShadowSide);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(pad(12, 4, 12, 4));
    col->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    _date = new QLabel;
    _date->setObjectName(QStringLiteral("orbProgressDate"));
    _date->setStyleSheet(QStringLiteral("color: #4A148C; font-size: 12px; font-weight: 900;"));
    row->addWidget(_date);
    row->addSpacing(8);
    _title = new QLabel;
    _title->setObjectName(QStringLiteral("orbProgressTitle"));
    _title->setStyleSheet(QStringLiteral("color: #212121; font-size: 11.5px; font-weight: 600;"));
    // Ignoring the title's own width keeps a long title from pushing the date and the count out of
    // the fixed bar.
    _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_title, 1);
    _count = new QLabel;
    _count->setObjectName(QStringLiteral("orbProgressCount"));
    _count->setStyleSheet(QStringLiteral("color: #616161; font-size: 10.5px;"));
    row->addWidget(_count);
    col->addLayout(row);
    _slider = orbSlider(0, 1, 0, false, nullptr);
    // Replaces the range of 0..1000 set by orbSlider with a finer one. The handler below and
    // refresh both count in ten-thousandths and must change together with it.
    _slider->setRange(0, 10000);
    _slider->setFixedHeight(26);
    _slider->setObjectName(QStringLiteral("orbProgressSlider"));
    // Playback stops as soon as the handle is taken, or the ticker would keep moving progress
    // during the drag. Letting go does not start it again.
    connect(_slider, &QSlider::sliderPressed, this, [this] {
        if (_s.playing) _stopPlay(_s);
    });
    connect(_slider, &QSlider::valueChanged, this, [this](int v) { _orbSetProgress(_s, v / 10000.0); });
    col->addWidget(_slider);
    refresh();
}

void _OrbProgressBar::refresh() {
    _OrbitUi ui{_s};
    // Has to precede both the shown count and the size of s.seq, so that the two describe the same
    // list.
    ui._ensureSeq();
    const auto last = _orbLastShown(_s);
    _date->setText(last ? rsLabel(last->year, last->mon, last->day) : QStringLiteral("—"));
    _titleText = last ? last->titleShown()
                      : rsKE(QStringLiteral("재생을 누르면 사건이 시간 순서로 하나씩 생겨납니다"),
                             QStringLiteral("Press play to bring in events one by one in time order"));
    _count->setText(QString::number(ui._shownCount()) + QStringLiteral(" / ") + QString::number(_s.seq.size()));
    // Beyond avoiding a loop, this protects slow playback: a tick that adds less than half a step
    // would be rounded away each time if the slider wrote its position back.
    const QSignalBlocker block(_slider);
    const double p = std::isnan(_s.progress) ? 1.0 : std::clamp(_s.progress, 0.0, 1.0);
    _slider->setValue(int(std::lround(p * 10000)));
    // The title takes what the date and the count leave of the fixed width.
    const int room = 460 - 24 - 8 - _date->sizeHint().width() - _count->sizeHint().width();
    // The font size comes from the style sheet, which applies once the label is polished; measured
    // earlier, the text could be cut for the wrong font.
    _title->ensurePolished();
    const QFontMetrics fm(_title->font());
    _title->setText(fm.elidedText(_titleText, Qt::ElideRight, std::max(0, room)));
    _title->setToolTip(_titleText);
}

_OrbZoomBox::_OrbZoomBox(_RsOrbitViewState& s, QWidget* parent) : _OrbBar(s, parent) {
    setObjectName(QStringLiteral("orbZoomBox"));
    _radius = 14;
    const QRgb ink = _dark ? 0xE6FFFFFF : 0xFF4A148C;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(pad(4, 2, 4, 2));
    row->setSpacing(0);
    _spin = orbTextBtn(QString(), QString(), ink, 15, 700, nullptr);
    _spin->setObjectName(QStringLiteral("orbZoomSpin"));
    connect(_spin, &QToolButton::clicked, this, [this] {
        _s._setSpin(!_s.spin);
        Q_EMIT _s.changed();
    });
    row->addWidget(_spin);
    // The picture fills the view: its centre is the view's.
    auto size = [this] { return parentWidget() ? QSizeF(parentWidget()->size()) : QSizeF(); };
    _out = orbTextBtn(QStringLiteral("−"), rsKE(QStringLiteral("축소"), QStringLiteral("Zoom out")), ink, 18, 700, nullptr);
    _out->setObjectName(QStringLiteral("orbZoomOut"));
    connect(_out, &QToolButton::clicked, this, [this, size] { _OrbZoomUi{_s}._orbZoomStep(false, size()); });
    row->addWidget(_out);
    _pct = new QLabel;
    _pct->setObjectName(QStringLiteral("orbZoomPercent"));
    _pct->setAlignment(Qt::AlignCenter);
    // Room for the usual percentages, so the buttons beside it do not shift as the number of
    // digits changes.
    _pct->setMinimumWidth(44);
    _pct->setStyleSheet(QStringLiteral("color: %1; font-size: 11.5px; font-weight: 800;").arg(orbRgba(ink)));
    row->addWidget(_pct);
    _in = orbTextBtn(QStringLiteral("+"), rsKE(QStringLiteral("확대"), QStringLiteral("Zoom in")), ink, 18, 700, nullptr);
    _in->setObjectName(QStringLiteral("orbZoomIn"));
    connect(_in, &QToolButton::clicked, this, [this, size] { _OrbZoomUi{_s}._orbZoomStep(true, size()); });
    row->addWidget(_in);
    refresh();
}

void _OrbZoomBox::refresh() {
    _spin->setText(_s.spin ? QStringLiteral("⏸") : QStringLiteral("▶"));
    _spin->setToolTip(_s.spin ? rsKE(QStringLiteral("멈춤"), QStringLiteral("Pause"))
                              : rsKE(QStringLiteral("돌기"), QStringLiteral("Rotate")));
    // Guards the display alone: rounding an infinite or NaN zoom to an integer has no defined
    // result, so 100% is shown and the state is left as it is. A zoom of 1.256 reads 126%.
    const double z = std::isfinite(_s.zoom) ? _s.zoom : 1.0;
    _pct->setText(QString::number(std::lround(z * 100)) + u'%');
    adjustSize();
}

// The four makers return plain pointers: a parent, when given, owns the bar, otherwise the caller
// does.
_OrbModeBar* _modeBar(_RsOrbitViewState& s, QWidget* parent) { return new _OrbModeBar(s, parent); }
_OrbZoomBox* _zoomBox(_RsOrbitViewState& s, QWidget* parent) { return new _OrbZoomBox(s, parent); }
_OrbPlayBar* _playBar(_RsOrbitViewState& s, QWidget* parent) { return new _OrbPlayBar(s, parent); }
_OrbProgressBar* _progressBar(_RsOrbitViewState& s, QWidget* parent) { return new _OrbProgressBar(s, parent); }

} // namespace zelvora
