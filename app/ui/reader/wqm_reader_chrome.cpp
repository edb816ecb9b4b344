/*
 * Provides the bars that lie over a reading page and their hiding after a quiet spell.
 * WqmReaderChrome holds the shared state, and its changed signal makes the progress bar and the
 * scaffold read that state again. A drag on the slider goes through the progress bar to the chrome
 * and its seek hook, then wakes the chrome. WqmTapWake turns a short, still, single touch into the
 * same wake call. The scaffold installs the wake hook on its first show; each wake shows the bars
 * and restarts the hide timer, whose timeout sets the chrome invisible and so fades the bars out.
 */
#include "ui/reader/wqm_reader_chrome.h"

#include "ui/reader/pointer_watch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

// ---------------------------------------------------------------- chrome state

WqmReaderChrome::WqmReaderChrome(QObject* parent) : QObject(parent) {}

void WqmReaderChrome::setVisible(bool visible) {
    if (visible == _visible) return;
    _visible = visible;
    Q_EMIT changed();
}

void WqmReaderChrome::setProgress(double progress) {
    // std::clamp would hand NaN through, and every later comparison with it would be false, so NaN
    // is turned into 0 first.
    const double value = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The comparison is with the last stored value, not the last one passed in, so many tiny
    // movements in one direction still get through once they add up to the step.
    if (std::abs(value - _progress) < kProgressStep) return;
    _progress = value;
    Q_EMIT changed();
}

// Function objects cannot be compared, so each call emits. An empty hook makes the slider stop
// accepting drags, as _sync() derives seekable from its presence.
void WqmReaderChrome::setOnSeek(SeekHook hook) {
    _onSeek = std::move(hook);
    Q_EMIT changed();
}

void WqmReaderChrome::setWakeHook(WakeHook hook) {
    _wakeHook = std::move(hook);
    Q_EMIT changed();
}

void WqmReaderChrome::setLeadingBuilder(LeadingBuilder builder) {
    _leadingBuilder = std::move(builder);
    // The progress bar compares this number with the one it built from. Without it, each progress
    // change would delete and rebuild the leading widget.
    ++_leadingRevision;
    Q_EMIT changed();
}

void WqmReaderChrome::setLabelBuilder(LabelBuilder builder) {
    _labelBuilder = std::move(builder);
    Q_EMIT changed();
}

void WqmReaderChrome::wake() const {
    // Does nothing until a hook is set; the scaffold sets one when it is first shown.
    if (_wakeHook) _wakeHook();
}

// ---------------------------------------------------------------- slider

WqmProgressSlider::WqmProgressSlider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
}

void WqmProgressSlider::setValue(double value) {
    value = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    if (value == _value) return;
    _value = value;
    // During a drag the value is stored without a repaint, since the finger decides where the
    // thumb is.
    if (!_dragging) update();
}

void WqmProgressSlider::setSeekable(bool seekable) {
    if (seekable == _seekable) return;
    _seekable = seekable;
    // Losing the seek hook in the middle of a drag ends it, and the remaining move and release
    // events are ignored.
    if (!seekable) _dragging = false;
    setCursor(seekable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

double WqmProgressSlider::valueAt(double x) const {
    // The track is inset by the halo radius at both ends, so the halo is not cut off when the
    // thumb stands at 0 or 1. At the minimum width of four radii the span is two radii, and an x
    // of two radii gives 0.5. A widget without any span gives 0 rather than a division by zero.
    const double span = width() - 2.0 * kHaloRadius;
    if (span <= 0) return 0;
    return std::clamp((x - kHaloRadius) / span, 0.0, 1.0);
}

// The inverse of valueAt() along the track. In a widget too narrow for a track the thumb stays at
// the left inset.
double WqmProgressSlider::thumbX(double value) const {
    const double span = std::max(0.0, width() - 2.0 * kHaloRadius);
    return kHaloRadius + std::clamp(value, 0.0, 1.0) * span;
}

QSize WqmProgressSlider::sizeHint() const {
    return {200, WqmProgressBar::kRowHeight};
}

QSize WqmProgressSlider::minimumSizeHint() const {
    return {4 * kHaloRadius, WqmProgressBar::kRowHeight};
}

void WqmProgressSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Highlight);
    QColor faint = primary;
    faint.setAlphaF(0.2);
    const double cy = height() / 2.0;
    const double left = kHaloRadius;
    // Never left of the start, so a very narrow widget does not get an inverted rectangle.
    const double right = std::max(left, double(width() - kHaloRadius));
    const double tx = thumbX(value());
    const double half = kTrackHeight / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(faint);
    p.drawRoundedRect(QRectF(QPointF(left, cy - half), QPointF(right, cy + half)), half, half);
    p.setBrush(primary);
    p.drawRoundedRect(QRectF(QPointF(left, cy - half), QPointF(tx, cy + half)), half, half);
    if (_dragging) {
        QColor halo = primary;
        halo.setAlphaF(0.12);
        p.setBrush(halo);
        p.drawEllipse(QPointF(tx, cy), kHaloRadius, kHaloRadius);
    }
    // Elevation 1 at rest, 6 while pressed: a soft shadow under the thumb.
    const double lift = _dragging ? 2.0 : 0.8;
    p.setBrush(QColor(0, 0, 0, _dragging ? 60 : 40));
    p.drawEllipse(QPointF(tx, cy + lift), kThumbRadius, kThumbRadius);
    p.setBrush(primary);
    p.drawEllipse(QPointF(tx, cy), kThumbRadius, kThumbRadius);
}

