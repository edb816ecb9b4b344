/*
 * Paints and drives a small pill button that shows whether one paragraph is scheduled as a daily
 * reading. The state is a cached copy of what DailyReadingService says for the chip's key and
 * number; _sync refreshes it on scheduledChanged, and _relabel refreshes the text on a language
 * change. Tapping or pressing a key runs just the callback given at construction: the chip does
 * not alter its own state, but waits for the service to signal. The sun mark is drawn by a free
 * function, which also serves to make icons.
 */
#include "ui/reader/daily_reading_chip.h"

#include "services/reading/daily_reading_service.h"
#include "services/settings/l10n_service.h"

#include <QFontMetricsF>
#include <QIcon>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {

constexpr int kIconPx = 12;
constexpr int kPadX = 8;
constexpr int kGap = 4;
constexpr int kHeight = 22;
constexpr int kFontPx = 11;

// Once per process: the chips' keys are first built from the calendar.
bool g_refreshSetUp = false;

// The flag is set before the timer fires, so further chips built in the same pass do not queue a
// second refresh.
void setUpRefreshOnce() {
    if (g_refreshSetUp) return;
    g_refreshSetUp = true;
    // Not inside a cell's construction: the first reader page may build many chips at once.
    QTimer::singleShot(0, &DailyReadingService::instance(), [] { DailyReadingService::instance().refreshDrScheduled(); });
}

} // namespace

// All measures are shares of r, half the shorter side, so the mark scales with its box. In a 12 px
// box r is 6: the disc has radius 2.52, the rays run from 3.96 to 5.7 from the centre, and the
// stroke is 1.08 wide. The stroke never goes below 1, which keeps small marks visible.
void paintDrSun(QPainter& p, const QRectF& box, const QColor& colour, bool filled) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = box.center();
    const double r = std::min(box.width(), box.height()) / 2.0;
    const double stroke = std::max(1.0, r * 0.18);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    const double disc = r * 0.42;
    p.drawEllipse(c, disc, disc);
    for (int i = 0; i < 8; ++i) {
        const double a = i * std::numbers::pi / 4;
        const QPointF dir(std::cos(a), std::sin(a));
        p.drawLine(c + dir * (r * 0.66), c + dir * (r * 0.95));
    }
    p.restore();
}

QIcon drSunIcon(const QColor& colour, bool filled, int px) {
    QPixmap pm(px * 2, px * 2);
    // The pixmap holds twice the pixels per side, and the ratio keeps the drawing coordinates at 0
    // to px.
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintDrSun(p, QRectF(0, 0, px, px), colour, filled);
    return QIcon(pm);
}

DailyReadingChip::DailyReadingChip(std::function<void()> onTap, bool dark, const QString& key,
                                   const QString& paraNumber, QWidget* parent)
    : QWidget(parent), _onTap(std::move(onTap)), _dark(dark), _key(key), _number(paraNumber.trimmed()) {
    setObjectName(QStringLiteral("dailyReadingChip"));
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the chip, but a click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setUpRefreshOnce();
    connect(&DailyReadingService::instance(), &DailyReadingService::scheduledChanged, this, &DailyReadingChip::_sync);
    connect(&L10nService::instance(), &L10nService::changed, this, &DailyReadingChip::_relabel);
    _relabel();
    _sync();
}

void DailyReadingChip::_relabel() {
    const L10nService& l10n = L10nService::instance();
    _label = l10n.uiLanguage() == u"ko" ? QStringLiteral("오늘의 말씀") : l10n.tE(QStringLiteral("Daily Reading"));
    setAccessibleName(_label);
    setToolTip(_label);
    // The label's width feeds sizeHint, so the layout must ask again or the chip would keep the
    // width of the old language.
    updateGeometry();
    update();
}

void DailyReadingChip::_sync() {
    const bool now = DailyReadingService::instance().isScheduled(_key, _number);
    // The service's signal reaches each chip, so those whose own state is unchanged skip the
    // repaint.
    if (now == _scheduled) return;
    _scheduled = now;
    update();
}

QColor DailyReadingChip::textColour() const {
    if (_scheduled) return Qt::white;
    return _dark ? kDarkText : kLightText;
}

QFont DailyReadingChip::_font() const {
    QFont f = font();
    f.setPixelSize(kFontPx);
    f.setBold(true);
    return f;
}

QSize DailyReadingChip::sizeHint() const {
    const double text = QFontMetricsF(_font()).horizontalAdvance(_label);
    // A label 61.3 wide gives 16 + 12 + 4 + 61.3 = 93.3, rounded up to 94 so that the last letter
    // is not cut.
    return {int(std::ceil(kPadX * 2 + kIconPx + kGap + text)), kHeight};
}

void DailyReadingChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the centre of the 1 px outline in the middle of a pixel row, so it
    // stays sharp and inside the widget.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    const QColor fg = textColour();
    if (_scheduled) {
        p.setPen(Qt::NoPen);
        p.setBrush(kFilled);
    } else {
        QColor outline = fg;
        outline.setAlphaF(0.45f);
        p.setPen(QPen(outline, 1));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(pill, radius, radius);
    if (hasFocus() && _keyboardFocus) {
        QColor ring = fg;
        ring.setAlphaF(0.8f);
        p.setPen(QPen(ring, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(pill.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1.5, radius - 1.5);
    }
    const QRectF icon(kPadX, (height() - kIconPx) / 2.0, kIconPx, kIconPx);
    paintDrSun(p, icon, fg, _scheduled);
    p.setPen(fg);
    p.setFont(_font());
    p.drawText(QRectF(icon.right() + kGap, 0, width() - icon.right() - kGap, height()),
               Qt::AlignLeft | Qt::AlignVCenter, _label);
}

void DailyReadingChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    event->accept();
}

void DailyReadingChip::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    event->accept();
    // A press that is dragged off the chip before the release does not count as a tap.
    if (rect().contains(event->position().toPoint()) && _onTap) _onTap();
}

void DailyReadingChip::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (_onTap) _onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace zelvora

namespace zelvora {

// The ring marks a chip reached from the keyboard, not one that got the window's first focus.
void DailyReadingChip::focusInEvent(QFocusEvent* event) {
    // Set anew on each focus-in, so focus that returns by switching windows drops the ring until
    // Tab is used again.
    _keyboardFocus = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void DailyReadingChip::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    QWidget::focusOutEvent(event);
    update();
}

} // namespace zelvora
