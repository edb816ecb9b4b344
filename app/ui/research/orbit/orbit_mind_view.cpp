/*
 * Draws a map of one event and those linked to it: a centre card, a ring around it and children
 * further out. build() takes positions computed from the 3D data's edges, adds the drags kept in
 * the state, and makes new cards or moves the present ones. The cards are graphics items that take
 * input and paint nothing; their pictures are drawn with the edges in one layer below. Drags and
 * double clicks change the state and emit changed(), after which build() must run for the map to
 * follow.
 */
#include "ui/research/orbit/orbit_mind_view.h"

#include "services/research/board/research_cards.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/research/board/cards/rs_hover_tools.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_related.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSet>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

// Level 0 is the centre, 1 the first ring and anything else the second. The layout reserves room
// with these sizes before any text is measured; a card's real height comes from its lines.
_MindCardSize _mindCardSize(int level) {
    switch (level) {
    case 0: return {280, 60, 200, 10, 10, 2.4, 8};
    case 1: return {200, 26, 90, 10, 6, 1.4, 3};
    default: return {150, 26, 90, 14, 6, 1.4, 3};
    }
}

QList<int> _MindLayout::ring2() const {
    QList<int> out;
    for (const int p : ring1) out += children.value(p);
    return out;
}

namespace {
constexpr QRgb kMindAmber = 0xFFFFB300;
constexpr QRgb kMindAmberFill = 0xFFFFF8E1;
constexpr QRgb kMindTitle = 0xFF212121;
constexpr QRgb kMindGrey = 0xFF616161;
constexpr QRgb kMindTeal = 0xFF00796B;
constexpr QRgb kMindSky = 0xFF0B0E22;

bool mindOk(QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }

QColor mindColour(const _O3Data& data, int i) {
    const auto& n = data.items[i].node;
    return n ? n->nodeColor : QColor(0xFF7F8C8D);
}

QString mindId(const _O3Data& data, int i) {
    const auto& n = data.items[i].node;
    return n && n->event ? n->event->id : QString();
}

// The edges from the points as they stand: the first ring from the layout's centre point, then
// each child from its parent.
void mindLayEdges(_MindLayout& L, const _O3Data& data) {
    // Each edge holds copies of its end points and not references, so the list must be laid again
    // whenever points have moved.
    L.edges.clear();
    for (const int p : L.ring1) L.edges.append({L.c, L.at.value(p), mindColour(data, p), 2.4});
    for (const int p : L.ring1)
        for (const int k : L.children.value(p)) L.edges.append({L.at.value(p), L.at.value(k), mindColour(data, k), 1.4});
}
} // namespace