void WqmProgressSlider::_dragTo(double x) {
    const double v = valueAt(x);
    // A press always reports, even on the value of the previous drag. Further moves report only a
    // new value: pulling on beyond the right end stays at 1.0 and sends nothing more.
    const bool changed = !_dragging || v != _dragValue;
    _dragging = true;
    _dragValue = v;
    update();
    // Emitted last, because the slots come back into this slider through setValue() and
    // setSeekable() and must find the drag state already set.
    if (changed) Q_EMIT dragged(v);
}

void WqmProgressSlider::mousePressEvent(QMouseEvent* event) {
    if (!_seekable || event->button() != Qt::LeftButton) {
        // Ignoring the event lets it travel on to the parent widget.
        event->ignore();
        return;
    }
    _dragTo(event->position().x());
}

void WqmProgressSlider::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) {
        event->ignore();
        return;
    }
    _dragTo(event->position().x());
}

void WqmProgressSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (!_dragging) {
        event->ignore();
        return;
    }
    _dragging = false;
    // The last position was already reported by the press or a move, so a release emits nothing.
    // Taking over the drag value keeps the thumb where it was dropped, as _value may lag behind
    // when the chrome skips a change below its step.
    _value = _dragValue;
    update();
}

// ---------------------------------------------------------------- fade

WqmChromeFade::WqmChromeFade(QWidget* bar)
    : QObject(bar), _bar(bar), _effect(new QGraphicsOpacityEffect(bar)),
      _animation(new QPropertyAnimation(_effect, "opacity", this)) {
    _effect->setOpacity(1.0);
    bar->setGraphicsEffect(_effect);
    _animation->setDuration(int(kFadeDuration.count()));
}

// A faded-out bar is still a visible widget with opacity 0 and keeps its geometry. That is why its
// mouse handling has to be switched off separately.
void WqmChromeFade::setShown(bool shown) {
    if (shown == _shown) return;
    _shown = shown;
    // Pointers pass through at once, not only once the fade has ended.
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _animation->stop();
    // Starts from the opacity reached so far, so a reversal in the middle of a fade does not jump.
    // Shown again at 0.4, the bar runs from 0.4 to 1.0.
    _animation->setStartValue(_effect->opacity());
    _animation->setEndValue(shown ? 1.0 : 0.0);
    _animation->start();
}

// ---------------------------------------------------------------- progress bar

