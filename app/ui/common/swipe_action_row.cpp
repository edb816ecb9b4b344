/*
 * Slides a content widget sideways to uncover two buttons, with a single offset from which
 * geometry, button visibility and blocking follow in _layoutParts. Mouse events arrive through an
 * event filter on the content's widget tree and on the closer, touches through event(); both are
 * reduced to _pointer, which tells drag, vertical movement and tap apart. A drag runs dragBegin,
 * dragMove and dragEnd, and its final speed goes to settle, which picks where the animation ends.
 * Drag and animation both write through _setOffset, so dragBegin has to stop the animation first.
 * A row that is not enabled creates no buttons, closer or filters.
 */
#include "ui/common/swipe_action_row.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

using K = SwipeRowConstants;

// The icon above the label, 6 px on each side and 2 px between them, shrunk as a whole to fit
// the button and never grown.
void shownFits(QPainter& p, const QRectF& box, const QString& icon, const QString& label) {
    constexpr double kIcon = 22, kGap = 2, kPad = 6;
    QFont font = p.font();
    font.setPixelSize(12);
    font.setBold(true);
    const QFontMetricsF fm(font);
    const double textW = fm.horizontalAdvance(label);
    const double naturalW = std::max(kIcon, textW) + 2 * kPad;
    const double naturalH = kIcon + kGap + fm.height() + 2 * kPad;
    // Without this, an empty box would give a scale of zero or below.
    if (box.width() <= 0 || box.height() <= 0) return;
    // A label 40 px wide has a natural width of 52, so a button 26 px wide draws everything at
    // half size if its height allows that.
    const double scale = std::min({1.0, box.width() / naturalW, box.height() / naturalH});
    p.save();
    // These three work from the last to the first: the natural box is centred on the origin,
    // scaled there and moved to the middle of the button, so it shrinks about its own centre.
    p.translate(box.center());
    p.scale(scale, scale);
    p.translate(-naturalW / 2, -naturalH / 2);
    IconPainter::paint(p, IconFamily::glyph, icon, Qt::white, QRectF((naturalW - kIcon) / 2, kPad, kIcon, kIcon));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, kPad + kIcon + kGap, naturalW, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
    p.restore();
}

class SwipeButton : public QAbstractButton {
  public:
    SwipeButton(QWidget* parent, QString icon, const QString& label, QColor colour)
        : QAbstractButton(parent), _icon(std::move(icon)), _colour(colour) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // A tap must not take the keyboard focus from the widget that has it.
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), _colour);
        // The tap ripple: the pressed surface lightens.
        if (isDown()) p.fillRect(rect(), QColor(255, 255, 255, 50));
        shownFits(p, QRectF(rect()), _icon, text());
    }

  private:
    QString _icon;
    QColor _colour;
};

// Over the visible part of the content while the row is open: takes the taps that close it.
class SwipeCloser : public QWidget {
  public:
    // It paints nothing, so the content below stays visible, and its mouse events are handled by
    // the row's event filter.
    explicit SwipeCloser(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("swipeRowCloser"));
        setAttribute(Qt::WA_NoSystemBackground);
    }
};

QString swipeLabel(const char* korean, const char* english) {
    auto& l10n = L10nService::instance();
    return l10n.currentCode() == QLatin1String("ko") ? QString::fromUtf8(korean) : l10n.tE(QString::fromUtf8(english));
}

} // namespace

// For samples (0, 300), (50, 290), (120, 240) and (160, 200) the walk back stops at 120 ms,
// because 50 ms is 110 ms before the newest. The result is (200 - 240) * 1000 / 40 = -1000 px/s, a
// movement to the left.
double swipeReleaseSpeed(const QVector<std::pair<qint64, double>>& samples) {
    if (samples.size() < 2) return 0;
    const qint64 newest = samples.last().first;
    int first = samples.size() - 1;
    while (first > 0 && newest - samples[first - 1].first <= K::kSpeedWindowMs) --first;
    const qint64 span = newest - samples[first].first;
    if (span <= 0) return 0;
    return (samples.last().second - samples[first].second) * 1000.0 / double(span);
}