_MindLayout _mindLayout(const _O3Data& data, int sel3, QSizeF picture) {
    _MindLayout L;
    const double pw = std::isfinite(picture.width()) ? picture.width() : 0.0;
    const double ph = std::isfinite(picture.height()) ? picture.height() : 0.0;
    // The map is at least 1400 by 1000, so in a small window only a part of it shows instead of a
    // crowded ring. A size that is not finite counts as 0 and gives that minimum.
    double W = std::max(pw, 1400.0), H = std::max(ph, 1000.0);
    L.canvas = QSizeF(W, H);
    const int n = int(data.items.size());
    if (n == 0) return L;

    // Neighbour sets, keys and members in the order they were first met.
    QList<int> keys;
    // A QHash has no order of its own. The list of keys keeps the order in which items were met,
    // so that the choice of the centre below does not change from run to run.
    QHash<int, QList<int>> nb;
    QHash<int, QSet<int>> seen;
    auto link = [&](int a, int b) {
        auto it = nb.find(a);
        if (it == nb.end()) {
            keys.append(a);
            it = nb.insert(a, {});
        }
        // Repeated edges count once: (1,2), (2,1) and (1,2) leave 2 a single time among the
        // neighbours of 1. Otherwise doubled edges would distort the choice of the centre and fill
        // the ring twice.
        if (!seen[a].contains(b)) {
            seen[a].insert(b);
            it->append(b);
        }
    };
    for (const auto& e : data.edges) {
        if (e.first < 0 || e.second < 0 || e.first >= n || e.second >= n || e.first == e.second) continue;
        link(e.first, e.second);
        link(e.second, e.first);
    }

    // A valid selection is the centre. Else it is the item with the most neighbours, where the
    // strict comparison keeps the first one met: of 3, 5 and 5 neighbours the second item wins.
    // Without any edge it is item 0.
    int c = 0;
    if (sel3 >= 0 && sel3 < n) {
        c = sel3;
    } else if (!keys.isEmpty()) {
        c = keys.first();
        for (const int k : keys)
            if (nb[k].size() > nb[c].size()) c = k;
    }
    L.centre = c;

    // Sorting asks for the same item's date many times, so each key is worked out once. An item
    // without an event has key 0, and items with equal keys keep the order in which they were
    // linked.
    QHash<int, qint64> dateKeys;
    auto dateOf = [&](int i) {
        auto it = dateKeys.constFind(i);
        if (it != dateKeys.cend()) return *it;
        const auto& node = data.items[i].node;
        const qint64 k = node && node->event ? _ymdKey(*node->event) : 0;
        dateKeys.insert(i, k);
        return k;
    };
    auto byDate = [&](QList<int> list) {
        std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return dateOf(a) < dateOf(b); });
        return list;
    };

    // Neighbours are sorted before the list is cut, so the earliest ones stay. Those beyond the
    // limit are not marked as placed and may still appear as children of a ring card they are
    // linked to.
    L.ring1 = byDate(nb.value(c)).mid(0, kMindRing1Max);
    QSet<int> placed{c};
    for (const int i : L.ring1) placed.insert(i);

    QPointF C(W / 2, H / 2);
    // A map of 1400 by 1000 gives a first ring with a radius of 300; the second one lies 210
    // further out.
    const double r1 = 0.3 * std::min(W, H);
    const int n1 = int(L.ring1.size());
    L.at.insert(c, C);
    L.level.insert(c, 0);
    QList<double> angles;
    for (int j = 0; j < n1; ++j) {
        // The first card stands at the top, as y grows downwards, and the others follow clockwise:
        // of four cards, the second has the angle 0 and stands to the right.
        const double a = 2 * std::numbers::pi * j / (n1 > 1 ? n1 : 1) - std::numbers::pi / 2;
        angles.append(a);
        L.at.insert(L.ring1[j], C + r1 * QPointF(std::cos(a), std::sin(a)));
        L.level.insert(L.ring1[j], 1);
    }
    for (int j = 0; j < n1; ++j) {
        const int p = L.ring1[j];
        QList<int> kids;
        for (const int v : byDate(nb.value(p))) {
            // An item gets one place only. A neighbour shared by two ring cards goes to the
            // earlier of them, and the later card takes its next free neighbour instead.
            if (placed.contains(v)) continue;
            placed.insert(v);
            kids.append(v);
            if (kids.size() == kMindChildMax) break;
        }
        const int cc = int(kids.size());
        for (int k = 0; k < cc; ++k) {
            // The children fan out around their parent's angle, 0.16 radians apart: three lie at
            // -0.16, 0 and 0.16, two at -0.08 and 0.08.
            const double a = angles[j] + (k - (cc - 1) / 2.0) * 0.16;
            L.at.insert(kids[k], C + (r1 + 210) * QPointF(std::cos(a), std::sin(a)));
            L.level.insert(kids[k], 2);
        }
        if (!kids.isEmpty()) L.children.insert(p, kids);
    }

    double left = 1e300, right = -1e300, top = 1e300, bottom = -1e300;
    for (auto it = L.at.cbegin(); it != L.at.cend(); ++it) {
        const _MindCardSize z = _mindCardSize(L.level.value(it.key()));
        left = std::min(left, it->x() - z.width / 2);
        right = std::max(right, it->x() + z.width / 2);
        top = std::min(top, it->y() - z.top);
        bottom = std::max(bottom, it->y() + z.below);
    }
    // Cards too near the left or top edge move the whole map: a left edge at -30 gives a shift of
    // 70, so that it ends at 40. On the right and at the bottom the canvas grows instead.
    const QPointF shift(left < 40 ? 40 - left : 0.0, top < 40 ? 40 - top : 0.0);
    for (auto it = L.at.begin(); it != L.at.end(); ++it) *it += shift;
    C += shift;
    L.c = C;
    W = std::max(W, right + shift.x() + 40);
    H = std::max(H, bottom + shift.y() + 40);
    L.canvas = QSizeF(W, H);
    // The edges come last, since they copy the points and must see the shifted ones.
    mindLayEdges(L, data);
    return L;
}

void _mindApplyDrags(_MindLayout& L, const _O3Data& data, const QHash<QString, QPointF>& drags) {
    if (L.centre < 0) return;
    for (auto it = L.at.begin(); it != L.at.end(); ++it) {
        // An event without a drag gives the offset (0, 0), so its point stays where the layout put
        // it.
        const QPointF d = drags.value(mindId(data, it.key()));
        if (mindOk(d)) *it += d;
    }
    mindLayEdges(L, data);
}

_MindLayout _MindUi::layout(QSizeF picture) {
    _OrbitUi ui{s};
    ui._ensureSeq();
    const auto data = ui._o3Data();
    if (!data) return _mindLayout(_O3Data{}, -1, picture);
    _MindLayout L = _mindLayout(*data, s.sel3, picture);
    if (L.centre >= 0) {
        const QString id = mindId(*data, L.centre);
        // The drags are offsets from computed places and mean nothing around another centre, so a
        // change of centre drops them. This happens while the layout is read, without a changed()
        // of its own.
        if (s.mindCentreId != id) {
            s.mindCentreId = id;
            s.mindDrag.clear();
        }
        _mindApplyDrags(L, *data, s.mindDrag);
    }
    return L;
}

