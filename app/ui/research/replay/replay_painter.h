#pragma once

#include "ui/research/replay/replay_buffers.h"
#include "ui/research/replay/replay_projection.h"
#include "ui/research/orbit/orbit_state.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <optional>

class QPainter;

namespace zelvora {

// One frame of the replay at progress t: the sky, the events before the pivot gathering and drawn
// into the centre, the darkness, the point of light with its rings and burst, and the events after
// the pivot pouring out. Holds nothing between frames; what it leaves is the scene's buffers and
// their per-dot data, which the hit test reads.
class _RsBigBangPainter {
  public:
    _RsBigBangPainter(_OrbAnim& scene, qint64 pivot, bool flat, const QImage& atlas, QPointF flatPan, double pitch,
                      double t, double rotation, double clock, double yaw, double zoom, QPointF pan3,
                      std::function<double(double)> ring);

    void paint(QPainter& p, QSizeF size);
    bool shouldRepaint() const { return true; }
    // The buffers and the dots' screen data of the frame, without drawing: what paint does first.
    void fill(QSizeF size);
    // The three draw calls over the filled buffers.
    void flush(QPainter& p) const;

    static double _sm(double x);
    static double _eo(double x);
    static QRgb _ca(QRgb rgb, double opacity) { return zelvora::_ca(rgb, opacity); }
    // One line of at most 260 px, its box centred on the point; a glow colour adds a soft halo.
    static void _text(QPainter& p, const QString& text, QPointF centre, QColor colour, double size,
                      std::optional<QColor> glow = std::nullopt, int weight = 700);

    // Dot paths: distance and swirl angle, left in _rho and _alpha.
    void _pre(const _BbDot& dot, double a, double b, double c);
    void _post(const _BbDot& dot, double a, double b);
    void _place(_BbProj& proj, const _BbGeo& geo, int i, double rho, double alpha) const;
    void _meshDraw(const std::vector<qint32>& mesh, const BbDots& dots, _BbBuf& buf, int appeared, double progress,
                   double intensity) const;
    void _collide(_BbBuf& buf, int n, QSizeF size, double cell, double intensity) const;

    // The timing of this frame, for tests and the view.
    double gather = 0, v = 0, pour = 0, light = 0, flash = 0, settle = 0, ret = 0, suck = 0, sky = 0, hole = 0,
           arrive = 0, kd = 1;
    bool before = false, lit = false, out = false, done = false;
    double _rho = 0, _alpha = 0;

  private:
    void _gathering(_BbProj& proj, QSizeF size);
    void _pouring(_BbProj& proj, QSizeF size);
    void _burst(_BbProj& proj);
    void _drawRings(QPainter& p) const;
    void _drawLight(QPainter& p) const;
    void _drawHole(QPainter& p) const;
    void _drawFlash(QPainter& p) const;

    _OrbAnim& _s;
    qint64 _pivot;
    bool _flat;
    const QImage& _atlas;
    QPointF _flatPan;
    double _pitch, _t, _rotation, _clock, _yaw, _zoom;
    QPointF _pan3;
    std::function<double(double)> _ring;

    // Of the last fill.
    std::optional<_BbProj> _proj;
    QSizeF _size;
    QPointF _c;
    double _R = 0, _u = 0;
    bool _dark = false;
};

// The rings of the 3D view are drawn straight into a plain frame, each pixel within a level or two
// of the painter's stroke; on, for tests that hold the two side by side, the painter strokes them.
void _bbRingsByPainterForTests(bool on);

} // namespace zelvora
