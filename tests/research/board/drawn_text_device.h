#pragma once

#include "support/sized_paint_device.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>
#include <QTextItem>
#include <climits>

namespace zelvora::test {

// A paint engine that keeps every text drawn through it as text (glyphs), and draws nothing.
class DrawnTextEngine : public QPaintEngine {
  public:
    DrawnTextEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;
};

// A device of a screen's resolution whose paints keep the texts they draw.
class DrawnTextDevice : public SizedPaintDevice {
  public:
    explicit DrawnTextDevice(QSize size) : SizedPaintDevice(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    const QStringList& texts() const { return engine.texts; }
    mutable DrawnTextEngine engine;
};

} // namespace zelvora::test
