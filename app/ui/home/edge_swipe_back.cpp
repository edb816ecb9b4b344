/*
 * Recognises horizontal swipes over a child widget from the press and the release alone. A press
 * that could start a swipe stores its pointer, position, time and edge zone; the release of that
 * same pointer is judged against them and runs at most one action. A cancel forgets the press.
 */
#include "ui/home/edge_swipe_back.h"

#include "ui/desk/desk_navigator.h"
#include "ui/reader/pointer_watch.h"

#include "util/iso_time.h"
#include <QDateTime>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

} // namespace

EdgeSwipeBack::EdgeSwipeBack(QWidget* child, EdgeSwipeBackOptions options, QWidget* parent)
    : QWidget(parent), _child(child), _options(std::move(options)), _clock(nowMs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) layout->addWidget(_child);
    auto* watch = new PointerWatch(this);
    watch->onDown = [this](int id, QPointF pos) { _down(id, pos); };
    watch->onUp = [this](int id, QPointF pos) { _end(id, pos); };
    watch->onCancel = [this](int id, QPointF) { _cancel(id); };
}

void EdgeSwipeBack::setOptions(EdgeSwipeBackOptions options) {
    _options = std::move(options);
}

void EdgeSwipeBack::setSwipeEnabled(bool enabled) {
    _options.enabled = enabled;
}

void EdgeSwipeBack::setClock(Clock clock) {
    // An empty clock restores nowMs, so _clock can be called without a check.
    _clock = clock ? std::move(clock) : Clock(nowMs);
}

double EdgeSwipeBack::_pageWidth() const {
    if (width() > 0) return width();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size().width();
    return 0;
}

void EdgeSwipeBack::_down(int id, const QPointF& pos) {
    // One pointer is followed at a time; further presses are ignored until it is released or
    // cancelled.
    if (!_options.enabled || _pointer) return;
    const double w = _pageWidth();
    // A set edgeWidth replaces the fraction: with width 400 and fraction 0.05 the zone ends at x =
    // 20.
    const double leftWidth = _options.edgeWidth.value_or(_options.edgeFraction * w);
    const bool inLeft = pos.x() <= leftWidth && pos.x() >= _options.minStartX;
    bool inRight = false;
    if (_options.onRightEdgeSwipe) {
        const double rightWidth =
            _options.rightEdgeWidth.value_or(_options.edgeWidth.value_or(_options.edgeFraction * w));
        inRight = pos.x() >= w - rightWidth;
    }
    // A left swipe may start anywhere, so with onSwipeLeft set even a press outside both zones is
    // followed.
    if (!inLeft && !inRight && !_options.onSwipeLeft) return;
    _pointer = id;
    _start = pos;
    _startMs = _clock();
    // Where both zones overlap the press belongs to the right one only.
    _fromLeft = inLeft && !inRight;
    _fromRight = inRight;
}

void EdgeSwipeBack::_end(int id, const QPointF& pos) {
    if (!_pointer || *_pointer != id) return;
    // Cleared before the checks and callbacks, so a rejected swipe also leaves room for the next
    // press.
    _pointer.reset();
    const double dx = pos.x() - _start.x();
    const double dy = pos.y() - _start.y();
    const qint64 elapsed = _clock() - _startMs;
    // The move must be at least twice as wide as high: dx 100 with dy 50 passes, with dy 51 it
    // does not.
    if (std::abs(dy) > std::abs(dx) / 2 || elapsed > kMaxSwipeMs) return;
    if (_fromLeft && dx >= _options.minDistance) {
        if (_options.onBack)
            _options.onBack();
        else
            _goBack();
        return;
    }
    if (dx <= -_options.minDistance) {
        // The starting zone picks the action: a press in the right zone never falls back to
        // onSwipeLeft.
        const auto& forward = _fromRight ? _options.onRightEdgeSwipe : _options.onSwipeLeft;
        if (forward) forward();
    }
}

void EdgeSwipeBack::_cancel(int id) {
    if (_pointer && *_pointer == id) _pointer.reset();
}

void EdgeSwipeBack::_goBack() {
    DeskNavigator* navigator = DeskNavigator::of(this);
    if (!navigator) navigator = vqDeskNavKey().currentNavigator();
    // At depth 0 there is no page to pop, so the swipe does nothing.
    if (!navigator || navigator->depth() == 0) return;
    // The page may refuse; the task finishes on its own.
    auto task = navigator->maybePop();
    Q_UNUSED(task);
}

} // namespace zelvora
