#pragma once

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
class DrawnTextDevice : public QPaintDevice {
  public:
    explicit DrawnTextDevice(QSize size) : _size(size) {}
    QPaintEngine* paintEngine() const override { return &engine; }
    const QStringList& texts() const { return engine.texts; }
    mutable DrawnTextEngine engine;

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth: return _size.width();
        case PdmHeight: return _size.height();
        case PdmWidthMM: return _size.width() * 254 / 960;
        case PdmHeightMM: return _size.height() * 254 / 960;
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    QSize _size;
};

} // namespace zelvora::test
