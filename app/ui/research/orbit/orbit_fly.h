#pragma once

#include "ui/research/replay/replay_buffers.h"
#include "ui/research/orbit/orbit_camera.h"
#include "ui/research/orbit/orbit_state.h"
#include "ui/research/orbit/orbit_ticker.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QSet>
#include <array>
#include <functional>
#include <optional>

class QPainter;
class QVariantAnimation;
class QWidget;

namespace zelvora {

inline constexpr const char* kRsOrbFlyKey = "rs_orbit_flyin_v1";
// Full flights at once; the rest of a batch fades in or out on its place.
inline constexpr int kOrbFlyBudget = 1200;
inline constexpr int kOrbFlyVerts = 18000;
inline constexpr int kOrbFlySprites = 6000;
extern const double _kFlySpdL2Min;
extern const double _kFlySpdL2Max;

// The fly settings, one set per process.
bool& _flyOn();
double& _flySpd();
bool& _flyLoaded();
// The speed as used: held within 0.05..4, not a number counting as 1.
double _flySpdUsed();

// True when saved settings were read; read at most once per process.
QCoro::Task<bool> rsOrbFlyLoad();
bool _rsOrbFlyRead();
QCoro::Task<> rsOrbFlySave();
QByteArray rsOrbFlyJson();

struct _OrbFlyIn {
    double start = 0;
    double dur = 0;
    double settle = 0;
    double spin = 0;
    double lift = 0;
    bool quick = false;
};

struct _OrbFlyOut {
    std::shared_ptr<_RsOrbitNode> node;
    double start = 0;
    double dur = 0;
    double spin = 0;
    double lift = 0;
    bool quick = false;
    bool has3d = false;
    double x = 0, y = 0, z = 0;
};

struct _OrbFlyMove {
    double fromAngle = 0;
    double fromRadius = 0;
    double x = 0, y = 0, z = 0;
    double start = 0;
    double dur = 1;
    bool has3d = false;
    // Eased progress at t.
    double e(double t) const;
};

// Where the painter draws one arriving dot: its place and the factors of its alpha and size.
struct _OrbFlyAt {
    QPointF at;
    double alpha = 1;
    double size = 1;
};
struct _OrbFlyAt3 {
    _O3Proj proj;
    double alpha = 1;
    double size = 1;
};

struct _OrbFly {
    QHash<QString, _OrbFlyIn> ins;
    QList<_OrbFlyOut> outs;
    QHash<QString, _OrbFlyMove> moves;
    bool armed = false;
    QVariantAnimation* repaint = nullptr;
    _BbVBuf streaks{kOrbFlyVerts};
    _BbABuf glows{kOrbFlySprites};
    // The ticker's side of a batch: its arrivals with their start times, the departed ids and now.
    std::function<void(const QList<QPair<_TkItem, double>>&, const QSet<QString>&, double)> toTicker;

    bool busy() const { return !ins.isEmpty() || !outs.isEmpty() || !moves.isEmpty(); }
    void prune(double t);
    void clear();
    void begin(QSizeF size);
    static double farFrom(QPointF centre, QSizeF size);
    std::optional<_OrbFlyAt> flat(const _OrbFlyIn& in, QPointF target, QPointF centre, QRgb rgb, QRgb lightRgb,
                                  double far, double t, double dotR);
    void paintOutsFlat(QPainter& p, QPointF C, QPointF O, double R, double expansion, double rotation, double zoom,
                       double far, double t, double K);
    void flushFlat(QPainter& p) const;
    std::optional<_OrbFlyAt3> fly3(const _OrbFlyIn& in, const _O3Cam& cam, QRgb rgb, QRgb lightRgb, double x, double y,
                                   double z, double t, double baseR);
    void paintOuts3d(const _O3Cam& cam, double t);
    void flush3d(QPainter& p) const;
    static QPointF _path2(QPointF target, QPointF centre, double far, double spin, double c);
    static std::array<double, 3> _path3(double x, double y, double z, double spin, double lift, double c);
};

// Whether the i-th of a batch of n flies in full with b flights left in the budget.
bool _flyFull(qint64 j, qint64 n, qint64 b);
// A value in -0.5..0.5 from an id's hash and a salt.
double _flyJitter(quint32 h, quint32 k);

// The fly operations on one orbit view's state.
struct _OrbFlyUi {
    _RsOrbitViewState& s;

    _OrbFly& fly();
    bool _flyArm();
    void _flyDiff(const RsOrbitNodes& old, const RsOrbitNodes& fresh);
    QVariantAnimation* _flyTick();
    std::shared_ptr<_OrbFly> _flyNowOrNull();
    // The switch, the speed slider and the speed label; `rebuild` runs after each change.
    QWidget* _flyRow(std::function<void()> rebuild, QWidget* parent = nullptr);
    void _flyInit(std::function<void()> rebuild);
    // Every batch from now on goes to this ticker too.
    void _flyFeed(std::shared_ptr<_OrbTick> tick);
};

} // namespace zelvora
