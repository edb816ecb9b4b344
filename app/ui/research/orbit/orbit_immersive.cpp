/*
 * Runs a view mode in which the two side groups of overlays slide away and a few controls stand
 * over the picture. Its flags live in the view state: on or off, the side called back, the hint,
 * the held replay. Keys, buttons, strips and swipes change them through _OrbImmUi, which emits
 * changed(); the groups and the chrome read them again in apply(), which must therefore run after
 * a change. The replay is reached through two hooks, held at the start and while a side is out,
 * and run again after a delay.
 */
#include "ui/research/orbit/orbit_immersive.h"

#include "services/research/board/research_cards.h"
#include "ui/common/gestures/page_pop_guard.h"

#include <QApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <cmath>

namespace zelvora {

void _OrbImmUi::_immToggle(std::optional<bool> on) {
    _OrbAnim& a = s.anim;
    const bool target = on.value_or(!a.immOn);
    // Asking for the mode that is already set does nothing, so handlers may ask to leave twice and
    // changed() still goes out once.
    if (target == a.immOn || s.disposed()) return;
    if (a.immHintTimer) a.immHintTimer->stop();
    if (target) {
        a.immOn = true;
        a.immSide = 0;
        a.immHint = true;
        // The hover of the flat and of the 3D picture is cleared before changed() goes out, so
        // that a listener that looks for a hover card finds none.
        s.hovNode.reset();
        s.hov3 = -1;
        s.hovPos.reset();
        Q_EMIT s.changed();
        if (!a.immHintTimer) {
            // The timer is a child of the state and has it as its context, so it cannot fire after
            // the state is gone and the raw pointer holds as long as it is used.
            a.immHintTimer = new QTimer(&s);
            a.immHintTimer->setObjectName(QStringLiteral("orbImmHint"));
            a.immHintTimer->setSingleShot(true);
            _RsOrbitViewState* st = &s;
            QObject::connect(a.immHintTimer, &QTimer::timeout, &s, [st] {
                if (st->disposed() || !st->anim.immHint) return;
                st->anim.immHint = false;
                Q_EMIT st->changed();
            });
        }
        a.immHintTimer->start(kImmHintMs);
        // Held first, then scheduled: the replay stands still for the first 750 ms and goes on if
        // no side has been called back by then.
        _immHold();
        _immScheduleRun();
        return;
    }
    if (a.immRunTimer) a.immRunTimer->stop();
    a.immOn = false;
    a.immSide = 0;
    a.immHint = false;
    Q_EMIT s.changed();
    // Leaving before the scheduled run, or with a side out, would leave the replay held for good,
    // so it is run at once. A replay that already runs is not started a second time.
    if (a.immHeld) _immRun();
    a.immHeld = false;
}

void _OrbImmUi::_immSetSide(int side) {
    _OrbAnim& a = s.anim;
    // Only the sign counts: -5 and -1 both mean left.
    side = side < 0 ? -1 : side > 0 ? 1 : 0;
    if (!a.immOn || side == a.immSide) return;
    a.immSide = side;
    a.immHint = false;
    Q_EMIT s.changed();
    // Going straight from one side to the other comes here too and keeps the replay held; only
    // sending a side away schedules the run.
    if (side != 0) {
        if (a.immRunTimer) a.immRunTimer->stop();
        _immHold();
    } else {
        _immScheduleRun();
    }
}

bool _OrbImmUi::_immEmptyTap() {
    if (!s.anim.immOn || s.anim.immSide == 0) return false;
    _immSetSide(0);
    return true;
}

void _OrbImmUi::_immHold() {
    // The flag is set even without a hook. It tells _immToggle that a hold is open, and _immRun
    // clears it.
    s.anim.immHeld = true;
    if (s.anim.immReplayHold) s.anim.immReplayHold();
}

void _OrbImmUi::_immScheduleRun() {
    _OrbAnim& a = s.anim;
    // Without a replay there is nothing to run.
    if (!a.immReplayRun || s.disposed()) return;
    if (!a.immRunTimer) {
        a.immRunTimer = new QTimer(&s);
        a.immRunTimer->setObjectName(QStringLiteral("orbImmRun"));
        a.immRunTimer->setSingleShot(true);
        _RsOrbitViewState* st = &s;
        QObject::connect(a.immRunTimer, &QTimer::timeout, &s, [st] {
            // Runs only in the state it was scheduled for: the mode still on and no side out.
            if (st->disposed() || !st->anim.immOn || st->anim.immSide != 0) return;
            _OrbImmUi{*st}._immRun();
        });
    }
    // Starting a waiting timer begins its 750 ms anew, so several calls in a row give one run,
    // counted from the last of them.
    a.immRunTimer->start(kImmRunMs);
}

void _OrbImmUi::_immRun() {
    s.anim.immHeld = false;
    if (s.anim.immReplayRun) s.anim.immReplayRun();
}

namespace {
// Dark, rounded, with a thin light border.
class ImmReturnButton : public QToolButton {
  public:
    ImmReturnButton(bool dim, QWidget* parent) : QToolButton(parent), _dim(dim) {
        setObjectName(QStringLiteral("orbImmReturn"));
        setText(QStringLiteral("⤡  ") + rsKE(QStringLiteral("돌아오기"), QStringLiteral("Return")));
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(13);
        f.setWeight(QFont::Bold);
        setFont(f);
        const QFontMetrics fm(f);
        // The height of 40 and the corner radius of 20 in paintEvent together make half-round
        // ends, so they must change together. The text gets 18 px on each side.
        setFixedSize(fm.horizontalAdvance(text()) + 36, 40);
    }
    bool dim() const { return _dim; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(_dim ? 0.4 : 1.0);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        p.setBrush(QColor(0x1A, 0x1D, 0x2B, 235));
        // The inset of half a pixel puts the middle of the 1 px border on pixel centres and keeps
        // the whole border inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    bool _dim;
};

// An edge strip: a horizontal drag from it calls its side's group back.
class ImmStrip : public QWidget {
  public:
    ImmStrip(_RsOrbitViewState& s, int side, QWidget* parent) : QWidget(parent), _s(s), _side(side) {
        setObjectName(side < 0 ? QStringLiteral("orbImmStripLeft") : QStringLiteral("orbImmStripRight"));
        setCursor(Qt::SizeHorCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        // Takes the pointer where it draws nothing: an almost clear fill keeps it hit.
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 1));
    }
    void mousePressEvent(QMouseEvent* e) override {
        // The distance is kept in the view state, not in the strip, so without this reset the last
        // drag would count towards the next one.
        _s.anim.immDragDx = 0;
        _lastX = e->globalPosition().x();
        _moves.clear();
        _moves.append({e->timestamp(), _lastX});
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!(e->buttons() & Qt::LeftButton)) return;
        const double x = e->globalPosition().x();
        _s.anim.immDragDx += x - _lastX;
        _lastX = x;
        _moves.append({e->timestamp(), x});
        // The last 100 ms give the end speed.
        while (_moves.size() > 2 && e->timestamp() - _moves.first().first > 100) _moves.removeFirst();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The speed in px/s comes from the device if it reports one, else from the kept samples:
        // from x = 100 at 1000 ms to x = 140 at 1080 ms is 40 * 1000 / 80 = 500. Samples with one
        // and the same time give 0, which also avoids a division by zero.
        double v = 0;
        const QPointF pv = e->points().isEmpty() ? QPointF() : e->points().first().velocity().toPointF();
        if (e->pointingDevice() && e->pointingDevice()->capabilities().testFlag(QInputDevice::Capability::Velocity) &&
            std::isfinite(pv.x()))
            v = pv.x();
        else if (_moves.size() >= 2 && _moves.last().first > _moves.first().first)
            v = (_moves.last().second - _moves.first().second) * 1000.0 / double(_moves.last().first - _moves.first().first);
        const double dx = _s.anim.immDragDx;
        _moves.clear();
        // Either the distance or the speed is enough, but it must point into the view: on the left
        // strip 40 px to the right counts, and so does a flick of 10 px at 500 px/s. The right
        // strip takes the mirror image.
        if (_side < 0 ? (dx > 30 || v > 300) : (dx < -30 || v < -300)) _OrbImmUi{_s}._immSetSide(_side);
    }