WqmProgressBar::WqmProgressBar(WqmReaderChrome* chrome, QWidget* parent) : QWidget(parent), _chrome(chrome) {
    setObjectName(QStringLiteral("wqmProgressBar"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _row = new QHBoxLayout(this);
    // The divider takes the top pixel.
    _row->setContentsMargins(0, 1, kLabelTrailing, 0);
    _row->setSpacing(0);
    _slider = new WqmProgressSlider(this);
    _label = new QLabel(this);
    QFont font = _label->font();
    font.setPixelSize(kLabelFontPx);
    font.setBold(true);
    _label->setFont(font);
    _row->addWidget(_slider, 1);
    _row->addWidget(_label);
    _fade = new WqmChromeFade(this);
    connect(_slider, &WqmProgressSlider::dragged, this, &WqmProgressBar::_onDragged);
    if (_chrome) connect(_chrome, &WqmReaderChrome::changed, this, &WqmProgressBar::_sync);
    // Takes over the chrome's present state, since changed fires only on later changes.
    _sync();
}

QString WqmProgressBar::percentLabel(double progress) {
    // Rounds to the nearest whole percent: 0.456 becomes 46%.
    return QString::number(std::lround(progress * 100)) + QLatin1Char('%');
}

QString WqmProgressBar::labelText() const {
    return _label->text();
}

QSize WqmProgressBar::sizeHint() const {
    // The extra pixel is the divider at the top, which the layout's top margin keeps free.
    return {QWidget::sizeHint().width(), kRowHeight + 1};
}

void WqmProgressBar::_sync() {
    if (!_chrome) return;
    if (_fade) _fade->setShown(_chrome->visible());
    _slider->setSeekable(bool(_chrome->onSeek()));
    _slider->setValue(_chrome->progress());
    const auto& label = _chrome->labelBuilder();
    // The label builder runs on every change, so its text can follow the progress; without one the
    // percentage is shown.
    _label->setText(label ? label() : percentLabel(_chrome->progress()));
    if (_leadingRevision != _chrome->leadingRevision()) {
        _leadingRevision = _chrome->leadingRevision();
        // Deleting the widget also takes it out of the row, and deleting null does nothing. A
        // builder may return null, which leaves the slider first in the row.
        delete _leading;
        const auto& leading = _chrome->leadingBuilder();
        _leading = leading ? leading(this) : nullptr;
        if (_leading) _row->insertWidget(0, _leading);
    }
}

void WqmProgressBar::_onDragged(double value) {
    if (!_chrome) return;
    // The setter and the seek hook run outside code that may destroy the chrome, and this bar with
    // it. The local guarded pointer is checked before each further step, and no member is touched
    // after the first call.
    QPointer<WqmReaderChrome> chrome = _chrome;
    chrome->setProgress(value);
    if (chrome && chrome->onSeek()) chrome->onSeek()(value);
    // Restarts the hide delay, so the bars stay up while the user keeps dragging.
    if (chrome) chrome->wake();
}

void WqmProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 255, qRound(0.96 * 255)));
    p.fillRect(QRect(0, 0, width(), 1), QColor(0, 0, 0, 31));
}

// ---------------------------------------------------------------- tap wake

namespace {

// A steady clock does not jump when the system time is changed, so the length of a touch stays
// correct.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

WqmTapWake::WqmTapWake(WqmReaderChrome* chrome, QWidget* child, QWidget* parent)
    : QWidget(parent), _chrome(chrome), _child(child), _clock(steadyMs) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (_child) layout->addWidget(_child);
    auto* watch = new PointerWatch(this);
    watch->onDown = [this](int, QPointF pos) { _down(pos); };
    watch->onMove = [this](int, QPointF pos) { _move(pos); };
    watch->onUp = [this](int, QPointF) { _up(); };
    watch->onCancel = [this](int, QPointF) { _cancel(); };
}

void WqmTapWake::setClock(Clock clock) {
    // An empty clock restores the default, so _clock can always be called.
    _clock = clock ? std::move(clock) : Clock(steadyMs);
}

void WqmTapWake::_down(const QPointF& pos) {
    if (_pointersDown == 0) {
        _downPos = pos;
        _downAt = _clock();
        _moved = false;
    } else {
        // Stays set until all fingers are up. Down, down, up, up therefore ends with a count of 0
        // but no wake.
        _moved = true; // a touch of several fingers is no tap
    }
    ++_pointersDown;
}

void WqmTapWake::_move(const QPointF& pos) {
    if (!_downPos) return;
    const QPointF d = pos - *_downPos;
    // Once beyond the slop the touch is no tap, even if the finger returns to its start. Moves of
    // any finger are measured from where the first one went down.
    if (std::hypot(d.x(), d.y()) > kMoveSlop) _moved = true;
}

void WqmTapWake::_up() {
    // The lower bound keeps an up without a matching down from making the count negative, which
    // would make the next real touch look like something else than the first finger.
    _pointersDown = std::clamp(_pointersDown - 1, 0, 99);
    if (_pointersDown == 0 && !_moved && _downPos && _downAt && _clock() - *_downAt < kMaxTapMs) {
        if (_chrome) _chrome->wake();
    }
    // Cleared after the check, so a stray second up finds no start position and cannot wake.
    if (_pointersDown == 0) _downPos.reset();
}

// Counts the finger out like _up(), but never wakes: a cancelled touch is no tap.
void WqmTapWake::_cancel() {
    _pointersDown = std::clamp(_pointersDown - 1, 0, 99);
    if (_pointersDown == 0) _downPos.reset();
}

// ---------------------------------------------------------------- immersive page

namespace {

// The title in one line, cut with an ellipsis when the bar is too narrow.
class ElidedTitle : public QWidget {
  public:
    ElidedTitle(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
        QFont f = font();
        f.setPixelSize(WqmImmersiveScaffold::kTitleFontPx);
        setFont(f);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Screen readers get the full title even when the painted one is cut.
        setAccessibleName(text);
    }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(_text), fontMetrics().height()};
    }
    // A minimum width of 0 lets the layout shrink the title in favour of the action buttons;
    // paintEvent() then elides it to the width left.
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(_text, Qt::ElideRight, width());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    }

  private:
    QString _text;
};

