/*
 * Builds the map block of an event and the full-screen pages opened from it. _eventMap returns
 * nothing when the event has neither pins nor places, one map when it has pins alone, and
 * otherwise a frame with the chosen place beside a list of all of them. Picking a place only
 * reports an index to the host; the block itself does not change and has to be built again.
 * Cameras and the selection live in the shared ChronoMapState, so a rebuilt map returns to where
 * the user left it. Click handlers hold that state by reference, so it must outlive the widgets.
 */
#include "ui/chronology/chrono_event_map.h"

#include "services/library/bilingual_text.h"
#include "services/research/tavir_i18n.h"
#include "ui/browser/inapp_browser_open.h"
#include "ui/chronology/chrono_label.h"
#include "ui/chronology/chrono_panel_host.h"
#include "ui/common/map/map_path_kit.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/desk/desk_navigator.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {

// The latitude at which the Mercator square ends: here y comes out as 0 in the north and 1 in the
// south.
constexpr double kMercatorLat = 85.05112878;

// Takes latitude in x and longitude in y, and returns a place in a unit square with y growing
// southwards. Latitude 0, longitude 0 gives (0.5, 0.5), as the logarithm of 1 is 0. The clamp
// keeps the poles from running to infinity.
QPointF mercator(const QPointF& ll) {
    const double lat = std::clamp(ll.x(), -kMercatorLat, kMercatorLat) * M_PI / 180;
    return {(ll.y() + 180) / 360, (1 - std::log(std::tan(lat) + 1 / std::cos(lat)) / M_PI) / 2};
}

// The inverse of mercator, again with latitude first: x 0.75 and y 0.5 give latitude 0 and
// longitude 0.75 * 360 - 180 = 90.
QPointF fromMercator(double x, double y) {
    const double lat = std::atan(std::sinh(M_PI * (1 - 2 * y))) * 180 / M_PI;
    return {lat, x * 360 - 180};
}

// The drawn parts of an event map that the pin layer has not: the dotted route through a journey's
// stops, its other stops as numbered circles and the stop's own numbered marker.
class ChronoRouteLayer : public TileMapLayer {
  public:
    ChronoRouteLayer(QList<ChronoPin> stops, std::optional<int> own, QList<ChronoPin> ownPins, QColor colour)
        : _stops(std::move(stops)), _own(own), _ownPins(std::move(ownPins)), _colour(colour) {}
    // A single stop has nothing to be joined to.
    bool drawsRoute() const { return _stops.size() >= 2; }
    int circles() const {
        int n = 0;
        // Counts by the same test that paint uses to skip the own stop, so the number agrees with
        // the circles drawn.
        for (const ChronoPin& s : _stops)
            n += s.stop != _own;
        return n;
    }

