/*
 * Draws and drives the control bar of the orbit replay. _BbBarBody holds the widgets for one
 * scale, fold and language, and _BbBarPanel places that body in the view and replaces it when one
 * of the three changes. Both work on the shared view state: clicks and slider moves go through
 * _OrbitAnimUi or the speed helpers into it, and refresh() reads it back into the widgets. The
 * bar's height is known only after layout, so each placement queues a measurement, and a changed
 * height places the bar again.
 */
#include "ui/research/replay/replay_bar_panel.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/replay/replay_panel_layout.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/orbit_speed.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvora {

// Builds the text from counts already in the state. The pick prefix is left out when nothing is
// picked, and the sampled suffix when every event is drawn.
QString _bbInfoLine(const _RsOrbitViewState& s) {
    const _OrbAnim& a = s.anim;
    const bool ko = l10n().uiLanguage() == u"ko";
    const QString P = QString::number(s.params.pivotYear);
    QString t;
    if (!a.bbPick.isEmpty())
        t += rsKE(QStringLiteral("고른 칸"), QStringLiteral("Selected")) + u' ' + QString::number(a.bbPick.size()) +
             QStringLiteral(" · ");
    if (ko)
        t += P + QStringLiteral(" 이전 ") + QString::number(a.bbPreAll) + QStringLiteral(" · 이후 ") +
             QString::number(a.bbPostAll);
    else
        t += l10n().tF(QStringLiteral("{0} before {1} · after {2}"), {P, a.bbPreAll, a.bbPostAll});
    const qsizetype drawn = qsizetype(a.bbPre.size() + a.bbPost.size());
    // The totals count all events, the two lists only the drawn ones. With 3000 before and 500
    // after, of which 1500 and 500 are drawn, the suffix reports 2000.
    if (qsizetype(a.bbPre.size()) < a.bbPreAll || qsizetype(a.bbPost.size()) < a.bbPostAll) {
        if (ko)
            t += QStringLiteral(" · 그림 ") + QString::number(drawn) + QStringLiteral("개(고르게 뽑음)");
        else
            t += l10n().tF(QStringLiteral(" · {0} drawn (sampled)"), {drawn});
    }
    return t;
}

namespace {
// The dark slider of the bar: a 2 px track, a thumb of radius 5 and its halo of 11, at scale k.
QString bbBarSliderCss(double k) {
    // At k = 1 the radius is 5 and the halo 11 - 5 = 6, so the handle is 10 px wide with a margin
    // of -4 px, centred on the 2 px groove (4 + 2 + 4). Under the pointer a 6 px border and a
    // margin of -10 px give 22 px around the same centre. The lower limit of 2 keeps a thumb at
    // small scales.
    const int r = std::max(2, int(std::lround(5 * k)));
    const int halo = std::max(r, int(std::lround(11 * k))) - r;
    return QStringLiteral("QSlider { background: transparent; }"
                          " QSlider::groove:horizontal { height: %1px; background: rgba(255,255,255,26); }"
                          " QSlider::sub-page:horizontal { height: %1px; background: rgba(154,163,178,140); }"
                          " QSlider::handle:horizontal { background: #9AA3B2; width: %2px; height: %2px;"
                          " margin: -%3px 0; border-radius: %4px; }"
                          " QSlider::handle:horizontal:hover { border: %5px solid rgba(154,163,178,34);"
                          " margin: -%6px -%5px; }")
        .arg(std::max(1, int(std::lround(2 * k))))
        .arg(2 * r)
        .arg(r - 1)
        .arg(r)
        .arg(halo)
        .arg(r - 1 + halo);
}

// The range is set before the callers connect valueChanged. A range that starts above 0 moves the
// value, which would otherwise count as a user's input.
QSlider* bbBarSlider(int lo, int hi, double k) {
    auto* sl = new QSlider(Qt::Horizontal);
    sl->setRange(lo, hi);
    sl->setFixedHeight(std::max(1, int(std::lround(24 * k))));
    sl->setStyleSheet(bbBarSliderCss(k));
    return sl;
}

} // namespace

