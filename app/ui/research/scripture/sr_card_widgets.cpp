/*
 * Draws the chips, dots and engine menu rows by hand and turns a left release inside a widget into
 * a signal. The chip hands its whole look to a kept picture on each paint; its setters and the
 * font change handler drop that picture when the look changes. The engine row keeps no picture and
 * paints straight from its entry, its current flag and the hover flag that enter and leave set.
 */
#include "ui/research/scripture/sr_card_widgets.h"
#include "ui/theme/scaled_font.h"

#include <QMouseEvent>
#include <QPainter>

namespace zelvora {

SrTapChip::SrTapChip(const QString& text, QColor ink, QColor fill, QColor line, double lineWidth, double radius,
                     const QFont& font, QWidget* parent)
    : QWidget(parent), _text(text), _ink(ink), _fill(fill), _line(line), _lineWidth(lineWidth), _radius(radius) {
    setFont(font);
    // With a fixed policy a layout gives the chip exactly its size hint, so whatever alters the
    // width must call updateGeometry.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setTappable(true);
}

void SrTapChip::setText(const QString& text) {
    if (text == _text) return;
    _text = text;
    _picture.drop();
    updateGeometry();
    update();
}

void SrTapChip::setColours(QColor ink, QColor fill, QColor line) {
    _ink = ink;
    _fill = fill;
    _line = line;
    _picture.drop();
    update();
}

// The picture is not dropped here: setFont raises a FontChange, and changeEvent drops it there.
// Bold glyphs are wider, hence the new geometry, which setUnderline does not need.
void SrTapChip::setBold(bool on) {
    QFont f = font();
    f.setBold(on);
    setFont(f);
    updateGeometry();
}

void SrTapChip::setUnderline(bool on) {
    QFont f = font();
    f.setUnderline(on);
    setFont(f);
}

void SrTapChip::setTappable(bool on) { setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor); }

QSize SrTapChip::sizeHint() const { return srChipSize(_text, font()); }

void SrTapChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, _picture.of({_text, font(), _ink, _fill, _line, _lineWidth, _radius, size(), devicePixelRatioF(),
                                     isEnabled() ? 1.0 : 0.45}));
}

void SrTapChip::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) _pressed = true;
    event->accept();
}

// A click needs a left press that began on this chip and a left release inside it. Any release
// clears the flag first, so a right release during a held left press cancels the click.
void SrTapChip::mouseReleaseEvent(QMouseEvent* event) {
    const bool was = _pressed;
    _pressed = false;
    event->accept();
    if (was && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void SrTapChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) _picture.drop();
    if (event->type() == QEvent::EnabledChange) update();
    // The base handler asks for the repaint after a font change.
    QWidget::changeEvent(event);
}

SrDot::SrDot(QColor colour, int size, QWidget* parent) : QWidget(parent), _colour(colour) { setFixedSize(size, size); }

void SrDot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_colour);
    p.drawEllipse(rect());
}

SrEngineMenuRow::SrEngineMenuRow(const SrEngineEntry& entry, bool current, const QString& noKey, QWidget* parent)
    : QWidget(parent), _entry(entry), _current(current) {
    setObjectName(QStringLiteral("srEngineMenuRow"));
    setProperty("engineId", entry.id);
    setFixedHeight(36);
    setMouseTracking(true);
    // Set before the width below, which measures it.
    _second = entry.ready ? entry.model : entry.model + QStringLiteral(" · ") + noKey;
    const QFontMetrics fm(font());
    QFont small = font();
    scaleFontSize(small, small, 0.85);
    // Room for what paintEvent lays out: with a name of 80 and a second text of 100 the minimum is
    // 248. The second text then starts at 36 + 80 + 12 = 128, leaving 120 for its 100.
    setMinimumWidth(40 + fm.horizontalAdvance(entry.name) + 12 + QFontMetrics(small).horizontalAdvance(_second) + 16);
    setEnabled(entry.ready);
}

void SrEngineMenuRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (_hover && isEnabled()) p.fillRect(rect(), QColor::fromRgba(0xFFF1F5F4));
    const QColor mark = QColor::fromRgba(_entry.ready ? 0xFF00796B : 0xFF9E9E9E);
    const QRectF ring(12, height() / 2.0 - 7, 14, 14);
    p.setPen(QPen(mark, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(ring);
    if (_current) {
        p.setPen(Qt::NoPen);
        p.setBrush(mark);
        // Insetting the 14 wide ring by 3.5 on each side leaves a dot 7 wide.
        p.drawEllipse(ring.adjusted(3.5, 3.5, -3.5, -3.5));
    }
    QFont f = font();
    p.setFont(f);
    p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : QColor::fromRgba(0xFF9E9E9E));
    const int x = 36;
    const int nameW = QFontMetrics(f).horizontalAdvance(_entry.name);
    p.drawText(QRect(x, 0, nameW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, _entry.name);
    QFont small = f;
    scaleFontSize(small, f, 0.85);
    p.setFont(small);
    p.setPen(QColor::fromRgba(0xFF78909C));
    p.drawText(QRect(x + nameW + 12, 0, width() - x - nameW - 12, height()), Qt::AlignVCenter | Qt::AlignLeft, _second);
}

// No press is remembered here, unlike in SrTapChip: a left release inside an enabled row is
// enough.
void SrEngineMenuRow::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Engines that cannot be used are shown but not chosen.
    if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit chosen();
}

void SrEngineMenuRow::enterEvent(QEnterEvent*) {
    _hover = true;
    update();
}

void SrEngineMenuRow::leaveEvent(QEvent*) {
    _hover = false;
    update();
}

} // namespace zelvora