  private:
    _RsOrbitViewState& _s;
    int _side;
    double _lastX = 0;
    QList<QPair<quint64, double>> _moves;
};
} // namespace

QWidget* _immReturnBtn(_RsOrbitViewState& s, bool dim, QWidget* parent) {
    auto* b = new ImmReturnButton(dim, parent);
    _RsOrbitViewState* st = &s;
    // The connection ends with the button and not with the state, so the state must outlive the
    // button.
    QObject::connect(b, &QToolButton::clicked, b, [st] { _OrbImmUi{*st}._immToggle(false); });
    return b;
}

_OrbImmGroup::_OrbImmGroup(_RsOrbitViewState& s, int side, QWidget* view) : QObject(view), _s(s), _side(side), _view(view) {
    setObjectName(side < 0 ? QStringLiteral("orbImmGroupLeft") : QStringLiteral("orbImmGroupRight"));
}

bool _OrbImmGroup::shownNow() const { return !_s.anim.immOn || _s.anim.immSide == _side; }

void _OrbImmGroup::apply(const QList<QWidget*>& members) {
    // A member still where the group put it was not placed anew: its place is the one before
    // the slide.
    QHash<QWidget*, QPoint> placed;
    // For example, with a base of 10 and a slide of -480 the member was left at -470. Found there
    // again, it gets -470 + 480 = 10 as its base; without this, each call would push it further
    // out.
    for (qsizetype i = 0; i < _members.size(); ++i)
        if (_members[i]) placed.insert(_members[i], _base[i] + QPoint(_dx, 0));
    // _members and _base run in parallel: index i in one belongs to index i in the other, so both
    // are filled together.
    _members.clear();
    _base.clear();
    for (QWidget* w : members) {
        if (!w) continue;
        _members.append(w);
        const auto it = placed.constFind(w);
        _base.append(it != placed.cend() && *it == w->pos() ? w->pos() - QPoint(_dx, 0) : w->pos());
    }
    const bool shown = shownNow();
    // The return button inside the group, while immersive.
    const bool wantRet = _s.anim.immOn && shown;
    if (wantRet && !_ret) _ret = _immReturnBtn(_s, false, _view);
    if (_ret) {
        _ret->setVisible(wantRet);
        if (wantRet) {
            const int x = _side < 0 ? 10 : _view->width() - 10 - _ret->width();
            _ret->move(x, _view->height() - 10 - _ret->height());
            _ret->raise();
        }
    }
    // The slide starts only when the wanted state changes, and from the present _t: a group called
    // back halfway out turns round at that point instead of jumping.
    if (shown != _target) {
        _target = shown;
        if (!_anim) {
            _anim = new QVariantAnimation(this);
            _anim->setDuration(kImmSlideMs);
            _anim->setEasingCurve(QEasingCurve::OutCubic);
            connect(_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                _t = v.toDouble();
                _place();
            });
        }
        _anim->stop();
        _anim->setStartValue(_t);
        _anim->setEndValue(shown ? 0.0 : 1.0);
        _anim->start();
    }
    // Placed on every call, since the layout may have put the members back at their base while the
    // group is away or sliding.
    _place();
}