bool _MindUi::ord(int a, int b) {
    const auto data = _OrbitUi{s}._o3Data();
    const int n = data ? int(data->items.size()) : 0;
    if (a < 0 || b < 0 || a >= n || b >= n) return false;
    const auto& na = data->items[a].node;
    const auto& nb = data->items[b].node;
    const qint64 ka = na && na->event ? _ymdKey(*na->event) : 0, kb = nb && nb->event ? _ymdKey(*nb->event) : 0;
    // Strictly earlier: two events with the same date are not in order either way round, and an
    // item without an event counts as 0.
    return ka < kb;
}

void _MindUi::dragBy(int index, QPointF d, QSizeF picture) {
    if (!mindOk(d)) return;
    const auto data = _OrbitUi{s}._o3Data();
    if (!data || index < 0 || index >= data->items.size()) return;
    // Laid out without the drags, because the stored offsets start from the undragged places. The
    // size must be the one the view was built with, or the bases would differ from those on the
    // screen.
    const _MindLayout L = _mindLayout(*data, s.sel3, picture);
    if (!L.at.contains(index)) return;
    // A card of the first ring takes its children along, while the centre and a child move alone.
    QList<int> moved{index};
    if (L.level.value(index) == 1) moved += L.children.value(index);
    // A card never leaves the reach of the plane: its point stays on the map or its margin.
    const QRectF reach = QRectF(QPointF(0, 0), L.canvas).adjusted(-kMindPlaneMargin, -kMindPlaneMargin,
                                                                kMindPlaneMargin, kMindPlaneMargin);
    for (const int i : moved) {
        const QString id = mindId(*data, i);
        const QPointF base = L.at.value(i);
        // The new offset adds to the old one and is then held within the reach. With a base x of
        // 700 on a canvas 1400 wide, it stays between -700 less the margin and 700 plus the
        // margin. Each moved card is held on its own, so children may close up at the border.
        const QPointF off = s.mindDrag.value(id) + d;
        s.mindDrag.insert(id, QPointF(std::clamp(off.x(), reach.left() - base.x(), reach.right() - base.x()),
                                      std::clamp(off.y(), reach.top() - base.y(), reach.bottom() - base.y())));
    }
    Q_EMIT s.changed();
}

// Setting the index is enough: the next layout() sees another centre and drops the drags. An index
// out of range is not refused here; the layout then picks a centre itself.
void _MindUi::recentre(int index) {
    s.sel3 = index;
    Q_EMIT s.changed();
}

