#pragma once

#include "services/research/board/research_store.h"
#include "ui/research/replay/replay_buffers.h"
#include "ui/research/replay/replay_dot.h"
#include "ui/research/orbit/orbit_geometry.h"

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

class QTimer;
class QVariantAnimation;
class QWidget;

namespace zelvora {

struct _O3Data;
struct _OrbFly;
class _BbCtrl;

enum class _OrbMode { flat, universe, galaxy, network, mindmap };
// "_OrbMode.flat" and so on.
QString _orbModeText(_OrbMode mode);

// The animated zoom step; its animation is made by the first step.
struct _OrbZoomAnim {
    QVariantAnimation* ctrl = nullptr;
    double from = 1.0;
    double to = 1.0;
    bool active = false;
    QPointF focus;
    QSizeF size;
    void dispose();
};

// A hover target compared by value: a flat node (none for empty space), a 3D index (-1 for none)
// or a replay dot (its scene side and index).
using _OrbHovItem = std::variant<std::shared_ptr<_RsOrbitNode>, int, std::pair<bool, int>>;

// Animation and panel state of the view's extensions. Each group is added by its owner: replay,
// pick, immersive, fly-in, events cache, ticker and hover come later.
struct _OrbAnim {
    // Filter panel: the measured panel size (empty: not measured).
    QSizeF filtSize;

    // Column pick: whether its sections are open, the picked list under its key and the counts
    // under theirs. pickGen rises with each recomputed list and tells the layout of a new pick.
    bool pickOpen = true;
    std::shared_ptr<RsEventList> picked = std::make_shared<RsEventList>();
    std::optional<quint64> pickKey;
    quint64 pickGen = 0;
    std::optional<quint64> countKey;
    QHash<QString, int> colCounts;
    QHash<QString, int> kindCounts;
    int placeCount = 0;

    // Fly-in and fly-out: the flights, their buffers and the repaint controller; made on first use.
    std::shared_ptr<_OrbFly> fly;
    // Set with the fly: told of each recompute of the node list, of a rebuild that kept the list,
    // and of the end of the view.
    std::function<void(const RsOrbitNodes& old, const RsOrbitNodes& fresh)> flyDiff;
    std::function<void()> flyKeep;
    std::function<void()> flyDispose;

    // Replay: whether it is shown, its progress controller and the 1 s repaint pulse (made by the
    // first use and kept), the hovered or pinned dot, and the legend's picked tracks.
    bool bbOn = false;
    _BbCtrl* bbCtrl = nullptr;
    _BbCtrl* bbPulse = nullptr;
    int bbHov = -1;
    bool bbHovAfter = false;
    bool bbPinned = false;
    QSet<QString> bbPick;
    int bbPickRev = 0;
    // The floating panels' rendered boxes, for measuring; the bar's measured height (0: not yet)
    // and the legend's rendered size (empty: not laid out yet).
    QPointer<QWidget> bbBarKey;
    QPointer<QWidget> bbLegKey;
    double bbBarH = 0;
    QSizeF bbLegSize;
    // Raised by the orbit each time it makes a new event list object: the scene is keyed on it, as
    // a freed list's address may come back for a new one.
    quint64 evsGen = 0;
    // False once the view is gone: late callbacks then do nothing.
    bool bbMounted = true;
    // The scene, replaced whole at each build.
    std::optional<quint64> bbSceneKey;
    BbDots bbPre;
    BbDots bbPost;
    int bbPreAll = 0;
    int bbPostAll = 0;
    QStringList bbTracks;
    std::vector<qint32> bbPrePick, bbPostPick;
    std::vector<double> bbPreT, bbPostT;
    QHash<QString, std::vector<double>> bbTrackStart, bbTrackEnd;
    QStringList bbLegTracks;
    std::vector<int> bbPivotIdx;
    std::optional<quint64> bbDataKey;
    QStringList bbAllTracks;
    QHash<QString, int> bbTrackCounts;
    std::vector<qint32> bbPreMesh, bbPostMesh;
    bool bbPostOnly = false;
    // Made once for the life of the holder.
    std::vector<_BbBurst> bbBurst;
    std::vector<double> bbBurstDir;
    std::optional<quint64> bbGeoKey;
    std::shared_ptr<const _BbGeo> bbPreGeo, bbPostGeo;
    std::shared_ptr<_BbBuf> bbBuf = std::make_shared<_BbBuf>();
    // Hover: the last pointer place and picture size, the 100 ms re-check while the pointer is
    // over the view, and the candidate waiting for its dwell (none: no candidate) since when.
    std::optional<QPointF> hovLastPos;
    QSizeF hovLastSize;
    QTimer* hovTimer = nullptr;
    std::optional<_OrbHovItem> hovCand;
    qint64 hovCandMs = 0;
    // The replay's hover: set while the replay is shown; true when it took the evaluation.
    std::function<bool(QPointF pos, QSizeF size, bool moved)> bbHover;

    // Immersive mode: on, the group called back (-1 left, 0 none, 1 right), the return hint, the
    // replay owed a restart, the edge drag so far and the swipe back under way.
    bool immOn = false;
    int immSide = 0;
    bool immHint = false;
    bool immHeld = false;
    double immDragDx = 0;
    std::optional<QPointF> immSwipeFrom;
    qint64 immSwipeAt = 0;
    QTimer* immHintTimer = nullptr;
    QTimer* immRunTimer = nullptr;
    // The replay's side of immersive mode, set by the replay: pause it where it stands, run it
    // (resume, or switch it on) and whether it is shown.
    std::function<void()> immReplayHold;
    std::function<void()> immReplayRun;

