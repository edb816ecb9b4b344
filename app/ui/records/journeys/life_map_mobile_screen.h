#pragma once

#include "services/calendar/fast_location.h"
#include "services/records/tavir_centers_service.h"
#include "ui/common/kept_picture.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/records/journeys/life_map_centres.h"
#include "ui/records/journeys/life_map_layers.h"
#include "ui/records/journeys/life_map_stops.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QLineF>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QPolygonF>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QScrollArea;
class QPushButton;

namespace zelvora {

class LifeMapCard;
class LifeMapPanelHandle;
class SegmentLayer;

// One tile source of the life map and the credit line that belongs to it: a credit names the
// pictures actually drawn, so it is set together with the template.
struct LifeMapTileSource {
    QString tileTemplate; // empty: the street tiles of the tile host setting
    QString attribution;
};
struct LifeMapTileSettings {
    LifeMapTileSource street{QString(), QStringLiteral("© OpenStreetMap contributors")};
    LifeMapTileSource satellite{QStringLiteral("https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"),
                                QStringLiteral("© Esri, Maxar, Earthstar Geographics")};
    QString packageId = QStringLiteral("com.vantrel.zelvora");
};
// The dashes of a line as segments, `on` and `off` stretched so the line holds whole periods;
// only legs that reach `clip` give segments.
void lifeMapDashes(const QPolygonF& line, double on, double off, const QRectF& clip, QVector<QLineF>& out);

// The markers' pictures, made once for every page at one scale and font: the circles' shadow and
// their two borders, icons on their discs, faded numbered stops, each route's disc and each stop
// number.
struct LifeMapMarkerPictures {
    QPixmap shadow;
    QPixmap rings[2];
    QHash<quint64, QPixmap> looks;
    QHash<quint64, QPixmap> discs;
    QHash<int, QPixmap> stamps;
};
LifeMapMarkerPictures& lifeMapMarkerPictures(qreal dpr);
// The next frame makes every picture again, as the first page after a start does.
void lifeMapForgetMarkerPicturesForTests();

// A round button over the map: its ground inside a thin edge, and its icon. It draws itself, into a
// kept picture drawn again only when its icon, size or state changes: everything over the map is
// drawn again with every frame of a pan, and a style sheet's rounded look, polished and drawn for
// each button, costs the first frame more than the drawing.
class LifeMapRoundButton : public QToolButton {
  public:
    static inline const QColor kEdge{0xD5, 0xE2, 0xE6};
    explicit LifeMapRoundButton(const QColor& ground, QWidget* parent = nullptr);
    QColor ground() const { return _ground; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Look {
        qint64 icon = 0;
        QSize iconSize;
        bool enabled = true;
        friend bool operator==(const Look&, const Look&) = default;
    };
    QColor _ground;
    KeptPicture<Look> _kept;
};

// The tile settings every life map of the process uses.
LifeMapTileSettings& lifeMapTileSettings();

// What outlives each life map for the rest of the process (never stored on disk).
inline std::optional<GeoPoint> lifeMapLastCenter;
inline std::optional<double> lifeMapLastZoom;
inline std::optional<TavirCenter> lifeMapSelCentre;
inline bool lifeMapSat = false;

// The user's world on one map: the layers of centres, holy and own places and journey routes, the
// saved sunrise and sunset place, the GPS position and a point the user taps. In pick mode the
// confirmed point closes the page with it (saved as the place unless `returnOnly`); in normal
// mode it becomes the place and the page stays.
class LifeMapMobileScreen : public QWidget {
    Q_OBJECT
  public:
    // A press that moves less than this is a tap, not a drag.
    static constexpr int kTapSlop = 6;
    // The Web Mercator map's edge of latitude.
    static constexpr double kMaxPickLat = 85.0511287798066;
    static constexpr double kDefaultLat = 37.5665;
    static constexpr double kDefaultLng = 126.978;
    static constexpr const char* kSatKey = "map_sat";
    // From this width the nearest centres open as the right side panel, below it as a sheet.
    static constexpr int kWideWidth = 760;
    static constexpr int kNearCount = 40;
    static constexpr qint64 kMaxPhotosAssetBytes = 4 * 1024 * 1024;

    explicit LifeMapMobileScreen(bool pickMode = true, bool returnOnly = false, QWidget* parent = nullptr);
    ~LifeMapMobileScreen() override;

    // The page the key menu's "Map" pushes.
    static LifeMapMobileScreen* normal() { return new LifeMapMobileScreen(false, false); }

