/*
 * Draws a fixed-size rounded button with its own tint, frame and label, and keeps its on state in
 * a plain flag. Measuring and painting share one label font and one left offset, so the text
 * always fits the size it was measured for. A click only runs the given action and leaves the flag
 * alone; the look changes through setOn.
 */
#include "ui/research/board/cards/rs_pill.h"

#include <QPainter>
#include <QPainterPath>

namespace zelvora {

namespace {
constexpr int kPillPadX = 9;
constexpr int kPillLeadGap = 5;
} // namespace

RsPill::RsPill(Fields fields, QWidget* parent)
    : QAbstractButton(parent), _on(fields.on), _color(fields.color), _leading(fields.leading), _height(fields.height) {
    setObjectName(QStringLiteral("rsPill"));
    setText(fields.label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (_leading) {
        _leading->setParent(this);
        // Presses that land on the leading widget pass through to the button, which would
        // otherwise not click there.
        _leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    if (fields.onTap) connect(this, &QAbstractButton::clicked, this, [tap = std::move(fields.onTap)] { tap(); });
}

void RsPill::setOn(bool on) {
    if (_on == on) return;
    _on = on;
    update();
}

QFont RsPill::_labelFont() const {
    QFont f = font();
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

// Without a leading widget the label starts at 9; with one 12 px wide it starts at 9 + 12 + 5 =
// 26.
int RsPill::_textLeft() const {
    return kPillPadX + (_leading ? _leading->sizeHint().width() + kPillLeadGap : 0);
}

QSize RsPill::sizeHint() const {
    const QFontMetrics fm(_labelFont());
    return {_textLeft() + fm.horizontalAdvance(text()) + kPillPadX, _height};
}

void RsPill::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    if (_leading) {
        const QSize s = _leading->sizeHint();
        _leading->setGeometry(kPillPadX, (height() - s.height()) / 2, s.width(), s.height());
    }
}

void RsPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side centres the 1 px frame on whole pixels, which keeps it sharp
    // and inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = height() / 2.0;
    QColor fill = _color;
    fill.setAlphaF(_on ? 0.16f : 0.05f);
    QColor frame = _color;
    frame.setAlphaF(_on ? 0.45f : 0.22f);
    QPainterPath path;
    path.addRoundedRect(box, r, r);
    p.fillPath(path, fill);
    p.setPen(QPen(frame, 1));
    p.drawPath(path);
    p.setFont(_labelFont());
    p.setPen(_on ? _color : palette().color(QPalette::PlaceholderText));
    p.drawText(QRect(_textLeft(), 0, width() - _textLeft(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace zelvora