    // Paints from back to front: the route, the other stops, then the own marker, which must not
    // be covered. Screen positions are worked out at each paint, so the drawing follows the
    // camera.
    void paint(QPainter& p, const TileMapView& view) override {
        p.setRenderHint(QPainter::Antialiasing);
        if (drawsRoute()) {
            QPolygonF route;
            for (const ChronoPin& s : _stops)
                route << view.toScreen(s.ll.x(), s.ll.y());
            ChronoEventMap::_paintRoute(p, route, _colour, view.rect());
        }
        QFont f = p.font();
        f.setPixelSize(10);
        f.setWeight(QFont::ExtraBold);
        p.setFont(f);
        for (const ChronoPin& s : _stops) {
            // The own stop gets the larger marker below. The other stops must carry a number, as
            // it is read without a test.
            if (s.stop == _own) continue;
            const QPointF at = view.toScreen(s.ll.x(), s.ll.y());
            QColor fill = _colour;
            fill.setAlphaF(0.75);
            p.setPen(QPen(Qt::white, 1.5));
            p.setBrush(fill);
            p.drawEllipse(at, 11, 11);
            p.setPen(Qt::white);
            p.drawText(QRectF(at.x() - 11, at.y() - 11, 22, 22), Qt::AlignCenter, QString::number(*s.stop));
        }
        for (const ChronoPin& pin : _ownPins) {
            // Pins without a number are drawn by the TileMapPins layer that eventMapView adds.
            if (!pin.stop) continue;
            const QPointF at = view.toScreen(pin.ll.x(), pin.ll.y());
            // The marker stands wholly above its point.
            const QPointF centre(at.x(), at.y() - 16);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 69));
            // A shadow, one pixel larger and a little lower than the disc, so it shows around the
            // lower edge.
            p.drawEllipse(centre + QPointF(0, 1.5), 17, 17);
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(QColor::fromRgba(ChronoEventMap::kMainPlace));
            // For a point at y 100 the centre is at 84, so the disc of radius 16 reaches from 68
            // down to 100 and touches the point.
            p.drawEllipse(centre, 16, 16);
            QFont big = p.font();
            big.setPixelSize(13);
            big.setWeight(QFont::Black);
            p.setFont(big);
            p.setPen(Qt::white);
            p.drawText(QRectF(centre.x() - 16, centre.y() - 16, 32, 32), Qt::AlignCenter, QString::number(*pin.stop));
            // For a point at y 100 the label box runs from 30 to 54, clear of the disc that starts
            // at 68.
            const QRectF tag(at.x() - 85, at.y() - 70, 170, 30);
            p.setPen(QPen(QColor::fromRgba(ChronoEventMap::kMainPlace), 1.4));
            p.setBrush(QColor(255, 255, 255, 242));
            // Measured with the 10-pixel font, because the painter still holds the larger one of
            // the number; the small font is set again before the label is drawn.
            QFontMetricsF fm(f);
            // The box is the text plus 20 pixels, at most 170. A text 60 wide gets a box of 80 and
            // fits; one 200 wide gets 170 and is shortened to 154.
            const double w = std::min(170.0, fm.horizontalAdvance(pin.label) + 20);
            const QRectF box(at.x() - w / 2, tag.top(), w, 24);
            p.drawRoundedRect(box, 10, 10);
            p.setFont(f);
            p.drawText(box, Qt::AlignCenter, fm.elidedText(pin.label, Qt::ElideRight, w - 16));
        }
    }

  private:
    QList<ChronoPin> _stops;
    std::optional<int> _own;
    QList<ChronoPin> _ownPins;
    QColor _colour;
};

// A map view that keeps its camera under its key and fits its points once it has a size.
class ChronoKeptMapView : public TileMapView {
  public:
    // The camera table is held through a shared pointer, so saving a view does not depend on
    // `state` itself.
    ChronoKeptMapView(ChronoMapState& state, const QString& key, QList<QPointF> fit)
        : _cameras(state.cameras), _key(key), _fit(std::move(fit)) {
        setObjectName(QStringLiteral("chronoMapView"));
        setGround(QColor(0xE0E0E0));
        setProperty("viewKey", key);
        setMinimumSize(120, 120);
        // A kept camera wins over fitting: _fitted is set at once, so the first resize leaves the
        // view where the user had it.
        if (const auto it = _cameras->constFind(key); it != _cameras->cend()) {
            setCenter(it->lat, it->lng);
            setZoom(it->zoom);
            _fitted = true;
        }
        connect(this, &TileMapView::viewChanged, this, [this] {
            // Until the view is fitted its camera is just a starting value. Saving that would make
            // the next map with this key skip its fit.
            if (_fitted) _cameras->insert(_key, {centerLat(), centerLng(), zoom()});
        });
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        TileMapView::resizeEvent(event);
        // Fitting needs a real size and is done once; later resizes keep the camera the user may
        // have moved.
        if (_fitted || width() <= 0 || height() <= 0) return;
        _fitted = true;
        // With fewer than two points there is no fit, and the centre and zoom set by the maker of
        // the view stay.
        if (const std::optional<ChronoMapState::Camera> cam = ChronoEventMap::fitPoints(_fit, size())) {
            setZoom(cam->zoom);
            setCenter(cam->lat, cam->lng);
        }
        // Saves the final camera here, without relying on a change signal, as there may have been
        // no change to report.
        _cameras->insert(_key, {centerLat(), centerLng(), zoom()});
    }

