/*
 * Paints an icon, given by family, name and colour, directly into a box or as pixmaps and QIcons.
 * Painting scales the painter to the 24-unit grid and hands the name to its family's drawings. A
 * pixmap request tries the kept pixmaps first, then an image drawn ahead by the worker, and draws
 * on the spot last; one cache key ties the three together. The kept pixmaps have no lock and stay
 * on the UI thread, while the images drawn ahead are shared with the worker under a mutex.
 */
#include "ui/icons/icon_painter.h"

#include "ui/icons/icon_drawings.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>
#include <optional>

namespace zelvora {

namespace icon_drawings {

// The tab's slope is fixed at x 9.5 to 11.5 and the corners take 2 units each, so the outline
// doubles back on itself unless `left` is at most 7.5, `right` at least 13.5 and `bottom` at least
// 10.5.
QPainterPath folderOutline(qreal left, qreal right, qreal bottom) {
    QPainterPath path;
    path.moveTo(left, 6.5);
    path.quadTo(left, 4.5, left + 2, 4.5);
    path.lineTo(9.5, 4.5);
    path.lineTo(11.5, 6.5);
    path.lineTo(right - 2, 6.5);
    path.quadTo(right, 6.5, right, 8.5);
    path.lineTo(right, bottom - 2);
    path.quadTo(right, bottom, right - 2, bottom);
    path.lineTo(left + 2, bottom);
    path.quadTo(left, bottom, left, bottom - 2);
    path.closeSubpath();
    return path;
}

void fillRounded(QPainter& p, const QRectF& rect, qreal radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    p.fillPath(path, color);
}

QPainterPath foldedPageOutline(const QRectF& page, qreal fold) {
    QPainterPath path(page.topLeft());
    path.lineTo(QPointF(page.right() - fold, page.top()));
    path.lineTo(QPointF(page.right(), page.top() + fold));
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    return path;
}

// Needs the same page and fold as foldedPageOutline, so that the two edges end where its diagonal
// does, and strokes with the pen the painter already has.
void foldedPageMarks(QPainter& p, const QRectF& page, qreal fold, std::initializer_list<qreal> lineYs) {
    const QPointF corner(page.right() - fold, page.top() + fold);
    p.drawLine(QPointF(corner.x(), page.top()), corner);
    p.drawLine(corner, QPointF(page.right(), corner.y()));
    for (const qreal y : lineYs)
        p.drawLine(QPointF(page.left() + 3, y), QPointF(page.right() - 3, y));
}

} // namespace icon_drawings

namespace {

// Glyph names that stand for a line icon under another name.
QString lineNameOfGlyph(const QString& name) {
    if (name == u"lightbulb_outline") return QStringLiteral("lightbulb");
    return name;
}

// Draws on the grid the painter is already scaled to; false when only a stand-in was drawn.
bool drawOnGrid(QPainter& p, IconFamily family, const QString& name, const QColor& color, qreal stroke) {
    switch (family) {
    case IconFamily::line:
        p.setPen(IconPainter::pen(color, stroke));
        p.setBrush(Qt::NoBrush);
        if (icon_drawings::line(p, name)) return true;
        // The line drawings want an outline without a fill; the dot wants the reverse, so both
        // settings are swapped first.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(QRectF(7, 7, 10, 10));
        return false;
    case IconFamily::glyph:
        return icon_drawings::glyph(p, name, color);
    case IconFamily::compact:
        return icon_drawings::compact(p, name, color);
    }
    return false;
}

// The device pixel ratio lets paint() work in logical pixels: 20 px at 2.0 is a pixmap of 40 by
// 40, painted through a box of 20 by 20.
QPixmap render(IconFamily family, const QString& name, const QColor& color, int px, qreal dpr, qreal stroke) {
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    IconPainter::paint(p, family, name, color, QRectF(0, 0, px, px), stroke);
    p.end();
    return pm;
}

// Everything that changes the pixels has to be in the key, and drawAhead() and pixmap() must both
// build it here or images are not found. An opaque black "mail" line icon of 20 px at 1x with
// stroke 2 gives "0|mail|ff000000|20|1|2".
QString cacheKey(IconFamily family, const QString& name, const QColor& color, int px, qreal dpr, qreal stroke) {
    return QString::number(int(family)) + QLatin1Char('|') + name + QLatin1Char('|') +
           QString::number(color.rgba(), 16) + QLatin1Char('|') + QString::number(px) + QLatin1Char('|') +
           QString::number(dpr) + QLatin1Char('|') + QString::number(stroke, 'g', 17);
}

// Drawn as render() draws on a pixmap, whose fill with a transparent colour makes it this format.
QImage renderImage(const QString& lineName, const QColor& color, int px, qreal dpr, qreal stroke) {
    // A QImage may be painted outside the GUI thread, a QPixmap in general may not.
    QImage image(QSize(px, px) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    IconPainter::paint(p, IconFamily::line, lineName, color, QRectF(0, 0, px, px), stroke);
    p.end();
    return image;
}

// The pixmaps drawn so far, by cache key; used on the UI thread only.
QHash<QString, QPixmap>& keptPixmaps() {
    static QHash<QString, QPixmap> kept;
    return kept;
}

// The images a worker draws ahead, by cache key, until a pixmap takes them.
struct DrawnAhead {
    std::mutex lock;
    // Keys given to the worker whose image has not been taken. A key that is here but not in
    // `images` is still to be drawn.
    QSet<QString> ordered;
    QHash<QString, QImage> images;
    QFuture<void> drawing;
};

DrawnAhead& drawnAhead() {
    static DrawnAhead ahead;
    return ahead;
}

std::optional<QImage> takeDrawnAhead(const QString& key) {
    DrawnAhead& ahead = drawnAhead();
    std::unique_lock held(ahead.lock);
    if (!ahead.ordered.contains(key)) return std::nullopt;
    // Ordered but not drawn yet: the worker is at it.
    if (!ahead.images.contains(key)) {
        QFuture<void> drawing = ahead.drawing;
        // The worker needs this lock to store its images, so waiting with it held would never end.
        // The wait is for the worker's whole batch, not just this image.
        held.unlock();
        drawing.waitForFinished();
        held.lock();
    }
    ahead.ordered.remove(key);
    // Looked up afresh, as another thread may have taken or dropped the image while the lock was
    // open.
    const auto found = ahead.images.find(key);
    if (found == ahead.images.end()) return std::nullopt;
    QImage image = std::move(*found);
    ahead.images.erase(found);
    return image;
}

// Moves before scaling, so the box's corner counts in the caller's units. In a box 48 wide, grid x
// 12 lands 24 from its left edge; a box that is not square stretches the drawing.
void beginGrid(QPainter& p, const QRectF& box) {
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(box.topLeft());
    p.scale(box.width() / 24.0, box.height() / 24.0);
}

} // namespace

QPen IconPainter::pen(const QColor& color, qreal width) {
    // The width scales with the grid: 1.8 in a box of 20 px comes out 1.5 px wide.
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void IconPainter::paint(QPainter& painter, IconFamily family, const QString& name, const QColor& color,
                        const QRectF& box, qreal stroke) {
    painter.save();
    beginGrid(painter, box);
    const bool drawn = drawOnGrid(painter, family, name, color, stroke);
    if (family == IconFamily::glyph && !drawn) {
        const QString lineName = lineNameOfGlyph(name);
        if (icon_drawings::lineKnows(lineName)) {
            // Back to the caller's coordinates, which `box` is in. The line icon goes through the
            // pixmap cache, so this path belongs on the UI thread, and it uses the default stroke,
            // not the one passed in. It ends after one round, since the nested paint() is of the
            // line family.
            painter.restore();
            const int px = int(std::round(std::min(box.width(), box.height())));
            painter.drawPixmap(box.toRect(),
                               icon(IconFamily::line, lineName, color, px).pixmap(px * 2, px * 2));
            return;
        }
        icon_drawings::glyphFamily(painter, name, color);
    }
    painter.restore();
}

bool IconPainter::knows(IconFamily family, const QString& name) {
    if (family == IconFamily::line) return icon_drawings::lineKnows(name);
    // The glyph and compact drawings are picked by tests on the name, so ask them on a scrap.
    QImage scrap(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scrap);
    // Only the answer counts, not the pixels. paint() would not do here, as it falls back to line
    // icons without telling.
    return drawOnGrid(p, family, name, Qt::black, kStroke);
}

QIcon IconPainter::icon(IconFamily family, const QString& name, const QColor& color, int px, qreal stroke) {
    // Through the pixmap cache: tiles and headers ask for the same few icons thousands of times.
    QIcon out;
    for (const qreal dpr : {1.0, 2.0})
        out.addPixmap(pixmap(family, name, color, px, dpr, stroke));
    return out;
}

QPixmap IconPainter::pixmap(IconFamily family, const QString& name, const QColor& color, int px, qreal dpr,
                            qreal stroke) {
    QHash<QString, QPixmap>& cache = keptPixmaps();
    const QString key = cacheKey(family, name, color, px, dpr, stroke);
    if (auto it = cache.constFind(key); it != cache.cend()) return *it;
    // Drops everything at once instead of tracking age, so at most 513 pixmaps are kept. Those
    // already handed out share their data and stay valid.
    if (cache.size() > 512) cache.clear();
    std::optional<QImage> image = takeDrawnAhead(key);
    const QPixmap pm = image ? QPixmap::fromImage(std::move(*image)) : render(family, name, color, px, dpr, stroke);
    cache.insert(key, pm);
    return pm;
}

// A call made while the worker is busy is dropped, not queued; its icons are drawn when first
// asked for.
void IconPainter::drawAhead(const QList<LineIcon>& icons, const QColor& color, qreal stroke) {
    DrawnAhead& ahead = drawnAhead();
    const std::lock_guard held(ahead.lock);
    // One worker at a time: a pixmap waits for the one that draws its image.
    if (ahead.drawing.isRunning()) return;
    struct Order {
        QString key;
        QString name;
        int px;
        qreal dpr;
    };
    QList<Order> orders;
    for (const LineIcon& icon : icons)
        for (const qreal dpr : {1.0, 2.0}) {
            QString key = cacheKey(IconFamily::line, icon.name, color, icon.px, dpr, stroke);
            if (ahead.ordered.contains(key)) continue;
            // Marked before the worker starts, so that pixmap() knows to wait. It also skips an
            // icon listed twice.
            ahead.ordered.insert(key);
            orders.append({std::move(key), icon.name, icon.px, dpr});
        }
    if (orders.isEmpty()) return;
    ahead.drawing = QtConcurrent::run([orders, color, stroke] {
        DrawnAhead& into = drawnAhead();
        for (const Order& order : orders) {
            // Drawn before taking the lock, so a lookup is not held up by the painting.
            QImage image = renderImage(order.name, color, order.px, order.dpr, stroke);
            const std::lock_guard held(into.lock);
            into.images.insert(order.key, std::move(image));
        }
    });
}

void IconPainter::forgetPixmapsForTests() {
    keptPixmaps().clear();
}

int IconPainter::dropDrawnAhead() {
    DrawnAhead& ahead = drawnAhead();
    ahead.drawing.waitForFinished();
    const std::lock_guard held(ahead.lock);
    const int left = int(ahead.images.size());
    ahead.images.clear();
    // A key left here without its image would make drawAhead() pass over that icon.
    ahead.ordered.clear();
    return left;
}

} // namespace zelvora