SwipeActionRow::SwipeActionRow(QWidget* content, std::function<void()> onRename, std::function<void()> onDelete,
                               bool enabled, double cornerRadius, QWidget* parent)
    : QWidget(parent), _content(content), _onRename(std::move(onRename)), _onDelete(std::move(onDelete)),
      _enabled(enabled), _radius(cornerRadius) {
    setObjectName(QStringLiteral("swipeActionRow"));
    // Fixed in height: a layout gives the row the height of its size hint, which follows the
    // content.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(policy);
    // When not enabled, the button and closer pointers stay null, so code that uses them has to
    // check _enabled first, as _layoutParts does.
    if (_enabled) {
        _rename = _btn(QStringLiteral("edit"), swipeLabel("이름", "Rename"), QColor(0x1D6073), [this] {
            _close();
            if (_onRename) _onRename();
        });
        _rename->setObjectName(QStringLiteral("swipeRowRename"));
        _delete = _btn(QStringLiteral("delete"), swipeLabel("삭제", "Delete"), QColor(0xD32F2F), [this] {
            _close();
            if (_onDelete) _onDelete();
        });
        _delete->setObjectName(QStringLiteral("swipeRowDelete"));
        setAttribute(Qt::WA_AcceptTouchEvents);
    }
    if (_content) {
        // The row becomes the content's parent and so deletes it with itself; _content is a
        // QPointer because the content may also be deleted earlier.
        _content->setParent(this);
        if (_enabled) _watch(_content);
    }
    if (_enabled) {
        _closer = new SwipeCloser(this);
        _closer->installEventFilter(this);
        _closer->hide();
    }
    _layoutParts();
}

SwipeActionRow::~SwipeActionRow() {
    // A completion must not run into a row that is going.
    _completion = {};
    if (_c) _c->stop();
}

QWidget* SwipeActionRow::_btn(const QString& icon, const QString& label, const QColor& colour, std::function<void()> onTap) {
    auto* button = new SwipeButton(this, icon, label, colour);
    button->hide();
    connect(button, &QAbstractButton::clicked, this, std::move(onTap));
    return button;
}

// Qt delivers a mouse event to the innermost widget, so a filter on the content alone would miss
// presses on its children. Children added later come in through ChildAdded in eventFilter.
void SwipeActionRow::_watch(QWidget* widget) {
    widget->installEventFilter(this);
    for (QObject* child : widget->children())
        if (auto* w = qobject_cast<QWidget*>(child)) _watch(w);
}

QSize SwipeActionRow::sizeHint() const {
    // A content's minimum size holds over its hint, as it would in a layout.
    const QSize inner = _content ? _content->sizeHint().expandedTo(_content->minimumSize()) : QSize();
    // A default QSize is -1 by -1, so a row whose content is gone asks for 0 by 0.
    return QSize(std::max(inner.width(), 0), std::max(inner.height(), 0));
}

// The zero width lets a layout make the row narrower than its content would like.
QSize SwipeActionRow::minimumSizeHint() const {
    return _content ? QSize(0, std::max(_content->minimumSizeHint().height(), 0)) : QSize();
}

bool SwipeActionRow::moving() const { return _c && _c->state() == QAbstractAnimation::Running; }

// Up to 152 px shown, the buttons share the strip evenly: 100 gives 50 each. Beyond that Rename
// stays at 76 and Delete takes the rest: 300 gives 76 and 224.
double SwipeActionRow::renameWidthFor(double shown) { return std::min(shown / 2, K::kMaxRenameWidth); }

void SwipeActionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const double w = width();
    // Before the row has a real width the fallback stands in, so the offset's range and the full
    // swipe point do not collapse to zero.
    _state.rowWidth = (w > 0 && std::isfinite(w)) ? w : K::kFallbackWidth;
    // A row open by 400 px that shrinks to 300 is held at -300. This writes the offset directly,
    // so offsetChanged is not emitted; the layout below picks the new value up.
    _state.offset = std::clamp(_state.offset, -_state.rowWidth, 0.0);
    if (_radius > 0 && _enabled) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), _radius, _radius);
        // The mask is in widget coordinates and has to be rebuilt for each size. It clips the
        // child widgets too, so the buttons get the same rounded corners.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    _layoutParts();
}

void SwipeActionRow::_layoutParts() {
    const int h = height();
    // The content keeps the full row width and is only moved, so its own layout does not change
    // during a swipe.
    if (_content) _content->setGeometry(int(std::lround(_state.offset)), 0, width(), h);
    if (!_enabled) return;
    const double s = shown();
    const double left = width() - s;
    if (s > 0) {
        const double rw = renameWidthFor(s);
        // toAlignedRect rounds outwards, so the buttons may overlap by a pixel but leave no gap.
        // With a width of 360 and 101 shown, Rename covers 259 to 310 and Delete 309 to 360.
        _rename->setGeometry(QRectF(left, 0, rw, h).toAlignedRect());
        _delete->setGeometry(QRectF(left + rw, 0, s - rw, h).toAlignedRect());
        _rename->show();
        _delete->show();
        _rename->raise();
        _delete->raise();
    } else {
        _rename->hide();
        _delete->hide();
    }
    // Up to 4 px the content still takes its own clicks. Beyond that it lets them through and the
    // closer lies over the part still visible: with 152 of 360 px shown, from 0 to 208.
    const bool blocked = s > K::kBlockBeyond;
    if (_content) _content->setAttribute(Qt::WA_TransparentForMouseEvents, blocked);
    _closer->setGeometry(QRectF(0, 0, std::max(0.0, left), h).toAlignedRect());
    _closer->setVisible(blocked);
    if (blocked) _closer->raise();
}

