#include "ui/research/board/cards/rs_box_pieces.h"

#include "ui/research/board/cards/rs_marks.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace zelvora {
namespace {

bool boxPiecesOn = true;

// Rows of the straight middle the pieces hold, drawn again and again along a longer box.
constexpr int kStripRows = 32;
// A card is 64 KiB of pieces; a board has a few dozen looks.
constexpr int kMaxKept = 96;
constexpr int kRefBands = 24;

// What the pieces' pixels follow: the box's place in its bounds, its look, the ground, and the
// length of the side that is not sliced.
struct PiecesKey {
    bool rows = true;
    int across = 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    double radius = 0;
    QRgb pen = 0;
    double penW = 0;
    int cap = 0;
    int join = 0;
    QRgb brush = 0;
    QRgb behind = 0;
    int hints = 0;
    bool operator==(const PiecesKey& o) const {
        return rows == o.rows && across == o.across && left == o.left && top == o.top && right == o.right &&
               bottom == o.bottom && radius == o.radius && pen == o.pen && penW == o.penW && cap == o.cap &&
               join == o.join && brush == o.brush && behind == o.behind && hints == o.hints;
    }
};

size_t qHash(const PiecesKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.rows, k.across, k.left, k.top, k.right, k.bottom, k.radius, k.pen, k.penW, k.brush,
                      k.behind, k.hints);
}

// The box painted at a short length along the sliced side: `end` rows (or columns) at each end
// and kStripRows of its straight middle between them.
struct Pieces {
    QImage ref;
    int end = 0;
};

QHash<PiecesKey, Pieces>& keptPieces() {
    static QHash<PiecesKey, Pieces> kept;
    return kept;
}

} // namespace

void rsSetBoxPieces(bool on) {
    boxPiecesOn = on;
    if (!on) keptPieces().clear();
}

bool rsDrawBoxPieces(QPainter& p, const QRectF& box, qreal radius, const QRect& bounds, const QColor& behind,
                     const QRect& exposed) {
    if (!boxPiecesOn || !behind.isValid() || behind.alpha() != 255 || radius < 0.5 || bounds.isEmpty()) return false;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())) return false;
    if (p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const QPen pen = p.pen();
    const QBrush brush = p.brush();
    const bool stroked = pen.style() != Qt::NoPen;
    if (stroked && (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern || pen.isCosmetic())) return false;
    if (brush.style() != Qt::SolidPattern) return false;
    if (!QRectF(bounds).contains(box)) return false;

    // An end holds the corner's arc and the pen's reach past it, and a row more for the
    // rasteriser's reach.
    const qreal penW = stroked ? pen.widthF() : 0;
    const int end = int(std::ceil(radius + penW)) + 2;
    const bool rows = bounds.height() >= 2 * end + 2;
    if (!rows && bounds.width() < 2 * end + 2) return false;
    const int length = rows ? bounds.height() : bounds.width();
    const int least = 2 * end + kStripRows;

    PiecesKey key;
    key.rows = rows;
    key.across = rows ? bounds.width() : bounds.height();
    key.left = box.left() - bounds.left();
    key.top = box.top() - bounds.top();
    key.right = bounds.right() + 1 - box.right();
    key.bottom = bounds.bottom() + 1 - box.bottom();
    key.radius = radius;
    key.pen = stroked ? pen.color().rgba() : 0;
    key.penW = stroked ? penW : -1;
    key.cap = int(pen.capStyle());
    key.join = int(pen.joinStyle());
    key.brush = brush.color().rgba();
    key.behind = behind.rgba();
    key.hints = int(p.renderHints());

    auto& kept = keptPieces();
    auto it = kept.find(key);
    if (it == kept.end()) {
        if (kept.size() >= kMaxKept) kept.clear();
        Pieces made;
        made.end = end;
        const QSize size = rows ? QSize(bounds.width(), least) : QSize(least, bounds.height());
        made.ref = QImage(size, QImage::Format_RGB32);
        made.ref.fill(behind);
        QPainter rp(&made.ref);
        rp.setRenderHints(p.renderHints());
        rp.setPen(pen);
        rp.setBrush(brush);
        const QRectF small(key.left, key.top, size.width() - key.left - key.right, size.height() - key.top - key.bottom);
        // In bands, as a card's box is painted: a whole one goes to the raster engine's threads.
        rsPaintInBands(rp, QRect(QPoint(0, 0), size), kRefBands, [&] { rp.drawRoundedRect(small, radius, radius); });
        rp.end();
        it = kept.insert(key, std::move(made));
    }
    const Pieces& pieces = *it;

    // Along the sliced side, in bounds' coordinates: the first end, the middle, the last end.
    int from = 0;
    int to = length;
    if (exposed.isValid()) {
        from = std::max(from, rows ? exposed.top() - bounds.top() : exposed.left() - bounds.left());
        to = std::min(to, rows ? exposed.bottom() + 1 - bounds.top() : exposed.right() + 1 - bounds.left());
    }
    if (from >= to) return true;
    const auto blit = [&](const QImage& image, int at, int src, int n) {
        const int a = std::max(at, from);
        const int b = std::min(at + n, to);
        if (a >= b) return;
        if (rows)
            p.drawImage(QPoint(bounds.left(), bounds.top() + a), image, QRect(0, src + (a - at), bounds.width(), b - a));
        else
            p.drawImage(QPoint(bounds.left() + a, bounds.top()), image, QRect(src + (a - at), 0, b - a, bounds.height()));
    };
    blit(pieces.ref, 0, 0, end);
    for (int at = end; at < length - end; at += kStripRows) blit(pieces.ref, at, end, std::min(kStripRows, length - end - at));
    blit(pieces.ref, length - end, end + kStripRows, end);
    return true;
}

} // namespace zelvora