    bool pickMode() const { return _pickMode; }
    bool returnOnly() const { return _returnOnly; }
    TileMapView* mapView() const { return _map; }
    LifeMapLayers& data() { return *_data; }
    // The bottom card's two lines, empty while it is hidden.
    QString cardTitle() const;
    QString cardLine() const;
    // The location notice, empty while none shows.
    QString noticeText() const;
    // No tile of the view could be fetched: the map says so and shows its pieces on a plain ground.
    bool offline() const { return _offline; }
    // How far the cards, notices and buttons over the map reach in from its edges.
    QMarginsF coveredEdges() const;
    QString attributionText() const;
    // Latitude and longitude of the tapped point.
    std::optional<std::pair<double, double>> picked() const { return _picked; }
    std::optional<GeoPoint> me() const { return _me; }
    const std::optional<LifeMapPoi>& selPoi() const { return _selPoi; }
    const std::optional<TavirCenter>& selCentre() const { return _selCentre; }
    // The journey stop and the centre under the pointer (no hover on a touch screen).
    const std::optional<LifeMapPoi>& hoverPoi() const { return _hoverPoi; }
    const std::optional<TavirCenter>& hoverCentre() const { return _hoverCentre; }
    bool sat() const { return _sat; }
    bool mapReady() const { return _mapReady; }
    bool locating() const { return _locating; }
    bool autoFitted() const { return _autoFitted; }
    const QList<LifeMapNearEntry>& nearList() const { return _nearList; }
    const std::optional<GeoPoint>& nearOrigin() const { return _nearOrigin; }
    bool nearOpen() const { return _nearOpen; }
    const QString& nearQuery() const { return _nearQuery; }
    double panelW() const { return _panelW; }
    // The panel's width after a drag of `dx` to the right on its handle.
    void dragPanel(double dx);
    bool ctrPhotosLoaded() const { return _ctrPhotosLoaded; }
    const QHash<QString, LifeMapCtrPhoto>& ctrPhotos() const { return _ctrPhotos; }
    const LifeMapCentreSearch& centreSearch() const { return _search; }
    // The side panel while it shows (the stop panel or the nearest centres), else null.
    QWidget* sidePanel() const;
    // The nearest centres' side panel; null until they first show in it.
    LifeMapNearPanel* nearPanel() const { return _nearPanel; }
    // The focused journey stop and the leg from the stop focused before it.
    const std::optional<LifeMapPoi>& focusStop() const { return _focusStop; }
    const std::optional<GeoPoint>& segFrom() const { return _segFrom; }
    const std::optional<GeoPoint>& segTo() const { return _segTo; }
    const QString& segFromLabel() const { return _segFromLabel; }
    const QString& segToLabel() const { return _segToLabel; }
    int segKey() const { return _segKey; }
    SegmentLayer* segment() const { return _segment.get(); }
    // A tap's camera move is waiting for its frame.
    bool movePending() const { return bool(_afterFrame); }
    LifeMapStopPanel* stopPanel() const;
    LifeMapStopHover* stopHover() const;
    // What a tap on a journey stop does: the focus, then the leg and the camera after the next frame.
    void focusOn(const LifeMapPoi& stop);
    // The panel's step to the route's point k.
    void go(int k);
    // The route of a point, and its place in it (-1: not there).
    QList<LifeMapPoi> routeOf(const LifeMapPoi& p) const;
    int indexInRoute(const LifeMapPoi& p) const;
    // The opacity of a numbered marker: 0.2 for the focused route's stops but the focus and the one before.
    double _numOpacity(const LifeMapPoi& p) const;
    void _moveBetween(const std::optional<LifeMapPoi>& prev, const LifeMapPoi& next);
    LifeMapFocusLines _focusLines() const;
    // The route the path button plays and the stop it starts from.
    QString _openPathKey() const;
    int _openPathStart(const QString& key) const;
    static QList<PathStop> _pathStops(const QList<LifeMapPoi>& points);
    // The selected centre's card and the hovered centre's card while they show.
    LifeMapCentreCard* centreCard() const;
    LifeMapCentreCard* centreHover() const;

    // What a tap on the map does.
    void pickAt(double lat, double lon);
    // What a tap on a marker does.
    void selectPoi(const LifeMapPoi& poi);
    void selectCentre(const TavirCenter& centre);
    void closePoiCard();
    // The tiles button: the other tiles, kept in "map_sat".
    void toggleSat();
    // The place a confirmed point becomes: named after the nearest city, in that city's zone.
    static FastPlace placeFor(double lat, double lon, bool isKo);
    // The sunrise and sunset of a day (today unless given) at a position, or the polar day or night.
    static QString sunLine(double lat, double lon, const std::optional<QString>& tz, QDate day = {});
    // The route the path button plays: the first enabled route layer with two points or more.
    QString pathKey() const;

