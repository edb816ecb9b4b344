#pragma once

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRgb>
#include <QSizeF>
#include <vector>

namespace zelvora {

// ARGB from a colour's RGB and an opacity held within 0..1.
QRgb _ca(QRgb rgb, double opacity);

// A list of coloured triangles, filled two at a time: each segment is a band of six vertices whose
// colour and width run from its first end to its second. Allocated once; never grows.
class _BbVBuf {
  public:
    explicit _BbVBuf(int capacity);

    // Drops the segment when it does not fit, lies behind the camera (x below -50,000), lies wholly
    // beyond one edge of the viewport, or is shorter than 0.05.
    void seg(QRgb c1, QRgb c2, double x1, double y1, double x2, double y2, double w1, double w2);
    // Each band filled with a gradient from its first colour to its second, in the painter's
    // composition mode.
    void draw(QPainter& p) const;
    void reset() { count = 0; }

    int capacity() const { return int(colours.size()); }
    std::vector<float> positions;
    std::vector<QRgb> colours;
    int count = 0;
    double width = 1e9;
    double height = 1e9;
};

// A list of sprites from the atlas, each a cell scaled about its centre and tinted by its colour.
class _BbABuf {
  public:
    explicit _BbABuf(int capacity);

    // Drops the sprite when the buffer is full, it is smaller than 0.2, transparent, or wholly off
    // the viewport.
    void add(int sprite, QRgb colour, double x, double y, double size, double rotation = 0);
    // One fragment call per colour, over the cell tinted once per colour.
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

// The sprite atlas: 2048 × 640, sixteen 128-pixel cells a row, white on transparent. Cell 0 is the
// soft glow. Made at the first call and kept.
const QImage& _bbSprites();

} // namespace zelvora