void _OrbImmGroup::_place() {
    // In a view 800 px wide the full slide is 480 px and half of it 240 px, to the left for the
    // left group and to the right for the other.
    const int dx = int(std::lround(_t * _view->width() * 0.6)) * (_side < 0 ? -1 : 1);
    _dx = dx;
    for (qsizetype i = 0; i < _members.size(); ++i) {
        QWidget* w = _members[i];
        if (!w) continue;
        w->move(_base[i] + QPoint(dx, 0));
        w->setAttribute(Qt::WA_TransparentForMouseEvents, _t > 0);
        if (_t <= 0) {
            // Back in full, a member loses its effect altogether, as even an opaque one would
            // still draw it through a pixmap. A member cannot keep a graphics effect of its own
            // here: whatever it carries is removed, and while sliding it is replaced.
            if (w->graphicsEffect()) w->setGraphicsEffect(nullptr);
            continue;
        }
        auto* fx = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!fx) {
            fx = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(fx);
        }
        fx->setOpacity(1 - _t);
    }
}

_OrbImmGroup* _immGroup(_RsOrbitViewState& s, int side, QWidget* view) { return new _OrbImmGroup(s, side, view); }

_OrbImmChrome* _immChrome(_RsOrbitViewState& s, QWidget* view) { return new _OrbImmChrome(s, view); }

