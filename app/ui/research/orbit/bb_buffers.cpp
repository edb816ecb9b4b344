/*
 * Collects line segments and tinted sprites into fixed-capacity float and colour arrays, then
 * paints them through QPainter. Adding culls against the buffer's width and height, so those have
 * to be right before the first add, and whatever lies outside or finds no room is dropped
 * silently. Drawing reads the same layout back: band corners from triangle vertices, centre, scale
 * and angle from a sprite's transform. Sprites come from one white atlas of 128-pixel cells, 16 to
 * a row, and take their colour when drawn.
 */
#include "ui/research/orbit/bb_buffers.h"

#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Replaces the alpha and keeps the RGB: 0.5 gives lround(127.5) = 128. NaN is caught first because
// clamp would pass it through to lround.
QRgb _ca(QRgb rgb, double opacity) {
    const double o = std::isnan(opacity) ? 0.0 : std::clamp(opacity, 0.0, 1.0);
    return (rgb & 0x00FFFFFFu) | (QRgb(std::lround(o * 255)) << 24);
}

// Capacity counts vertices, each with two floats and one colour; a negative one gives an empty
// buffer.
_BbVBuf::_BbVBuf(int capacity)
    : positions(size_t(std::max(capacity, 0)) * 2), colours(size_t(std::max(capacity, 0))) {}

// Appends a band as two triangles. w1 and w2 are half-widths: from (0,0) to (10,0) with w1 = 1,
// the first end runs from (0,1) to (0,-1). Six vertices go in or none, which draw relies on when
// it steps by six.
void _BbVBuf::seg(QRgb c1, QRgb c2, double x1, double y1, double x2, double y2, double w1, double w2) {
    if (capacity() - count < 6) return;
    // Has to precede the culling: comparisons with NaN are false, so a NaN would pass every test
    // below.
    if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2) && std::isfinite(w1) &&
          std::isfinite(w2)))
        return;
    // One end this far left is enough to drop the segment; the edge test below needs both ends
    // beyond the same edge.
    if (x1 < -50000 || x2 < -50000) return;
    const double m = std::max(w1, w2) + 2;
    if ((x1 < -m && x2 < -m) || (y1 < -m && y2 < -m) || (x1 > width + m && x2 > width + m) ||
        (y1 > height + m && y2 > height + m))
        return;
    const double dx = x2 - x1, dy = y2 - y1;
    const double len = std::hypot(dx, dy);
    // Also keeps the division by len away from zero.
    if (len < 0.05) return;
    const double nx = -dy / len, ny = dx / len;
    // The triangles share the edge between vertices 1 and 2, repeated as 3 and 5. The order is a
    // contract with draw, which picks corners and end colours by index.
    const double v[6][2] = {{x1 + w1 * nx, y1 + w1 * ny}, {x1 - w1 * nx, y1 - w1 * ny}, {x2 + w2 * nx, y2 + w2 * ny},
                            {x1 - w1 * nx, y1 - w1 * ny}, {x2 - w2 * nx, y2 - w2 * ny}, {x2 + w2 * nx, y2 + w2 * ny}};
    const QRgb c[6] = {c1, c1, c2, c1, c2, c2};
    for (int i = 0; i < 6; ++i) {
        positions[size_t(count + i) * 2] = float(v[i][0]);
        positions[size_t(count + i) * 2 + 1] = float(v[i][1]);
        colours[size_t(count + i)] = c[i];
    }
    count += 6;
}

void _BbVBuf::draw(QPainter& p) const {
    if (count <= 0) return;
    p.save();
    p.setPen(Qt::NoPen);
    const float* v = positions.data();
    for (int i = 0; i + 6 <= count; i += 6) {
        const float* q = v + size_t(i) * 2;
        // Vertices 0, 2, 4 and 1 are the band's corners; the gradient runs from the middle of its
        // first end to the middle of its second.
        const QPointF a0(q[0], q[1]), a1(q[2], q[3]), b0(q[4], q[5]), b1(q[8], q[9]);
        QLinearGradient g((a0 + a1) / 2, (b0 + b1) / 2);
        g.setColorAt(0, QColor::fromRgba(colours[size_t(i)]));
        g.setColorAt(1, QColor::fromRgba(colours[size_t(i) + 2]));
        p.setBrush(g);
        // Goes round the outline; taken in stored order the four corners would cross over.
        const QPointF quad[4] = {a0, b0, b1, a1};
        p.drawConvexPolygon(quad, 4);
    }
    p.restore();
}

_BbABuf::_BbABuf(int capacity)
    : transforms(size_t(std::max(capacity, 0)) * 4), rects(size_t(std::max(capacity, 0)) * 4),
      colours(size_t(std::max(capacity, 0))) {}

