/*
 * Keeps one fractional page position and moves it by direct jumps or an eased animation; every
 * route goes through jumpTo, so listeners hear of each change once.
 */
#include "ui/common/photo_viewer/photo_page_controller.h"

#include <QVariantAnimation>
#include <cmath>

namespace zelvora {

PhotoPageController::PhotoPageController(int initial, int settleMs, QObject* parent)
    : QObject(parent), _position(initial), _animation(new QVariantAnimation(this)) {
    _animation->setDuration(settleMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { jumpTo(v.toDouble()); });
    connect(_animation, &QVariantAnimation::finished, this, [this] {
        // Rounding lands on the exact whole page before settled goes out.
        jumpTo(std::round(_position));
        Q_EMIT settled(int(std::lround(_position)));
    });
}

void PhotoPageController::jumpTo(double position) {
    if (position == _position) return;
    _position = position;
    Q_EMIT moved(_position);
}

void PhotoPageController::settleOn(int page) {
    // Stopping midway emits no settled, so a new target replaces the old one silently; the slide
    // then starts from the present position, even a fractional one.
    _animation->stop();
    if (double(page) == _position || _animation->duration() <= 0) {
        placeAt(page);
        return;
    }
    _animation->setStartValue(_position);
    _animation->setEndValue(double(page));
    _animation->start();
}

void PhotoPageController::placeAt(int page) {
    _animation->stop();
    jumpTo(page);
    Q_EMIT settled(page);
}

bool PhotoPageController::settling() const {
    return _animation->state() == QAbstractAnimation::Running;
}

} // namespace zelvora