namespace {
// Text laid out in a width: at most `max` lines, the last one cut with an ellipsis when more
// would follow.
QStringList mindWrap(const QString& text, const QFont& font, double width, int max) {
    QStringList out;
    if (text.isEmpty() || max < 1) return out;
    QTextLayout layout(text, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The last line allowed gets all the remaining text, with line breaks turned into spaces,
        // and is cut only if that is too wide. With a limit of 1 this is already the first line.
        if (out.size() == max - 1) {
            const QString rest = text.mid(line.textStart()).simplified();
            out.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        out.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out;
}

QFont mindFont(double px, QFont::Weight weight) {
    QFont f = QApplication::font();
    // Pixel sizes are whole numbers, so 11.5 becomes 12 and 9.5 becomes 10, while the callers
    // reckon line heights from the unrounded value. Qt refuses a pixel size of 0, hence the lower
    // limit.
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(weight);
    return f;
}

// The text under a lone centre card.
class MindNote : public QGraphicsItem {
  public:
    explicit MindNote(QString text) : _text(std::move(text)) {
        // Without any accepted button, a press on the text goes on to what lies below it.
        setAcceptedMouseButtons(Qt::NoButton);
        _font = mindFont(12, QFont::Normal);
    }
    QRectF boundingRect() const override { return QRectF(0, 0, 320, 60); }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setFont(_font);
        p->setPen(QColor(255, 255, 255, int(255 * 0.7)));
        p->drawText(boundingRect(), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, _text);
    }

  private:
    QString _text;
    QFont _font;
};
} // namespace

_MindCard::_MindCard(_OrbMindView& view, int index, int level, const std::shared_ptr<ResearchEvent>& event,
                     QColor colour, const QString& why, std::function<QWidget*()> peek)
    : _view(view), _index(index), _level(level), _event(event), _peek(std::move(peek)) {
    setCursor(Qt::PointingHandCursor);
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    _tap.setSingleShot(true);
    _tap.setInterval(QApplication::doubleClickInterval());
    setFlag(ItemIsFocusable);
    connect(&_tap, &QTimer::timeout, this, &_MindCard::open);
    _dwell.setSingleShot(true);
    _dwell.setInterval(kDwellMs);
    connect(&_dwell, &QTimer::timeout, this, [this] { _openPreview(); });

    // The lines are wrapped and placed once, here, and stay as they are. New text, as after a
    // change of language, therefore needs a new card, which is why the language is part of the key
    // in build().
    auto look = std::make_shared<_MindCardLook>();
    look->level = level;
    look->colour = colour;
    const _MindCardSize z = _mindCardSize(level);
    const double inner = z.width - 2 * z.margin;
    // y is the top of the next line in item coordinates, below the kPad left free for the shadow.
    // Each line stores its baseline instead, as drawText takes a point on the baseline.
    double y = kPad + z.margin;
    auto add = [&](const QString& text, const QFont& font, QColor c, double lineH, int max) {
        for (const QString& l : mindWrap(text, font, inner, max)) {
            look->lines.append({l, font, c, y + QFontMetricsF(font).ascent()});
            y += lineH;
        }
    };
    QString date = rsLabel(event->year, event->mon, event->day);
    if (level != 2) date += QStringLiteral(" · ") + tavirTrackLabel(event->track);
    const double datePx = level == 0 ? 11.5 : 9.5;
    add(date, mindFont(datePx, QFont::ExtraBold), colour, datePx * 1.3, 1);
    y += 2;
    const double titlePx = level == 0 ? 14 : level == 1 ? 11.5 : 10;
    add(event->titleShown(), mindFont(titlePx, QFont::ExtraBold), QColor(kMindTitle), titlePx * 1.25,
        level == 0 ? 3 : 2);
    if (level == 0 && !event->note.trimmed().isEmpty()) {
        y += 4;
        add(event->noteShown(), mindFont(11.5, QFont::Normal), QColor(kMindGrey), 11.5 * 1.35, 4);
    }
    if (level == 1 && !why.isEmpty()) {
        y += 3;
        add(why, mindFont(9, QFont::Bold), QColor(kMindTeal), 9 * 1.3, 1);
    }
    y += z.margin;
    // y already holds the upper kPad and only the lower one is added, while the width needs both.
    look->size = QSize(int(std::ceil(z.width)) + 2 * kPad, int(std::ceil(y)) + kPad);
    _look = std::move(look);
}

_MindCard::~_MindCard() {
    // Qt's item destructor takes the focus from a focused card and repaints it, which makes the
    // card a new cache after the old one was freed; without a cache mode it makes none.
    setCacheMode(NoCache);
    _closePreview();
}

QStringList _MindCard::lines() const {
    QStringList out;
    for (const _MindCardLook::Line& l : _look->lines) out.append(l.text);
    return out;
}

namespace {

// A card's shadow and box, in card coordinates.
void mindPaintGround(QPainter& p, int level, QColor colour, QSize size) {
    const _MindCardSize z = _mindCardSize(level);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(_MindCard::kPad, _MindCard::kPad, z.width, size.height() - 2 * _MindCard::kPad);
    // The elevation: a soft shadow below the box, deeper for the centre.
    p.setPen(Qt::NoPen);
    // The layers are drawn from the widest and faintest inwards, so they add up towards the box.
    // An elevation of 8 would give four layers with the alpha values 12, 14, 18 and 30.
    const int depth = z.elevation > 4 ? 4 : 2;
    for (int i = depth; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, int(z.elevation * 3 / i + 6)));
        p.drawRoundedRect(box.translated(0, i * 0.8).adjusted(-i * 0.7, -i * 0.2, i * 0.7, i), z.radius + i,
                          z.radius + i);
    }
    p.setBrush(QColor(level == 0 ? kMindAmberFill : QRgb(0xFFFFFFFF)));
    p.setPen(QPen(level == 0 ? QColor(kMindAmber) : colour, z.border));
    // Moving the outline in by half its width keeps the whole stroke inside the box, so a thicker
    // border does not make the card larger.
    p.drawRoundedRect(box.adjusted(z.border / 2, z.border / 2, -z.border / 2, -z.border / 2), z.radius, z.radius);
}

// The ground of every card of one level, colour and height at one scale is the same picture:
// drawn once, it is copied for the others. Workers paint cards as well.
QImage mindGround(int level, QColor colour, QSize size, double scale) {
    static QMutex lock;
    static QHash<QString, QImage> grounds;
    // The scale enters with six digits, so scales that differ by less than that share one picture.
    const QString key = QStringLiteral("%1|%2|%3x%4|%5").arg(level).arg(colour.rgba()).arg(size.width()).arg(size.height()).arg(scale, 0, 'g', 6);
    {
        const QMutexLocker hold(&lock);
        if (const auto it = grounds.constFind(key); it != grounds.cend()) return *it;
    }
    // Drawn without the lock, so that other threads need not wait. Two threads may then draw the
    // same ground at once; the second insert replaces the first with an equal picture.
    QImage picture(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.scale(scale, scale);
    mindPaintGround(p, level, colour, size);
    p.end();
    const QMutexLocker hold(&lock);
    // Zooming brings ever new scales, so the store is emptied once it has grown past 512 pictures.
    // Pictures in use elsewhere live on, as a QImage shares its data by reference count.
    if (grounds.size() > 512) grounds.clear();
    grounds.insert(key, picture);
    return picture;
}

} // namespace