void SwipeActionRow::_setOffset(double offset) {
    const double clamped = std::clamp(offset, -_state.rowWidth, 0.0);
    if (clamped == _state.offset) return;
    _state.offset = clamped;
    _layoutParts();
    update();
    // Emitted last, so a listener already sees the new offset and geometry; an unchanged offset
    // returned above without a signal.
    Q_EMIT offsetChanged(clamped);
}

void SwipeActionRow::_animateTo(double target, std::function<void()> completion) {
    if (!_c) {
        _c = new QVariantAnimation(this);
        _c->setDuration(K::kMoveMs);
        _c->setEasingCurve(QEasingCurve::OutCubic);
        connect(_c, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { _setOffset(v.toDouble()); });
        connect(_c, &QVariantAnimation::finished, this, [this] {
            // Taken first: the completion may start the next movement.
            std::function<void()> done = std::move(_completion);
            _completion = {};
            if (done) done();
        });
    }
    // The interrupted movement's completion is dropped with it.
    _completion = {};
    _c->stop();
    // Starting at the present offset lets the movement take over from a drag or an earlier
    // animation. It lasts 180 ms whatever the distance.
    _c->setStartValue(_state.offset);
    _c->setEndValue(target);
    _completion = std::move(completion);
    _c->start();
}

void SwipeActionRow::_close() { _animateTo(0); }

// In a row 360 px wide the full swipe point is 223.2. Released at 230 the row deletes at any
// speed, since that test comes first; at 100 it opens at rest but closes at +700 px/s; at 40 it
// closes, unless it was flung left faster than 2200 px/s.
void SwipeActionRow::settle(double v) {
    const double s = shown();
    if (s > fullSwipePoint(_state.rowWidth) || v < -K::kFullSwipeFling) {
        QPointer<SwipeActionRow> self(this);
        // Deletion waits for the slide to finish. A new drag or a closing tap before then drops
        // the completion and with it the deletion. The callback may delete the row, hence the
        // second check of self; a row that survives goes back to closed without animation.
        _animateTo(-_state.rowWidth, [self] {
            if (!self) return;
            if (self->_onDelete) self->_onDelete();
            if (self) self->_setOffset(0);
        });
    } else if (s > K::kOpenThreshold && v < K::kCloseFling) {
        _animateTo(-K::kOpenWidth);
    } else {
        _close();
    }
}

void SwipeActionRow::dragBegin(const QPointF& pos, qint64 timeMs) {
    if (!_enabled) return;
    if (_c) {
        _completion = {};
        _c->stop();
    }
    _dragging = true;
    _last = pos;
    _samples = {{timeMs, pos.x()}};
}

void SwipeActionRow::dragMove(const QPointF& pos, qint64 timeMs) {
    if (!_enabled || !_dragging) return;
    // Movement is added step by step and clamped each time, so overshoot is not stored: from a
    // closed row, 50 px right and then 10 px left gives -10 at once.
    _setOffset(_state.offset + (pos.x() - _last.x()));
    _last = pos;
    _samples.append({timeMs, pos.x()});
    // Only the last stretch counts for the speed.
    while (_samples.size() > 2 && timeMs - _samples[1].first > K::kSpeedWindowMs) _samples.removeFirst();
}

void SwipeActionRow::dragEnd(const QPointF& pos, qint64 timeMs) {
    if (!_enabled || !_dragging) return;
    // dragMove ignores calls once _dragging is false, so this last step has to come before the
    // flag is cleared.
    if (pos != _last) dragMove(pos, timeMs);
    _dragging = false;
    settle(swipeReleaseSpeed(_samples));
    _samples.clear();
}

