/*
 * Paints the pieces of a path on a tile map and moves the camera so that its places come into
 * view. SegmentLayer takes the progress of one animation, eases it and builds a Frame from it,
 * which its paint draws with LineArrow, PlaceTag and paintPathRing. Places are held in degrees and
 * become pixels only while painting, so a leg stays on its places when the camera moves.
 * paintDottedLine and the camera functions keep no state of their own between calls.
 */
#include "ui/common/map/map_path_kit.h"

#include "services/library/bilingual_text.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace zelvora {

namespace {

GeoPoint pathLerp(const GeoPoint& a, const GeoPoint& b, double t) {
    return {a.lat + (b.lat - a.lat) * t, a.lng + (b.lng - a.lng) * t};
}

QPointF screenOf(const TileMapView& view, const GeoPoint& p) { return view.toScreen(p.lat, p.lng); }

// The ease-in-out of the leg: slow at both ends.
QEasingCurve pathEase() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

// The stretch t0..t1 of the piece a + t·d, 0 ≤ t ≤ 1, that lies inside the box; none when it misses.
std::optional<std::pair<double, double>> pieceInside(const QPointF& a, const QPointF& d, const QRectF& box) {
    double t0 = 0;
    double t1 = 1;
    const auto cut = [&](double p, double q) {
        // p·t ≤ q keeps the point on the inner side of one edge.
        if (p == 0) return q >= 0;
        // Dividing by a negative p turns the inequality round, so that edge gives the earliest t
        // and a positive p the latest. From x = 0 with d.x = 10 and a box from 2 to 7, the left
        // edge sets t0 = 0.2 and the right edge t1 = 0.7.
        const double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        return t0 <= t1;
    };
    if (cut(-d.x(), a.x() - box.left()) && cut(d.x(), box.right() - a.x()) && cut(-d.y(), a.y() - box.top()) &&
        cut(d.y(), box.bottom() - a.y()))
        return std::pair{t0, t1};
    return std::nullopt;
}

} // namespace

GeoPoint LineArrow::place() const { return pathLerp(from, to, t); }

double LineArrow::angle(const TileMapView& view) const {
    const QPointF a = screenOf(view, from);
    const QPointF b = screenOf(view, to);
    // Screen y grows downwards, so angles run clockwise, as QPainter::rotate does: a line going
    // straight down gives pi / 2. Two places on the same pixel give 0.
    return std::atan2(b.y() - a.y(), b.x() - a.x());
}

void LineArrow::paint(QPainter& painter, const TileMapView& view) const {
    const QPointF at = screenOf(view, place());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(at);
    painter.rotate(angle(view) * 180.0 / M_PI);
    const double h = size / 2.0;
    // A forward arrow pointing right at angle 0.
    QPainterPath arrow;
    arrow.moveTo(h * 0.9, 0);
    arrow.lineTo(-h * 0.6, -h * 0.75);
    arrow.lineTo(-h * 0.25, 0);
    arrow.lineTo(-h * 0.6, h * 0.75);
    arrow.closeSubpath();
    // Two soft white halos stand for the shadows of blur 6 and 3.
    for (const auto& [width, alpha] : {std::pair{6.0, 70}, std::pair{3.0, 140}}) {
        painter.setPen(QPen(QColor(255, 255, 255, alpha), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(arrow);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(arrow);
    painter.restore();
}

QRectF PlaceTag::boxAt(const QPointF& at) const {
    return QRectF(at.x() - kBoxWidth / 2.0, at.y() - kLift - kBoxHeight, kBoxWidth, kBoxHeight);
}

void PlaceTag::paint(QPainter& painter, const QPointF& at) const {
    if (opacity <= 0 || text.isEmpty()) return;
    painter.save();
    // Multiplied, not replaced, so the tag also keeps a fade already set on the painter.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setWeight(QFont::ExtraBold);
    painter.setFont(font);
    const QRectF box = boxAt(at);
    const QFontMetricsF fm(font);
    // At most two lines, the last elided; the label hugs its text at the box's bottom centre.
    QStringList lines;
    QString rest = text;
    const double textW = box.width() - 20;
    while (!rest.isEmpty() && lines.size() < 2) {
        if (lines.size() == 1 || fm.horizontalAdvance(rest) <= textW) {
            lines << fm.elidedText(rest, Qt::ElideRight, textW);
            break;
        }
        // Shortens the first line until it fits, then goes back to the last space. A word too long
        // for the line has no such space and is cut inside; at least one character is taken, so
        // rest shrinks.
        int cut = rest.size();
        while (cut > 1 && fm.horizontalAdvance(rest.left(cut)) > textW) --cut;
        const int space = rest.left(cut).lastIndexOf(u' ');
        if (space > 0) cut = space;
        lines << rest.left(cut);
        rest = rest.mid(cut).trimmed();
    }
    double w = 0;
    for (const QString& l : lines) w = std::max(w, fm.horizontalAdvance(l));
    const double labelW = std::min(box.width(), w + 20);
    const double labelH = lines.size() * fm.height() + 10;
    const QRectF label(box.center().x() - labelW / 2.0, box.bottom() - labelH, labelW, labelH);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 51));
    painter.drawRoundedRect(label.translated(0, 1.5).adjusted(-1, -1, 1, 1), 14, 14);
    painter.setBrush(QColor(255, 255, 255, 242));
    painter.setPen(QPen(color, 1.6));
    painter.drawRoundedRect(label, 14, 14);
    painter.setPen(color);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(label.left(), label.top() + 5 + i * fm.height(), label.width(), fm.height()), Qt::AlignCenter, lines[i]);
    painter.restore();
}