// Fills itself with the window colour, which it inherits from the scaffold's palette, and draws a
// divider in the bottom pixel that the row's bottom margin leaves free.
class TitleBar : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Window));
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0, 0, 0, 31));
    }
};

} // namespace

WqmImmersiveScaffold::WqmImmersiveScaffold(const QString& title, ActionsBuilder actions, BodyBuilder body,
                                           std::optional<QColor> background, QWidget* parent)
    : QWidget(parent), _title(title), _chrome(new WqmReaderChrome(this)), _hideTimer(new QTimer(this)) {
    _hideTimer->setSingleShot(true);
    _hideTimer->setInterval(kHideDelay);
    connect(_hideTimer, &QTimer::timeout, this, [this] {
        if (_chrome->visible()) _chrome->setVisible(false);
    });
    if (background) {
        QPalette pal = palette();
        pal.setColor(QPalette::Window, *background);
        setPalette(pal);
        setAutoFillBackground(true);
    }

    _body = body ? body(this, _chrome) : nullptr;
    // The code below uses _body without checks, so a missing builder or a null result is replaced
    // by an empty widget.
    if (!_body) _body = new QWidget(this);
    _body->setParent(this);

    _titleBar = new TitleBar(this);
    _titleBar->setObjectName(QStringLiteral("wqmImmersiveTitleBar"));
    auto* row = new QHBoxLayout(_titleBar);
    row->setContentsMargins(16, 0, 8, 1);
    row->setSpacing(4);
    row->addWidget(new ElidedTitle(title, _titleBar), 1);
    if (actions) {
        for (QWidget* action : actions(_titleBar)) {
            if (action) row->addWidget(action);
        }
    }
    _titleFade = new WqmChromeFade(_titleBar);

    _progressBar = new WqmProgressBar(_chrome, this);
    // Sets the stacking order: body at the bottom, then the progress bar, the title bar on top.
    _body->lower();
    _progressBar->raise();
    _titleBar->raise();
    connect(_chrome, &WqmReaderChrome::changed, this, &WqmImmersiveScaffold::_sync);
    _layoutBars();
}

WqmImmersiveScaffold::~WqmImmersiveScaffold() {
    _hideTimer->stop();
    // The body and the bars hold the chrome; they go first.
    delete _titleBar;
    // A widget deleted here leaves its parent's list of children, so the base destructor does not
    // delete it again.
    delete _progressBar;
    delete _body;
}

bool WqmImmersiveScaffold::hideTimerRunning() const {
    return _hideTimer->isActive();
}

void WqmImmersiveScaffold::setHideDelay(std::chrono::milliseconds delay) {
    // If the timer is running, Qt restarts it with the new interval.
    _hideTimer->setInterval(delay);
}

std::chrono::milliseconds WqmImmersiveScaffold::hideTimeLeft() const {
    // An inactive timer reports a negative remaining time, so that case is answered with zero.
    return _hideTimer->isActive() ? _hideTimer->remainingTimeAsDuration() : std::chrono::milliseconds(0);
}

void WqmImmersiveScaffold::endHideDelayForTests() {
    if (!_hideTimer->isActive()) return;
    _hideTimer->stop();
    // The same step as the timer's timeout, taken at once.
    if (_chrome->visible()) _chrome->setVisible(false);
}

void WqmImmersiveScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show installs the hook and starts the delay; showing the page again later
    // does not wake the bars.
    if (_started) return;
    _started = true;
    QPointer<WqmImmersiveScaffold> self(this);
    _chrome->setWakeHook([self] {
        if (self) self->_wake();
    });
    _wake();
}

void WqmImmersiveScaffold::_wake() {
    // Stopping and starting gives the full delay again on each wake. When the bars are already
    // visible, this restart is all that happens and no changed signal is sent.
    _hideTimer->stop();
    if (!_chrome->visible()) _chrome->setVisible(true);
    _hideTimer->start();
}

void WqmImmersiveScaffold::_sync() {
    // Only the title bar is handled here; the progress bar listens to the chrome and fades itself.
    if (_titleFade) _titleFade->setShown(_chrome->visible());
}

void WqmImmersiveScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layoutBars();
}

void WqmImmersiveScaffold::_layoutBars() {
    // The body keeps the whole page: the bars lie over it and never move it.
    _body->setGeometry(rect());
    _titleBar->setGeometry(0, 0, width(), kTitleBarHeight);
    const int barHeight = _progressBar->sizeHint().height();
    _progressBar->setGeometry(0, height() - barHeight, width(), barHeight);
}

} // namespace zelvora
