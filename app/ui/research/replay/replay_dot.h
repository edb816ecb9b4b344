#pragma once

#include "services/research/board/research_cards.h"

#include <QColor>
#include <QRgb>
#include <memory>
#include <vector>

namespace zelvora {

// One event of the replay, made once per scene build.
struct _BbDot {
    // Shared with the orbit, not owned.
    std::shared_ptr<ResearchEvent> event;
    double angle = 0;
    double radius = 0;
    QColor color;
    // Rank in its list spread over 0..0.78.
    double appear = 0;
    double phase = 0;
    double twinkle = 0.6;
    bool sparkly = false;
    // 24-bit colours: the track's, a quarter and a bit over half of the way to white.
    QRgb rgb = 0;
    QRgb rgbLight = 0;
    QRgb rgbPale = 0;
    // Atlas letters, -1 for none: an Arabic glyph dot, and a Latin one it morphs into.
    int arabic = -1;
    int latin = -1;
};
using BbDots = std::vector<_BbDot>;

// One particle of the burst at the birth of the light.
struct _BbBurst {
    double angle = 0;
    double reach = 0;
    double size = 0;
    QRgb argb = 0;
};

// Where the dots of one list stand, and the threads between them; made when the scene or the mode
// changes and not changed afterwards.
struct _BbGeo {
    std::vector<double> ux, uy, uz, len;
    // Index pairs, the smaller first.
    std::vector<qint32> links;
    std::vector<double> depth;
    size_t size() const { return len.size(); }
};

} // namespace zelvora

namespace zelvora {

// The replay's time scale, shared by the scene, the clock and the renderer: the gathering takes
// 0..0.4, the pour-out 0.64..0.95; appear keys spread over 0..0.78 and an arrival lasts 0.22 keys.
inline constexpr double kBbGather = 0.4;
inline constexpr double kBbPourAt = 0.64;
inline constexpr double kBbPour = 0.31;
inline constexpr double kBbKeySpan = 0.78;
inline constexpr double kBbArrive = 0.22;
inline constexpr int kBbDotCap = 2000;
inline constexpr int kBbBurstCount = 260;

} // namespace zelvora