    void dispose();
};

// Era band indices shown per pivot and side ("1817|true"), shared by every view of the process.
QHash<QString, std::shared_ptr<QSet<int>>>& rsOrbitRevG();

struct RsOrbitViewParams {
    std::shared_ptr<RsEventList> events = std::make_shared<RsEventList>();
    std::function<QColor(const QString&)> colorOf;
    std::function<void(const std::shared_ptr<ResearchEvent>&)> onOpen;
    qint64 pivotYear = 1817;
    std::function<QWidget*(const std::shared_ptr<ResearchEvent>&)> cardOf;
    bool pickable = false;
    std::function<void()> onFullScreen;
    bool fullScreen = false;
};

struct OrbRing {
    double inner;
    double outer;
    QString label;
    QRgb color;
    int count;
};

class _RsOrbitViewState : public QObject {
    Q_OBJECT
  public:
    explicit _RsOrbitViewState(RsOrbitViewParams params, QObject* parent = nullptr);
    ~_RsOrbitViewState() override;

    RsOrbitViewParams params;

    bool after = false;
    double rotSpeed = 1.0;
    double rotPhase = 0.0;
    double rotLast = 0.0;
    bool spin = true;
    double zoom = 1.0;
    QPointF pan;
    QPointF pan3;
    double pinchLast = 1.0;
    _OrbZoomAnim zoomAnim;
    std::shared_ptr<_RsOrbitNode> hovNode;
    std::optional<QPointF> hovPos;
    _OrbMode mode = _OrbMode::flat;
    double yaw = 0.6;
    double pitch = 0.55;
    bool links = true;
    bool majorOnly = false;
    bool playing = false;
    bool repeat = false;
    double progress = 1.0;
    double playSpeed = 1.0;
    int hov3 = -1;
    int sel3 = -1;
    std::optional<QPointF> relPos;
    std::optional<QSizeF> relSize;
    double relScale = 1.0;
    // Slots of the play bar, the 3D views and the mind map (their issues fill them): playTicker,
    // playLast, seq, seqKey, o3Key, o3.
    int seqKey = -1;
    int o3Key = -1;
    // The play sequence and its 3D graph (none until asked for after a change).
    RsOrbitNodes seq;
    std::shared_ptr<const _O3Data> o3;
    // The mind-map mode: what the user dragged each card by (event id to offset), kept while the
    // centre stays, and the id of the centre event of the last layout.
    QHash<QString, QPointF> mindDrag;
    std::optional<QString> mindCentreId;
    RsOrbitNodes nodes;
    QStringList tracks;
    qint64 layoutKey = -1;
    _OrbAnim anim;
    QStringList trackOrder;
    std::shared_ptr<QSet<int>> revealed = std::make_shared<QSet<int>>();
    int bandCount = 1;
    qint64 bandKey = -1;
    bool eraMin = false;
    QList<int> bandCounts;
    QList<QPair<QString, QRgb>> bandLabels;
    QList<OrbRing> rings;

    // The events the orbit works on; the column pick narrows them once it lands.
    std::shared_ptr<RsEventList> _evsIn();
    // Band counts, labels and set always; tracks, nodes and rings when the layout key changed.
    void _build();
    // How many relayouts ran (a build with an unchanged key runs none).
    int relayouts() const { return _relayouts; }
    // The nodes the painter shows; playback narrows them once it lands.
    RsOrbitNodes visNodes() const { return nodes; }
    int pivotCount() const;
    int trackCount(const QString& track) const;

    QVariantAnimation* rotClock();
    QVariantAnimation* expClock();
    void _rotTick(double v);
    void _setSpin(bool on);
    // Starts the rotation again when it should turn and is idle (after the pointer leaves).
    void restartRotation();
    // The opening value, eased.
    double expansion();
    // Side switch: flips the side, forces a relayout and clears the hover; the after side opens again.
    void flipSide();
    void dispose();
    bool disposed() const { return _disposed; }

  Q_SIGNALS:
    // A frame of the rotation or opening: repaint only.
    void tick();
    // The hovered item or its card's anchor changed: the card and a frame, no rebuild.
    void hover();
    // The state changed: rebuild.
    void changed();
    // The picture's zoom, pan or turn changed and nothing else: a frame and what follows the
    // picture's places, no rebuild.
    void moved();

  private:
    void _startRot();

    QVariantAnimation* _a = nullptr;
    QVariantAnimation* _exp = nullptr;
    std::shared_ptr<RsEventList> _evsCache;
    qsizetype _evsCacheLen = -1;
    std::shared_ptr<RsEventList> _evsFolded;
    int _relayouts = 0;
    bool _disposed = false;
};

// The picked cards of a picking view; the column pick installs it when its unit is linked in.
using OrbPickedFn = std::shared_ptr<RsEventList> (*)(_RsOrbitViewState&);
OrbPickedFn& _orbPickedFn();

// Controls take the dark look while the replay is up or a 3D mode is shown.
bool _bbDarkUi(const _RsOrbitViewState& s);

} // namespace zelvora
