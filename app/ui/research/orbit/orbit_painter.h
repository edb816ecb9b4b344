#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QPainter>

namespace zelvora {

// Paints one frame of the flat era orbit; made for one build, keeps nothing between frames.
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
    // The running fly-in goes here once it lands.
    QPointF pan;

    static const QList<int>& ringYears();

    void paint(QPainter& p, QSizeF size) const;
    static void _text(QPainter& p, const QString& text, QPointF at, double size, bool center = false,
                      QRgb color = 0xFF424242, double maxW = 140, int weight = 600);
};

} // namespace zelvora
