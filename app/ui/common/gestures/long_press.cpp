#include "ui/common/gestures/long_press.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QTimer>

namespace zelvora {

LongPress::LongPress(QAbstractButton* button, std::function<void()> onLong, int ms)
    : QObject(button), _button(button), _onLong(std::move(onLong)) {
    _timer = new QTimer(this);
    _timer->setObjectName(QStringLiteral("longPressTimer")); // tests wait for it to fire
    _timer->setSingleShot(true);
    _timer->setInterval(ms);
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_button || !_button->isDown()) return;
        _fired = true;
        // Not down any more, so the release that ends this press clicks nothing.
        _button->setDown(false);
        if (_onLong) _onLong();
    });
    button->installEventFilter(this);
}

bool LongPress::eventFilter(QObject* watched, QEvent* event) {
    // The button is this filter's parent; comparing through the typed pointer would cast a button
    // that is already being destroyed (its Hide comes from ~QWidget) to a type it no longer has.
    if (watched != parent()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            _fired = false;
            _timer->start();
        }
        break;
    case QEvent::MouseMove:
        // After a long press a move would make the button down again.
        if (_fired) return true;
        break;
    case QEvent::MouseButtonRelease:
        _timer->stop();
        if (_fired) {
            _fired = false;
            if (_button) _button->setDown(false);
            return true;
        }
        break;
    case QEvent::Hide:
    case QEvent::EnabledChange:
        _timer->stop();
        break;
    default:
        break;
    }
    return false;
}

} // namespace zelvora