  private:
    std::shared_ptr<QHash<QString, ChronoMapState::Camera>> _cameras;
    QString _key;
    QList<QPointF> _fit;
    bool _fitted = false;
};

QToolButton* enlargeButton(const QColor& colour, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("chronoMapEnlarge"));
    b->setText(QStringLiteral("⤢"));
    b->setToolTip(koOrE("지도 크게 보기", "Open large map"));
    b->setFixedSize(34, 34);
    b->setStyleSheet(QStringLiteral("QToolButton { background: white; border-radius: 17px; border: 1px solid #DDDDDD; color: %1; font-size: 18px; }")
                         .arg(colour.name()));
    return b;
}

// The full-screen page of a map: its bar with the back button, the title and the web map search,
// and the map; Esc leaves it too.
class ChronoMapPage : public QWidget {
  public:
    ChronoMapPage(const QString& title, const QString& search, const QString& searchTitle, QWidget* map) {
        setObjectName(QStringLiteral("chronoMapPage"));
        setProperty("page", true);
        // The page must be able to take keyboard focus, or Esc would not reach keyPressEvent.
        setFocusPolicy(Qt::StrongFocus);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(8, 6, 8, 6);
        auto* back = new QToolButton(this);
        back->setObjectName(QStringLiteral("chronoMapPageBack"));
        back->setArrowType(Qt::LeftArrow);
        back->setAutoRaise(true);
        back->setToolTip(koOrE("뒤로", "Back"));
        connect(back, &QToolButton::clicked, this, [this] { _leave(); });
        bar->addWidget(back);
        // Made empty first, because the title has to be shortened with the metrics of the label's
        // own font. The full title stays in the tooltip.
        auto* heading = chronoLabel(QString(), QStringLiteral("chronoMapPageTitle"), 16, QColor(0x1F2A30), 800, this);
        heading->setWordWrap(false);
        heading->setText(heading->fontMetrics().elidedText(title, Qt::ElideRight, 560));
        heading->setToolTip(title);
        bar->addWidget(heading, 1);
        auto* web = new QPushButton(QStringLiteral("🗺 ") + koOrE("구글 지도", "Google Maps"), this);
        web->setObjectName(QStringLiteral("chronoMapPageWeb"));
        web->setProperty("address", search);
        connect(web, &QPushButton::clicked, this, [this, search, searchTitle] { openWebTab(this, search, searchTitle); });
        bar->addWidget(web);
        col->addLayout(bar);
        // The page becomes the owner of the map, which goes when the page does.
        map->setParent(this);
        col->addWidget(map, 1);
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) {
            _leave();
            return;
        }
        QWidget::keyPressEvent(e);
    }

  private:
    void _leave() {
        DeskNavigator* nav = DeskNavigator::of(this);
        // Pops only while this page is on top; otherwise another page would be closed in its
        // place.
        if (nav && nav->top() == this) nav->pop();
    }
};

void pushMapPage(QWidget* from, QWidget* page) {
    DeskNavigator* nav = DeskNavigator::of(from);
    if (!nav) nav = vqDeskNavKey().currentNavigator();
    if (!nav) {
        // No navigator took the page, so nobody else would delete it.
        delete page;
        return;
    }
    (void)nav->push(page);
    // Focus goes to the page so that Esc works without a click on it first.
    page->setFocus();
}

