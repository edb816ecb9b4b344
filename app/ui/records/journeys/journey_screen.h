#pragma once

#include "services/records/holy_place.h"
#include "services/records/journey_data.h"
#include "ui/common/map/map_path_kit.h"
#include "ui/records/journeys/journey_photo.h"
#include "ui/records/journeys/journey_stop_rows.h"
#include "ui/records/journeys/path_player_screen.h"

#include <QHash>
#include <QFont>
#include <QPixmap>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListView;
class QListWidget;
class QToolButton;
class QPushButton;
class QScrollArea;
class QVariantAnimation;
class QVBoxLayout;

namespace zelvora {

class JourneyStopModel;

// The photo height of a stop card or detail box for a screen width.
double _photoH(double screenWidth);

// One historical journey: the map of its stops, the selected stop's card, the stop list grouped by
// period, a drawer of the stops by year, a full-screen map mode and the path player hand-off.
class JourneyScreen : public QWidget, public JourneyStopRows {
    Q_OBJECT
  public:
    static constexpr int kEdge = 28;
    static constexpr int kRevealMs = 320;
    static constexpr int kInitialWaitMs = 350;

    JourneyScreen(JourneyData journey, std::optional<int> initialStop = std::nullopt, QWidget* parent = nullptr);
    ~JourneyScreen() override;
    // The page for a navigator: the screen inside the edge-swipe back gesture.
    static QWidget* page(JourneyData journey, std::optional<int> initialStop = std::nullopt);

    const JourneyData& journey() const override { return _journey; }
    const QList<JourneyStop>& _shown() const override { return _journey.stops(); }
    bool isVisitedStop(int index) const override;
    QString _key(const JourneyStop& stop) const;

    void _go(int index, bool reveal = false);
    void _goReveal(int index);
    // Runs the map action now; one that cannot run yet (false) waits for the map, the last only.
    void _withMap(std::function<bool()> action);
    void _onMapReady();
    void _fitAll();
    bool _fitAllNow();
    void _toggleSat();
    void _toggleFull();
    // The header-first scrolling: returns the part of the drag's offset left for the list.
    double _consumeHdr(double listOffset, double listMinExtent, double delta);
    // The path stops and the start index that `_openPath` hands over.
    std::pair<QList<PathStop>, int> _pathStops() const;
    void _openPath();
    QStringList _pathSources(const JourneyStop& stop) const;
    // The stop's visit mark set or cleared and the journal saved; a failed save puts it back.
    QCoro::Task<> _toggleVisited(int index);
    // The stop as a holy place, with all stops of the journey to move between.
    std::optional<HolyPlace> _stopPlace(const JourneyStop& stop) const;
    QCoro::Task<> _openBox(int index);
    // The stop's web map search in a web tab titled by the search title.
    void _google(int index);
    // The stop editor; its outcome is stored through JourneyEdits when the screen is still open.
    QCoro::Task<> _editStop(int index);
    // The detail box of a stop in full-screen map mode.
    QWidget* _detailBox(int index);
    const QList<int>& openBoxes() const { return _openBoxes; }
    QWidget* boxOf(int index) const { return _boxKeys.value(index); }
    QScrollArea* boxScroll() const { return _boxCtl; }
    // Where a row's actions stand in the list's viewport.
    QRect visitRectOf(int index) const;
    QRect sourceRectOf(int index) const;
    QRect googleRectOf(int index) const;
    QRect editRectOf(int index) const;
    // Line `line` of the row's references: the reference lines, then the library lines.
    QRect refLineRectOf(int index, int line) const;
    // The neighbours of the selected stop among the stops with coordinates.
    std::optional<int> _focusPrev() const;
    std::optional<int> _focusNext() const;
    void _tapMarker(int index);
    // The markers in drawing order (the selected one last) with their colour and opacity.
    struct Marker {
        int index;
        QColor colour;
        double opacity;
        double side;
    };
    QList<Marker> markers() const;
    std::optional<int> hover() const { return _hover; }
    // The card above a hovered marker: its photo and its lines, laid out for 170 px.
    struct HoverCard {
        QPixmap photo;
        struct Line {
            QString text;
            QFont font;
            int height;
        };
        QList<Line> lines;
        QSize size;
    };
    HoverCard _hoverCard(int index) const;
    // The credit line of the tiles drawn.
    QString attributionText() const;
    // The stop marker under a point of the map, the topmost first.
    std::optional<int> _markerAt(const QPointF& at) const;
    void _openDrawer();
    void _closeDrawer();

