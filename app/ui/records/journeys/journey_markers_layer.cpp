/*
 * Paints the journey over the map in a fixed order, later things covering earlier ones: the dashed
 * route, the thick legs to the selected stop's neighbours, their arrows, the marker discs, the
 * hover card and the tile credit. Selection, neighbours, hover and markers are asked of the screen
 * at each paint, so a change there needs only a repaint. The discs come from a pixmap cache, which
 * _look fills on demand.
 */
#include "ui/records/journeys/journey_markers_layer.h"

#include "ui/common/map/map_path_kit.h"
#include "ui/records/journeys/life_map_mobile_screen.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace zelvora {

JourneyMarkersLayer::JourneyMarkersLayer(JourneyScreen* screen) : _screen(screen) {}

void JourneyMarkersLayer::paint(QPainter& p, const TileMapView& view) {
    if (!_screen) return;
    const QList<JourneyStop>& stops = _screen->_shown();
    // Stops without coordinates are left out, so the dashes run straight between the mapped stops
    // on either side.
    QPolygonF route;
    for (const JourneyStop& s : stops)
        if (s.mappable()) route << view.toScreen(*s.lat(), *s.lng());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor violet = QColor::fromRgb(kPathViolet);
    if (route.size() >= 2) {
        // Dashes of 8 on and 8 off stretched to whole repetitions, cut within the view and drawn
        // as plain segments: the painter's own dashing of a long route costs a frame.
        QColor teal = QColor::fromRgb(JourneyScreen::kTeal);
        teal.setAlphaF(0.22);
        QVector<QLineF> dashes;
        lifeMapDashes(route, 8, 8, QRectF(view.rect()).adjusted(-2, -2, 2, 2), dashes);
        p.setPen(QPen(teal, 2, Qt::SolidLine, Qt::FlatCap));
        p.drawLines(dashes);
    }
    const int sel = _screen->sel();
    // Reads the coordinates untested, so the index must be that of a mappable stop. _focusPrev,
    // _focusNext and markers give only such stops, and a neighbour exists only when the selected
    // stop is mapped too.
    auto at = [&](int i) { return view.toScreen(*stops[i].lat(), *stops[i].lng()); };
    const std::optional<int> prev = _screen->_focusPrev();
    const std::optional<int> next = _screen->_focusNext();
    // The white line goes first and shows as a rim: a width of 6 with a border of 2 gives 10 px of
    // white under 6 px of colour.
    auto leg = [&p](QPointF a, QPointF b, QColor c, double w, double border) {
        p.setPen(QPen(Qt::white, w + 2 * border, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a, b);
    };
    if (prev) leg(at(*prev), at(sel), violet, 6, 2);
    if (next) {
        QColor c = violet;
        c.setAlphaF(0.65);
        leg(at(sel), at(*next), c, 4.5, 1.5);
    }
    // With both segment ends set, _go has handed this leg to the segment layer, so the arrow at
    // its middle is left out.
    if (prev && !(_screen->segFrom() && _screen->segTo())) {
        LineArrow arrow{{*stops[*prev].lat(), *stops[*prev].lng()}, {*stops[sel].lat(), *stops[sel].lng()}, 0.5, 26, violet};
        arrow.paint(p, view);
    }
    if (next) {
        QColor c = violet;
        c.setAlphaF(0.7);
        LineArrow arrow{{*stops[sel].lat(), *stops[sel].lng()}, {*stops[*next].lat(), *stops[*next].lng()}, 0.5, 22, c};
        arrow.paint(p, view);
    }
    // A stop just outside the view still shows its disc's edge: the largest side is 36, a radius
    // of 18, which the margin of 20 covers.
    const QRectF shown = QRectF(view.rect()).adjusted(-20, -20, 20, 20);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (const JourneyScreen::Marker& m : _screen->markers()) {
        const QPointF c = at(m.index);
        if (!shown.contains(c)) continue;
        const QPixmap& look = _look(m, dpr);
        p.setOpacity(m.opacity);
        // The pixmap's width counts device pixels: at a ratio of 2 a box of 42 is 84 wide, and 84
        // / 4 = 21 is half of it on the map.
        p.drawPixmap(QPointF(c.x() - look.width() / (2 * dpr), c.y() - look.height() / (2 * dpr)), look);
    }
    // Without this the card and the credit would take the last marker's opacity.
    p.setOpacity(1);
    const std::optional<int> hover = _screen->hover();
    if (hover && *hover >= 0 && *hover < stops.size() && stops[*hover].mappable()) {
        const JourneyScreen::HoverCard card = _screen->_hoverCard(*hover);
        const QPointF c = at(*hover);
        // The card's bottom stands 20 px above the stop.
        const QRectF box(c.x() - card.size.width() / 2.0, c.y() - 20 - card.size.height(), card.size.width(), card.size.height());
        // Three faint shapes, each 1 px larger than the next and all 2 px lower than the card, add
        // up to a soft shadow.
        for (int k = 3; k >= 1; --k) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 18));
            p.drawRoundedRect(box.adjusted(-k, -k + 2, k, k + 2), 8 + k, 8 + k);
        }
        p.setBrush(Qt::white);
        p.drawRoundedRect(box, 8, 8);
        double y = box.top();
        if (!card.photo.isNull()) {
            p.save();
            QPainterPath clip;
            clip.addRoundedRect(box, 8, 8);
            p.setClipPath(clip);
            p.drawPixmap(QPointF(box.left(), y), card.photo);
            p.restore();
            y += card.photo.height();
        }
        p.setPen(QColor::fromRgb(0x1F3A44));
        for (const JourneyScreen::HoverCard::Line& line : card.lines) {
            p.setFont(line.font);
            p.drawText(QRectF(box.left() + 8, y + 4, box.width() - 16, line.height), Qt::TextWordWrap, line.text);
            // Each line advances by its height and 4, the same sum _hoverCard used for the card's
            // size; the two must change together.
            y += line.height + 4;
        }
    }
    // The credit of the tiles drawn.
    QFont credit = p.font();
    credit.setPixelSize(9);
    p.setFont(credit);
    const QString attribution = _screen->attributionText();
    const QFontMetrics cm(credit);
    const QRectF line(view.width() - cm.horizontalAdvance(attribution) - 10, view.height() - cm.height() - 4,
                      cm.horizontalAdvance(attribution) + 8, cm.height() + 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 179));
    p.drawRect(line);
    p.setPen(QColor::fromRgb(0x6B7B80));
    p.drawText(line, Qt::AlignCenter, attribution);
    p.restore();
}