_BbBarBody::_BbBarBody(_RsOrbitViewState& s, double k, bool mini, std::function<void(QPointF)> drag,
                       std::function<void(bool)> fold, QWidget* parent)
    : QWidget(parent), _s(s), _k(k), _mini(mini), _drag(std::move(drag)), _foldTo(std::move(fold)) {
    setObjectName(QStringLiteral("bbBar"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* col = new QVBoxLayout(this);
    col->setSpacing(0);
    // The folded form has only the header. The counter, date, title, sliders and info pointers
    // stay null, so code that uses them must check the fold first, as refresh() does.
    if (mini) {
        col->setContentsMargins(_bbPx(8, k), _bbPx(4, k), _bbPx(6, k), _bbPx(4, k));
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        _header(row, 11.5);
        col->addLayout(row);
        refresh();
        return;
    }
    col->setContentsMargins(_bbPx(12, k), _bbPx(6, k), _bbPx(8, k), _bbPx(8, k));
    auto* head = new QHBoxLayout;
    head->setSpacing(0);
    _header(head, 12);
    col->addLayout(head);

    auto* ev = new QHBoxLayout;
    ev->setSpacing(0);
    _date = _bbLabel(0xFF9AA3B2, 12 * k, 800, false);
    _date->setObjectName(QStringLiteral("bbBarDate"));
    ev->addWidget(_date);
    ev->addSpacing(_bbPx(8, k));
    _title = _bbLabel(0xB3FFFFFF, 11.5 * k, 600, true);
    _title->setObjectName(QStringLiteral("bbBarTitle"));
    ev->addWidget(_title, 1);
    col->addLayout(ev);

    _progress = bbBarSlider(0, 10000, k);
    _progress->setObjectName(QStringLiteral("bbBarProgress"));
    // Stops a running controller as soon as the handle is held. Otherwise its ticks would go on
    // moving the slider through refresh() during the drag.
    connect(_progress, &QSlider::sliderPressed, this, [this] {
        if (_s.anim.bbCtrl) _s.anim.bbCtrl->stop();
    });
    connect(_progress, &QSlider::valueChanged, this, [this](int v) {
        // Scrubbing: the controller stands at the slider's value, paused.
        _OrbitAnimUi{_s}._bb()->setValue(v / 10000.0);
    });
    col->addWidget(_progress);

    auto* sp = new QHBoxLayout;
    sp->setSpacing(0);
    auto* icon = _bbLabel(0xFF6E7685, 16 * k, 400, false);
    icon->setText(QStringLiteral("⏱"));
    sp->addWidget(icon);
    sp->addSpacing(_bbPx(4, k));
    auto* word = _bbLabel(0x73FFFFFF, 11 * k, 700, false);
    word->setText(rsKE(QStringLiteral("속도"), QStringLiteral("Speed")));
    sp->addWidget(word);
    // The slider counts thousandths of the _spdL2 scale. Rounding the lower end up and the upper
    // end down keeps every slider position within the speed limits.
    _speed = bbBarSlider(int(std::ceil(_kSpdL2Min * 1000)), int(std::floor(_kSpdL2Max * 1000)), k);
    _speed->setObjectName(QStringLiteral("bbBarSpeed"));
    connect(_speed, &QSlider::valueChanged, this, [this](int v) { _bbSpdSet(_s, _spdOfL2(v / 1000.0)); });
    _spdWheel(_speed, [this](double f) { _bbSpdMul(_s, f); });
    sp->addWidget(_speed, 1);
    auto* fine = _spdFine(_s, QColor::fromRgba(0xFF9AA3B2), 800, nullptr, k);
    // Found by object name, so the name must match the one set in _spdFine. Without a match the
    // pointer is null and refresh() skips the label.
    _speedLabel = fine->findChild<QToolButton*>(QStringLiteral("spdTapLabel"));
    sp->addWidget(fine);
    col->addLayout(sp);

    auto* per = new QHBoxLayout;
    per->setContentsMargins(0, 0, _bbPx(16, k), 0);
    per->addStretch(1);
    _perEv = _bbLabel(0x73FFFFFF, 10 * k, 600, false);
    _perEv->setObjectName(QStringLiteral("bbBarPerEvent"));
    per->addWidget(_perEv);
    col->addLayout(per);

    auto* inf = new QHBoxLayout;
    inf->setContentsMargins(0, 0, _bbPx(16, k), 0);
    _info = _bbLabel(0x73FFFFFF, 10 * k, 400, true);
    _info->setObjectName(QStringLiteral("bbBarInfo"));
    inf->addWidget(_info, 1);
    col->addLayout(inf);
    refresh();
}

// Makes the row that both forms share. The buttons stand beside the grab area, not inside it, so
// that pressing one does not start a drag.
void _BbBarBody::_header(QBoxLayout* row, double captionPx) {
    const double k = _k;
    auto* grabBox = new QWidget;
    auto* gl = new QHBoxLayout(grabBox);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(_bbPx(4, k));
    auto* handle = _bbLabel(0x40FFFFFF, 18 * k, 400, false);
    handle->setText(QStringLiteral("⠿"));
    gl->addWidget(handle);
    _caption = _bbLabel(0xD99AA3B2, captionPx * k, 800, true);
    _caption->setObjectName(QStringLiteral("bbBarCaption"));
    gl->addWidget(_caption, 1);
    if (!_mini) {
        _counter = _bbLabel(0x73FFFFFF, 10.5 * k, 400, false);
        _counter->setObjectName(QStringLiteral("bbBarCounter"));
        gl->addWidget(_counter);
    }
    _grab = new _BbPan(_drag, [] { rsOrbAnimBarSave(); }, nullptr, Qt::SizeAllCursor, grabBox);
    _grab->setObjectName(QStringLiteral("bbBarGrab"));
    _bbTip(_grab, rsKE(QStringLiteral("끌어서 옮기기"), QStringLiteral("Drag to move")), 700);
    row->addWidget(_grab, 1);

    // Made without a glyph or tooltip, since both depend on whether the controller is running;
    // refresh() sets them before the constructor ends.
    _play = _bbRoundBtn(QString(), [this] { _OrbitAnimUi{_s}._bbToggle(); }, QString(), _bbPx(16, k),
                        _bbPx(26, k));
    _play->setObjectName(QStringLiteral("bbBarPlay"));
    row->addSpacing(_bbPx(4, k));
    row->addWidget(_play);
    row->addSpacing(_bbPx(8, k));
    _stop = _bbRoundBtn(QStringLiteral("■"), [this] { _OrbitAnimUi{_s}._bbExit(); },
                        rsKE(QStringLiteral("애니메이션 끝내기"), QStringLiteral("Stop the animation")), _bbPx(15, k),
                        _bbPx(26, k));
    _stop->setObjectName(QStringLiteral("bbBarStop"));
    row->addWidget(_stop);
    row->addSpacing(_bbPx(4, k));
    _fold = _mini ? _bbIconBtn(QStringLiteral("▴"), rsKE(QStringLiteral("펼치기"), QStringLiteral("Expand")), 19, k)
                  : _bbIconBtn(QStringLiteral("▾"), rsKE(QStringLiteral("작게 접기"), QStringLiteral("Minimize")), 19, k);
    _fold->setObjectName(QStringLiteral("bbBarFold"));
    // Only asks for the opposite form. _mini stays fixed for the life of this body, and the panel
    // answers by making another one.
    connect(_fold, &QToolButton::clicked, this, [this] {
        if (_foldTo) _foldTo(!_mini);
    });
    row->addWidget(_fold);
}

// Copies the state into the widgets and never creates the controller: until there is one, the bar
// shows progress 0 and a play sign.
void _BbBarBody::refresh() {
    _OrbitAnimUi ui{_s};
    const _BbCtrl* c = _s.anim.bbCtrl;
    const double t = c ? c->value() : 0.0;
    const _BbNow r = ui._bbNow(t);
    _caption->setText(r.caption);
    const bool running = c && c->isAnimating();
    _play->setText(running ? QStringLiteral("⏸") : QStringLiteral("▶"));
    _play->setToolTip(running ? rsKE(QStringLiteral("일시정지"), QStringLiteral("Pause"))
                              : rsKE(QStringLiteral("이어서"), QStringLiteral("Resume")));
    if (_mini) return;
    // Hidden while the light vanishes and stands alone: nothing is counted then.
    const bool counted = r.total > 0 && r.shown > 0;
    _counter->setVisible(counted);
    if (counted) _counter->setText(QString::number(r.shown) + QStringLiteral(" / ") + QString::number(r.total));
    _date->setText(r.event ? rsLabel(r.event->year, r.event->mon, r.event->day) : QStringLiteral("—"));
    _title->setText(r.event ? r.event->titleShown() : QString());
    {
        // Without the blocker each tick would seek the controller to the rounded slider value:
        // 0.123456 becomes step 1235, which would be written back as 0.1235. It must come before
        // setRange, which can move the value too.
        const QSignalBlocker block(_progress);
        const double s0 = ui._bbS0();
        // _s0 begins at -1, so the first refresh sets the range for any start from 0 to 1. A start
        // of 0.2 gives 2000 to 10000, and the handle cannot go before the run's beginning.
        if (s0 != _s0) {
            _s0 = s0;
            _progress->setRange(int(std::lround(s0 * 10000)), 10000);
        }
        // std::clamp passes a NaN through and lround has no defined result for it, so a progress
        // that is not finite is shown as the start.
        const double tv = std::isfinite(t) ? std::clamp(t, s0, 1.0) : s0;
        _progress->setValue(int(std::lround(tv * 10000)));
    }
    {
        // Blocked for the same reason: the nearest slider step must not replace the exact speed,
        // which may come from the wheel or the fine controls. The clamp uses the slider's own
        // limits, as they were rounded inward.
        const QSignalBlocker block(_speed);
        _speed->setValue(int(std::lround(std::clamp(_spdL2(_s.playSpeed, kSpdMin, kSpdMax) * 1000,
                                                    double(_speed->minimum()), double(_speed->maximum())))));
    }
    if (_speedLabel) _speedLabel->setText(_spdLabel(_s.playSpeed));
    const auto sec = _bbSecPerEv(_s);
    _perEv->setVisible(bool(sec));
    if (sec) _perEv->setText(_spdPerEvText(*sec));
    _info->setText(_bbInfoLine(_s));
}

void _BbBarBody::paintEvent(QPaintEvent*) { _bbPaintSurface(this, (_mini ? 22 : 12) * _k); }

// The callbacks capture this before _s is bound, so they may run only once construction is over.
// They read _view when called, and so use the size of the latest placement.
_BbBarPanel::_BbBarPanel(_RsOrbitViewState& s, QWidget* parent)
    : _BbScaled(
          [this](QPointF d) {
              _OrbitAnimUi ui{_s};
              ui._bbBarResize(d, _view);
              // The content made at the new scale is measured next; its top stays where it is now.
              _keepTop = ui._bbBarRect(_view).top();
              _animFloat(_view);
          },
          [] { rsOrbAnimBarSave(); },
          [this] {
              _OrbitAnimUi{_s}._bbBarReset();
              _animFloat(_view);
              rsOrbAnimBarSave();
          },
          parent),
      _s(s) {
    setObjectName(QStringLiteral("bbBarPanel"));
}

// Lists what a body fixes in its constructor: wording, form and pixel sizes. Anything new that
// refresh() does not update belongs in this key, or the bar keeps showing the old value.
QString _BbBarPanel::_bodyKey() const {
    return l10n().uiLanguage() + u'|' + QString::number(_bbBarMini) + u'|' + QString::number(_bbBarScale, 'g', 12);
}

// Can be called repeatedly. The view is stored first because the callbacks use it, and the saved
// settings are requested before the box is computed from them.
void _BbBarPanel::_animFloat(QSizeF view) {
    _view = view;
    _bbBarInit();
    _OrbitAnimUi ui{_s};
    const QRectF box = ui._bbBarRect(view);
    const QString key = _bodyKey();
    if (!_body || key != _key) {
        _key = key;
        _body = new _BbBarBody(
            _s, std::clamp(_bbBarScale, kBbScaleMin, kBbScaleMax), _bbBarMini,
            [this](QPointF d) {
                // A move leaves the key unchanged, so the _animFloat below only refreshes the
                // body. The grab area under the pointer therefore survives the drag.
                _OrbitAnimUi{_s}._bbBarDrag(d, _view, _OrbitAnimUi{_s}._bbBarW(_view));
                _animFloat(_view);
            },
            [this](bool mini) {
                // After the tap: the button goes with the old content.
                _bbLater(this, [this, mini] {
                    // The fold is part of the key, so the placement that follows builds the other
                    // form.
                    _bbBarMini = mini;
                    _animFloat(_view);
                    rsOrbAnimBarSave();
                });
            });
        setContent(_body);
    } else {
        _body->refresh();
    }
    fit(box.width(), 0, true);
    // The box is relative to the room below the inset: with _top at 48 and a box top of 100.4 the
    // panel stands at 148.
    move(int(std::lround(box.left())), _top + int(std::lround(box.top())));
    // Marks this panel as the one in use; a queued measurement gives up when another has taken the
    // mark.
    _s.anim.bbBarKey = this;
    _bbMeasureBar();
}

void _BbBarPanel::refresh() {
    if (_body) _body->refresh();
}

// The saved place, width and scale can change the box, so the bar is placed again after the load.
void _BbBarPanel::_bbBarInit() {
    _bbReadOnce(_bbBarLoaded, &rsOrbAnimBarLoad, this, [this] { return _s.anim.bbMounted; },
                [this] { _animFloat(_view); });
}

// Stores the laid-out height in the state for the box computation. The zero timer lets pending
// layout work run first, and the flag merges several placements into one measurement.
void _BbBarPanel::_bbMeasureBar() {
    if (_measureQueued) return;
    _measureQueued = true;
    QPointer<_BbBarPanel> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        // Cleared before the early returns, or one skipped measurement would block all later ones,
        // and before _animFloat, which queues the next.
        self->_measureQueued = false;
        _OrbAnim& a = self->_s.anim;
        if (!a.bbMounted || !a.bbOn || a.bbBarKey != self || !self->isVisible()) return;
        const double h = self->height();
        // Taken out even when the height turns out unchanged, so that an old resize cannot shift
        // the bar at a later measurement.
        const std::optional<double> keep = std::exchange(self->_keepTop, std::nullopt);
        // Ends the cycle of placing and measuring: once the height settles within half a pixel,
        // nothing is placed again.
        if (std::abs(h - a.bbBarH) <= 0.5) return;
        a.bbBarH = h;
        // The stored y is a share of the free height, so a new bar height alone would shift the
        // top. In a 600 px view with a bar of 180 the room is 420, and a kept top of 210 is stored
        // as 0.5. A bar that fills the view gets 0, which also avoids dividing by zero.
        if (keep && _bbBarPos) {
            const double room = self->_view.height() - h;
            _bbBarPos->setY(room > 0 ? std::clamp(*keep / room, 0.0, 1.0) : 0.0);
        }
        self->_animFloat(self->_view);
    });
}

} // namespace zelvora
