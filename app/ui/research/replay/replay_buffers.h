#pragma once

#include <QChar>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QRgb>
#include <QSizeF>
#include <utility>
#include <vector>

namespace zelvora {

// ARGB from a colour's RGB and an opacity held within 0..1.
QRgb _ca(QRgb rgb, double opacity);

// A list of coloured triangles, filled two at a time: each segment is a band of six vertices whose
// colour and width run from its first end to its second. Allocated once; never grows.
class _BbVBuf {
  public:
    explicit _BbVBuf(int capacity, bool soft = false);

    // Drops the segment when it does not fit, lies behind the camera (x below -50,000), lies wholly
    // beyond one edge of the viewport, or is shorter than 0.05.
    void seg(QRgb c1, QRgb c2, double x1, double y1, double x2, double y2, double w1, double w2);
    // Every band at once, antialiased, its colour running from its first end to its second; the
    // whole set is composited in the painter's composition mode with one image draw.
    void draw(QPainter& p) const;
    void reset() { count = 0; }

    int capacity() const { return int(colours.size()); }
    std::vector<float> positions;
    std::vector<QRgb> colours;
    int count = 0;
    double width = 1e9;
    double height = 1e9;
    // Faint wide bands: when added, drawn at half resolution and laid on smoothly scaled.
    bool soft = false;
};

// A list of sprites from the atlas, each a cell scaled about its centre and tinted by its colour.
class _BbABuf {
  public:
    explicit _BbABuf(int capacity);

    // Drops the sprite when the buffer is full, it is smaller than 0.2, transparent, or wholly off
    // the viewport.
    void add(int sprite, QRgb colour, double x, double y, double size, double rotation = 0);
    // Every sprite at once, each cell tinted by its colour and faded by its alpha, composited in
    // the painter's mode with one image draw; the painter's smooth-pixmap hint picks bilinear or
    // nearest sampling of the cells. When added, wide glows are drawn at half resolution.
    void draw(QPainter& p, const QImage& atlas) const;
    void reset() { count = 0; }

    int capacity() const { return int(colours.size()); }
    std::vector<float> transforms;
    std::vector<float> rects;
    std::vector<QRgb> colours;
    int count = 0;
    double width = 1e9;
    double height = 1e9;
};

// The bands of a and b, then the sprites, drawn in that order into one layer and composited once in
// the painter's composition mode: the picture of the three draws one after another, since adding
// and laying over are each associative. Any of them may be null.
void _bbFlush(QPainter& p, const _BbVBuf* a, const _BbVBuf* b, const _BbABuf* sprites, const QImage* atlas);

// A disc filled with a radial gradient about its centre, its stops at 0..1 of the radius in rising
// order, its rim antialiased: added or laid over straight into the pixels of the plain image the
// painter draws on, as the painter's own gradient would be. Answers false and draws nothing where
// the painter draws elsewhere (a transform, clip, opacity or another mode); the caller paints it.
bool _bbRadialDisc(QPainter& p, QPointF centre, double radius, const std::pair<double, QRgb>* stops, int count);

// A line through the points of a pen `width` across, at most a pixel, with square caps unless it
// ends where it starts, in one colour and the painter's mode (added or laid over), drawn straight into the pixels of the
// plain image the painter draws on, each within a level or so of the painter's antialiased stroke,
// with no path or stroker of the painter's. Answers false and draws nothing where the painter draws
// elsewhere or the pen is wider, as _bbRadialDisc does; the caller strokes it.
bool _bbPolyline(QPainter& p, const QPointF* points, int count, double width, QRgb colour);

// The opaque image the painter lays over straight onto: the raster engine on an RGB32 image, no
// transform, clip or opacity, one device pixel to a pixel. Null for any other painter.
QImage* _bbOpaqueFrame(QPainter& p);

// The whole image filled as the painter fills it with a radial gradient about the centre (its stops
// as _bbRadialDisc takes them, the last one's colour past the rim), without a painter: a frame may
// call it without allocating. Only an opaque or a premultiplied image; others are left as they are.
void _bbRadialFill(QImage& img, QPointF centre, double radius, const std::pair<double, QRgb>* stops, int count);

// Shallow bands are added a row at a time, each pixel within a level or so of the walk along the
// band that steep ones take; off, for tests that hold the two walks side by side, they take it too.
void _bbBandRowsForTests(bool on);
// Added bands and glows and the soft half-resolution layer take four pixels of a row at a time, each
// within a level of the walk a pixel at a time, and so do a disc's pixels wholly inside it in one
// opaque colour, the same bytes, and bands of one colour laid over four steps of their walk at a
// time, the same bytes too; off, for tests that hold the two side by side, they take it.
void _bbFourWideForTests(bool on);
// Where the processor has AVX2, shallow bands' rows, glows, letters and the soft layer's scaling
// take eight pixels at a time, the bytes the four-pixel walk gives; off, for tests that hold the two
// side by side, that walk takes them. Whether this machine's processor has it.
void _bbEightWideForTests(bool on);
bool _bbEightWideHere();
// Many items are drawn in stripes of rows shared among threads, a full stripe once the half
// layer's stripes it scales on are drawn; on, for tests that hold the two side by side, a call
// draws them all in one stripe on the calling thread.
void _bbOneStripeForTests(bool on);
// The rows of a shallow band clear of both its ends, which take no end fade, are found once a band,
// giving the bytes of the look at each row's first and last pixels; off, for tests that hold the
// two side by side, every row is looked at.
void _bbInnerRowsForTests(bool on);

// The replay's buffers and the screen data of the dots of its last frame. Made once with the
// orbit's animation state; a frame overwrites them and never grows them.
inline constexpr int kBbVerts = 48000;
inline constexpr int kBbSprites = 16000;
struct _BbBuf {
    // A takes the wide faint strokes, B the thin bright cores.
    _BbVBuf strokesA = _BbVBuf(kBbVerts, true);
    _BbVBuf strokesB{kBbVerts};
    _BbABuf sprites{kBbSprites};
    // Per dot of the list drawn last: screen place, arrival age, drawn size, opacity.
    std::vector<double> x, y, age, size, alpha;
    // Per dot: the next dot in its grid cell's chain; the dots that may spark.
    std::vector<qint32> next, candidates;
    // The list the per-dot data is of: false before the pivot, true after it.
    bool side = false;
    // Dots whose data a hover or hit test may read; 0 while none may be picked.
    int drawn = 0;

    // Room for n dots; a smaller list is replaced, not grown, so nothing is kept.
    void ensure(int n);
    // The first `cells` heads of the grid, each -1.
    std::vector<qint32>& grid(int cells);
    int dotRoom() const { return int(x.size()); }

  private:
    std::vector<qint32> _grid;
};

// The sprite atlas: 2048 × 640, sixteen 128-pixel cells a row, white on transparent. Cell 0 is the
// soft glow, cell 1 the glint, cells 2..19 the Arabic letters and 20..71 the Latin ones. Made at the
// first call and kept.
const QImage& _bbSprites();
// The letters of the atlas in cell order from cell 2.
inline constexpr int kBbArabicCells = 18;
inline constexpr int kBbLatinCells = 52;
// The letter of an Arabic or a Latin glyph index (A to Z, then a to z), the index held in its table.
QChar _bbArabicLetter(int i);
QChar _bbLatinLetter(int i);

} // namespace zelvora
