#include "ui/research/scripture/sr_bar_cache.h"

#include "ui/common/strip_scroll_bar.h"

#include <QApplication>
#include <QDataStream>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

namespace zelvora {

namespace {

// The raster engine hands a fill taller than about a hundred lines to its thread pool; on a busy
// machine the frame then waits for those threads to be scheduled.
constexpr int kBand = 64;

} // namespace

SrBarCache* SrBarCache::attach(QScrollBar* bar) { return new SrBarCache(bar); }

SrBarCache::SrBarCache(QScrollBar* bar) : QObject(bar), _bar(bar) { bar->installEventFilter(this); }

QByteArray SrBarCache::_key() const {
    // Everything the style reads from a bar that is neither hovered nor pressed. Of the range and
    // the position it draws only where its parts lie and whether the position is at an end: a
    // grid a few pixels wider moves the maximum without moving the slider by a pixel.
    const QStyleOptionSlider opt = _option();
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    out << _bar->size() << _bar->devicePixelRatioF() << int(_bar->orientation()) << _bar->invertedAppearance()
        << _bar->invertedControls() << _bar->isEnabled() << _bar->isActiveWindow() << _bar->hasFocus()
        << int(_bar->layoutDirection()) << _bar->palette().cacheKey() << quintptr(_bar->style()) << _bar->styleSheet();
    out << (opt.minimum == opt.maximum) << (opt.sliderValue == opt.minimum) << (opt.sliderValue == opt.maximum)
        << (opt.sliderPosition == opt.minimum) << (opt.sliderPosition == opt.maximum);
    for (const QStyle::SubControl part :
         {QStyle::SC_ScrollBarAddLine, QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
          QStyle::SC_ScrollBarFirst, QStyle::SC_ScrollBarLast, QStyle::SC_ScrollBarSlider, QStyle::SC_ScrollBarGroove})
        out << _bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, part, _bar);
    return key;
}

QStyleOptionSlider SrBarCache::_option() const {
    // The option the bar paints itself with when neither hovered nor pressed.
    QStyleOptionSlider opt;
    opt.initFrom(_bar);
    opt.subControls = QStyle::SC_All;
    opt.activeSubControls = QStyle::SC_None;
    opt.orientation = _bar->orientation();
    opt.minimum = _bar->minimum();
    opt.maximum = _bar->maximum();
    opt.sliderPosition = _bar->sliderPosition();
    opt.sliderValue = _bar->value();
    opt.singleStep = _bar->singleStep();
    opt.pageStep = _bar->pageStep();
    opt.upsideDown = _bar->invertedAppearance();
    if (opt.orientation == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    return opt;
}

void SrBarCache::_render() {
    const QStyleOptionSlider opt = _option();
    const qreal dpr = _bar->devicePixelRatioF();
    _look = QPixmap(_bar->size() * dpr);
    _look.setDevicePixelRatio(dpr);
    _look.fill(Qt::transparent);
    QPainter p(&_look);
    // A tall bar drawn whole hands its fills to Qt's thread pool; a bar that paints in strips
    // keeps them on this thread. Neither hovered nor pressed, it paints the option above.
    if (auto* strips = dynamic_cast<StripScrollBar*>(_bar)) strips->paintStrips(p, _bar->rect());
    else _bar->style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, _bar);
    p.end();
    ++_renders;
}

bool SrBarCache::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _bar || event->type() != QEvent::Paint) return false;
    // A bar that fades in and out keeps state of its own the picture would not follow.
    if (_bar->underMouse() || QApplication::mouseButtons() != Qt::NoButton || _bar->isSliderDown() ||
        _bar->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, _bar)) {
        _lookKey.clear();
        return false;
    }
    const QByteArray key = _key();
    if (key != _lookKey || _look.isNull()) {
        _render();
        _lookKey = key;
    }
    QPainter p(_bar);
    const QRect dirty = static_cast<QPaintEvent*>(event)->rect();
    const qreal dpr = _look.devicePixelRatio();
    for (int y = dirty.top(); y <= dirty.bottom(); y += kBand) {
        const QRect band(dirty.left(), y, dirty.width(), std::min(kBand, dirty.bottom() + 1 - y));
        p.drawPixmap(band, _look, QRectF(band.topLeft() * dpr, band.size() * dpr).toRect());
    }
    return true;
}

} // namespace zelvora