void _BbABuf::add(int sprite, QRgb colour, double x, double y, double size, double rotation) {
    if (count >= capacity()) return;
    // The negated comparison rejects NaN as well as small sizes.
    if (!(size >= 0.2) || !std::isfinite(size) || qAlpha(colour) == 0) return;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // The drawn cell reaches 64/63 of size from its centre, and about 1.44 times size at a rotated
    // corner, so a margin of 1.5 never cuts a visible sprite.
    if (x < -1.5 * size || y < -1.5 * size || x > width + 1.5 * size || y > height + 1.5 * size) return;
    const double sc = size / 63;
    float* t = transforms.data() + size_t(count) * 4;
    // The offsets put the cell's centre (64, 64) on (x, y). For a quarter turn at scale 1 they are
    // x + 64 and y - 64. A rotation that isn't finite is drawn unrotated.
    if (rotation != 0 && std::isfinite(rotation)) {
        const double cs = std::cos(rotation) * sc, sn = std::sin(rotation) * sc;
        t[0] = float(cs), t[1] = float(sn), t[2] = float(x - 64 * cs + 64 * sn), t[3] = float(y - 64 * sn - 64 * cs);
    } else {
        t[0] = float(sc), t[1] = 0, t[2] = float(x - 64 * sc), t[3] = float(y - 64 * sc);
    }
    // Sprite 20 is column 4, row 1, so its rectangle runs from (512, 128) to (640, 256). Negative
    // numbers fall back to cell 0.
    const int s = std::max(sprite, 0);
    const int col = s % 16, row = s / 16;
    float* r = rects.data() + size_t(count) * 4;
    r[0] = float(128 * col), r[1] = float(128 * row), r[2] = float(128 * col + 128), r[3] = float(128 * row + 128);
    colours[size_t(count)] = colour;
    ++count;
}

namespace {
// The atlas cell tinted with one RGB (alpha kept), made once per cell and colour.
const QPixmap& bbTinted(const QImage& atlas, const QRectF& cell, QRgb rgb) {
    static QHash<quint64, QPixmap> kept;
    static const QImage* keptFor = nullptr;
    // Atlases are told apart by address, not by content. Clearing happens before the lookup, so
    // the reference returned stays good until the next call.
    if (keptFor != &atlas || kept.size() > 1024) kept.clear(), keptFor = &atlas;
    const quint64 key = quint64(rgb & 0xFFFFFFu) | quint64(int(cell.left()) / 128) << 24 | quint64(int(cell.top()) / 128) << 40;
    auto it = kept.constFind(key);
    if (it != kept.cend()) return *it;
    QImage img = atlas.copy(cell.toRect()).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter tp(&img);
        // SourceIn keeps the cell's alpha as the mask for the opaque fill. Opacity is left to the
        // fragments, so a fading sprite reuses its pixmap.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(img.rect(), QColor::fromRgb(rgb & 0xFFFFFFu));
    }
    return *kept.insert(key, QPixmap::fromImage(img));
}
} // namespace

void _BbABuf::draw(QPainter& p, const QImage& atlas) const {
    if (count <= 0) return;
    // One call per cell and colour: fragments of one pixmap share a call.
    struct Group {
        QRectF cell;
        QRgb rgb;
        QList<QPainter::PixmapFragment> frags;
    };
    // Groups paint in order of first appearance, not strictly in the order sprites were added:
    // red, blue, red of one cell paints both reds, then the blue.
    std::vector<Group> groups;
    QHash<quint64, size_t> groupOf;
    for (int i = 0; i < count; ++i) {
        const float* t = transforms.data() + size_t(i) * 4;
        const float* r = rects.data() + size_t(i) * 4;
        const QRgb c = colours[size_t(i)];
        const QRectF cell(QPointF(r[0], r[1]), QPointF(r[2], r[3]));
        const quint64 key = quint64(c & 0xFFFFFFu) | quint64(int(r[0]) / 128) << 24 | quint64(int(r[1]) / 128) << 40;
        auto gi = groupOf.constFind(key);
        if (gi == groupOf.cend()) {
            // Holds an index because groups may move its elements as it grows.
            gi = groupOf.insert(key, groups.size());
            groups.push_back({cell, c & 0xFFFFFFu, {}});
        }
        const double sc = std::hypot(t[0], t[1]);
        const double rot = std::atan2(t[1], t[0]) * 180 / M_PI;
        // Where the cell's centre lands.
        const double x = t[2] + 64 * t[0] - 64 * t[1], y = t[3] + 64 * t[1] + 64 * t[0];
        // The source starts at (0, 0) because the tinted pixmap holds just this cell. Fragments
        // are placed by their centre and turned in degrees.
        groups[*gi].frags.append(
            QPainter::PixmapFragment::create(QPointF(x, y), QRectF(0, 0, cell.width(), cell.height()), sc, sc, rot,
                                             qAlpha(c) / 255.0));
    }
    for (const Group& g : groups)
        p.drawPixmapFragments(g.frags.constData(), int(g.frags.size()), bbTinted(atlas, g.cell, g.rgb));
}