PlaceTag _placeTag(const QString& text, const QColor& color, double opacity) {
    // clamp would let NaN through, so any value that is not finite becomes 0, which paint skips.
    return PlaceTag{text, color, std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 0.0};
}

void paintPathRing(QPainter& painter, const QPointF& at, double side, const QColor& color, double opacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor border = color;
    border.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    QColor fill = color;
    fill.setAlphaF(float(std::clamp(opacity * 0.12, 0.0, 1.0)));
    painter.setPen(QPen(border, 3));
    painter.setBrush(fill);
    // Half the 3 px border is taken off, so the ring's outer edge measures side: 46 gives a radius
    // of 21.5.
    const double r = side / 2.0 - 1.5;
    painter.drawEllipse(at, r, r);
    painter.restore();
}

// Each dot is filled on its own: the dashed stroke of a long trail is one path of thousands of
// dots, which the rasterizer takes far longer to fill than the dots one by one.
void paintDottedLine(QPainter& painter, const QPolygonF& line, double width, double gap, const QRectF& clip) {
    constexpr double kDash = 0.01;
    const double period = (kDash + gap) * width;
    // Written as a negation so that NaN is refused too; a period of 0 would keep the dot loop from
    // advancing.
    if (!(period > 0) || !std::isfinite(period)) return;
    const double r = width / 2;
    // Widened by one dot width, so a dot whose centre lies just outside still shows its edge.
    const QRectF shown = clip.adjusted(-width, -width, width, width);
    // Where along the current piece the next dot's centre lies.
    double next = kDash * width / 2;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const QPointF a = line[i - 1];
        const QPointF d = line[i] - a;
        const double length = std::hypot(d.x(), d.y());
        if (!(length > 0) || !std::isfinite(length)) continue;
        if (next < length) {
            // Only the part of the piece inside the view is walked; the rest moves the spacing on.
            if (const std::optional<std::pair<double, double>> in = pieceInside(a, d, shown)) {
                // Jumps over whole periods to the first dot at or past the view's edge, so the
                // spacing is the same as if every dot had been walked.
                const double from = std::max(next, next + std::ceil((in->first * length - next) / period) * period);
                for (double at = from; at < length && at <= in->second * length; at += period) painter.drawEllipse(a + d * (at / length), r, r);
            }
            // Moves next to the first dot beyond this piece; the subtraction below then makes it
            // relative to the following one. With width 4 and gap 2 the period is 8.04: a piece of
            // 10 gets dots at 0.02 and 8.06, next reaches 16.1 and 6.1 carries over.
            next += std::ceil((length - next) / period) * period;
        }
        next -= length;
    }
}

SegmentLayer::SegmentLayer(TileMapView* view) : _view(view), _c(std::make_unique<QVariantAnimation>()) {
    // The animation itself runs linearly; the curve is applied in frame(), which keeps progress()
    // raw.
    _c->setStartValue(0.0);
    _c->setEndValue(1.0);
    // Each frame of the leg repaints the map it stands on.
    QObject::connect(_c.get(), &QVariantAnimation::valueChanged, view, [this] {
        if (_view) _view->update();
    });
}

// The controller goes before the layer it ticks for.
SegmentLayer::~SegmentLayer() { _c.reset(); }

void SegmentLayer::show(int key, const Leg& leg) {
    // The key alone decides: a changed leg under the same key is ignored while one is shown.
    if (_leg && key == _key) return;
    _key = key;
    _leg = leg;
    _c->stop();
    _c->setDuration(std::max(1, leg.ms));
    _c->setCurrentTime(0);
    _c->start();
    if (_view) _view->update();
}

void SegmentLayer::clear() {
    _c->stop();
    // _key stays, but show() tests _leg first, so the same key can start again after a clear.
    _leg.reset();
    if (_view) _view->update();
}