// `pins` must not be empty, since its first entry is the starting centre. `stop` is the event's
// own number in its journey, if it has one.
TileMapView* eventMapView(ChronoMapState& state, const Ev& e, const QList<ChronoPin>& pins, const QList<ChronoPin>& stops,
                          std::optional<int> stop, const QColor& colour, bool fullPage) {
    QList<QPointF> fit;
    for (const ChronoPin& p : pins)
        fit << p.ll;
    // The view is fitted to the pins and the stops directly before and after. For stop 4 that is 3
    // and 5; stop 8 is drawn but may lie outside the view.
    for (const ChronoPin& s : stops)
        if (stop && s.stop && std::abs(*s.stop - *stop) == 1) fit << s.ll;
    // The key holds the event id and whether it is the full page, so the small and the large map
    // keep separate cameras.
    auto* view = new ChronoKeptMapView(state, QStringLiteral("evmap_%1_%2").arg(e.id(), fullPage ? QStringLiteral("true") : QStringLiteral("false")),
                                       fit);
    // A starting camera on the first pin. The first resize replaces it when there are two or more
    // points to fit.
    if (!state.cameras->contains(view->property("viewKey").toString())) {
        view->setZoom(7);
        view->setCenter(pins.first().ll.x(), pins.first().ll.y());
    }
    // An event that is not a journey stop passes an empty list and so gets neither route nor
    // circles.
    auto route = std::make_unique<ChronoRouteLayer>(stop ? stops : QList<ChronoPin>{}, stop, pins, colour);
    // What the map draws over its tiles, for a look from outside.
    view->setProperty("route", route->drawsRoute());
    // The layer's own figures are read before it is moved into the view, as `route` is empty after
    // that.
    view->setProperty("stopCircles", route->circles());
    view->setProperty("pins", int(pins.size()));
    view->addLayer(std::move(route));
    auto plain = std::make_unique<TileMapPins>();
    for (const ChronoPin& p : pins)
        if (!p.stop) plain->add({p.ll.x(), p.ll.y(), p.label});
    view->addLayer(std::move(plain));
    return view;
}

// The map with `corner` over it.
QWidget* overlaid(QWidget* map, QWidget* corner, Qt::Alignment align, QWidget* parent) {
    // Both widgets share one grid cell. `corner` is parented second and so lies on top, while its
    // alignment keeps it from filling the cell and blocking the map.
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    map->setParent(box);
    grid->addWidget(map, 0, 0);
    corner->setParent(box);
    grid->addWidget(corner, 0, 0, align);
    return box;
}

QWidget* numberCircle(int n, const QColor& colour, QWidget* parent) {
    auto* l = chronoLabel(QString::number(n), QStringLiteral("chronoMapNumber"), 10, Qt::white, 900, parent);
    l->setAlignment(Qt::AlignCenter);
    // The radius of 9 in the style is half of this side, which makes the label a circle.
    l->setFixedSize(18, 18);
    l->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 9px; }").arg(colour.name()));
    return l;
}

// `number` counts from 1 and is also the row number in the side list. Number 1 is the main place,
// with its own colour and tag.
QWidget* placeMapBox(QWidget* from, ChronoMapState& state, int number, const ChronoPlacePoint& place, const QColor& colour, QWidget* parent) {
    TileMapView* view = ChronoEventMap::_placeMapView(state, place.name, place.ll, false, 8);
    auto* corners = new QWidget;
    auto* row = new QHBoxLayout(corners);
    row->setContentsMargins(8, 8, 6, 0);
    auto* chip = new QWidget(corners);
    chip->setObjectName(QStringLiteral("chronoPlaceMapChip"));
    chip->setStyleSheet(QStringLiteral("#chronoPlaceMapChip { background: rgba(255,255,255,242); border-radius: 10px; }"));
    auto* c = new QHBoxLayout(chip);
    c->setContentsMargins(6, 3, 8, 3);
    c->setSpacing(6);
    c->addWidget(numberCircle(number, number == 1 ? QColor::fromRgba(ChronoEventMap::kMainPlace) : colour, chip));
    const QString name = tavirName(place.name);
    c->addWidget(chronoLabel(name, QStringLiteral("chronoPlaceMapName"), 12, QColor(0x1F2A30), 800, chip));
    if (number == 1)
        c->addWidget(chronoLabel(QStringLiteral("  · ") + koOrE("대표 지명", "Main place"), QStringLiteral("chronoMainPlace"), 10,
                                 QColor::fromRgba(ChronoEventMap::kMainPlace), 700, chip));
    row->addWidget(chip, 0, Qt::AlignTop);
    row->addStretch(1);
    QToolButton* big = enlargeButton(colour, corners);
    row->addWidget(big, 0, Qt::AlignTop);
    // Copied because `place` is a reference into a list that is gone by the time of the click.
    const QString nameKey = place.name;
    const QPointF ll = place.ll;
    QPointer<QWidget> fromPtr(from);
    QObject::connect(big, &QToolButton::clicked, big, [&state, fromPtr, nameKey, ll, name] {
        // The widget the page is opened from may have been deleted by then.
        if (!fromPtr) return;
        // Starts closer, at zoom 10 instead of 8, unless this place has a kept camera for its full
        // page.
        TileMapView* full = ChronoEventMap::_placeMapView(state, nameKey, ll, true, 10);
        pushMapPage(fromPtr, new ChronoMapPage(name, ChronoMapPoints::searchAddress(name, ll), name, full));
    });
    return overlaid(view, corners, Qt::AlignTop, parent);
}

} // namespace