namespace {
void mindPaintLines(QPainter& p, const _MindCardLook& look) {
    p.setRenderHint(QPainter::Antialiasing);
    const double x = _MindCard::kPad + _mindCardSize(look.level).margin;
    for (const _MindCardLook::Line& l : look.lines) {
        // A font of its own: copies of one font share its engine cache, which a painting on a
        // worker would change under the UI thread.
        QFont font(l.font.families(), -1, l.font.weight());
        font.setPixelSize(l.font.pixelSize());
        p.setFont(font);
        p.setPen(l.colour);
        p.drawText(QPointF(x, l.y), l.text);
    }
}
} // namespace

QImage _MindCardLook::picture(double scale) const {
    {
        const QMutexLocker hold(&_lock);
        // The lock covers only the look into the list and the later insert, not the drawing. A
        // picture serves just the exact scale it was made for.
        for (const auto& [at, image] : std::as_const(_pictures))
            if (at == scale) return image;
    }
    QImage image = mindGround(level, colour, size, scale);
    // Its own copy to write the lines on: the ground is shared by the cards that look alike.
    image.detach();
    QPainter p(&image);
    p.scale(scale, scale);
    mindPaintLines(p, *this);
    p.end();
    const QMutexLocker hold(&_lock);
    // The newest stands first, so the oldest of three scales drops out, and going back and forth
    // between two scales draws nothing anew.
    _pictures.prepend({scale, image});
    while (_pictures.size() > 2) _pictures.removeLast();
    return image;
}

void _mindPaintCard(QPainter& p, const _MindCardLook& look) {
    const QTransform t = p.worldTransform();
    const double scale = t.m11();
    // The stored picture serves only a plain move with one even scale. Rotation, shear, uneven
    // scales and very small or large ones are painted directly below, which also bounds the size
    // of the pictures kept.
    if (t.type() <= QTransform::TxScale && scale > 0.05 && scale < 8 && std::abs(t.m11() - t.m22()) < 1e-9) {
        // Pixel for pixel on a whole device pixel: a picture drawn through a transform costs the
        // raster engine a hand-off to its thread pool, and a card's text costs more than its copy.
        const QImage picture = look.picture(scale);
        const QPointF at = t.map(QPointF(0, 0));
        p.save();
        p.setWorldTransform(QTransform());
        p.drawImage(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), picture);
        p.restore();
        return;
    }
    mindPaintGround(p, look.level, look.colour, look.size);
    mindPaintLines(p, look);
}

// The card's picture is in the view's layer.
void _MindCard::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void _MindCard::mousePressEvent(QGraphicsSceneMouseEvent* e) {
    _closePreview();
    if (e->button() != Qt::LeftButton) {
        e->ignore();
        return;
    }
    // Accepting the press makes this card the grabber, so the moves and the release that follow
    // come here.
    e->accept();
    _pressed = true;
    _dragging = false;
    _pressMap = _lastMap = e->scenePos();
}

void _MindCard::mouseMoveEvent(QGraphicsSceneMouseEvent* e) {
    if (!_pressed || !(e->buttons() & Qt::LeftButton)) return;
    const QPointF at = e->scenePos();
    if (!_dragging) {
        // Distances in the scene times the plane's scale are screen pixels, the unit of
        // startDragDistance(): at a scale of 0.5, a move of 16 on the map is 8 pixels.
        const double k = std::max(1e-6, _view.plane() ? _view.plane()->scale() : 1.0);
        if ((at - _pressMap).manhattanLength() * k < QApplication::startDragDistance()) return;
        _dragging = true;
        _tap.stop();
        // The first step counts from the press, so the card catches up with the way covered before
        // the drag was recognised and does not trail behind the pointer.
        _lastMap = _pressMap;
    }
    const QPointF d = at - _lastMap;
    _lastMap = at;
    // The view may rebuild during the call; this card stays, as the same nodes stay.
    _MindUi{_view.state()}.dragBy(_index, d, _view.size());
}

void _MindCard::mouseReleaseEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const bool tap = _pressed && !_dragging;
    _pressed = false;
    _dragging = false;
    // This release ends a double click. It starts no tap, or the event would open right after the
    // map was drawn around it.
    if (_afterDouble) {
        _afterDouble = false;
        return;
    }
    // A tap waits out the double-tap time, so that a double tap does not open the event first.
    if (tap) _tap.start();
}