double SegmentLayer::progress() const {
    if (!_leg) return 0;
    if (_c->state() != QAbstractAnimation::Running) return _c->currentTime() >= _c->duration() ? 1.0 : _c->currentValue().toDouble();
    return _c->currentValue().toDouble();
}

bool SegmentLayer::running() const { return _c->state() == QAbstractAnimation::Running; }

SegmentLayer::Frame SegmentLayer::frame() const {
    Frame f;
    if (!_leg) return f;
    static const QEasingCurve ease = pathEase();
    const double t = ease.valueForProgress(std::clamp(progress(), 0.0, 1.0));
    f.t = t;
    f.head = pathLerp(_leg->from, _leg->to, t);
    // The arrow stops at nine tenths of the way, short of the end place. At t = 0.5 it stands at
    // 0.45, the rings have opacity 0.725 and 0.5, and the tags 0.7 and 0.625.
    f.arrow = LineArrow{_leg->from, _leg->to, 0.9 * t, 28, _leg->color};
    f.fromRing = 1 - 0.55 * t;
    f.toRing = t;
    if (!_leg->fromLabel.isEmpty()) f.fromTag = _placeTag(_leg->fromLabel, QColor::fromRgb(kPathTeal), 1 - 0.6 * t);
    if (!_leg->toLabel.isEmpty()) f.toTag = _placeTag(_leg->toLabel, _leg->color, 0.25 + 0.75 * t);
    return f;
}

void SegmentLayer::paint(QPainter& painter, const TileMapView& view) {
    if (!_leg) return;
    const Frame f = frame();
    const QPointF a = screenOf(view, _leg->from);
    const QPointF head = screenOf(view, f.head);
    const QPointF b = screenOf(view, _leg->to);
    painter.setRenderHint(QPainter::Antialiasing);
    // The wider white line goes first and leaves a 2 px rim on each side of the coloured one.
    painter.setPen(QPen(Qt::white, 5.5 + 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, head);
    painter.setPen(QPen(_leg->color, 5.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(a, head);
    f.arrow.paint(painter, view);
    paintPathRing(painter, a, 46, QColor::fromRgb(kPathTeal), f.fromRing);
    paintPathRing(painter, b, 54, _leg->color, f.toRing);
    if (f.fromTag) f.fromTag->paint(painter, a);
    if (f.toTag) f.toTag->paint(painter, b);
}

bool _visibleIn(const TileMapView& view, const GeoPoint& place, const MapInsets& inset) {
    const QPointF p = screenOf(view, place);
    return inset.left + 24 < p.x() && p.x() < view.width() - inset.right - 24 && inset.top + 24 < p.y() &&
           p.y() < view.height() - inset.bottom - 24;
}

void centerInFree(TileMapView& view, const GeoPoint& to, double zoom, const MapInsets& inset) {
    view.moveTo(to, zoom);
    const double w = view.width();
    const double h = view.height();
    // The target now sits at the view's centre. The point taken here lies as far below the centre
    // as the free middle lies above it, and centring it lifts the target there. With h = 800, top
    // 100 and bottom 300 the free middle is 300, at.y is 500, and the move shifts the target from
    // 400 to 300.
    const QPointF at(w / 2.0, h / 2.0 + (h / 2.0 - (inset.top + (h - inset.top - inset.bottom) / 2.0)));
    const QPointF ll = view.toPosition(at);
    // toPosition gives longitude in x and latitude in y, so they are swapped here.
    view.moveTo({ll.y(), ll.x()}, zoom);
}

void mapMoveShowBoth(TileMapView& view, const std::optional<GeoPoint>& from, const GeoPoint& to, double zoom,
                     const MapInsets& inset, double maxZoom) {
    // Before the first frame the view has no size to move within: the move is dropped.
    if (!view.ready() || !std::isfinite(to.lat) || !std::isfinite(to.lng) || !std::isfinite(zoom)) return;
    if (!from) return centerInFree(view, to, zoom, inset);
    if (_visibleIn(view, *from, inset) && _visibleIn(view, to, inset)) return;
    // Two places this close, about a metre of latitude, give bounds with almost no extent, so the
    // target is centred instead, without zooming out from a closer view.
    if (std::abs(from->lat - to.lat) < 1e-5 && std::abs(from->lng - to.lng) < 1e-5)
        return centerInFree(view, to, std::max(view.zoom(), zoom), inset);
    view.fitBounds({*from, to}, QMarginsF(inset.left + 72, inset.top + 72, inset.right + 72, inset.bottom + 40), 0, maxZoom);
}

QString _tF(const QString& korean, const QVariantList& args) {
    if (koreanUi()) return korean;
    return L10nService::instance().tF(QStringLiteral("{0}s each"), args);
}

} // namespace zelvora