// Dot by dot, and only the dots inside `clip`: a dashed pen's stroke of a long route is one path
// of thousands of dots, which the raster engine fills far more slowly.
void ChronoEventMap::_paintRoute(QPainter& p, const QPolygonF& route, QColor colour, const QRectF& clip) {
    // The colour came by value, so the caller's own is not made transparent.
    colour.setAlphaF(0.35f);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    paintDottedLine(p, route, 2.5, 2.0, clip);
}

std::optional<ChronoMapState::Camera> ChronoEventMap::fitPoints(const QList<QPointF>& points, const QSizeF& size, double margin) {
    // One point has no extent to fit, so the caller keeps its own centre and zoom.
    if (points.size() < 2) return std::nullopt;
    // The bounds start inside out over the unit square, so the first point sets both ends of each.
    double x0 = 1, x1 = 0, y0 = 1, y1 = 0;
    for (const QPointF& ll : points) {
        const QPointF m = mercator(ll);
        x0 = std::min(x0, m.x());
        x1 = std::max(x1, m.x());
        y0 = std::min(y0, m.y());
        y1 = std::max(y1, m.y());
    }
    // At least one pixel remains when the margins eat up a small view. With a margin of 40, a
    // width of 300 leaves 220 and a width of 60 leaves 1.
    const double w = std::max(1.0, size.width() - 2 * margin);
    const double h = std::max(1.0, size.height() - 2 * margin);
    // Points on one spot, or in one line along an axis, would otherwise divide by zero. The zoom
    // then ends at its upper limit if neither axis has an extent.
    const double dx = std::max(x1 - x0, 1e-12);
    const double dy = std::max(y1 - y0, 1e-12);
    // The world is one tile wide at zoom 0 and doubles with each step. If the points span 1/8 of
    // it and two tiles of width are free, the ratio is 16 and the zoom 4. The tighter axis
    // decides.
    const double zoom = std::clamp(std::log2(std::min(w / (dx * TileMapView::kTileSize), h / (dy * TileMapView::kTileSize))), 0.0, kMaxFitZoom);
    // The middle is taken in the projection and not as the mean latitude, so the points sit evenly
    // between the top and bottom of the screen.
    const QPointF centre = fromMercator((x0 + x1) / 2, (y0 + y1) / 2);
    return Camera{centre.x(), centre.y(), zoom};
}

TileMapView* ChronoEventMap::_placeMapView(ChronoMapState& state, const QString& name, const QPointF& ll, bool fullPage, double zoom) {
    // Keyed by the place name, so events that share a place share its camera too. The empty list
    // means there is nothing to fit, and the given centre and zoom hold.
    auto* view = new ChronoKeptMapView(state, QStringLiteral("pm_%1_%2").arg(name, fullPage ? QStringLiteral("true") : QStringLiteral("false")), {});
    if (!state.cameras->contains(view->property("viewKey").toString())) {
        view->setZoom(zoom);
        view->setCenter(ll.x(), ll.y());
    }
    auto pins = std::make_unique<TileMapPins>();
    pins->add({ll.x(), ll.y(), tavirName(name)});
    view->addLayer(std::move(pins));
    return view;
}