void _MindCard::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _tap.stop();
    _afterDouble = true;
    // With this off, moving the pointer while the second click is still held drags nothing.
    _pressed = false;
    // The old cards go later: this one is still in its event.
    _MindUi{_view.state()}.recentre(_index);
}

void _MindCard::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    // Leaving the card, pressing it or hiding it stops the timer, so the preview opens only after
    // an unbroken stay of kDwellMs.
    if (_peek && !_preview) _dwell.start();
}

void _MindCard::hoverLeaveEvent(QGraphicsSceneHoverEvent*) { _closePreview(); }

void _MindCard::open() {
    // Opening can also come from the keyboard or a screen reader while a tap is still waiting;
    // without the stop the event would open twice.
    _tap.stop();
    _orbOpen(_view.state(), _event);
}

QRect _MindCard::onScreen() const {
    RsMindPlane* plane = _view.plane();
    if (!plane) return {};
    const QRect onView = plane->mapFromScene(sceneBoundingRect()).boundingRect();
    return QRect(plane->viewport()->mapToGlobal(onView.topLeft()), onView.size());
}

void _MindCard::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        open();
        break;
    default: e->ignore();
    }
}

void _MindCard::focusInEvent(QFocusEvent* e) {
    QGraphicsObject::focusInEvent(e);
    // Focus moves between scene items, which are no widgets, so the event has to be sent by hand.
    // The interface is made only while an assistive tool listens.
    if (!QAccessible::isActive()) return;
    if (QAccessibleInterface* a = _view.accessibleCard(this)) {
        QAccessibleEvent ev(a, QAccessible::Focus);
        QAccessible::updateAccessibility(&ev);
    }
}

QVariant _MindCard::itemChange(GraphicsItemChange change, const QVariant& value) {
    // A card that is hidden or taken out of its scene must not leave its preview standing on the
    // screen.
    if ((change == ItemVisibleHasChanged && !value.toBool()) || (change == ItemSceneHasChanged && !value.value<QGraphicsScene*>()))
        _closePreview();
    return QGraphicsObject::itemChange(change, value);
}

void _MindCard::_closePreview() {
    _dwell.stop();
    if (_preview) {
        _preview->hide();
        _preview->deleteLater();
    }
    _preview = nullptr;
}

void _MindCard::_openPreview() {
    RsMindPlane* plane = _view.plane();
    // The dwell may end after things have changed, so everything is checked again. A preview that
    // is already open stays and is not replaced.
    if (_preview || !_peek || !plane || !plane->isVisible() || !isVisible()) return;
    _preview = rsHoverPreview(_peek(), onScreen(), plane->screen());
}

