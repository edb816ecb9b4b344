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

void LibraryCard::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    update();
}

void LibraryCard::setPainted(Painted painted) {
    _painted = std::move(painted);
    _paintedOn = true;
    setMinimumHeight(std::max(minimumHeight(), 52));
    update();
}

QRect LibraryCard::leadingRect() const {
    if (_paintedOn && _painted.tile) {
        if (_painted.corner.isNull()) return {};
        const QSize s = _painted.corner.deviceIndependentSize().toSize();
        return {width() - s.width() - 8, 7, s.width(), s.height()};
    }
    if (!_paintedOn || _painted.leading.isNull()) return {};
    const QSize s = _painted.leading.deviceIndependentSize().toSize();
    return {12, (height() - s.height()) / 2, s.width(), s.height()};
}

namespace {
const QColor kChevron = palette::kLibraryMuted;

void drawChevron(QPainter& p, QPointF centre) {
    p.setPen(QPen(kChevron, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({centre + QPointF(-2.5, -5), centre + QPointF(2.5, 0), centre + QPointF(-2.5, 5)}));
}
} // namespace

void LibraryCard::_paintContent(QPainter& p) {
    if (_painted.tile) {
        QFont tf = font();
        tf.setPixelSize(_painted.titlePx);
        tf.setBold(_painted.bold);
        const QFontMetrics fm(tf);
        const int titleH = fm.lineSpacing() * _painted.titleLines + 2;
        const QRectF upper(3, 3, width() - 6, height() - 6 - titleH - 4);
        paintLibRowDeco(p, upper.adjusted(0.5, 0.5, -0.5, -0.5), libRowDeco());
        QFont cf = font();
        cf.setPixelSize(12);
        const int countH = _painted.trailing.isEmpty() ? 0 : QFontMetrics(cf).height() + 2;
        const QSize ls = _painted.leading.deviceIndependentSize().toSize();
        const double top = upper.center().y() - (ls.height() + countH) / 2.0;
        p.drawPixmap(QPointF(upper.center().x() - ls.width() / 2.0, top), _painted.leading);
        if (countH) {
            p.setFont(cf);
            p.setPen(kChevron);
            p.drawText(QRectF(upper.left(), top + ls.height() + 2, upper.width(), countH), Qt::AlignHCenter | Qt::AlignTop,
                       _painted.trailing);
        }
        if (!_painted.corner.isNull()) p.drawPixmap(leadingRect().topLeft(), _painted.corner);
        p.setFont(tf);
        p.setPen(_painted.titleColour);
        const QRectF titleBox(3, height() - 3 - titleH, width() - 6, titleH);
        // Two lines at most, the second cut with an ellipsis.
        QString text = _painted.title;
        const int w = int(titleBox.width());
        QStringList lines;
        QString rest = text;
        for (int i = 0; i < _painted.titleLines && !rest.isEmpty(); ++i) {
            if (i == _painted.titleLines - 1 || fm.horizontalAdvance(rest) <= w) {
                lines << fm.elidedText(rest, Qt::ElideRight, w);
                break;
            }
            int cut = rest.size();
            while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > w)
                --cut;
            const int space = rest.left(cut).lastIndexOf(QLatin1Char(' '));
            if (space > 0) cut = space;
            lines << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, lines.join(QLatin1Char('\n')));
        return;
    }
    int right = width() - 10;
    if (_painted.chevron) {
        drawChevron(p, QPointF(right - 7, height() / 2.0));
        right -= 24;
    }
    if (!_painted.trailing.isEmpty()) {
        QFont f = font();
        f.setPixelSize(13);
        p.setFont(f);
        p.setPen(kChevron);
        const int w = QFontMetrics(f).horizontalAdvance(_painted.trailing);
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, _painted.trailing);
        right -= w + 10;
    }
    right -= _painted.childReserve;
    int left = 12;
    if (!_painted.leading.isNull()) {
        const QRect r = leadingRect();
        p.drawPixmap(r.topLeft(), _painted.leading);
        left = r.right() + 13;
    }
    QFont f = font();
    f.setPixelSize(_painted.titlePx);
    f.setBold(_painted.bold);
    p.setFont(f);
    p.setPen(_painted.titleColour);
    const QString text = QFontMetrics(f).elidedText(_painted.title, Qt::ElideRight, std::max(0, right - left));
    p.drawText(QRect(left, 0, std::max(0, right - left), height()), Qt::AlignVCenter | Qt::AlignLeft, text);
}

void LibraryCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    struct Content {
        LibraryCard* card;
        QPainter& painter;
        ~Content() {
            if (card->_paintedOn) card->_paintContent(painter);
        }
    } content{this, p};
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (_hovered) {
        QColor tint = palette::kBrand;
        tint.setAlphaF(_outlineOnly ? 0.0 : 0.08);
        const LibRowDecoration deco = libRowDeco(tint, palette::kBrand);
        LibRowDecoration d = deco;
        if (_outlineOnly) d.lineWidth = 2;
        paintLibRowDeco(p, r, d);
        return;
    }
    if (_outlineOnly) return;
    switch (_frame) {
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
    if (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier)) {
        _longFired = true;
        Q_EMIT longPressed();
        return;
    }
    _timer->start();
}

void LibraryCard::mouseMoveEvent(QMouseEvent* event) {
    if (_pressed && (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance())
        _timer->stop();
    QWidget::mouseMoveEvent(event);
}

void LibraryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_pressed) return QWidget::mouseReleaseEvent(event);
    _pressed = false;
    _timer->stop();
    const bool moved = (event->position().toPoint() - _pressAt).manhattanLength() >= QApplication::startDragDistance();
    if (_longFired || moved || !rect().contains(event->position().toPoint())) return;
    if (_paintedOn && _painted.leadingTappable && leadingRect().contains(event->position().toPoint())) {
        Q_EMIT leadingTapped();
        return;
    }
    // The tap may rebuild the browser and delete this card: it is the last thing done here.
    Q_EMIT tapped();
}

} // namespace zelvora