QWidget* ChronoEventMap::_eventMap(ChronoPanelHost* host, const EvPtr& ev, ChronoMapState& state, const ChronoMapSources& sources,
                                   QWidget* parent) {
    const Ev& e = *ev;
    const QList<ChronoPin> pins = ChronoMapPoints::pins(e);
    const std::optional<int> stop = ChronoMapPoints::stopOf(e);
    // Gives placePoints an empty table when the sources bring no places from documents.
    const QHash<QString, QPointF> none;
    const QList<ChronoPlacePoint> places =
        state.points.placePoints(e, pins, sources.docPlaces ? *sources.docPlaces : none, sources.journeyStops, sources.events);
    // Past this line, an event without places has at least one pin, which the single map relies
    // on.
    if (places.isEmpty() && pins.isEmpty()) return nullptr;
    const QColor colour = host->_tColor(e.track());
    const bool wide = host->hostWide();
    auto* block = new QWidget(parent);
    block->setObjectName(places.isEmpty() ? QStringLiteral("chronoSingleMap") : QStringLiteral("chronoMultiMap"));
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 16, 0, 0);
    col->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(chronoLabel(QStringLiteral("🗺"), QStringLiteral("chronoMapIcon"), 16, colour, 400, block));
    QWidget* from = host->hostWidget();

    if (places.isEmpty()) {
        const QList<ChronoPin> stops = stop ? ChronoMapPoints::neighbours(e, sources.journeyStops) : QList<ChronoPin>{};
        QString header = koOrE("지도", "Map");
        if (stop)
            header = koreanUi() ? QStringLiteral("지도 · %1 %2번").arg(host->_tLabel(e.track())).arg(*stop)
                                : L10nService::instance().tF(QStringLiteral("Map · {0} #{1}"), {host->_tLabel(e.track()), *stop});
        head->addWidget(chronoLabel(header, QStringLiteral("chronoMapHeader"), 12, colour, 800, block), 1);
        col->addLayout(head);
        TileMapView* view = eventMapView(state, e, pins, stops, stop, colour, false);
        // Made without a parent; overlaid gives it one.
        QToolButton* big = enlargeButton(colour, nullptr);
        QWidget* box = overlaid(view, big, Qt::AlignRight | Qt::AlignTop, block);
        box->setFixedHeight(wide ? 300 : 240);
        col->addWidget(box);
        const QString title = stop ? QStringLiteral("%1 %2 · %3").arg(host->_tLabel(e.track())).arg(*stop).arg(e.title()) : e.title();
        const ChronoPin first = pins.first();
        QPointer<QWidget> fromPtr(from);
        // The event and lists are captured by value because the large map is built only at the
        // click, long after this call has returned.
        QObject::connect(big, &QToolButton::clicked, big, [&state, fromPtr, ev, pins, stops, stop, colour, title, first] {
            if (!fromPtr) return;
            TileMapView* full = eventMapView(state, *ev, pins, stops, stop, colour, true);
            pushMapPage(fromPtr, new ChronoMapPage(title, ChronoMapPoints::searchAddress(first.label, first.ll), first.label, full));
        });
        return block;
    }

    // The selection belongs to one event. Another event starts at its first place, while a rebuild
    // for the same one keeps the choice.
    if (state.mapEvId != e.id()) {
        state.mapEvId = e.id();
        state.mapSel = 0;
    }
    // The names are kept in row order, so an index from _pickMap means the same place in this
    // list.
    state.mapPlaces.clear();
    for (const ChronoPlacePoint& p : places)
        state.mapPlaces << p.name;
    const int count = int(places.size());
    // `places` is not empty here, so the range is valid. If 5 was selected and 3 places are left,
    // n is 2 and the counter reads 3 / 3.
    const int n = std::clamp(state.mapSel, 0, count - 1);
    head->addWidget(chronoLabel(koreanUi() ? QStringLiteral("지도 · %1곳").arg(count)
                                           : L10nService::instance().tF(QStringLiteral("Map · {0}"), {count}),
                                QStringLiteral("chronoMapHeader"), 12, colour, 800, block),
                    1);
    head->addWidget(chronoLabel(QStringLiteral("%1 / %2").arg(n + 1).arg(count), QStringLiteral("chronoMapCounter"), 12, QColor(0x6B7780), 700, block));
    col->addLayout(head);
    auto* frame = new QFrame(block);
    frame->setObjectName(QStringLiteral("chronoMapFrame"));
    QColor border = colour;
    border.setAlphaF(0.35);
    // The name is written with its alpha part; the default form would drop it and give a solid
    // border.
    frame->setStyleSheet(QStringLiteral("#chronoMapFrame { border: 1px solid %1; border-radius: 12px; }").arg(border.name(QColor::HexArgb)));
    frame->setFixedHeight(wide ? 320 : 260);
    auto* row = new QHBoxLayout(frame);
    // One pixel on each side leaves the frame's border uncovered.
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    row->addWidget(placeMapBox(from, state, n + 1, places[n], colour, frame), 1);
    // With a single place there is nothing to choose, so the map takes the whole frame.
    if (count >= 2) {
        auto* side = new QWidget(frame);
        side->setObjectName(QStringLiteral("chronoMapSide"));
        side->setFixedWidth(wide ? 128 : 104);
        QColor tint = colour;
        tint.setAlphaF(0.06);
        QColor edge = colour;
        edge.setAlphaF(0.30);
        side->setStyleSheet(QStringLiteral("#chronoMapSide { background: %1; border-left: 1px solid %2; }")
                                .arg(tint.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
        auto* list = new QVBoxLayout(side);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        auto* up = new QToolButton(side);
        up->setObjectName(QStringLiteral("chronoMapUp"));
        up->setArrowType(Qt::UpArrow);
        // Disabled on the first row, so n - 1 cannot fall below 0; the down button does the same
        // at the last row.
        up->setEnabled(n > 0);
        // The handler keeps the n it was built with, so a pick has to be followed by a new block
        // or the next click would ask for the same row.
        QObject::connect(up, &QToolButton::clicked, up, [host, n] { host->_pickMap(n - 1); });
        list->addWidget(up, 0, Qt::AlignHCenter);
        // Only the rows scroll; the arrows are placed outside and stay visible with a long list.
        auto* scroll = new QScrollArea(side);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto* rows = new QWidget;
        auto* rowsCol = new QVBoxLayout(rows);
        rowsCol->setContentsMargins(0, 0, 0, 0);
        rowsCol->setSpacing(0);
        for (int i = 0; i < count; ++i) {
            const bool sel = i == n;
            auto* r = new QPushButton(rows);
            r->setObjectName(QStringLiteral("chronoMapRow"));
            r->setProperty("index", i);
            r->setProperty("selected", sel);
            QColor back = colour;
            back.setAlphaF(sel ? 0.16 : 0.0);
            r->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; text-align: left; padding: 4px; }").arg(back.name(QColor::HexArgb)));
            auto* h = new QHBoxLayout(r);
            h->setContentsMargins(4, 4, 4, 4);
            // The selected row shows the colour its number has on the map: the main place's for
            // row 0, the track's for others. Rows not selected stay grey.
            const QColor num = !sel ? QColor(0xB8BECB) : i == 0 ? QColor::fromRgba(kMainPlace) : colour;
            h->addWidget(numberCircle(i + 1, num, r));
            auto* name = chronoLabel(tavirName(places[i].name), QStringLiteral("chronoMapRowName"), 11, QColor(0x1F2A30), sel ? 800 : 500, r);
            name->setWordWrap(true);
            // Room for two lines of a wrapped name: at a line spacing of 14 pixels that is 30.
            name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);
            h->addWidget(name, 1);
            r->setMinimumHeight(34);
            QObject::connect(r, &QPushButton::clicked, r, [host, i] { host->_pickMap(i); });
            rowsCol->addWidget(r);
        }
        rowsCol->addStretch(1);
        scroll->setWidget(rows);
        list->addWidget(scroll, 1);
        auto* down = new QToolButton(side);
        down->setObjectName(QStringLiteral("chronoMapDown"));
        down->setArrowType(Qt::DownArrow);
        down->setEnabled(n < count - 1);
        QObject::connect(down, &QToolButton::clicked, down, [host, n] { host->_pickMap(n + 1); });
        list->addWidget(down, 0, Qt::AlignHCenter);
        row->addWidget(side);
    }
    col->addWidget(frame);
    // Set for the block with a place list; the single map has returned before this and leaves the
    // field as it was.
    state.mapKey = block;
    return block;
}

} // namespace zelvora
