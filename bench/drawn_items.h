#pragma once

// A floor that draws what a screen draws: each widget's own painting in one frame is recorded once,
// item by item (pictures, paths, rectangles, text runs, with the painter's state of each), and a
// tree of bare widgets of the same places draws the same items again with plain QPainter calls.
// The floor so keeps up with the screen it stands beside: a marker or a card more on the screen is
// a picture more in the floor, not a gap between the two that a hand-written list would leave.

#include "support/sized_paint_device.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <QWidget>
#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace zelvora::bench {

struct DrawnItem {
    enum Kind { imageItem, pixmapItem, tiledItem, pathItem, rectsItem, linesItem, ellipseItem, polygonItem, pointsItem, textItem };
    Kind kind = pathItem;
    QRectF target;
    QRectF source;
    QPointF at;
    QImage picture;
    QPixmap pixmap;
    Qt::ImageConversionFlags imageFlags;
    QPainterPath shape;
    QVector<QRectF> boxes;
    QVector<QLineF> segments;
    QPolygonF polygon;
    QPaintEngine::PolygonDrawMode polygonMode = QPaintEngine::OddEvenMode;
    QString run;
    QFont font;
    // The painter's state as the item was drawn.
    QPen pen;
    QBrush brush;
    QTransform transform;
    qreal opacity = 1;
    QPainter::RenderHints hints;
    QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
    QBrush background;
    Qt::BGMode backgroundMode = Qt::TransparentMode;
};

class ItemRecorder : public QPaintEngine {
  public:
    ItemRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
    std::vector<DrawnItem> items;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& s) override {
        _state.pen = s.pen();
        _state.brush = s.brush();
        _state.transform = s.transform();
        _state.opacity = s.opacity();
        _state.hints = s.renderHints();
        _state.composition = s.compositionMode();
        _state.background = s.backgroundBrush();
        _state.backgroundMode = s.backgroundMode();
        _state.font = s.font();
    }
    void drawImage(const QRectF& r, const QImage& im, const QRectF& sr, Qt::ImageConversionFlags flags) override {
        DrawnItem& i = add(DrawnItem::imageItem);
        i.target = r;
        i.source = sr;
        i.picture = im;
        i.imageFlags = flags;
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        DrawnItem& i = add(DrawnItem::pixmapItem);
        i.target = r;
        i.source = sr;
        i.pixmap = pm;
    }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& p) override {
        DrawnItem& i = add(DrawnItem::tiledItem);
        i.target = r;
        i.pixmap = pm;
        i.at = p;
    }
    void drawPath(const QPainterPath& path) override { add(DrawnItem::pathItem).shape = path; }
    void drawRects(const QRectF* r, int n) override { add(DrawnItem::rectsItem).boxes = QVector<QRectF>(r, r + n); }
    void drawRects(const QRect* r, int n) override {
        DrawnItem& i = add(DrawnItem::rectsItem);
        for (int k = 0; k < n; ++k) i.boxes << QRectF(r[k]);
    }
    void drawLines(const QLineF* l, int n) override { add(DrawnItem::linesItem).segments = QVector<QLineF>(l, l + n); }
    void drawLines(const QLine* l, int n) override {
        DrawnItem& i = add(DrawnItem::linesItem);
        for (int k = 0; k < n; ++k) i.segments << QLineF(l[k]);
    }
    void drawEllipse(const QRectF& r) override { add(DrawnItem::ellipseItem).target = r; }
    void drawEllipse(const QRect& r) override { add(DrawnItem::ellipseItem).target = r; }
    void drawPolygon(const QPointF* p, int n, PolygonDrawMode mode) override {
        DrawnItem& i = add(DrawnItem::polygonItem);
        i.polygon = QPolygonF(QVector<QPointF>(p, p + n));
        i.polygonMode = mode;
    }
    void drawPolygon(const QPoint* p, int n, PolygonDrawMode mode) override {
        DrawnItem& i = add(DrawnItem::polygonItem);
        for (int k = 0; k < n; ++k) i.polygon << QPointF(p[k]);
        i.polygonMode = mode;
    }
    void drawPoints(const QPointF* p, int n) override { add(DrawnItem::pointsItem).polygon = QPolygonF(QVector<QPointF>(p, p + n)); }
    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
        DrawnItem& i = add(DrawnItem::textItem);
        i.at = p;
        i.run = ti.text();
        i.font = ti.font();
    }

  private:
    DrawnItem& add(DrawnItem::Kind kind) {
        DrawnItem item = _state;
        item.kind = kind;
        items.push_back(std::move(item));
        return items.back();
    }
    DrawnItem _state;
};

