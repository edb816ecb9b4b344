#pragma once

#include "ui/common/map/map_path_kit.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace zelvora {

class TileMapView;
class PathEventCard;

// One stop handed to the path player.
struct PathStop {
    GeoPoint pos;
    int num = 0;
    QString title;
    QString sub;
    QString event;
    QString place;
    std::optional<QString> photo;
    std::function<QCoro::Task<>()> onVisitJournal;
    std::function<QStringList()> sources;
    std::function<void(const QString&)> onOpenUrl;
    std::function<void(const QString&)> onOpenRef;
};

// A full-screen map that replays a list of stops one at a time: numbered markers of the stops
// reached, a dotted trail, the animated last leg, an event card under the current stop and a
// details panel (wide) or sheet (narrow). The window is full screen while the player is open.
class PathPlayerScreen : public QWidget {
    Q_OBJECT
  public:
    struct Params {
        QString title;
        QList<PathStop> stops;
        int startIndex = 0;
        bool satellite = false;
        QString streetTileUrl;
        QString satelliteTileUrl;
        QString tilePackageId;
        QColor accent = QColor::fromRgb(kPathTeal);
    };
    static constexpr const char* kDwellKey = "path_dwell_sec2";
    static constexpr int kWideFrom = 760;

    explicit PathPlayerScreen(Params params, QWidget* parent = nullptr);
    ~PathPlayerScreen() override;

    // The page for a navigator to push.
    static PathPlayerScreen* build(Params params);
    // Every wait of the player multiplied by this (tests shorten them).
    static void setTimeScaleForTests(double scale);

    // State, for what shows and for tests.
    const QList<PathStop>& stops() const { return _p.stops; }
    int idx() const { return _idx; }
    bool playing() const { return _playing; }
    double dwell() const { return _dwell; }
    int cardIdx() const { return _cardIdx; }
    bool sat() const { return _sat; }
    int tileKey() const { return _tileKey; }
    int gen() const { return _gen; }
    int segKey() const { return _segKey; }
    std::optional<GeoPoint> segFrom() const { return _segFrom; }
    std::optional<GeoPoint> segTo() const { return _segTo; }
    QString segFromLabel() const { return _segFromLabel; }
    QString segToLabel() const { return _segToLabel; }
    bool ctrlsOn() const { return _ctrlsOn; }
    bool ctrlsShown() const { return _ctrlsShown; }
    bool detailOpen() const { return _detailOpen; }
    TileMapView* mapView() const { return _map; }
    // The stops that have markers, in drawing order (the current one last), with their opacity.
    QList<std::pair<int, double>> markerOrder() const;

    bool _wideScr() const { return width() >= kWideFrom; }
    double _detailW() const;
    double _boxW() const;
    MapInsets _inset() const;
    double _boxDx(const GeoPoint& pos) const;

    void _toggle();
    void _resume();
    void _step(int delta);
    void _arrive(int target, bool animated);
    void _openDetail();
    void _showCtrls();
    void _saveDwell();
    void _fitAll();
    void _setDwell(double seconds);
    // A source line's link: the first web address in it, if any.
    static std::optional<QString> _urlIn(const QString& line);
    static bool _isRefLine(const QString& line);
    QWidget* _detailBody(int index, QWidget* parent);
    void _close();

  Q_SIGNALS:
    // The state changed: what shows was rebuilt.
    void rebuilt();
    void loopEnded(int generation);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QCoro::Task<> _playLoop();
    QCoro::Task<> _readDwell();
    QCoro::Task<> _visitJournal(int index);
    void _onMapReady();
    void _rebuild();
    void _layout();
    void _placeCard();
    void _applyTiles();
    void _setCtrlsShown(bool shown);
    void _openRef(const QString& line);
    void _enterFullScreen();
    void _leaveFullScreen();
    QWidget* _controls();
    QWidget* _eventCard();
    int _markerAt(const QPointF& at) const;

    Params _p;
    int _idx = 0;
    bool _playing = false;
    double _dwell = 2.0;
    int _cardIdx = -1;
    bool _sat = false;
    int _tileKey = 0;
    int _gen = 0;
    int _segKey = 0;
    std::optional<GeoPoint> _segFrom;
    std::optional<GeoPoint> _segTo;
    QString _segFromLabel;
    QString _segToLabel;
    bool _ctrlsOn = true;
    bool _ctrlsShown = true;
    QTimer _hideTimer;
    bool _detailOpen = false;
    bool _closed = false;

    // The window's state before the player made it full screen; none while not full screen.
    std::optional<Qt::WindowStates> _windowBefore;
    QPointer<QWidget> _window;

    TileMapView* _map = nullptr;
    SegmentLayer* _seg = nullptr;
    QWidget* _top = nullptr;
    QToolButton* _closeBtn = nullptr;
    QLabel* _pill = nullptr;
    QToolButton* _satBtn = nullptr;
    QToolButton* _ctrlBtn = nullptr;
    QWidget* _bottom = nullptr;
    QWidget* _bar = nullptr;
    QGraphicsOpacityEffect* _barFade = nullptr;
    QVariantAnimation* _barAnim = nullptr;
    QToolButton* _prev = nullptr;
    QToolButton* _play = nullptr;
    QToolButton* _next = nullptr;
    QSlider* _slider = nullptr;
    QLabel* _sliderLabel = nullptr;
    QLabel* _eachLabel = nullptr;
    QPushButton* _stopBtn = nullptr;
    QPushButton* _resumeBtn = nullptr;
    PathEventCard* _card = nullptr;
    QWidget* _panel = nullptr;
    QWidget* _panelBody = nullptr;
    int _panelFor = -1;
    std::optional<QPointF> _pressAt;
    // The narrow screen's details sheet, which closes with the player.
    QPointer<QWidget> _sheet;
};

} // namespace zelvora