    // A GPS fix; with `move` the camera goes to it.
    QCoro::Task<> _locate(bool move = true);
    // The one fit of the position and the nearest centres.
    QCoro::Task<> _autoFit();
    // Uses the picked point: saved as the place and/or handed back.
    QCoro::Task<> _usePicked();
    // Plays the path button's route in the path player.
    void _openPath();
    // The nearest centres to the fix or the saved place: the side panel when wide, else a sheet.
    QCoro::Task<> _showNearestList();
    QList<LifeMapNearEntry> _nearFiltered(const QString& query);
    std::optional<LifeMapCtrPhoto> _ctrPhoto(const TavirCenter& centre) const;
    QCoro::Task<> _loadCtrPhotos();
    // The web map's search, or its directions with `route`, in a web tab.
    void _openGoogle(const QString& query, double lat, double lng, bool route = false);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    friend class LifeMapMarkers;
    friend class LifeMapPanelHandle;
    void _create();
    void _rebuild();
    void _placeOverlays();
    void _back();
    void _close(const QVariant& result);
    struct Hit {
        std::optional<LifeMapPoi> poi;
        std::optional<TavirCenter> centre;
    };
    Hit _hitAt(const QPointF& screen) const;
    void _tapAt(const QPointF& at);
    void _hoverAt(const std::optional<QPointF>& screen);
    void _applyTiles();
    bool _alive() const;
    bool _wide() const { return width() >= kWideWidth; }
    bool _sideShown() const;
    void _pickFromList(const TavirCenter& centre);
    void _syncCentreCards();
    void _syncNearPanel();
    LifeMapNearPanel* _ensureNearPanel();
    QPushButton* _ensurePoiGoogle();
    QLabel* _ensureNotice();
    QLabel* _ensureOffline();
    QScrollArea* _ensureCentreBox();
    QWidget* _ensureHoverBox();
    QWidget* _ensureSide();
    QWidget* _ensureStopHoverBox();
    void _syncStopPieces();
    QString _sunLineToday(double lat, double lon, const std::optional<QString>& tz);

    bool _pickMode = true;
    bool _returnOnly = false;
    // Rebuilds asked for while the page is made wait for its one rebuild at the end.
    bool _constructing = true;
    bool _isKo = false;
    LifeMapLayers* _data = nullptr;
    std::optional<std::pair<double, double>> _picked;
    std::optional<QPointF> _pressAt;
    std::optional<GeoPoint> _me;
    std::optional<LifeMapPoi> _selPoi;
    std::optional<TavirCenter> _selCentre;
    std::optional<LifeMapPoi> _hoverPoi;
    std::optional<TavirCenter> _hoverCentre;
    std::optional<QString> _notice;
    bool _sat = false;
    bool _mapReady = false;
    bool _offline = false;
    bool _locating = false;
    bool _autoFitted = false;
    // A view remembered from an earlier map when this one opened: no fit then.
    bool _hadLastView = false;
    QList<LifeMapNearEntry> _nearList;
    std::optional<GeoPoint> _nearOrigin;
    bool _nearOpen = false;
    QString _nearQuery;
    // Bumped with every nearest result: the panel lists again only when it or the query changed.
    int _nearGen = 0;
    QString _nearShownKey;
    LifeMapCentreSearch _search;
    bool _searchBuilt = false;
    QHash<QString, LifeMapCtrPhoto> _ctrPhotos;
    bool _ctrPhotosLoaded = false;
    double _panelW = 420;
    QString _cardKey;
    QString _hoverKey;
    std::optional<LifeMapPoi> _focusStop;
    int _segKey = 0;
    std::optional<GeoPoint> _segFrom;
    std::optional<GeoPoint> _segTo;
    QString _segFromLabel;
    QString _segToLabel;
    std::unique_ptr<SegmentLayer> _segment;
    // The camera move of a tap, run once the frame showing the new focus has been drawn.
    std::function<void()> _afterFrame;
    QString _stopPanelKey;
    std::optional<bool> _meShowsRing;
    struct SunMemo {
        QDate day;
        double lat;
        double lon;
        std::optional<QString> tz;
        QString line;
    };
    std::optional<SunMemo> _sunMemo;
    QString _stopHoverKey;

    QWidget* _area = nullptr;
    TileMapView* _map = nullptr;
    LifeMapCard* _card = nullptr;
    QPushButton* _use = nullptr;
    QPushButton* _poiGoogle = nullptr;
    // The boxes over the map below are null until they first show.
    QLabel* _noticeLabel = nullptr;
    QLabel* _offlineLabel = nullptr;
    void _checkOffline();
    QWidget* _buttons = nullptr;
    QToolButton* _nearButton = nullptr;
    QToolButton* _pathButton = nullptr;
    QToolButton* _layersButton = nullptr;
    QToolButton* _tilesButton = nullptr;
    QToolButton* _meButton = nullptr;
    QWidget* _side = nullptr;
    LifeMapPanelHandle* _handle = nullptr;
    LifeMapNearPanel* _nearPanel = nullptr;
    QScrollArea* _centreBox = nullptr;
    QPointer<LifeMapCentreCard> _centreCard;
    QWidget* _hoverBox = nullptr;
    QPointer<LifeMapCentreCard> _hoverCard;
    QPointer<LifeMapStopPanel> _stopPanel;
    QWidget* _stopHoverBox = nullptr;
    QPointer<LifeMapStopHover> _stopHover;
};

} // namespace zelvora
