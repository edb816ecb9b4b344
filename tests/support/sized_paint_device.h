#pragma once

#include <QPaintDevice>
#include <QSize>
#include <climits>

namespace zelvora::test {

// A paint device of a given size at a screen's 96 dpi, for a paint engine of a test's own that
// records what is drawn instead of drawing it: the subclass gives the engine.
class SizedPaintDevice : public QPaintDevice {
  public:
    explicit SizedPaintDevice(QSize size, qreal dpr = 1) : _size(size), _dpr(dpr) {}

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
        case PdmDevicePixelRatio: return int(_dpr);
        case PdmDevicePixelRatioScaled: return int(_dpr * QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }

  private:
    QSize _size;
    qreal _dpr;
};

} // namespace zelvora::test
