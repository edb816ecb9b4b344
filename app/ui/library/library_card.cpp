/*
 * Draws one row or tile and turns mouse input into signals. The static paint functions hold the
 * drawing itself, so paintEvent and views that paint rows without a widget get the same picture.
 * leadingRectIn places the tappable picture for both painting and hit testing, which keeps the two
 * in step. A press starts a timer, and its expiry, a modifier key or a drag decides whether the
 * release still counts as a tap; _longFired carries that from press to release, so one press emits
 * at most one signal.
 */
#include "ui/library/library_card.h"

#include "ui/library/library_look.h"
#include "ui/theme/palette.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace zelvora {

LibraryCard::LibraryCard(Frame frame, QWidget* parent) : QWidget(parent), _frame(frame) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(kLongPressMs);
    // The button is still down when this fires, so a release is yet to come; _longFired keeps that
    // release from being reported as a tap too.
    connect(_timer, &QTimer::timeout, this, [this] {
        if (!_pressed) return;
        _longFired = true;
        Q_EMIT longPressed();
    });
}

void LibraryCard::setFrame(Frame frame) {
    _frame = frame;
    update();
}

// An unchanged state returns early, so repeated calls during one drag cause no extra repaints.
void LibraryCard::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    update();
}

void LibraryCard::setPainted(Painted painted) {
    _painted = std::move(painted);
    _paintedOn = true;
    // Raises the minimum height to 52 but keeps a larger one that was set before.
    setMinimumHeight(std::max(minimumHeight(), 52));
    update();
}

QRect LibraryCard::leadingRect() const { return _paintedOn ? leadingRectIn(size(), _painted) : QRect(); }

// Sizes are taken in device-independent pixels, so a high-density pixmap takes no more room than a
// plain one. A 24 by 24 corner on a tile 200 wide lands at x = 200 - 24 - 8 = 168, y = 7; a 24 by
// 24 leading picture in a row 52 high lands at x = 12, y = 14. Without a picture the rectangle is
// empty and contains no point, so no tap can hit it.
QRect LibraryCard::leadingRectIn(QSize size, const Painted& painted) {
    if (painted.tile) {
        if (painted.corner.isNull()) return {};
        const QSize s = painted.corner.deviceIndependentSize().toSize();
        return {size.width() - s.width() - 8, 7, s.width(), s.height()};
    }
    if (painted.leading.isNull()) return {};
    const QSize s = painted.leading.deviceIndependentSize().toSize();
    return {12, (size.height() - s.height()) / 2, s.width(), s.height()};
}