// Returns true when the event is used up and must not reach the watched widget. A press on the
// content is let through, as it may still become a click.
bool SwipeActionRow::_pointer(QEvent::Type type, const QPointF& global, qint64 timeMs, QObject* watched) {
    const bool onCloser = watched == _closer;
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        _pressAt = global;
        _last = global;
        _vertical = false;
        _dragging = false;
        _pressedOnCloser = onCloser;
        _samples = {{timeMs, global.x()}};
        return onCloser;
    case QEvent::MouseMove:
    case QEvent::TouchUpdate: {
        if (!_pressAt) return false;
        if (!_dragging && !_vertical) {
            const QPointF d = global - *_pressAt;
            // A movement of (9, 3) starts a drag, (9, 12) counts as vertical until the next press,
            // and (5, 5) leaves the choice open.
            if (std::abs(d.x()) > K::kDragSlop && std::abs(d.x()) > std::abs(d.y())) {
                const QPointF start = *_pressAt;
                // The drag starts from the press position and time, so the pixels spent on
                // reaching the slop still move the row.
                dragBegin(start, _samples.isEmpty() ? timeMs : _samples.first().first);
                // The content's press ends outside it, so it never turns into a click.
                if (auto* w = qobject_cast<QWidget*>(watched); w && !onCloser && type == QEvent::MouseMove) {
                    // The release sent below passes through this same filter. With _pressAt empty,
                    // _pointer returns false and the content receives it; otherwise it would end
                    // the drag just begun and be swallowed.
                    _pressAt.reset();
                    QMouseEvent cancel(QEvent::MouseButtonRelease, QPointF(-10000, -10000), QPointF(-10000, -10000),
                                       Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(w, &cancel);
                    _pressAt = start;
                }
            } else if (std::abs(d.y()) > K::kDragSlop) {
                _vertical = true;
            }
        }
        if (_dragging) {
            dragMove(global, timeMs);
            return true;
        }
        return onCloser;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        if (!_pressAt) return false;
        _pressAt.reset();
        if (_dragging) {
            if (type == QEvent::TouchCancel) {
                _dragging = false;
                settle(0);
            } else {
                dragEnd(global, timeMs);
            }
            return true;
        }
        // A press on the closer that did not become a drag closes the row, even if the pointer
        // moved vertically.
        if (_pressedOnCloser) {
            _pressedOnCloser = false;
            _close();
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool SwipeActionRow::eventFilter(QObject* watched, QEvent* event) {
    if (!_enabled) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ChildAdded: {
        auto* added = static_cast<QChildEvent*>(event);
        if (auto* w = qobject_cast<QWidget*>(added->child())) _watch(w);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A move has no changed button, so presses and releases are judged by button() and moves
        // by the buttons held.
        if (event->type() != QEvent::MouseMove && mouse->button() != Qt::LeftButton) return false;
        if (event->type() == QEvent::MouseMove && !(mouse->buttons() & Qt::LeftButton)) return false;
        // Global positions are needed because the watched widgets move with the row, which would
        // shift local ones during the drag.
        return _pointer(event->type(), mouse->globalPosition(), qint64(mouse->timestamp()), watched);
    }
    default:
        return QWidget::eventFilter(watched, event);
    }
}

bool SwipeActionRow::event(QEvent* event) {
    if (_enabled) {
        switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: {
            auto* touch = static_cast<QTouchEvent*>(event);
            // A touch event may carry no points, as a cancel can; the last known position then
            // serves.
            const QPointF at = touch->points().isEmpty() ? _last : touch->points().first().globalPosition();
            if (event->type() == QEvent::TouchBegin) {
                // The buttons take their taps as mouse clicks.
                QWidget* under = childAt(mapFromGlobal(at.toPoint()));
                if (under && (under == _rename || under == _delete)) return QWidget::event(event);
            }
            // Both are read before _pointer runs, because it clears the drag flag and the press
            // position when the touch ends.
            const bool wasDragging = _dragging;
            const bool pressedOnContent = _pressAt && !_pressedOnCloser;
            // Touches arrive at the row itself, so the closer is named as their target while it is
            // visible.
            _pointer(event->type(), at, qint64(touch->timestamp()), _closer && _closer->isVisible() ? _closer : nullptr);
            // A touch that did not drag is a tap on whatever lies under it.
            if (event->type() == QEvent::TouchEnd && !wasDragging && pressedOnContent && shown() <= K::kBlockBeyond) {
                const QPoint local = mapFromGlobal(at.toPoint());
                if (QWidget* target = childAt(local)) {
                    const QPointF inTarget = target->mapFromGlobal(at);
                    QMouseEvent press(QEvent::MouseButtonPress, inTarget, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                    QMouseEvent release(QEvent::MouseButtonRelease, inTarget, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                    // A watched target's events pass through eventFilter as well; press and
                    // release share one position, so no drag starts and both reach the target.
                    QApplication::sendEvent(target, &press);
                    QApplication::sendEvent(target, &release);
                }
            }
            // An accepted TouchBegin is what makes Qt deliver the rest of the touch here.
            event->accept();
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::event(event);
}

} // namespace zelvora
