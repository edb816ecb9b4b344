#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QStaticText>
#include <optional>

namespace zelvora {

struct _OrbFly;

// What one canvas keeps from frame to frame: the still rings as a picture, laid-out texts and the
// dots as small pictures. Everything in it is rebuilt from the painter's input when that changes.
struct _OrbPaintCache {
    struct Text {
        QFont font;
        QList<QStaticText> lines;
        double width = 0;
        double lineHeight = 0;
    };
    QByteArray ringsKey;
    QImage rings;
    QHash<QString, Text> texts;
    QHash<quint64, QImage> dots;
    // The 3D modes' sky, painted once per size, and the sky with its stars at one twinkle.
    QSize skySize;
    QImage sky;
    QImage skyStars;
    double skyStarsTwinkle = -1;
    // The twinkle of the frame before.
    double lastTwinkle = -1;
    // The 3D modes' plain links of one frame, made once and refilled.
    std::unique_ptr<_BbVBuf> links;
    // How often the rings picture was painted anew.
    int ringBuilds = 0;
};

enum class _OrbDotKind { solid, hollow, lit };
// Whether kept pictures may stand in for dots on this painter: the raster engine, untransformed,
// one device pixel a painter pixel.
bool _orbDotPictures(const QPainter& p);
// A dot of radius r centred at `at` from the kept pictures (made on first use): a disc, a ring of
// 1.6, or a disc lit by a white one of 0.45 r at 55 %. The painter's opacity applies.
void _orbDrawDot(QPainter& p, _OrbPaintCache& cache, QPointF at, double r, QRgb colour, _OrbDotKind kind);

// Paints one frame of the flat era orbit from one build's nodes and rings.
struct _RsOrbitPainter {
    RsOrbitNodes nodes;
    QStringList tracks;
    std::shared_ptr<_RsOrbitNode> hover;
    std::function<double(double)> rf = _rf;
    qint64 pivot = 0;
    double rotation = 0;
    double zoom = 1;
    double expansion = 1;
    bool after = false;
    QList<OrbRing> rings;
    QPointF pan;
    // The running flights, or none.
    std::shared_ptr<_OrbFly> fly;
    // Shared by the frames of one canvas; a painter of its own otherwise.
    std::shared_ptr<_OrbPaintCache> cache = std::make_shared<_OrbPaintCache>();
    // The plain colour the frame is painted on, when there is one: the rings' picture then holds it.
    std::optional<QColor> backdrop;

    static const QList<int>& ringYears();

    void paint(QPainter& p, QSizeF size) const;
    static void _text(QPainter& p, const QString& text, QPointF at, double size, bool center = false,
                      QRgb color = 0xFF424242, double maxW = 140, int weight = 600);

  private:
    // The rings' shapes and labels through the painter; with `shapes` false, the labels alone.
    void _ringLayer(QPainter& p, QPointF o, double r, bool ko, const QColor* under = nullptr, bool shapes = true) const;
    // The rings' shapes into the whole picture by hand, each pixel from its distance to the centre:
    // the fills, rims and guide rings the painter draws, in device pixels.
    void _ringShapes(QImage& img, QPointF o, double r, const QColor* under) const;
    void _cachedText(QPainter& p, const QString& text, QPointF at, double size, bool center, QRgb color, double maxW,
                     int weight) const;
};

} // namespace zelvora