// A device of a widget's size whose painter hands every item to the recorder.
class RecordingDevice : public test::SizedPaintDevice {
  public:
    explicit RecordingDevice(const QWidget& like) : SizedPaintDevice(like.size(), like.devicePixelRatioF()) {}
    ItemRecorder recorder;
    QPaintEngine* paintEngine() const override { return const_cast<ItemRecorder*>(&recorder); }
};

// The items a widget paints itself, its children left out.
inline std::vector<DrawnItem> recordOwnPaint(QWidget& widget) {
    RecordingDevice device(widget);
    widget.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return std::move(device.recorder.items);
}

// The item with its painter state; only what differs from the painter's present state is set, as
// the screen's own painting sets only what it changes.
inline void drawItem(QPainter& p, const DrawnItem& i, const QPointF& shift = {}) {
    if (p.pen() != i.pen) p.setPen(i.pen);
    if (p.brush() != i.brush) p.setBrush(i.brush);
    if (p.opacity() != i.opacity) p.setOpacity(i.opacity);
    if (p.renderHints() != i.hints) {
        p.setRenderHints(i.hints, true);
        p.setRenderHints(~i.hints, false);
    }
    if (p.compositionMode() != i.composition) p.setCompositionMode(i.composition);
    if (p.background() != i.background) p.setBackground(i.background);
    if (p.backgroundMode() != i.backgroundMode) p.setBackgroundMode(i.backgroundMode);
    const QTransform transform = i.transform * QTransform::fromTranslate(shift.x(), shift.y());
    if (p.transform() != transform) p.setTransform(transform);
    switch (i.kind) {
    case DrawnItem::imageItem: p.drawImage(i.target, i.picture, i.source, i.imageFlags); break;
    case DrawnItem::pixmapItem: p.drawPixmap(i.target, i.pixmap, i.source); break;
    case DrawnItem::tiledItem: p.drawTiledPixmap(i.target, i.pixmap, i.at); break;
    case DrawnItem::pathItem: p.drawPath(i.shape); break;
    case DrawnItem::rectsItem: p.drawRects(i.boxes); break;
    case DrawnItem::linesItem: p.drawLines(i.segments); break;
    case DrawnItem::ellipseItem: p.drawEllipse(i.target); break;
    case DrawnItem::polygonItem:
        p.drawPolygon(i.polygon, i.polygonMode == QPaintEngine::WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        break;
    case DrawnItem::pointsItem: p.drawPoints(i.polygon); break;
    case DrawnItem::textItem:
        if (p.font() != i.font) p.setFont(i.font);
        p.drawText(i.at, i.run);
        break;
    }
}

// A bare widget drawing recorded items, shifted by `shift` (a pan of what it shows).
class DrawnItemsWidget : public QWidget {
  public:
    explicit DrawnItemsWidget(QWidget* parent = nullptr) : QWidget(parent) {}
    std::vector<DrawnItem> items;
    QPointF shift;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        for (const DrawnItem& i : items) drawItem(p, i, shift);
    }
};

// Bare widgets at the places of `source` and of its shown descendants, stacked as they are, each
// drawing what its counterpart draws of itself; `made` gets each new widget with its counterpart.
// A widget whose own painting fills it (an opaque paint, a filled background) is opaque here too,
// so that nothing under it is drawn again.
template <typename Made>
DrawnItemsWidget* mirrorDrawing(QWidget& source, QWidget* parent, Made&& made, std::size_t* itemCount = nullptr) {
    auto* bare = new DrawnItemsWidget(parent);
    bare->setGeometry(parent ? source.geometry() : QRect(QPoint(), source.size()));
    bare->items = recordOwnPaint(source);
    if (itemCount) *itemCount += bare->items.size();
    bare->setAttribute(Qt::WA_OpaquePaintEvent, source.testAttribute(Qt::WA_OpaquePaintEvent) || source.autoFillBackground());
    made(*bare, source);
    for (QObject* child : source.children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && w->isVisibleTo(&source)) mirrorDrawing(*w, bare, made, itemCount);
    }
    return bare;
}

} // namespace zelvora::bench