_OrbImmChrome::_OrbImmChrome(_RsOrbitViewState& s, QWidget* view) : QObject(view), _s(s), _view(view) {
    setObjectName(QStringLiteral("orbImmChrome"));
}

_OrbImmChrome::~_OrbImmChrome() {
    if (_watching) qApp->removeEventFilter(this);
}

void _OrbImmChrome::apply() {
    const _OrbAnim& a = _s.anim;
    const int W = _view->width(), H = _view->height();
    auto strip = [&](int side, QWidget*& w) {
        // A strip is wanted where the group is away: both strips with no side out, only the right
        // one while the left group is out.
        const bool want = a.immOn && a.immSide != side;
        if (want && !w) w = new ImmStrip(_s, side, _view);
        if (!w) return;
        w->setVisible(want);
        if (!want) return;
        w->setGeometry(side < 0 ? 0 : std::max(0, W - 24), 0, 24, H);
        w->raise();
    };
    strip(-1, _left);
    strip(1, _right);
    // The swipe back watches every press and release over the view without taking them.
    const bool watch = a.immOn && a.immSide != 0;
    // _watching tells whether the filter is installed, so apply() can run any number of times and
    // still add or remove it once per change.
    if (watch != _watching) {
        _watching = watch;
        if (watch)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    // Only with no side out: a group that was called back carries its own, undimmed return button.
    const bool wantRet = a.immOn && a.immSide == 0;
    if (wantRet && !_ret) _ret = _immReturnBtn(_s, true, _view);
    if (_ret) {
        _ret->setVisible(wantRet);
        if (wantRet) {
            _ret->move((W - _ret->width()) / 2, H - 12 - _ret->height());
            _ret->raise();
        }
    }
    const bool wantHint = a.immOn && a.immHint;
    if (wantHint && !_hint) {
        _hint = new QLabel(rsKE(QStringLiteral("H 또는 돌아오기로 복귀"), QStringLiteral("Press H or Return to come back")),
                           _view);
        _hint->setObjectName(QStringLiteral("orbImmHint"));
        _hint->setAttribute(Qt::WA_TransparentForMouseEvents);
        _hint->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,170); color: white; border-radius: 14px;"
                                            " padding: 6px 14px; font-size: 12.5px; font-weight: 600; }"));
    }
    if (_hint) {
        _hint->setVisible(wantHint);
        if (wantHint) {
            _hint->adjustSize();
            // The label ends 56 px above the bottom edge. The return button, 40 px high and 12 px
            // above that edge, begins at 52, which leaves 4 px between them.
            _hint->move((W - _hint->width()) / 2, H - 56 - _hint->height());
            _hint->raise();
        }
    }
}

bool _OrbImmChrome::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // An ignored press or release is sent on to the parent widgets and passes here again for each
    // of them. That does no harm: a repeated press sets the same start again, and a repeated
    // release finds the start already used up.
    if ((t == QEvent::MouseButtonPress || t == QEvent::MouseButtonRelease || t == QEvent::TouchCancel) &&
        watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        if (w == _view || _view->isAncestorOf(w)) _immSwipeBack(event);
    }
    return false;
}