namespace {
// The view's own children (the plane, the "No events" text), then its cards.
class MindViewAccessible : public QAccessibleWidget {
  public:
    explicit MindViewAccessible(_OrbMindView* view) : QAccessibleWidget(view, QAccessible::Pane) {}
    int childCount() const override { return QAccessibleWidget::childCount() + int(view()->cardsInOrder().size()); }
    QAccessibleInterface* child(int index) const override {
        // The widget's own children take the first indexes and the cards follow: with two own
        // children, index 2 is the centre card. child() and indexOfChild() must count the same
        // way.
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const QList<_MindCard*> cards = view()->cardsInOrder();
        return index - own < cards.size() ? view()->accessibleCard(cards[index - own]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleWidget::childCount();
        const QList<_MindCard*> cards = view()->cardsInOrder();
        for (int i = 0; i < cards.size(); ++i)
            if (view()->accessibleCard(cards[i]) == child) return own + i;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        RsMindPlane* plane = view()->plane();
        // The cards are scene items, so the base class would find only the plane here. items()
        // lists the topmost item first, so where cards overlap, the visible one answers.
        if (plane && plane->isVisible()) {
            const QPoint at = plane->viewport()->mapFromGlobal(QPoint(x, y));
            if (plane->viewport()->rect().contains(at))
                for (QGraphicsItem* item : plane->items(at))
                    if (auto* card = dynamic_cast<_MindCard*>(item)) return view()->accessibleCard(card);
        }
        return QAccessibleWidget::childAt(x, y);
    }

  private:
    _OrbMindView* view() const { return static_cast<_OrbMindView*>(widget()); }
};
} // namespace

_OrbMindView::_OrbMindView(_RsOrbitViewState& s, QWidget* parent) : QWidget(parent), _s(s) {
    rsInstallAccessible<_OrbMindView, MindViewAccessible>();
    setObjectName(QStringLiteral("orbMindView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(kMindSky));
    setPalette(pal);
    _plane = new RsMindPlane(this);
    _plane->setBackgroundBrush(QColor(kMindSky));
    _plane->setScaleBounds(kMindScaleMin, kMindScaleMax);
    // The plane fetches the layer through this function and so gets the present one, not a copy
    // from the time of construction.
    _plane->setUnderlay([this] { return _layer; });
    _empty = new QLabel(this);
    _empty->setObjectName(QStringLiteral("orbMindEmpty"));
    _empty->setAlignment(Qt::AlignCenter);
    QPalette ep = _empty->palette();
    ep.setColor(QPalette::WindowText, QColor(255, 255, 255, int(255 * 0.7)));
    _empty->setPalette(ep);
    _empty->hide();
}

_OrbMindView::~_OrbMindView() {
    // The plane's cards hold this view by reference.
    delete _plane;
    _plane = nullptr;
}

void _OrbMindView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _plane->setGeometry(rect());
    _empty->setGeometry(rect());
}

_MindCard* _OrbMindView::card(int index) const { return _cards.value(index).data(); }

_MindCard* _OrbMindView::cardOf(const QString& eventId) const {
    for (const auto& c : _cards)
        if (c && c->event()->id == eventId) return c.data();
    return nullptr;
}

// The centre, then the first ring, then the second: the order in which a screen reader meets the
// cards and, reversed, the order in which _remakeLayer() paints them.
QList<_MindCard*> _OrbMindView::cardsInOrder() const {
    QList<_MindCard*> out;
    if (_layout.centre < 0) return out;
    auto add = [&](int i) {
        if (_MindCard* c = card(i)) out.append(c);
    };
    add(_layout.centre);
    for (const int i : _layout.ring1) add(i);
    for (const int i : _layout.ring2()) add(i);
    return out;
}

QAccessibleInterface* _OrbMindView::accessibleCard(_MindCard* target) const {
    if (!target) return nullptr;
    // Keyed by the event, so a rebuild's new card of the same event answers to the same interface.
    auto* self = const_cast<_OrbMindView*>(this);
    const QString key = target->event()->id;
    return _accessible.get(key, [self, key] {
        return new RsPaintedAccessible(
            self, key,
            [self](const QString& key) -> std::optional<RsPaintedItem> {
                const _MindCard* c = self->cardOf(key);
                // A key can outlive its card, since interfaces are kept by event; with no card or
                // a hidden plane there is nothing to describe.
                if (!c || !self->plane()->isVisible()) return std::nullopt;
                RsPaintedItem item;
                item.name = c->event()->titleShown();
                item.description = c->lines().value(0);
                item.rect = c->onScreen();
                item.state.focusable = true;
                item.state.focused = self->plane()->hasFocus() && self->plane()->scene()->focusItem() == c;
                // The centre is the event the map is drawn around.
                item.state.selectable = true;
                item.state.selected = c->level() == 0;
                return item;
            },
            [self](const QString& key) {
                if (_MindCard* c = self->cardOf(key)) c->open();
            });
    });
}

void _OrbMindView::build() {
    // build() may run before the first resize event, as it does in _viewMind(), so the sizes are
    // set here as well.
    _plane->setGeometry(rect());
    _empty->setGeometry(rect());
    _layout = _MindUi{_s}.layout(size());
    if (_layout.centre < 0) {
        _plane->clearItems();
        _cards.clear();
        // An empty key matches no later map, so the next one with events makes new cards. With the
        // shown centre reset, it is also centred again, even around the same event.
        _cardKey.clear();
        _layer = {};
        _shownCentre.reset();
        _loneText.clear();
        _plane->hide();
        _empty->setText(rsKE(QStringLiteral("사건이 없습니다"), QStringLiteral("No events")));
        _empty->show();
        return;
    }
    _empty->hide();
    _plane->show();
    _plane->setCanvas(_layout.canvas, kMindPlaneMargin);
    const auto data = _OrbitUi{_s}._o3Data();
    // The key names what the cards' content hangs on: the data object, the language, and the
    // members of each ring. While it stays the same the cards are only moved, so a drag keeps the
    // very card that the pointer holds. The slash parts the rings: |1|2/|3 is another map than
    // |1/|2|3.
    QString key = QString::number(quintptr(data.get())) + u'|' + l10n().uiLanguage() + u'|' +
                  QString::number(_layout.centre);
    for (const int i : _layout.ring1) key += u'|' + QString::number(i);
    key += u'/';
    for (const int i : _layout.ring2()) key += u'|' + QString::number(i);
    if (key != _cardKey) {
        _cardKey = key;
        _makeCards();
    } else {
        _placeCards();
    }
    _remakeLayer();
    _plane->updateUnderlay();
    // The plane is centred only when the map has a new centre, so a rebuild during a drag does not
    // undo the user's scrolling.
    if (_shownCentre != _s.mindCentreId) {
        _shownCentre = _s.mindCentreId;
        _plane->centreOn(_layout.c);
    }
}

_MindCard* _OrbMindView::node(int index, int level) {
    const auto data = _OrbitUi{_s}._o3Data();
    const auto& n = data->items[index].node;
    // An item without an event gets an empty one, so that a card can count on having an event when
    // it reads its texts and when it is looked up by id.
    auto event = n && n->event ? n->event : std::make_shared<ResearchEvent>(QString(), QString(), QString());
    QString why;
    if (level == 1) {
        const auto& c = data->items[_layout.centre].node;
        // The reason is reckoned against the centre, so only cards linked to it directly get one.
        if (c && c->event) why = rsWhy(*c->event, *event);
    }
    std::function<QWidget*()> peek;
    if (_s.params.cardOf) {
        auto cardOf = _s.params.cardOf;
        // The function keeps its own copies of the callback and the event, so it depends neither
        // on this call nor on the view. A callback that returns no card still yields an empty
        // widget.
        peek = [cardOf, event]() -> QWidget* {
            QWidget* w = cardOf(event);
            return w ? w : new QWidget;
        };
    }
    auto* card = new _MindCard(*this, index, level, event, n ? n->nodeColor : QColor(0xFF7F8C8D), why, std::move(peek));
    const _MindCardSize z = _mindCardSize(level);
    const QPointF at = _layout.at.value(index);
    // The layout's point lies in the middle of the card's width and z.top below the upper edge of
    // its box. The item begins kPad further out, for the shadow. _placeCards() must subtract the
    // same amounts, or cards would jump at the first move.
    _plane->addCardItem(card, at - QPointF(z.width / 2 + _MindCard::kPad, z.top + _MindCard::kPad), 3 - level);
    // The layer holds its picture; a cache of an item that paints nothing is only work.
    card->setCacheMode(QGraphicsItem::NoCache);
    _cards.insert(index, card);
    return card;
}

void _OrbMindView::_makeCards() {
    // The count goes into the layer's key: new cards at the same places may bear other text, which
    // the positions alone would not show.
    ++_cardBuilds;
    _plane->clearItems();
    _cards.clear();
    _loneText.clear();
    // Bottom to top: the second ring, the first ring, the centre.
    for (const int i : _layout.ring2()) node(i, 2);
    for (const int i : _layout.ring1) node(i, 1);
    node(_layout.centre, 0);
    if (_layout.ring1.isEmpty()) {
        _loneText = rsKE(QStringLiteral("이 사건과 같은 인물·장소로 이어진 사건이 없습니다"),
                         QStringLiteral("No events share a person or place with this one"));
        auto* note = new MindNote(_loneText);
        // The note is 320 wide, so -160 centres it under the card.
        note->setPos(_layout.c + QPointF(-160, 80));
        note->setZValue(4);
        _plane->addMapItem(note);
    }
}

void _OrbMindView::_placeCards() {
    for (auto it = _cards.cbegin(); it != _cards.cend(); ++it) {
        if (!*it) continue;
        const _MindCardSize z = _mindCardSize(_layout.level.value(it.key()));
        (*it)->setPos(_layout.at.value(it.key()) - QPointF(z.width / 2 + _MindCard::kPad, z.top + _MindCard::kPad));
    }
}

void _OrbMindView::_remakeLayer() {
    // The layer keeps each card's look and position instead of the card itself, so it can still be
    // painted, also on a worker, after cards have moved or been deleted.
    struct Placed {
        std::shared_ptr<const _MindCardLook> look;
        QPointF at;
    };
    struct Layer {
        _MindPainter edges;
        std::vector<Placed> cards;
    };
    auto layer = std::make_shared<Layer>(Layer{_MindPainter{_layout.edges, QColor(kMindSky)}, {}});
    // The key takes in the edges, the build count and each position in painting order, so it
    // changes when the picture does and can stay the same when nothing moved.
    size_t key = qHashMulti(layer->edges.key(), _cardBuilds);
    QList<_MindCard*> order = cardsInOrder();
    // Bottom to top: the second ring, the first ring, the centre.
    std::reverse(order.begin(), order.end());
    for (const _MindCard* card : std::as_const(order)) {
        layer->cards.push_back({card->look(), card->pos()});
        key = qHashMulti(key, card->pos().x(), card->pos().y());
    }
    // From here on the data is constant: every copy of the painting function shares it, and none
    // may change it.
    std::shared_ptr<const Layer> drawn = std::move(layer);
    _layer = RsUnderlay{[drawn](QPainter& p) {
                            drawn->edges.paint(p, {});
                            const QRectF clip = p.hasClipping() ? p.clipBoundingRect() : QRectF();
                            for (const Placed& c : drawn->cards) {
                                // Cards wholly outside the clip are skipped, which saves making
                                // their pictures; without a clip all are drawn.
                                if (!clip.isNull() && !clip.intersects(QRectF(c.at, QSizeF(c.look->size)))) continue;
                                p.save();
                                p.translate(c.at);
                                _mindPaintCard(p, *c.look);
                                p.restore();
                            }
                        },
                        key};
}

_OrbMindView* _viewMind(_RsOrbitViewState& s, QWidget* parent) {
    auto* v = new _OrbMindView(s, parent);
    v->build();
    return v;
}

} // namespace zelvora