// Growing refills the arrays instead of keeping their contents, so call it before writing dots.
void _BbBuf::ensure(int n) {
    if (n <= dotRoom()) return;
    const size_t m = size_t(n) + 16;
    x.assign(m, 0), y.assign(m, 0), age.assign(m, 0), size.assign(m, 0), alpha.assign(m, 0);
    next.assign(m, -1), candidates.assign(m, -1);
}

// Resets just the first cells entries to -1. After a call for 100, one for 40 returns a vector
// still 100 long whose last 60 entries are stale, so go by the count asked for, not by size().
std::vector<qint32>& _BbBuf::grid(int cells) {
    const size_t c = size_t(std::max(cells, 0));
    if (_grid.size() < c) _grid.assign(c, -1);
    std::fill(_grid.begin(), _grid.begin() + qsizetype(c), -1);
    return _grid;
}

namespace {
// One letter, white, its laid-out box centred in its cell.
void bbLetter(QPainter& p, int cell, const QString& letter, const QFont& font, bool rtl) {
    // The font must be sized in pixels, since pixelSize() is -1 for one sized in points.
    const QFontMetricsF fm(font);
    const double w = fm.horizontalAdvance(letter);
    // Line height 1.0: the box is one font size high and the glyph keeps its ascent's share of it.
    const double h = font.pixelSize();
    // With ascent 90, descent 30 and a pixel size of 80, the baseline sits 60 below the box's top.
    const double base = h * fm.ascent() / std::max(1.0, fm.ascent() + fm.descent());
    const int col = cell % 16, row = cell / 16;
    const double left = 128.0 * col + 64 - w / 2, top = 128.0 * row + 64 - h / 2;
    p.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QPointF(left, top + base), letter);
}
} // namespace

// Builds the atlas on the first call, which needs a running QGuiApplication for its fonts. Its
// 2048 by 640 pixels make 16 by 5 cells.
const QImage& _bbSprites() {
    static const QImage atlas = [] {
        QImage img(2048, 640, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Radius 62 leaves two pixels clear at the cell's edge, so the glow doesn't bleed into its
        // neighbour.
        QRadialGradient g(QPointF(64, 64), 62);
        const std::pair<double, int> stops[] = {{0, 0xFF}, {0.1, 0xF2}, {0.24, 0x8C}, {0.48, 0x2E}, {0.75, 0x0A}, {1, 0}};
        for (const auto& [at, a] : stops) g.setColorAt(at, QColor(255, 255, 255, a));
        p.setBrush(g);
        p.drawEllipse(QPointF(64, 64), 62, 62);

        // Cell 1, the glint: two needles across and a small glow at the crossing.
        const QColor clear(255, 255, 255, 0);
        QLinearGradient across(QPointF(128 + 60, 0), QPointF(128 + 68, 0));
        across.setColorAt(0, clear), across.setColorAt(0.5, Qt::white), across.setColorAt(1, clear);
        p.setBrush(across);
        p.drawEllipse(QRectF(128 + 64 - 3.4, 2, 6.8, 124));
        QLinearGradient down(QPointF(0, 60), QPointF(0, 68));
        down.setColorAt(0, clear), down.setColorAt(0.5, Qt::white), down.setColorAt(1, clear);
        p.setBrush(down);
        p.drawEllipse(QRectF(128 + 2, 64 - 3.4, 124, 6.8));
        QRadialGradient spot(QPointF(128 + 64, 64), 20);
        spot.setColorAt(0, Qt::white), spot.setColorAt(1, clear);
        p.setBrush(spot);
        p.drawEllipse(QPointF(128 + 64, 64), 20, 20);

        // These 18 letters fill cells 2 to 19. The Latin run starts at a fixed 20, so another
        // letter here means moving it.
        static const char16_t arabic[kBbArabicCells] = {u'ب', u'ه', u'ا', u'ء', u'ل', u'ن', u'ع', u'ق', u'د',
                                                        u'س', u'م', u'ر', u'ي', u'ح', u'ك', u'ف', u'ت', u'ج'};
        QFont af;
        af.setPixelSize(76);
        af.setWeight(QFont::Bold);
        for (int i = 0; i < kBbArabicCells; ++i) bbLetter(p, 2 + i, QString(QChar(arabic[i])), af, true);
        QFont lf;
        lf.setFamilies({QStringLiteral("Georgia"), QStringLiteral("Times New Roman"), QStringLiteral("Noto Serif"),
                        QStringLiteral("serif")});
        lf.setStyleHint(QFont::Serif);
        lf.setPixelSize(80);
        lf.setWeight(QFont::Bold);
        // Capitals come first, then small letters: i = 27 draws 'b' in cell 47.
        for (int i = 0; i < kBbLatinCells; ++i)
            bbLetter(p, 20 + i, QString(QChar(i < 26 ? u'A' + i : u'a' + (i - 26))), lf, false);
        return img;
    }();
    return atlas;
}

} // namespace zelvora