// The reference points into the hash and holds only until the next call, which may insert or
// clear. paint therefore draws each look before it asks for another.
const QPixmap& JourneyMarkersLayer::_look(const JourneyScreen::Marker& m, qreal dpr) {
    static QHash<quint64, QPixmap> _looks;
    // A few journeys' numbers in three colours and two sizes; more than that starts again.
    if (_looks.size() > 6000) _looks.clear();
    const bool lit = m.opacity >= 1;
    // Each part has its own bits: lit in bit 0, the side from bit 1, the colour from bit 8, the
    // number from bit 40. A side of 128 or more would run into the colour; the sides used are 26
    // and 36.
    const quint64 key = (quint64(m.index + 1) << 40) ^ (quint64(m.colour.rgba()) << 8) ^ (quint64(m.side) << 1) ^ quint64(lit);
    auto it = _looks.find(key);
    // The ratio is not part of the key, so a look made for another screen scale is drawn again and
    // replaces the old one.
    if (it != _looks.end() && qFuzzyCompare(it->devicePixelRatio(), dpr)) return *it;
    // The 6 px leave 3 on each side: the shadow reaches 1.5 beyond the disc and 1 further down.
    const double box = m.side + 6;
    QPixmap px(int(std::ceil(box * dpr)), int(std::ceil(box * dpr)));
    px.setDevicePixelRatio(dpr);
    px.fill(Qt::transparent);
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(box / 2, box / 2);
    // The faded markers' shadow would not show through their opacity.
    if (lit) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawEllipse(c + QPointF(0, 1), m.side / 2 + 1.5, m.side / 2 + 1.5);
    }
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(m.colour);
    p.drawEllipse(c, m.side / 2, m.side / 2);
    QFont f;
    // Pixel sizes: the numbers do not follow the user's text scale.
    f.setPixelSize(m.side > 30 ? 13 : 10);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.drawText(QRectF(c.x() - m.side / 2, c.y() - m.side / 2, m.side, m.side), Qt::AlignCenter, QString::number(m.index + 1));
    p.end();
    return *_looks.insert(key, px);
}

} // namespace zelvora