namespace {
const QColor kChevron = palette::kLibraryMuted;

void drawChevron(QPainter& p, QPointF centre) {
    p.setPen(QPen(kChevron, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({centre + QPointF(-2.5, -5), centre + QPointF(2.5, 0), centre + QPointF(-2.5, 5)}));
}
} // namespace

void LibraryCard::paintContent(QPainter& p, QSize size, const QFont& font, const Painted& painted) {
    if (painted.tile) {
        QFont tf = font;
        tf.setPixelSize(painted.titlePx);
        tf.setBold(painted.bold);
        const QFontMetrics fm(tf);
        // Room for all titleLines is reserved even when the title is short, so tiles of one size
        // have equal upper boxes. With a height of 150 and a line spacing of 18, two lines take
        // 38, the upper box runs from 3 to 105 and the title starts at 109.
        const int titleH = fm.lineSpacing() * painted.titleLines + 2;
        const QRectF upper(3, 3, size.width() - 6, size.height() - 6 - titleH - 4);
        paintLibRowDeco(p, upper.adjusted(0.5, 0.5, -0.5, -0.5), libRowDeco());
        QFont cf = font;
        cf.setPixelSize(12);
        const int countH = painted.trailing.isEmpty() ? 0 : QFontMetrics(cf).height() + 2;
        const QSize ls = painted.leading.deviceIndependentSize().toSize();
        // Picture and count are centred as one block; without a count countH is 0 and the picture
        // alone is centred.
        const double top = upper.center().y() - (ls.height() + countH) / 2.0;
        p.drawPixmap(QPointF(upper.center().x() - ls.width() / 2.0, top), painted.leading);
        if (countH) {
            p.setFont(cf);
            p.setPen(kChevron);
            p.drawText(QRectF(upper.left(), top + ls.height() + 2, upper.width(), countH), Qt::AlignHCenter | Qt::AlignTop,
                       painted.trailing);
        }
        if (!painted.corner.isNull()) p.drawPixmap(leadingRectIn(size, painted).topLeft(), painted.corner);
        p.setFont(tf);
        p.setPen(painted.titleColour);
        const QRectF titleBox(3, size.height() - 3 - titleH, size.width() - 6, titleH);
        // Two lines at most, the second cut with an ellipsis.
        QString text = painted.title;
        const int w = int(titleBox.width());
        QStringList lines;
        QString rest = text;
        // Every line but the last is broken by hand; the last takes all that remains and is
        // elided, and a remainder that fits ends the loop early.
        for (int i = 0; i < painted.titleLines && !rest.isEmpty(); ++i) {
            if (i == painted.titleLines - 1 || fm.horizontalAdvance(rest) <= w) {
                lines << fm.elidedText(rest, Qt::ElideRight, w);
                break;
            }
            // At least one character is kept, so each pass shortens the rest even when the tile is
            // narrower than a letter.
            int cut = rest.size();
            while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > w)
                --cut;
            // Goes back to the last space that fits: if "Genesis comm" fits of "Genesis
            // commentary", the line becomes "Genesis". With no space the word is cut where the
            // room ends.
            const int space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0) cut = space;
            lines << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
        return;
    }
    // The right edge moves left past each part drawn, and the title gets what remains. At a width
    // of 300, with a chevron and a trailing text 20 wide, it goes 290, 266, 236.
    int right = size.width() - 10;
    if (painted.chevron) {
        drawChevron(p, QPointF(right - 7, size.height() / 2.0));
        right -= 24;
    }
    if (!painted.trailing.isEmpty()) {
        QFont f = font;
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(kChevron);
        const int w = QFontMetrics(f).horizontalAdvance(painted.trailing);
        p.drawText(QRect(right - w, 0, w, size.height()), Qt::AlignVCenter | Qt::AlignRight, painted.trailing);
        right -= w + 10;
    }
    right -= painted.childReserve;
    int left = 12;
    if (!painted.leading.isNull()) {
        const QRect r = leadingRectIn(size, painted);
        p.drawPixmap(r.topLeft(), painted.leading);
        // QRect::right() is the last pixel inside, so 13 leaves a gap of 12: a picture 24 wide at
        // x = 12 puts the title at 48.
        left = r.right() + 13;
    }
    QFont f = font;
    f.setPixelSize(painted.titlePx);
    f.setBold(painted.bold);
    p.setFont(f);
    p.setPen(painted.titleColour);
    // In a very narrow row right can fall below left; the width is then held at 0.
    const QString text = QFontMetrics(f).elidedText(painted.title, Qt::ElideRight, std::max(0, right - left));
    p.drawText(QRect(left, 0, std::max(0, right - left), size.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void LibraryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, size(), _frame, _hovered, _outlineOnly);
    if (_paintedOn) paintContent(p, size(), font(), _painted);
}

void LibraryCard::paintFrame(QPainter& p, QSize size, Frame frame, bool hovered, bool outlineOnly) {
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn one pixel in, so that the widget's edge does not clip the outline.
    const QRectF r = QRectF(QRect(QPoint(), size)).adjusted(1, 1, -1, -1);
    if (hovered) {
        QColor tint = palette::kBrand;
        tint.setAlphaF(outlineOnly ? 0.0 : 0.08);
        const LibRowDecoration deco = libRowDeco(tint, palette::kBrand);
        LibRowDecoration d = deco;
        if (outlineOnly) d.lineWidth = 2;
        paintLibRowDeco(p, r, d);
        return;
    }
    if (outlineOnly) return;
    switch (frame) {
    case Frame::box: {
        LibRowDecoration deco;
        deco.fill = Qt::white;
        deco.line = kBorder;
        deco.lineWidth = 0.8;
        deco.radius = 10;
        paintLibRowDeco(p, r, deco);
        break;
    }
    case Frame::design:
        paintLibRowDeco(p, r, libRowDeco());
        break;
    case Frame::none:
        break;
    }
}

void LibraryCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    _longFired = false;
    _pressAt = event->position().toPoint();
    // The long press is reported at once, without the timer, and _longFired is already set so that
    // the release stays silent.
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) {
        _longFired = true;
        Q_EMIT longPressed();
        return;
    }
    _timer->start();
}

void LibraryCard::mouseMoveEvent(QMouseEvent* event) {
    // Once the pointer has gone the drag distance the timer stays off for this press, even if the
    // pointer comes back.
    if (_pressed && (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _timer->stop();
    QWidget::mouseMoveEvent(event);
}

void LibraryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    _timer->stop();
    const bool moved = (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance();
    // Distance is measured from press to release, so a pointer that strayed and returned still
    // taps unless the long press has fired.
    if (_longFired || moved || !rect().contains(event->position().toPoint())) return;
    if (_paintedOn && _painted.leadingTappable && leadingRect().contains(event->position().toPoint())) {
        Q_EMIT leadingTapped();
        return;
    }
    // The tap may rebuild the browser and delete this card: it is the last thing done here.
    Q_EMIT tapped();
}

} // namespace zelvora