void _OrbImmChrome::_immSwipeBack(QEvent* event) {
    _OrbAnim& a = _s.anim;
    if (event->type() == QEvent::TouchCancel) {
        a.immSwipeFrom.reset();
        return;
    }
    auto* e = static_cast<QMouseEvent*>(event);
    const QPointF at = _view->mapFromGlobal(e->globalPosition());
    const double W = _view->width();
    if (event->type() == QEvent::MouseButtonPress) {
        a.immSwipeAt = QDateTime::currentMSecsSinceEpoch();
        // The swipe must begin on the group's side: in a view 800 px wide, left of 360 for the
        // left group and right of 440 for the right one.
        const bool inGroup = a.immSide < 0 ? at.x() < 0.45 * W : at.x() > 0.55 * W;
        if (inGroup)
            a.immSwipeFrom = at;
        else
            a.immSwipeFrom.reset();
        return;
    }
    if (!a.immSwipeFrom) return;
    const QPointF d = at - *a.immSwipeFrom;
    a.immSwipeFrom.reset();
    // The swipe goes towards the group's own edge, by at least 80 px within 700 ms and with at
    // most half as much vertical movement. For the left group, 100 px to the left with 40 px down
    // counts; with 60 px down it does not.
    const bool quick = QDateTime::currentMSecsSinceEpoch() - a.immSwipeAt <= 700;
    const bool flat = std::abs(d.y()) <= std::abs(d.x()) / 2;
    const bool far = a.immSide < 0 ? d.x() <= -80 : d.x() >= 80;
    if (quick && flat && far) {
        // After this release has reached its widget: the group must not vanish under it.
        QPointer<QObject> self(this);
        _RsOrbitViewState* st = &_s;
        QTimer::singleShot(0, this, [self, st] {
            if (self) _OrbImmUi{*st}._immSetSide(0);
        });
    }
}

_OrbImmKeys::_OrbImmKeys(_RsOrbitViewState& s, QWidget* view) : QWidget(view), _s(s), _view(view) {
    setObjectName(QStringLiteral("orbit-imm"));
    setFocusPolicy(Qt::StrongFocus);
    // The widget has no size and draws nothing. It is there to hold the focus, which the view
    // hands on to it as its focus proxy.
    setFixedSize(0, 0);
    view->setFocusProxy(this);
    qApp->installEventFilter(this);
    _RsOrbitViewState* st = &s;
    // The page may leave only while immersive mode is off; a refusal leaves immersive mode.
    auto* guard = PagePopGuard::install(view, PagePopGuard::Check([st] { return !st->anim.immOn; }));
    connect(guard, &PagePopGuard::refused, this, [st] { _OrbImmUi{*st}._immToggle(false); });
}

_OrbImmKeys::~_OrbImmKeys() {
    qApp->removeEventFilter(this);
    // A proxy that was set later by someone else stays.
    if (_view->focusProxy() == this) _view->setFocusProxy(nullptr);
    PagePopGuard::remove(_view);
}

bool _OrbImmKeys::backRequest() {
    if (!_s.anim.immOn) return true;
    _OrbImmUi{_s}._immToggle(false);
    // The mode is already off here, so the handler connected in the constructor does nothing more;
    // the signal is for others that listen to the guard.
    if (PagePopGuard* g = PagePopGuard::of(_view)) Q_EMIT g->refused();
    return false;
}

void _OrbImmKeys::keyPressEvent(QKeyEvent* e) {
    // Shift is left out of the mask, so Shift+H flips the mode as well.
    const Qt::KeyboardModifiers held = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (e->key() == Qt::Key_H && !held) {
        _OrbImmUi{_s}._immToggle();
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape && _s.anim.immOn) {
        _OrbImmUi{_s}._immToggle(false);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Back && _s.anim.immOn) {
        backRequest();
        e->accept();
        return;
    }
    e->ignore();
}

bool _OrbImmKeys::eventFilter(QObject* watched, QEvent* event) {
    // A key that a control of the orbit left unhandled comes up to the view.
    if (event->type() == QEvent::KeyPress && watched == _view) {
        // A key that this widget itself ignored comes by here too, as the view is its parent. It
        // is ignored a second time and then goes on to the view.
        keyPressEvent(static_cast<QKeyEvent*>(event));
        return event->isAccepted();
    }
    if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (w != _view && !_view->isAncestorOf(w)) return false;
    auto* e = static_cast<QMouseEvent*>(event);
    // The mouse's back button is a back request.
    if (e->button() == Qt::BackButton && _s.anim.immOn) {
        backRequest();
        // Taken from the control under the pointer, which must not act on the same press.
        return true;
    }
    // Keys reach the orbit after a click anywhere on it.
    if (!hasFocus() && !(w->focusPolicy() & Qt::ClickFocus)) setFocus(Qt::MouseFocusReason);
    return false;
}

_OrbImmKeys* _immKeys(_RsOrbitViewState& s, QWidget* view) { return new _OrbImmKeys(s, view); }

} // namespace zelvora
