/*
 * Shows a message bar along the bottom of a surface, with a ring counting down the seconds and an
 * optional action button. showIn removes the bar already there, then creates, places and shows the
 * new one; being shown starts both the closing timer and the ring's own timer. The two timers are
 * independent: the ring only displays, and the closing timer ends the bar. Timeout, action and
 * replacement all go through _dismiss, which acts once.
 */
#include "ui/common/feedback/timed_snack_bar.h"

#include "services/settings/l10n_service.h"
#include "ui/common/feedback/snack_bar_surface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace zelvora {

using std::chrono::microseconds;
using std::chrono::milliseconds;

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 12;
constexpr int kFloatingMargin = 12;

} // namespace

// Caps long durations but lets zero and negative ones through; showEvent turns negative ones into
// zero.
microseconds TimedSnackBar::clampDuration(std::optional<microseconds> duration) {
    if (!duration) return kDefaultDuration;
    if (*duration > kMaxDuration) return kMaxDuration;
    return *duration;
}

// Part seconds are cut off before the limits apply, so 4.9 s counts as 4. Because of the limits,
// the number in the ring can differ from the real time left.
int TimedSnackBar::countdownSecondsFor(microseconds duration) {
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    return int(std::clamp<long long>(whole, kMinCountdown, kMaxCountdown));
}

TimedSnackBar::TimedSnackBar(const QString& message, const TimedSnackBarOptions& options, QWidget* parent)
    : QFrame(parent), _duration(clampDuration(options.duration)), _countdown(countdownSecondsFor(_duration)),
      _behavior(options.behavior.value_or(SnackBarBehavior::fixed)),
      _background(options.backgroundColor.value_or(kDefaultBackground)) {
    setAttribute(Qt::WA_StyledBackground, false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadH, kPadV, kPadH, kPadV);
    row->setSpacing(kGap);

    _message = new QLabel(message, this);
    _message->setWordWrap(true);
    QPalette pal = _message->palette();
    pal.setColor(QPalette::WindowText, kTextColor);
    _message->setPalette(pal);
    row->addWidget(_message, 1);

    _ring = new SnackCountdownRing(_countdown, kTextColor, this);
    row->addWidget(_ring, 0, Qt::AlignVCenter);

    if (options.action) {
        _actionButton = new QPushButton(options.action->label, this);
        _actionButton->setFlat(true);
        _actionButton->setCursor(Qt::PointingHandCursor);
        QPalette bp = _actionButton->palette();
        bp.setColor(QPalette::ButtonText, kTextColor);
        _actionButton->setPalette(bp);
        QFont f = _actionButton->font();
        f.setBold(true);
        _actionButton->setFont(f);
        // Copied, because the options belong to the caller and may be gone by the time of the
        // click.
        const auto onPressed = options.action->onPressed;
        connect(_actionButton, &QPushButton::clicked, this, [this, onPressed] {
            // The action runs before the bar closes; an empty callback still closes it.
            if (onPressed) onPressed();
            _dismiss();
        });
        row->addWidget(_actionButton, 0, Qt::AlignVCenter);
    }

    // Only prepared here. It starts in showEvent, so time spent before the bar is visible doesn't
    // count.
    _closeTimer = new QTimer(this);
    _closeTimer->setObjectName(QStringLiteral("snackCloseTimer")); // tests read the pending close
    _closeTimer->setSingleShot(true);
    connect(_closeTimer, &QTimer::timeout, this, &TimedSnackBar::_dismiss);
}

TimedSnackBar* TimedSnackBar::showIn(QWidget* host, const QString& message,
                                     const TimedSnackBarOptions& options) {
    if (!host) return nullptr;
    // The window's snack-bar host when it has one, so bars and sheets share one surface.
    QWidget* window = SnackBarSurface::around(host);
    // Children only: a bar that closed itself is already gone from the list.
    for (TimedSnackBar* previous : window->findChildren<TimedSnackBar*>(Qt::FindDirectChildrenOnly))
        previous->_dismiss();
    // Earlier bars are hidden by now but stay children until the event loop deletes them; calling
    // _dismiss on such a bar again does nothing.
    auto* bar = new TimedSnackBar(message, options, window);
    window->installEventFilter(bar);
    // Placed before it is shown, so the bar doesn't appear first at a default position.
    bar->_place();
    bar->show();
    bar->raise();
    return bar;
}

int TimedSnackBar::secondsLeft() const {
    return _ring->left();
}

QString TimedSnackBar::message() const {
    return _message->text();
}

void TimedSnackBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    // A second show while the timer runs must not restart it, and a dismissed bar must not start
    // it again. The duration is rounded up to whole milliseconds, so 1500 microseconds become 2
    // ms.
    if (!_closeTimer->isActive() && !_dismissed) {
        // A negative duration closes at once rather than never.
        const auto ms = std::max<long long>(0, std::chrono::ceil<milliseconds>(_duration).count());
        _closeTimer->start(int(ms));
    }
}

void TimedSnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _background);
}

bool TimedSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QFrame::eventFilter(watched, event);
}

// The width comes first, because the wrapped message decides the height from it; sizeHint serves
// when the layout gives no height for that width. A floating bar 48 high on a 400 by 300 host gets
// x 12, y 240 and width 376; a fixed one x 0, y 252 and width 400.
void TimedSnackBar::_place() {
    QWidget* host = parentWidget();
    if (!host) return;
    const int margin = _behavior == SnackBarBehavior::floating ? kFloatingMargin : 0;
    const int width = std::max(0, host->width() - 2 * margin);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(margin, host->height() - height - margin, width, height);
}

// The flag goes up before closed() is emitted, so a listener that shows another bar can't make
// this one close twice. Deletion is deferred because the call may come from the bar's own button
// or timer.
void TimedSnackBar::_dismiss() {
    if (_dismissed) return;
    _dismissed = true;
    _closeTimer->stop();
    hide();
    Q_EMIT closed();
    deleteLater();
}

SnackCountdownRing::SnackCountdownRing(int countdownSeconds, QColor textColor, QWidget* parent)
    : QWidget(parent), _countdown(std::max(1, countdownSeconds)), _left(_countdown), _color(textColor) {
    setFixedSize(TimedSnackBar::kRingBox, TimedSnackBar::kRingBox);
    _timer = new QTimer(this);
    _timer->setObjectName(QStringLiteral("snackRingTimer"));
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, &SnackCountdownRing::_tick);
    _updateAccessibleName();
}

bool SnackCountdownRing::ticking() const {
    return _timer->isActive();
}

QSize SnackCountdownRing::sizeHint() const {
    return {TimedSnackBar::kRingBox, TimedSnackBar::kRingBox};
}

void SnackCountdownRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The ring starts once. Hiding stops its timer, and showing it again neither resets the count
    // nor resumes it.
    if (_started) return;
    _started = true;
    _timer->start();
}

void SnackCountdownRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _timer->stop();
}

void SnackCountdownRing::_tick() {
    if (!isVisible()) return;
    // Stays within 0 and the countdown. From 5, the fifth tick reaches 0 and stops the timer,
    // leaving an empty ring with the number 0.
    _left = std::clamp(_left - 1, 0, _countdown);
    _updateAccessibleName();
    update();
    if (_left < 1) _timer->stop();
}

void SnackCountdownRing::_updateAccessibleName() {
    setAccessibleName(L10nService::instance().t(QStringLiteral("snackBarSecondsLeft"), {{"n", _left}}));
}

void SnackCountdownRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the circle is drawn in by half the stroke; otherwise its
    // outer half would be cut off at the widget's edge.
    const double half = TimedSnackBar::kRingStroke / 2.0;
    const QRectF box = QRectF(rect()).adjusted(half, half, -half, -half);

    auto withAlpha = [this](double opacity) {
        QColor c = _color;
        c.setAlphaF(float(opacity));
        return c;
    };

    QPen track(withAlpha(0.15), TimedSnackBar::kRingStroke);
    p.setPen(track);
    p.drawEllipse(box);

    // drawArc counts in sixteenths of a degree, and a negative span runs clockwise. With 3 of 4
    // seconds left the fraction is 0.75 and the span -4320, or 270 degrees. At zero only the faint
    // track remains.
    const double fraction = double(_left) / double(_countdown);
    if (fraction > 0) {
        QPen ring(withAlpha(0.75), TimedSnackBar::kRingStroke);
        ring.setCapStyle(Qt::FlatCap);
        p.setPen(ring);
        // From twelve o'clock, clockwise.
        p.drawArc(box, 90 * 16, -int(fraction * 360 * 16));
    }

    QFont f = font();
    // Logical pixels: 9.5 px at 96 dpi.
    f.setPointSizeF(TimedSnackBar::kNumberFontSize * 72.0 / 96.0);
    f.setBold(true);
    p.setFont(f);
    p.setPen(withAlpha(0.85));
    p.drawText(rect(), Qt::AlignCenter, QString::number(_left));
}

} // namespace zelvora
