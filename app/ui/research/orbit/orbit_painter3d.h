#pragma once

#include "ui/research/orbit/orbit_camera.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_painter.h"

#include <QPainter>
#include <QSet>
#include <memory>

namespace zelvora {

struct _OrbFly;

// Paints one frame of a 3D mode; made for each frame, its cache kept by the view.
struct _Orbit3DPainter {
    std::shared_ptr<const _O3Data> data;
    _O3Cam cam;
    _OrbMode mode = _OrbMode::universe;
    int shown = 0;
    // Playback position in nodes; 1e9 when everything is shown.
    double reveal = 1e9;
    bool links = true;
    QList<OrbRing> rings;
    int hover3 = -1;
    bool after = false;
    qint64 pivot = 0;
    // Fraction of the current second of the rotation clock.
    double twinkle = 0;
    int selected = -1;
    QSet<int> neighbours;
    std::shared_ptr<_OrbFly> fly;
    // Shared by the frames of one view; a painter of its own otherwise.
    std::shared_ptr<_OrbPaintCache> cache = std::make_shared<_OrbPaintCache>();

    void paint(QPainter& p, QSizeF size) const;
    bool shouldRepaint(const _Orbit3DPainter&) const { return true; }
    // One line, cut with "…", at most maxW wide; centred on p, or with its top-left at p.
    static void _text(QPainter& p, const QString& text, QPointF at, QRgb colour, double size, bool center = true,
                      double maxW = 220, int weight = 600);
};

} // namespace zelvora