    // State, for what shows and for tests.
    int sel() const override { return _sel; }
    bool sat() const { return _sat; }
    bool full() const { return _full; }
    double hdrUsed() const { return _hdrUsed; }
    double hdrH() const { return _hdrH; }
    int segKey() const { return _segKey; }
    std::optional<GeoPoint> segFrom() const { return _segFrom; }
    std::optional<GeoPoint> segTo() const { return _segTo; }
    QString segFromLabel() const { return _segFromLabel; }
    QString segToLabel() const { return _segToLabel; }
    bool hasPendingMap() const { return bool(_pendingMap); }
    TileMapView* mapView() const { return _map; }
    QListView* stopList() const { return _list; }
    QWidget* drawer() const { return _drawer; }
    QString pairText(const char* korean, const char* english) const override;
    QString periodHeading(int index, bool drawer) const override;

  Q_SIGNALS:
    // The state changed and what shows was rebuilt.
    void rebuilt();
    // The start has fitted the camera to the stops; the initial stop follows.
    void fitted();
    // The start's steps are over (the store loaded, the fit and the initial stop done).
    void started();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QCoro::Task<> _start();
    void _leave();
    void _readSat();
    bool _alive() const;
    void _rebuild();
    void _buildBody();
    void _layoutHeader();
    void _fillCard();
    void _applyTiles();
    void _scrollListBy(double delta);
    QWidget* _topBar();
    QWidget* _stopCard(QWidget* parent);
    void _yearDrawer();
    void _fillDrawer();
    // The full-screen map box's height for the body.
    void _placeOverlays();
    void _fillBoxes();
    void _scrollBoxesTo(int value, int ms);
    // The click on a row's part at `at`, in the list's viewport.
    void _rowClicked(const QModelIndex& index, const QPoint& at);

    JourneyData _journey;
    std::optional<int> _initialStop;
    bool _closed = false;

    double _hdrUsed = 0;
    double _hdrH = 0;
    bool _sat = false;
    std::optional<int> _hover;
    QList<int> _openBoxes;
    int _sel = 0;
    int _segKey = 0;
    std::optional<GeoPoint> _segFrom;
    std::optional<GeoPoint> _segTo;
    QString _segFromLabel;
    QString _segToLabel;
    bool _full = false;
    std::optional<GeoPoint> _lastCenter;
    std::optional<double> _lastZoom;
    std::function<bool()> _pendingMap;
    mutable QHash<int, QPixmap> _hoverPhotos;
    QHash<QString, QPixmap> _boxPhotos;

    QWidget* _bar = nullptr;
    QToolButton* _satBtn = nullptr;
    QToolButton* _fullBtn = nullptr;
    QToolButton* _drawerBtn = nullptr;
    QWidget* _body = nullptr;
    QWidget* _hdrClip = nullptr;
    QWidget* _header = nullptr;
    TileMapView* _map = nullptr;
    SegmentLayer* _seg = nullptr;
    QWidget* _card = nullptr;
    QLabel* _chip = nullptr;
    QLabel* _cardDates = nullptr;
    QLabel* _cardName = nullptr;
    QLabel* _cardPlace = nullptr;
    QToolButton* _prevBtn = nullptr;
    QToolButton* _nextBtn = nullptr;
    QPushButton* _backToList = nullptr;
    QPushButton* _closeDetails = nullptr;
    QScrollArea* _boxCtl = nullptr;
    QWidget* _mapBox = nullptr;
    QVBoxLayout* _boxCol = nullptr;
    QHash<int, QPointer<QWidget>> _boxKeys;
    QVariantAnimation* _boxAnim = nullptr;
    QListView* _list = nullptr;
    JourneyStopModel* _model = nullptr;
    QVariantAnimation* _reveal = nullptr;
    QWidget* _drawer = nullptr;
    QListWidget* _drawerList = nullptr;
    std::optional<QPointF> _dragAt;
    std::optional<QPointF> _mapPressAt;
    // Where the last press on the list went down: a click acts on the part of the row there.
    QPointF _listPressAt;
};

} // namespace zelvora
