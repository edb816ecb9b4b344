/*
 * Plays a journey on a map, stop by stop, with an event card under the current marker and details
 * in a side panel or a bottom sheet. User actions change state fields such as _idx, _playing and
 * _detailOpen and end in _rebuild, which brings the widgets, the segment and the card in line with
 * them. _playLoop is a coroutine that waits, calls _arrive for the next stop and repeats. It
 * remembers the value of _gen it started with, so raising _gen ends it. The map layers read the
 * screen's state as they paint.
 */
#include "ui/records/journeys/path_player_screen.h"

#include "platform/asset_bundle.h"
#include "platform/preferences.h"
#include "services/library/bilingual_text.h"
#include "services/shell/signal_wait.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/common/sheets/bottom_sheet.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/still_shown_guard.h"
#include "ui/desk/desk_navigator.h"
#include "util/debug_log.h"

#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace zelvora {

namespace {

constexpr QRgb kPpRed = 0xFFC62828;
constexpr QRgb kPpSlate = 0xFF455A64;
constexpr QRgb kPpSand = 0xFFEFEAE0;
constexpr QRgb kPpInk = 0xFF1F2A30;
// Movement in pixels, between press and release on the map, from which a gesture is a drag and no
// longer a tap.
constexpr int kPpTapSlop = 6;

// One value shared by the whole process: changing it rescales the waits and animations that go
// through ppMs from then on, in each open player.
double& ppTimeScale() {
    static double scale = 1.0;
    return scale;
}

// Scaled by the test factor, rounded and held at 1 ms or more: 700 at a scale of 0.01 gives 7, and
// at 0.0001 it gives 1 instead of 0. The floor keeps a scaled timer or animation from having no
// length.
std::chrono::milliseconds ppMs(int ms) {
    return std::chrono::milliseconds(std::max<qint64>(1, qint64(std::llround(ms * ppTimeScale()))));
}
int ppMsInt(int ms) { return int(ppMs(ms).count()); }

// Sizes are in pixels and rounded to whole ones, so 12.5 gives 13 and 10.5 * 1.33 = 13.965 gives
// 14. Callers must not pass a size that rounds to 0, as Qt refuses it.
QFont ppFont(double px, int weight = QFont::Normal) {
    QFont f;
    f.setPixelSize(int(std::round(px)));
    f.setWeight(QFont::Weight(weight));
    return f;
}

QLabel* ppLabel(QWidget* parent, const char* name, double px, QColor colour, int weight = QFont::Normal) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFont(ppFont(px, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// The player's few icons, drawn on a 24-unit grid.
QIcon ppIcon(const QString& name, const QColor& colour, int size = 24) {
    // The picture has twice the pixels of its nominal size and a device ratio of 2, so a 24 icon
    // has 48 by 48 pixels and stays sharp on dense screens. The scale below maps the 24-unit grid
    // to the nominal size, which lets the shapes use the same coordinates at other sizes.
    QPixmap pm(size * 2, size * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    p.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const auto tri = [&](QPointF a, QPointF b, QPointF c) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.fillPath(path, colour);
    };
    // A name with no branch here leaves the picture transparent: the button still works but shows
    // nothing. A new icon needs its branch before it is used.
    if (name == u"close") {
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (name == u"satellite") {
        p.drawEllipse(QPointF(12, 12), 8, 8);
        p.drawLine(QPointF(4, 12), QPointF(20, 12));
        p.drawEllipse(QPointF(12, 12), 3.5, 8);
    } else if (name == u"map") {
        p.drawPolygon(QPolygonF({{3, 6}, {9, 4}, {15, 6}, {21, 4}, {21, 18}, {15, 20}, {9, 18}, {3, 20}}));
        p.drawLine(QPointF(9, 4), QPointF(9, 18));
        p.drawLine(QPointF(15, 6), QPointF(15, 20));
    } else if (name == u"collapse") {
        p.drawPolyline(QPolygonF({{7, 9}, {12, 5}, {17, 9}}));
        p.drawPolyline(QPolygonF({{7, 15}, {12, 19}, {17, 15}}));
    } else if (name == u"tune") {
        for (int i = 0; i < 3; ++i) {
            p.drawLine(QPointF(4, 6 + i * 6), QPointF(20, 6 + i * 6));
            p.setBrush(colour);
            p.drawEllipse(QPointF(8 + i * 4, 6 + i * 6), 2, 2);
            p.setBrush(Qt::NoBrush);
        }
    } else if (name == u"prev") {
        p.fillRect(QRectF(5, 6, 2.5, 12), colour);
        tri({19, 6}, {19, 18}, {8.5, 12});
    } else if (name == u"next") {
        p.fillRect(QRectF(16.5, 6, 2.5, 12), colour);
        tri({5, 6}, {5, 18}, {15.5, 12});
    } else if (name == u"play") {
        tri({7, 4}, {7, 20}, {20, 12});
    } else if (name == u"pause") {
        p.fillRect(QRectF(6, 5, 4, 14), colour);
        p.fillRect(QRectF(14, 5, 4, 14), colour);
    } else if (name == u"timer") {
        p.drawEllipse(QPointF(12, 13), 7.5, 7.5);
        p.drawLine(QPointF(12, 13), QPointF(12, 9));
        p.drawLine(QPointF(10, 3), QPointF(14, 3));
    } else if (name == u"article") {
        p.drawRoundedRect(QRectF(5, 4, 14, 16), 2, 2);
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(8, 9 + i * 3.5), QPointF(16, 9 + i * 3.5));
    } else if (name == u"place") {
        QPainterPath pin;
        pin.moveTo(12, 21);
        pin.cubicTo(6, 14, 5, 11, 5, 9);
        // The arc starts at the left of the circle, (5, 9), where the first curve ended, and
        // sweeps clockwise over the top to (19, 9), where the second curve begins. With a positive
        // sweep it would pass underneath and the pin would lose its head.
        pin.arcTo(QRectF(5, 2, 14, 14), 180, -180);
        pin.cubicTo(19, 11, 18, 14, 12, 21);
        p.fillPath(pin, colour);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(12, 9), 2.5, 2.5);
    }
    p.end();
    return QIcon(pm);
}

// A round white button with a dark icon, over the map.
class PpRoundButton : public QToolButton {
  public:
    // The icon side follows the button side: 40 gives 40 / 2 + 2 = 22, which leaves 9 around the
    // icon. _layout counts on three of these at the default side of 40 when it works out the
    // title's width.
    PpRoundButton(QWidget* parent, const char* name, int side = 40) : QToolButton(parent) {
        setObjectName(QString::fromLatin1(name));
        setFixedSize(side, side);
        setIconSize(QSize(side / 2 + 2, side / 2 + 2));
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    // Paints the whole button itself, without the style's frame, hover or pressed look. The
    // disabled state shows in the fainter white disc and the icon's disabled mode.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isEnabled() ? 235 : 150));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const QSize is = iconSize();
        icon().paint(&p, QRect((width() - is.width()) / 2, (height() - is.height()) / 2, is.width(), is.height()),
                     Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    }
};

// A plain icon button of the controls bar.
QToolButton* ppBarButton(QWidget* parent, const char* name, int iconSide) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoRaise(true);
    b->setIconSize(QSize(iconSide, iconSide));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QPushButton* ppFilledButton(QWidget* parent, const char* name, QRgb colour) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(ppFont(14, QFont::Bold));
    QPalette p = b->palette();
    p.setColor(QPalette::Button, QColor::fromRgba(colour));
    p.setColor(QPalette::ButtonText, Qt::white);
    b->setPalette(p);
    b->setAutoFillBackground(true);
    b->setMinimumHeight(36);
    return b;
}

// A badge "n / count" in violet.
QLabel* ppBadge(QWidget* parent, int num, int count) {
    auto* badge = ppLabel(parent, "pathBadge", 12, Qt::white, QFont::Bold);
    badge->setText(QStringLiteral("%1 / %2").arg(num).arg(count));
    badge->setAutoFillBackground(true);
    QPalette p = badge->palette();
    p.setColor(QPalette::Window, QColor::fromRgb(kPathViolet));
    badge->setPalette(p);
    badge->setContentsMargins(8, 2, 8, 2);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return badge;
}

// An asset picture decoded at a width; none when it does not decode.
QPixmap ppAssetPicture(const QString& path, int width) {
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(path);
    if (!bytes) return {};
    QImage image = QImage::fromData(*bytes);
    if (image.isNull()) return {};
    // The smaller of the two widths is used, so a picture is not blown up: 1200 wide asked for at
    // 900 becomes 900, while 600 wide stays 600.
    return QPixmap::fromImage(image.scaledToWidth(std::min(width, image.width()), Qt::SmoothTransformation));
}

QPixmap ppFilePicture(const QString& path, int width) {
    QImageReader reader(path);
    const QSize size = reader.size();
    // The reader is told the reduced size before it decodes, so a large photo need not be held in
    // memory in full: 4000 by 3000 at a width of 900 is read as 900 by 675. When the size can't be
    // told beforehand, the picture is read as it is.
    if (size.isValid() && size.width() > width) reader.setScaledSize(QSize(width, size.height() * width / size.width()));
    const QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(image);
}

// A source line that reacts to a tap.
class PpLinkLine : public QLabel {
  public:
    PpLinkLine(QWidget* parent, std::function<void()> tap) : QLabel(parent), _tap(std::move(tap)) {
        setObjectName(QStringLiteral("pathSourceLink"));
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The tap counts on release and inside the line, so a press can still be called off by
        // moving away. It may rebuild the panel that holds this line, so nothing here is touched
        // after the call.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _tap) _tap();
    }

  private:
    std::function<void()> _tap;
};

// Layers of the player's map, drawn from the screen's state.
class PpTrailLayer : public TileMapLayer {
  public:
    explicit PpTrailLayer(const PathPlayerScreen* s) : _s(s) {}
    void paint(QPainter& painter, const TileMapView& view) override {
        // The dots join the stops before the current one: at _idx 3 they run through 0, 1 and 2,
        // and the leg from 2 to 3 belongs to the segment layer. Below 2 there are not two points
        // to join.
        if (_s->idx() < 2) return;
        QPolygonF line;
        line.reserve(_s->idx());
        for (int i = 0; i < _s->idx(); ++i) line << view.toScreen(_s->stops()[i].pos.lat, _s->stops()[i].pos.lng);
        QColor c = _accent;
        c.setAlphaF(0.65f);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        paintDottedLine(painter, line, 3.5, 2.4, view.rect());
    }
    QColor _accent;

  private:
    const PathPlayerScreen* _s;
};

// A stop's marker: a circle with a white border and a light shadow holding the number.
QImage ppMarkerPicture(int num, bool current, const QColor& fill, qreal dpr, double half) {
    const double side = current ? 40 : 28;
    // Rounded up so that a broken device ratio does not cut the edge: a box of 34 at a ratio of
    // 1.25 needs 42.5 pixels and gets 43.
    const int px = int(std::ceil(2 * half * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF at(half, half);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawEllipse(at + QPointF(0, 1.5), side / 2 + 1, side / 2 + 1);
    p.setBrush(current ? QColor::fromRgb(kPathViolet) : fill);
    p.setPen(QPen(Qt::white, 2));
    // The radius is a point short of half the side because the white pen is 2 wide and centred on
    // the outline. The border then ends exactly at side / 2.
    p.drawEllipse(at, side / 2 - 1, side / 2 - 1);
    p.setPen(Qt::white);
    p.setFont(ppFont(current ? 14 * 1.33 : 10.5 * 1.33, QFont::Bold));
    p.drawText(QRectF(at.x() - side / 2, at.y() - side / 2, side, side), Qt::AlignCenter, QString::number(num));
    return image;
}

// The markers are drawn once each into a picture of their own and reused while their number,
// kind and colour hold. Filled straight, every round shape of this size hands its spans to the
// thread pool, and the hand-offs cost more than the fill; a frame has a marker for each stop
// reached. A faded marker fades as one piece.
class PpMarkersLayer : public TileMapLayer {
  public:
    explicit PpMarkersLayer(const PathPlayerScreen* s) : _s(s) {}
    void paint(QPainter& painter, const TileMapView& view) override {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
        // The keys below hold neither the device ratio nor the colour, so a change of either must
        // empty the store, or old pictures would be drawn again. The size limit is checked once a
        // frame, before drawing, which keeps the pictures in use during the loop.
        if (dpr != _dpr || _accent != _drawnIn || _pictures.size() > kMaxPictures) {
            _pictures.clear();
            _dpr = dpr;
            _drawnIn = _accent;
        }
        const QRectF shown = view.rect();
        for (const auto& [i, opacity] : _s->markerOrder()) {
            const PathStop& stop = _s->stops()[i];
            const bool current = i == _s->idx();
            // The shadow reaches a point past the circle and a point and a half below it.
            const double half = (current ? 40 : 28) / 2.0 + 3;
            const QPointF at = view.toScreen(stop.pos.lat, stop.pos.lng);
            const QRectF box(at.x() - half, at.y() - half, 2 * half, 2 * half);
            if (!box.intersects(shown)) continue;
            // The lowest bit tells the current marker from the plain one and the rest is the
            // number: stop 5 has the keys 10 and 11. Two stops with the same number share a
            // picture, which is right because a picture depends on nothing else that differs
            // between them.
            const qint64 key = (qint64(stop.num) << 1) | (current ? 1 : 0);
            auto found = _pictures.find(key);
            if (found == _pictures.end()) found = _pictures.insert(key, ppMarkerPicture(stop.num, current, _accent, dpr, half));
            painter.setOpacity(opacity);
            painter.drawImage(box.topLeft(), *found);
        }
        // The opacity stays set on the painter after the loop, and the last marker may have been a
        // faint one, so it is put back before the tag and whatever is painted next.
        painter.setOpacity(1);
        // The place tag of the current stop while no leg is drawn.
        if (_s->idx() < _s->stops().size() && !_s->segFrom() && !_s->stops()[_s->idx()].place.isEmpty()) {
            const PathStop& stop = _s->stops()[_s->idx()];
            _placeTag(stop.place, QColor::fromRgb(kPathViolet), 1).paint(painter, view.toScreen(stop.pos.lat, stop.pos.lng));
        }
    }
    QColor _accent;

  private:
    static constexpr qsizetype kMaxPictures = 512;
    const PathPlayerScreen* _s;
    QHash<qint64, QImage> _pictures;
    qreal _dpr = 0;
    QColor _drawnIn;
};

} // namespace

// The card with the current stop's event, hung under its marker.
class PathEventCard : public QWidget {
  public:
    explicit PathEventCard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pathEventCard"));
        setCursor(Qt::PointingHandCursor);
        _fade = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(_fade);
        _enter.setStartValue(0.0);
        _enter.setEndValue(1.0);
        QObject::connect(&_enter, &QVariantAnimation::valueChanged, this, [this] { _apply(); });
    }
    std::function<void()> onTap;
    std::function<void()> placed;
    int forIndex = -1;
    bool bordered = false;
    // How far below its resting place the card still is: 10 px at the start, 2.5 px at three
    // quarters of the entrance, 0 at the end. _placeCard adds it to the top edge.
    double rise() const { return 10 * (1 - _enter.currentValue().toDouble()); }
    void enter(int ms) {
        _enter.stop();
        _enter.setDuration(std::max(1, ms));
        _enter.setCurrentTime(0);
        _enter.start();
        _apply();
    }
    void setDimmed(bool dimmed, int ms) {
        // _rebuild calls this each time it shows the card, so an unchanged state must return here,
        // or the fade would start over with every rebuild.
        if (dimmed == _dimmed) return;
        _dimmed = dimmed;
        _dim.stop();
        // The handler is connected again below, so the old one has to go first, or they would pile
        // up with each change.
        _dim.disconnect();
        _dim.setDuration(std::max(1, ms));
        // The fade starts from the level reached so far: undimmed at 0.4, it runs from 0.4 to 1
        // without a jump.
        _dim.setStartValue(_dimLevel);
        _dim.setEndValue(dimmed ? 0.0 : 1.0);
        QObject::connect(&_dim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _dimLevel = v.toDouble();
            _apply();
        });
        _dim.start();
        // A dimmed card is at opacity 0 but still a visible widget, so without this it would go on
        // catching clicks meant for the map below it.
        setAttribute(Qt::WA_TransparentForMouseEvents, dimmed);
    }
    double shownOpacity() const { return _fade->opacity(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The box leaves 5 px free at the bottom and 3 px at the sides for the shadow, which is
        // the same shape moved down by 3. Drawing nearer to the edge would cut the shadow off.
        const QRectF box = QRectF(rect()).adjusted(3, 1, -3, -5);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 28));
        p.drawRoundedRect(box.translated(0, 3), 18, 18);
        p.setBrush(QColor(255, 255, 255, 245));
        p.drawRoundedRect(box, 18, 18);
        if (bordered) {
            p.setPen(QPen(QColor::fromRgb(kPathViolet), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 17, 17);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }

  private:
    void _apply() {
        _fade->setOpacity(_enter.currentValue().toDouble() * _dimLevel);
        // A card fully shown is drawn straight, not through an offscreen copy.
        _fade->setEnabled(_fade->opacity() < 0.999);
        if (placed) placed();
    }
    QGraphicsOpacityEffect* _fade = nullptr;
    QVariantAnimation _enter;
    QVariantAnimation _dim;
    bool _dimmed = false;
    double _dimLevel = 1;
};

// Zero, a negative scale and a value that is not a number fall back to 1, as none of them is
// greater than 0.
void PathPlayerScreen::setTimeScaleForTests(double scale) { ppTimeScale() = scale > 0 ? scale : 1.0; }

PathPlayerScreen* PathPlayerScreen::build(Params params) { return new PathPlayerScreen(std::move(params)); }

PathPlayerScreen::PathPlayerScreen(Params params, QWidget* parent) : QWidget(parent), _p(std::move(params)) {
    setObjectName(QStringLiteral("pathPlayer"));
    setProperty("page", true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    const int count = int(_p.stops.size());
    // A start index out of range is pulled in: 9 among 4 stops becomes 3. With no stops it becomes
    // 0, which is not a valid index, so code that reads _p.stops[_idx] has to rule out the empty
    // list first.
    _idx = std::clamp(_p.startIndex, 0, std::max(count - 1, 0));
    _sat = _p.satellite;
    _hideTimer.setSingleShot(true);
    // The timer hides the controls only during play. When it fires after a pause they stay, since
    // the user needs them to go on.
    connect(&_hideTimer, &QTimer::timeout, this, [this] {
        if (!_closed && _playing) _setCtrlsShown(false);
    });

    _map = new TileMapView(this);
    _map->setObjectName(QStringLiteral("pathMap"));
    _map->setGround(Qt::black);
    _map->setPackageId(_p.tilePackageId);
    if (count > 0) _map->moveTo(_p.stops.first().pos, 5);
    else _map->moveTo({32.9, 35.1}, 5);
    _applyTiles();
    auto trail = std::make_unique<PpTrailLayer>(this);
    trail->_accent = _p.accent;
    _map->addLayer(std::move(trail));
    auto seg = std::make_unique<SegmentLayer>(_map);
    // The plain pointer is taken before the move, after which the map owns the layer. _seg is
    // therefore usable only as long as _map lives, and must not be deleted here.
    _seg = seg.get();
    _map->addLayer(std::move(seg));
    auto markers = std::make_unique<PpMarkersLayer>(this);
    markers->_accent = _p.accent;
    _map->addLayer(std::move(markers));
    _map->installEventFilter(this);
    connect(_map, &TileMapView::mapReady, this, &PathPlayerScreen::_onMapReady);
    // The card is a widget over the map and not part of it, so it has to be placed again whenever
    // the map is panned or zoomed.
    connect(_map, &TileMapView::viewChanged, this, &PathPlayerScreen::_placeCard);

    _card = new PathEventCard(this);
    _card->hide();
    _card->onTap = [this] { _openDetail(); };
    _card->placed = [this] { _placeCard(); };

    // The top bar.
    _top = new QWidget(this);
    _top->setObjectName(QStringLiteral("pathTopBar"));
    auto* topRow = new QHBoxLayout(_top);
    topRow->setContentsMargins(10, 10, 10, 10);
    topRow->setSpacing(8);
    _closeBtn = new PpRoundButton(_top, "pathClose");
    _closeBtn->setIcon(ppIcon(QStringLiteral("close"), QColor::fromRgba(kPpInk)));
    _closeBtn->setToolTip(koOrE(QStringLiteral("닫기"), QStringLiteral("Close")));
    connect(_closeBtn, &QToolButton::clicked, this, &PathPlayerScreen::_close);
    topRow->addWidget(_closeBtn);
    _pill = ppLabel(_top, "pathTitle", 15, QColor::fromRgba(kPpInk), QFont::Bold);
    _pill->setAutoFillBackground(true);
    QPalette pillColours = _pill->palette();
    pillColours.setColor(QPalette::Window, QColor(255, 255, 255, 235));
    _pill->setPalette(pillColours);
    _pill->setContentsMargins(14, 8, 14, 8);
    // The width hint of the title is ignored, so a long title can't push the round buttons out of
    // the bar. The stretch of 1 gives the pill what is left, and _layout shortens the text to
    // match.
    _pill->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    topRow->addWidget(_pill, 1);
    _satBtn = new PpRoundButton(_top, "pathSatellite");
    connect(_satBtn, &QToolButton::clicked, this, [this] {
        _sat = !_sat;
        _applyTiles();
        _rebuild();
    });
    topRow->addWidget(_satBtn);
    _ctrlBtn = new PpRoundButton(_top, "pathControlsToggle");
    _ctrlBtn->setToolTip(koOrE(QStringLiteral("조절줄"), QStringLiteral("Controls")));
    connect(_ctrlBtn, &QToolButton::clicked, this, [this] {
        _ctrlsOn = !_ctrlsOn;
        _rebuild();
    });
    topRow->addWidget(_ctrlBtn);

    // The bottom column: the controls bar and the Stop or Resume button.
    _bottom = new QWidget(this);
    _bottom->setObjectName(QStringLiteral("pathBottom"));
    auto* column = new QVBoxLayout(_bottom);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(_controls());
    _stopBtn = ppFilledButton(_bottom, "pathStop", kPpRed);
    _stopBtn->setText(koOrE(QStringLiteral("정지"), QStringLiteral("Stop")));
    connect(_stopBtn, &QPushButton::clicked, this, &PathPlayerScreen::_toggle);
    column->addWidget(_stopBtn);
    _resumeBtn = ppFilledButton(_bottom, "pathResume", kPathTeal);
    _resumeBtn->setText(koOrE(QStringLiteral("다시 진행"), QStringLiteral("Resume")));
    connect(_resumeBtn, &QPushButton::clicked, this, &PathPlayerScreen::_resume);
    column->addWidget(_resumeBtn);

    // Comes after all the widgets are made, because _rebuild uses the buttons, the bar and the
    // slider without checking them for null.
    _rebuild();
    (void)_readDwell();
}

PathPlayerScreen::~PathPlayerScreen() {
    // The screen can be deleted without _close having run, so the same clean-up is done here.
    // Setting _closed first turns a _rebuild reached from the calls below into a plain return
    // instead of work on a half-destroyed screen.
    _closed = true;
    ++_gen;
    _hideTimer.stop();
    if (_sheet) ModalOverlay::finishFrom(_sheet, {});
    _leaveFullScreen();
}

QWidget* PathPlayerScreen::_controls() {
    _bar = new QWidget(_bottom);
    _bar->setObjectName(QStringLiteral("pathControls"));
    _bar->setAutoFillBackground(true);
    QPalette p = _bar->palette();
    p.setColor(QPalette::Window, QColor(255, 255, 255, 240));
    _bar->setPalette(p);
    _barFade = new QGraphicsOpacityEffect(_bar);
    _barFade->setOpacity(1);
    _bar->setGraphicsEffect(_barFade);
    _barAnim = new QVariantAnimation(_bar);
    connect(_barAnim, &QVariantAnimation::valueChanged, _bar, [this](const QVariant& v) {
        _barFade->setOpacity(v.toDouble());
        // The effect is switched off at full opacity, as it is for the card, so that the bar is
        // then drawn directly. It has to be on again for the lower values, or the fade would not
        // be seen.
        _barFade->setEnabled(v.toDouble() < 0.999);
    });
    _barFade->setEnabled(false);
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(8, 4, 12, 4);
    row->setSpacing(4);
    _prev = ppBarButton(_bar, "pathPrev", 26);
    _prev->setIcon(ppIcon(QStringLiteral("prev"), QColor::fromRgba(kPpInk)));
    _prev->setToolTip(koOrE(QStringLiteral("이전 번호"), QStringLiteral("Previous")));
    connect(_prev, &QToolButton::clicked, this, [this] { _step(-1); });
    row->addWidget(_prev);
    _play = ppBarButton(_bar, "pathPlay", 40);
    connect(_play, &QToolButton::clicked, this, &PathPlayerScreen::_toggle);
    row->addWidget(_play);
    _next = ppBarButton(_bar, "pathNext", 26);
    _next->setIcon(ppIcon(QStringLiteral("next"), QColor::fromRgba(kPpInk)));
    _next->setToolTip(koOrE(QStringLiteral("다음 번호"), QStringLiteral("Next")));
    connect(_next, &QToolButton::clicked, this, [this] { _step(1); });
    row->addWidget(_next);
    auto* timer = new QLabel(_bar);
    timer->setPixmap(ppIcon(QStringLiteral("timer"), QColor::fromRgba(kPpSlate)).pixmap(20, 20));
    row->addWidget(timer);
    _slider = new QSlider(Qt::Horizontal, _bar);
    _slider->setObjectName(QStringLiteral("pathDwell"));
    // The range is set before the signal is connected. It lifts the slider's value from 0 to 1,
    // and a connected handler would run _setDwell and _rebuild while the labels and the buttons
    // below the bar don't exist yet.
    _slider->setRange(1, 30);
    _slider->setPageStep(1);
    _slider->setTickInterval(1);
    connect(_slider, &QSlider::valueChanged, this, [this](int v) {
        // The slider holds whole seconds while _dwell may be a fraction read from the store.
        // Comparing the rounded value keeps a stored 2.4 from turning into 2 merely because the
        // slider shows 2.
        if (std::lround(_dwell) != v) _setDwell(v);
    });
    // The value is stored when the handle is let go, so a drag across many seconds writes once and
    // not at each step.
    connect(_slider, &QSlider::sliderReleased, this, &PathPlayerScreen::_saveDwell);
    row->addWidget(_slider, 1);
    _sliderLabel = ppLabel(_bar, "pathDwellValue", 12, QColor::fromRgba(kPpSlate));
    row->addWidget(_sliderLabel);
    _eachLabel = ppLabel(_bar, "pathEach", 12.5, QColor::fromRgba(kPpInk), QFont::DemiBold);
    _eachLabel->setFixedWidth(92);
    row->addWidget(_eachLabel);
    return _bar;
}

// The side panel takes 38 % of the width up to 440: a width of 1000 gives 380, and 1200 would give
// 456 and is held at 440.
double PathPlayerScreen::_detailW() const { return std::min(width() * 0.38, 440.0); }
double PathPlayerScreen::_boxW() const { return std::min(double(width()) - 40, 380.0); }

MapInsets PathPlayerScreen::_inset() const {
    MapInsets in;
    in.top = 76;
    // Room kept free for the card under the marker and the controls: 330 at a height of 600, and
    // 340 from about 618 upwards.
    in.bottom = std::min(height() * 0.55, 340.0);
    in.right = _detailOpen && _wideScr() ? _detailW() + 16 : 0;
    return in;
}

// The sideways shift that keeps a card centred on its marker at least 8 px inside the screen. At a
// width of 400 the card is 360 wide: a marker at x = 100 puts its left edge at -80, so the shift
// is 88, and one at x = 350 puts its right edge at 530, so the shift is 392 - 530 = -138.
double PathPlayerScreen::_boxDx(const GeoPoint& pos) const {
    if (!_map->ready()) return 0;
    const double x = _map->toScreen(pos.lat, pos.lng).x();
    const double w = width();
    const double half = _boxW() / 2;
    if (x - half < 8) return 8 - (x - half);
    if (x + half > w - 8) return (w - 8) - (x + half);
    return 0;
}

// Pairs of stop index and opacity in drawing order, for the stops reached so far. At _idx 4 these
// are 0, 1 and 2 at 0.2, then 3 and 4 in full. The current stop must stay last: PpMarkersLayer
// paints it on top, and _markerAt searches from the end to match. Stops still ahead are absent, so
// they can't be tapped either.
QList<std::pair<int, double>> PathPlayerScreen::markerOrder() const {
    QList<std::pair<int, double>> out;
    if (_p.stops.isEmpty()) return out;
    for (int i = 0; i <= _idx - 2; ++i) out.append({i, 0.2});
    if (_idx >= 1) out.append({_idx - 1, 1.0});
    out.append({_idx, 1.0});
    return out;
}

void PathPlayerScreen::_setDwell(double seconds) {
    // The finite check has to come first, because clamping a value that is not a number would
    // return it unchanged, and the wait in _playLoop compares against _dwell.
    _dwell = std::isfinite(seconds) ? std::clamp(seconds, 1.0, 30.0) : 2.0;
    _rebuild();
}

QCoro::Task<> PathPlayerScreen::_readDwell() {
    QPointer<PathPlayerScreen> self(this);
    // The stored value is read after the first frame, as a read of the store would finish.
    auto turn = sleepFor(std::chrono::milliseconds(0), this);
    // The screen may have been closed or deleted during the wait, so `self` is checked before a
    // member is touched. The guard is a QPointer, which turns null when the widget goes.
    if (!co_await turn || !self || self->_closed) co_return;
    try {
        const std::optional<double> stored = Preferences::instance().getDouble(QString::fromLatin1(kDwellKey));
        if (stored && std::isfinite(*stored)) self->_setDwell(*stored);
    } catch (const std::exception& e) {
        debugLog("PATH", QStringLiteral("dwell unread: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void PathPlayerScreen::_saveDwell() {
    try {
        Preferences::instance().setDouble(QString::fromLatin1(kDwellKey), _dwell);
    } catch (const std::exception& e) {
        debugLog("PATH", QStringLiteral("dwell unsaved: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void PathPlayerScreen::_applyTiles() {
    _map->setTileTemplate(_sat ? _p.satelliteTileUrl : _p.streetTileUrl);
    // Called after the new template is set, so that the reload asks for tiles of the chosen kind.
    _map->reloadTiles();
}

// _playing has to change before _playLoop is called, since the coroutine runs at once up to its
// first wait and tests the flag on the way. When pausing, raising _gen ends the running loop for
// good: if play starts again within the same 100 ms tick, the flag is true again, but the old loop
// finds a newer number and stops, so two loops don't advance together.
void PathPlayerScreen::_toggle() {
    _playing = !_playing;
    if (_playing) {
        (void)_playLoop();
        _showCtrls();
    } else {
        ++_gen;
        _hideTimer.stop();
        _setCtrlsShown(true);
    }
    _rebuild();
}

void PathPlayerScreen::_resume() {
    // Does nothing while playing, so Resume can't turn into a pause the way a bare _toggle would.
    if (!_playing) _toggle();
}

// Moving by hand ends the play: _gen stops the loop, and the map goes to the new stop. A delta out
// of range is clamped in _arrive. A delta of 0, from a tap on the current marker, shows the leg
// into that stop again.
void PathPlayerScreen::_step(int delta) {
    ++_gen;
    _playing = false;
    // Paused: the controls stay in sight.
    _hideTimer.stop();
    _setCtrlsShown(true);
    _arrive(_idx + delta, true);
}

void PathPlayerScreen::_arrive(int target, bool animated) {
    const int count = int(_p.stops.size());
    if (count == 0) return;
    target = std::clamp(target, 0, count - 1);
    std::optional<int> startAt;
    // Chooses where the drawn leg begins. A neighbour is reached from the current stop, in either
    // direction: 3 to 4 draws that leg, and 3 to 2 draws it backwards. A jump has no leg of its
    // own, so from 5 to 2 the leg from 1 to 2 is drawn. Stop 0 and arrivals without animation have
    // none.
    if (animated && target > 0) startAt = std::abs(target - _idx) == 1 ? _idx : target - 1;
    _idx = target;
    if (!startAt) {
        _segFrom.reset();
        _segTo.reset();
        _segFromLabel.clear();
        _segToLabel.clear();
    } else {
        _segFrom = _p.stops[*startAt].pos;
        _segFromLabel = _p.stops[*startAt].place;
        _segTo = _p.stops[target].pos;
        _segToLabel = _p.stops[target].place;
        // A new number marks a new leg. _rebuild passes it to the segment layer along with the
        // leg, and rebuilds in between repeat the same number.
        ++_segKey;
    }
    mapMoveShowBoth(*_map, _segFrom, _p.stops[target].pos, 8, _inset());
    // Hides the old card until the map has moved: _rebuild shows a card only when _cardIdx equals
    // _idx. After 700 ms the timer sets it, unless another stop has become current meanwhile; then
    // that arrival's own timer does it.
    _cardIdx = -1;
    QTimer::singleShot(ppMsInt(700), this, [this, target] {
        if (_closed || _idx != target) return;
        _cardIdx = target;
        _rebuild();
    });
    _rebuild();
}

QCoro::Task<> PathPlayerScreen::_playLoop() {
    QPointer<PathPlayerScreen> self(this);
    const int mine = ++_gen;
    // The conditions for going on, tested after each wait, since anything may have happened during
    // it: the screen deleted, closed or paused, or a newer loop started. `self` has to be tested
    // first, as the other parts read through it.
    const auto goOn = [&self, mine] { return self && !self->_closed && self->_playing && self->_gen == mine; };
    const int count = int(_p.stops.size());
    // Playing from the last stop starts over: the old leg is dropped, the whole route is shown for
    // 700 ms, and the loop begins at stop 0.
    if (_idx >= count - 1) {
        _idx = 0;
        _segFrom.reset();
        _segTo.reset();
        _fitAll();
        _rebuild();
        auto pause = sleepFor(ppMs(700), this);
        if (!co_await pause) co_return;
        if (!goOn()) {
            if (self) emit self->loopEnded(mine);
            co_return;
        }
    }
    // Arrives at the starting stop without a leg, which brings up its card and moves the map
    // before the first dwell time is counted.
    _arrive(_idx, false);
    while (goOn()) {
        double waited = 0;
        // The dwell time is counted in ticks of 100 ms, about 20 for 2 seconds. Short ticks let a
        // pause take effect within one of them, and _dwell is read anew each time, so moving the
        // slider changes the wait already running. Tests shorten the ticks and not their number.
        while (waited < self->_dwell) {
            auto tick = sleepFor(ppMs(100), self.data());
            if (!co_await tick) co_return;
            if (!goOn()) break;
            waited += 0.1;
        }
        if (!goOn()) break;
        // The last stop has had its dwell time: playing ends and the controls come back, because
        // nothing else would bring them up without a touch.
        if (self->_idx >= int(self->_p.stops.size()) - 1) {
            self->_playing = false;
            self->_hideTimer.stop();
            self->_setCtrlsShown(true);
            self->_rebuild();
            break;
        }
        self->_arrive(self->_idx + 1, true);
        // Time for the map to travel. The card is due 700 ms into it, so the dwell time starts
        // about 300 ms after the card appears.
        auto travel = sleepFor(ppMs(1000), self.data());
        if (!co_await travel) co_return;
    }
    if (self) emit self->loopEnded(mine);
}

void PathPlayerScreen::_fitAll() {
    if (_p.stops.size() < 2) return;
    QList<GeoPoint> all;
    for (const PathStop& s : _p.stops) all << s.pos;
    const MapInsets in = _inset();
    // The margins add 60 to the top inset and 40 to the bottom one, so that the outer markers
    // clear the bars: 76 + 60 = 136 at the top, and up to 340 + 40 = 380 at the bottom.
    _map->fitBounds(all, QMarginsF(60, in.top + 60, 60, in.bottom + 40), 0, TileMapView::kMaxZoom);
}

// Each call starts the 3 seconds afresh, so the controls stay while the user keeps tapping. What
// happens when they run out is decided in the timer's handler.
void PathPlayerScreen::_showCtrls() {
    _hideTimer.stop();
    if (!_ctrlsShown) _setCtrlsShown(true);
    _hideTimer.start(ppMsInt(3000));
}

void PathPlayerScreen::_setCtrlsShown(bool shown) {
    // _ctrlsShown is the passing fade, while _ctrlsOn is the user's choice to have the bar at all.
    // They are kept apart so that fading in does not bring back a bar the user has switched off.
    if (shown == _ctrlsShown) return;
    _ctrlsShown = shown;
    _barAnim->stop();
    _barAnim->setDuration(ppMsInt(600));
    // Starts from the opacity of the moment, so a fade turned round half way goes back from there
    // and does not jump.
    _barAnim->setStartValue(_barFade->opacity());
    _barAnim->setEndValue(shown ? 1.0 : 0.0);
    _barAnim->start();
    // Faded out, the bar takes no touches.
    _bar->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    _rebuild();
}

// Opening the details pauses the play. A wide screen gets the side panel, which follows the
// current stop through _rebuild. A narrow one gets a bottom sheet whose body is built once for the
// stop of that moment.
void PathPlayerScreen::_openDetail() {
    ++_gen;
    _hideTimer.stop();
    _playing = false;
    _setCtrlsShown(true);
    if (_wideScr()) {
        _detailOpen = true;
        _rebuild();
        // Runs on the next turn of the event loop, by which time the screen may have closed, hence
        // the new check. With the panel open, _inset keeps its width free on the right. The zoom
        // is raised to 6 if it is lower and otherwise kept.
        QTimer::singleShot(0, this, [this] {
            if (_closed || _p.stops.isEmpty()) return;
            mapMoveShowBoth(*_map, std::nullopt, _p.stops[_idx].pos, std::max(_map->zoom(), 6.0), _inset());
        });
        return;
    }
    _rebuild();
    auto* sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("pathDetailSheet"));
    sheet->setFixedHeight(int(height() * 0.75));
    auto* col = new QVBoxLayout(sheet);
    col->setContentsMargins(0, 8, 0, 0);
    auto* handle = new QWidget(sheet);
    handle->setFixedSize(40, 4);
    handle->setAutoFillBackground(true);
    QPalette hp = handle->palette();
    hp.setColor(QPalette::Window, QColor(0xC8, 0xC8, 0xC8));
    handle->setPalette(hp);
    col->addWidget(handle, 0, Qt::AlignHCenter);
    auto* scroll = new QScrollArea(sheet);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(_detailBody(_idx, scroll));
    col->addWidget(scroll, 1);
    // Remembered so that _close and the destructor can end the sheet together with the screen.
    _sheet = sheet;
    (void)BottomSheet::open(this, sheet);
}

// Takes the first web address in the line and ends it at white space or a closing bracket, so an
// address given in brackets comes out without the bracket. A line without one gives nothing and is
// treated as a reference or as plain text.
std::optional<QString> PathPlayerScreen::_urlIn(const QString& line) {
    static const QRegularExpression re(QStringLiteral("https?://[^\\s)\\]」』]+"), QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(0);
}

// The word must open the line, apart from blanks, and be followed by the middle dot. "Follow · a
// title" is a reference, while "Follow the road" is not.
bool PathPlayerScreen::_isRefLine(const QString& line) {
    static const QRegularExpression re(QStringLiteral("^(?:따라가기|Follow)\\s*·"), QRegularExpression::UseUnicodePropertiesOption);
    return re.match(line.trimmed()).hasMatch();
}

void PathPlayerScreen::_openRef(const QString& line) {
    // Pauses first, so the journey does not run on while the user reads the reference.
    if (_playing) _toggle();
    if (_p.stops.isEmpty()) return;
    if (const auto& open = _p.stops[_idx].onOpenRef) open(line);
}

QCoro::Task<> PathPlayerScreen::_visitJournal(int index) {
    QPointer<PathPlayerScreen> self(this);
    if (_playing) _toggle();
    // The callback is copied into the coroutine, so it outlives the wait even if the screen is
    // deleted meanwhile. value() returns an empty stop for an index out of range, and its empty
    // callback ends the visit here.
    const std::function<QCoro::Task<>()> visit = _p.stops.value(index).onVisitJournal;
    if (!visit) co_return;
    try {
        QCoro::Task<> opened = visit();
        co_await opened;
    } catch (const std::exception& e) {
        debugLog("PATH", QStringLiteral("visit journal failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    if (self && !self->_closed) {
        // Forgetting which stop the panel shows makes _rebuild fill it again, so the stop's
        // details are read anew after the visit.
        self->_panelFor = -1;
        self->_rebuild();
    }
}

// Builds the scrolling part of the details, used by both the side panel and the bottom sheet. The
// widget belongs to `parent`, and an index out of range gives an empty body. The photo, place,
// event, sources and journal parts are left out when the stop has none.
QWidget* PathPlayerScreen::_detailBody(int index, QWidget* parent) {
    auto* body = new QWidget(parent);
    body->setObjectName(QStringLiteral("pathDetailBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 12, 16, 20);
    col->setSpacing(10);
    if (index < 0 || index >= _p.stops.size()) return body;
    const PathStop& stop = _p.stops[index];
    const int count = int(_p.stops.size());
    const QString photo = stop.photo.value_or(QString());
    QPixmap picture;
    if (photo.startsWith(QLatin1String("assets/"))) picture = ppAssetPicture(photo, 900);
    else if (!photo.isEmpty() && QFileInfo(photo).isFile()) picture = ppFilePicture(photo, 900);
    if (!picture.isNull()) {
        auto* frame = new QLabel(body);
        frame->setObjectName(QStringLiteral("pathDetailPhoto"));
        frame->setFixedHeight(240);
        frame->setAlignment(Qt::AlignCenter);
        frame->setAutoFillBackground(true);
        QPalette fp = frame->palette();
        fp.setColor(QPalette::Window, QColor::fromRgba(kPpSand));
        frame->setPalette(fp);
        // Fits the picture into the height of 240 and keeps its proportions: 900 by 675 becomes
        // 320 by 240. The width of 2000 is a loose upper bound that matters just for very flat
        // pictures.
        frame->setPixmap(picture.scaled(QSize(2000, 240), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        col->addWidget(frame);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(ppBadge(body, stop.num, count));
    auto* sub = ppLabel(body, "pathDetailSub", 12.5, QColor::fromRgba(kPpSlate));
    sub->setText(stop.sub);
    sub->setWordWrap(true);
    row->addWidget(sub, 1);
    col->addLayout(row);
    auto* title = ppLabel(body, "pathDetailTitle", 19 * 1.33, QColor::fromRgba(kPpInk), QFont::Black);
    title->setText(stop.title);
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(title);
    if (!stop.place.isEmpty()) {
        auto* placeRow = new QHBoxLayout;
        auto* pin = new QLabel(body);
        pin->setPixmap(ppIcon(QStringLiteral("place"), QColor::fromRgb(kPathViolet)).pixmap(18, 18));
        placeRow->addWidget(pin);
        auto* place = ppLabel(body, "pathDetailPlace", 14, QColor::fromRgb(kPathViolet), QFont::DemiBold);
        place->setText(stop.place);
        place->setWordWrap(true);
        placeRow->addWidget(place, 1);
        col->addLayout(placeRow);
    }
    if (!stop.event.isEmpty()) {
        auto* event = ppLabel(body, "pathDetailEvent", 14.5 * 1.33, QColor::fromRgba(kPpInk));
        event->setTextFormat(Qt::RichText);
        // The text is escaped before the line breaks are put in. The other way round the break
        // tags would be escaped too and shown as text, and without escaping, signs in the event
        // text would be read as markup.
        event->setText(QStringLiteral("<div style=\"line-height:170%\">") + stop.event.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
                       QStringLiteral("</div>"));
        event->setWordWrap(true);
        event->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(event);
    }
    const QStringList sources = stop.sources ? stop.sources() : QStringList();
    if (!sources.isEmpty()) {
        auto* head = ppLabel(body, "pathSourcesHead", 14, QColor::fromRgba(kPpInk), QFont::Bold);
        head->setText(koOrE(QStringLiteral("근거 자료"), QStringLiteral("Sources")) + QStringLiteral(" (") +
                      QString::number(sources.size()) + QStringLiteral(")"));
        col->addWidget(head);
        for (const QString& line : sources) {
            const std::optional<QString> url = _urlIn(line);
            QLabel* shown = nullptr;
            if (url) {
                // The opener and the address are copied into the tap handler, because it runs long
                // after this function and its local values are gone.
                const auto open = stop.onOpenUrl;
                const QString address = *url;
                // Only a web address goes out, and only through the caller's opener; playing goes on.
                shown = new PpLinkLine(body, [open, address] {
                    if (open) open(address);
                });
            } else if (_isRefLine(line) && stop.onOpenRef) {
                shown = new PpLinkLine(body, [this, line] { _openRef(line); });
            } else {
                shown = new QLabel(body);
                shown->setObjectName(QStringLiteral("pathSourcePlain"));
            }
            // PpLinkLine sets this object name in its constructor, and the underline and the
            // colour depend on it. Renaming it there alone would make links look like plain lines.
            const bool link = shown->objectName() == QLatin1String("pathSourceLink");
            shown->setFont(ppFont(12.5 * 1.33));
            QFont f = shown->font();
            f.setUnderline(link);
            shown->setFont(f);
            QPalette sp = shown->palette();
            sp.setColor(QPalette::WindowText, link ? QColor::fromRgb(kPathTeal) : QColor::fromRgba(kPpSlate));
            shown->setPalette(sp);
            shown->setWordWrap(true);
            shown->setText(QStringLiteral("· ") + line);
            shown->setProperty("sourceLine", line);
            col->addWidget(shown);
        }
    }
    if (stop.onVisitJournal) {
        auto* visit = new QPushButton(koOrE(QStringLiteral("나의 방문기"), QStringLiteral("My visit journal")), body);
        visit->setObjectName(QStringLiteral("pathVisitJournal"));
        QPalette vp = visit->palette();
        vp.setColor(QPalette::ButtonText, QColor::fromRgb(kPathTeal));
        visit->setPalette(vp);
        connect(visit, &QPushButton::clicked, this, [this, index] { (void)_visitJournal(index); });
        col->addWidget(visit, 0, Qt::AlignLeft);
    }
    col->addStretch(1);
    return body;
}

void PathPlayerScreen::_onMapReady() {
    if (_closed || _p.stops.isEmpty()) return;
    // From the first stop the whole route is shown. From a later stop the map goes straight to it
    // in the timer below. With a single stop _fitAll returns at once and the view set in the
    // constructor stays.
    if (_idx == 0 || _p.stops.size() < 2) _fitAll();
    QTimer::singleShot(0, this, [this] {
        if (_closed || _idx <= 0) return;
        mapMoveShowBoth(*_map, std::nullopt, _p.stops[_idx].pos, 9, _inset());
    });
    _rebuild();
    // The tiles are asked for again 700 and 1800 ms after the map is ready, unless the screen has
    // closed by then.
    for (const int ms : {700, 1800})
        QTimer::singleShot(ppMsInt(ms), this, [this] {
            if (_closed) return;
            ++_tileKey;
            _applyTiles();
        });
}

int PathPlayerScreen::_markerAt(const QPointF& at) const {
    const QList<std::pair<int, double>> order = markerOrder();
    // The top marker first: the current stop is drawn last.
    for (auto it = order.crbegin(); it != order.crend(); ++it) {
        const PathStop& s = _p.stops[it->first];
        // The radii are half the sides used in ppMarkerPicture, 20 for the current stop and 14 for
        // the others, and have to change with them. Where circles overlap, the one drawn on top
        // wins.
        const double r = (it->first == _idx ? 40 : 28) / 2.0;
        const QPointF p = _map->toScreen(s.pos.lat, s.pos.lng);
        if (std::hypot(at.x() - p.x(), at.y() - p.y()) <= r) return it->first;
    }
    return -1;
}

// Watches presses on the map without taking them: the event goes on to the map, so dragging still
// works. A release within 6 px of the press is a tap: moved by (3, 4) is 5 px and counts, (4, 5)
// is about 6.4 px and does not.
bool PathPlayerScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _map) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            _pressAt = mouse->position();
            if (!_ctrlsShown) _showCtrls();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && _pressAt) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF moved = mouse->position() - *_pressAt;
        _pressAt.reset();
        if (mouse->button() == Qt::LeftButton && std::hypot(moved.x(), moved.y()) < kPpTapSlop) {
            const int hit = _markerAt(mouse->position());
            // _step takes a distance, so the index that was hit is turned into one: marker 1
            // tapped at _idx 4 gives -3.
            if (hit >= 0) _step(hit - _idx);
            else _showCtrls();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PathPlayerScreen::keyPressEvent(QKeyEvent* event) {
    // Esc leaves, as every page does.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        _close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PathPlayerScreen::_close() {
    if (_closed) return;
    // Set before the rest, so a second call returns at once and the _rebuild calls and timers
    // still under way find the screen closed.
    _closed = true;
    ++_gen;
    _hideTimer.stop();
    _leaveFullScreen();
    if (_sheet) ModalOverlay::finishFrom(_sheet, {});
    StillShownGuard::markClosed(this);
    DeskNavigator* nav = DeskNavigator::of(this);
    QWidget* page = DeskNavigator::pageOf(this);
    // The page is popped only while it is on top and is not the home page, so closing can't remove
    // another page. Without a navigator the screen is closed as a widget of its own.
    if (nav && page && page != nav->home() && nav->top() == page) nav->pop();
    else if (!nav) close();
}

void PathPlayerScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_closed) _enterFullScreen();
    setFocus();
}

void PathPlayerScreen::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    _leaveFullScreen();
}

void PathPlayerScreen::_enterFullScreen() {
    QWidget* top = window();
    // A screen that is its own window is left as it is. A state already remembered means full
    // screen has been entered, and saving again would replace the real earlier state with the full
    // screen one.
    if (!top || top == this || _windowBefore) return;
    _window = top;
    _windowBefore = top->windowState();
    top->showFullScreen();
}

void PathPlayerScreen::_leaveFullScreen() {
    if (!_windowBefore) return;
    const Qt::WindowStates before = *_windowBefore;
    // Cleared before the window changes, so that a hide event arriving in the middle finds nothing
    // left to restore.
    _windowBefore.reset();
    if (!_window) return;
    // The state alone: a window that is closing is not shown again.
    _window->setWindowState(before);
}

void PathPlayerScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _layout();
}

// Places everything from the current size. It sets the title too, since the shortened text depends
// on the width. The card comes last, because it needs the map's new geometry.
void PathPlayerScreen::_layout() {
    const int w = width();
    const int h = height();
    _map->setGeometry(rect());
    _top->setGeometry(0, 0, w, 60);
    // The pill takes what the three round buttons leave, on one line.
    const int pillW = std::max(40, w - 20 - 3 * 40 - 3 * 8 - 28);
    _pill->setText(QFontMetrics(_pill->font()).elidedText(L10nService::instance().tE(QStringLiteral("Path")) + QStringLiteral(" · ") + _p.title,
                                                          Qt::ElideRight, pillW));
    const bool panel = _panel && _panel->isVisible();
    // The panel stands 10 px from the right edge and the controls end 12 px before it, which makes
    // the 22. Without a panel they keep the plain margin of 10.
    const int right = panel ? int(_detailW()) + 22 : 10;
    const int bottomH = _bottom->sizeHint().height();
    _bottom->setGeometry(10, h - 8 - bottomH, std::max(0, w - 10 - right), bottomH);
    if (panel) _panel->setGeometry(w - 10 - int(_detailW()), 70, int(_detailW()), std::max(0, h - 80));
    _top->raise();
    _bottom->raise();
    if (_panel) _panel->raise();
    _placeCard();
}

void PathPlayerScreen::_placeCard() {
    if (!_card || !_card->isVisible() || _card->forIndex < 0 || _card->forIndex >= _p.stops.size()) return;
    const GeoPoint pos = _p.stops[_card->forIndex].pos;
    const QPointF at = _map->toScreen(pos.lat, pos.lng);
    const int bw = int(_boxW());
    _card->setFixedWidth(std::max(60, bw));
    const int ch = std::min(190, _card->sizeHint().height());
    // The top edge is 26 px below the centre of the marker, 6 px clear of its radius of 20, plus
    // what is left of the entrance. The height follows the content up to 190.
    _card->setGeometry(int(at.x() - bw / 2.0 + _boxDx(pos)), int(at.y() + 26 + _card->rise()), std::max(60, bw), ch);
}

QWidget* PathPlayerScreen::_eventCard() {
    const PathStop& stop = _p.stops[_idx];
    // The old layout has to be deleted first, since a widget that has one does not accept another.
    // That leaves the labels in place, so they are deleted on their own below.
    delete _card->layout();
    // A copy: each delete takes the child out of the list being walked.
    const QObjectList kids = _card->children();
    for (QObject* child : kids)
        if (child->isWidgetType()) delete child;
    auto* row = new QHBoxLayout(_card);
    row->setContentsMargins(14, 12, 14, 14);
    row->setSpacing(12);
    if (stop.photo && !stop.photo->isEmpty()) {
        auto* thumb = new QLabel(_card);
        thumb->setObjectName(QStringLiteral("pathCardThumb"));
        thumb->setFixedSize(64, 80);
        thumb->setAlignment(Qt::AlignCenter);
        thumb->setAutoFillBackground(true);
        QPalette tp = thumb->palette();
        tp.setColor(QPalette::Window, QColor::fromRgba(kPpSand));
        thumb->setPalette(tp);
        if (stop.photo->startsWith(QLatin1String("assets/"))) {
            const QPixmap pm = ppAssetPicture(*stop.photo, 300);
            if (!pm.isNull()) thumb->setPixmap(pm.scaled(QSize(64, 80), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        row->addWidget(thumb, 0, Qt::AlignTop);
    }
    auto* col = new QVBoxLayout;
    col->setSpacing(4);
    col->addWidget(ppBadge(_card, stop.num, int(_p.stops.size())), 0, Qt::AlignLeft);
    auto* sub = ppLabel(_card, "pathCardSub", 12, QColor::fromRgba(kPpSlate));
    sub->setText(QFontMetrics(sub->font()).elidedText(stop.sub, Qt::ElideRight, std::max(40, int(_boxW()) - 120)));
    col->addWidget(sub);
    auto* title = ppLabel(_card, "pathCardTitle", 16, QColor::fromRgba(kPpInk), QFont::Bold);
    title->setText(stop.title);
    title->setWordWrap(true);
    col->addWidget(title);
    if (!stop.event.isEmpty()) {
        auto* event = ppLabel(_card, "pathCardEvent", 13, QColor::fromRgba(kPpInk));
        event->setText(stop.event);
        event->setWordWrap(true);
        col->addWidget(event);
    }
    col->addStretch(1);
    row->addLayout(col, 1);
    return _card;
}

// Brings the widgets in line with the state and may be called as often as needed: what is costly
// or animated is redone only when its stop or its playing state has changed. It needs a valid _idx
// whenever there are stops. The layout comes near the end because it depends on which parts are
// visible.
void PathPlayerScreen::_rebuild() {
    if (_closed) return;
    const int count = int(_p.stops.size());
    const bool ko = koreanUi();
    _satBtn->setIcon(ppIcon(_sat ? QStringLiteral("map") : QStringLiteral("satellite"), QColor::fromRgba(kPpInk)));
    _satBtn->setToolTip(_sat ? koOrE(QStringLiteral("지도로 보기"), QStringLiteral("Map view"))
                             : koOrE(QStringLiteral("위성으로 보기"), QStringLiteral("Satellite")));
    _ctrlBtn->setIcon(ppIcon(_ctrlsOn ? QStringLiteral("collapse") : QStringLiteral("tune"), QColor::fromRgba(kPpInk)));

    _bar->setVisible(_ctrlsOn);
    _prev->setEnabled(_idx >= 1);
    _next->setEnabled(_idx < count - 1);
    _play->setEnabled(count >= 2);
    _play->setIcon(ppIcon(_playing ? QStringLiteral("pause") : QStringLiteral("play"), QColor::fromRgb(kPathTeal)));
    _play->setToolTip(_playing ? koOrE(QStringLiteral("멈춤"), QStringLiteral("Pause"))
                               : koOrE(QStringLiteral("순서대로 이동"), QStringLiteral("Play")));
    const int whole = int(std::lround(_dwell));
    {
        // Setting the value would otherwise signal valueChanged during the rebuild, and its
        // handler can lead back into _rebuild.
        const QSignalBlocker quiet(_slider);
        _slider->setValue(whole);
    }
    _sliderLabel->setText(QString::number(whole) + (ko ? QStringLiteral("초") : QStringLiteral("s")));
    _eachLabel->setText(_tF(QStringLiteral("번호마다 ") + QString::number(whole) + QStringLiteral("초"), {whole}));
    // Stop and Resume exclude each other. At the last stop neither shows once playing has ended,
    // and the play button is then the way to start over.
    _stopBtn->setVisible(count >= 2 && _playing);
    _resumeBtn->setVisible(count >= 2 && !_playing && _idx < count - 1);

    // The segment of the last leg.
    if (_segFrom && _segTo)
        _seg->show(_segKey, {*_segFrom, *_segTo, QColor::fromRgb(kPathViolet), 900, _segFromLabel, _segToLabel});
    else
        _seg->clear();

    // The event card.
    const bool wideDetail = _detailOpen && _wideScr();
    if (count > 0 && _cardIdx == _idx) {
        // The card is filled and enters anew only for another stop or after being hidden. Without
        // this test a change of the slider, for one, would run the entrance again.
        if (_card->forIndex != _idx || !_card->isVisible()) {
            _eventCard();
            _card->forIndex = _idx;
            _card->show();
            _card->enter(ppMsInt(350));
        }
        _card->bordered = _detailOpen;
        _card->setDimmed(wideDetail, ppMsInt(400));
        _card->update();
    } else {
        _card->forIndex = -1;
        _card->hide();
    }

    // The details side panel.
    if (wideDetail && count > 0) {
        if (!_panel) {
            _panel = new QWidget(this);
            _panel->setObjectName(QStringLiteral("pathDetailPanel"));
            _panel->setAutoFillBackground(true);
            QPalette pp = _panel->palette();
            pp.setColor(QPalette::Window, QColor(255, 255, 255, 250));
            _panel->setPalette(pp);
        }
        // The header holds Stop or Resume, so the panel is rebuilt when the playing state changes
        // as well as the stop. Other rebuilds leave it alone, which keeps its scroll position and
        // selected text.
        if (_panelFor != _idx || _panel->property("playing").toBool() != _playing) {
            _panelFor = _idx;
            _panel->setProperty("playing", _playing);
            delete _panel->layout();
            for (QObject* child : _panel->children())
                if (child->isWidgetType()) child->deleteLater();
            auto* col = new QVBoxLayout(_panel);
            col->setContentsMargins(0, 6, 0, 0);
            auto* head = new QHBoxLayout;
            head->setContentsMargins(12, 0, 6, 0);
            auto* icon = new QLabel(_panel);
            icon->setPixmap(ppIcon(QStringLiteral("article"), QColor::fromRgb(kPathViolet)).pixmap(20, 20));
            head->addWidget(icon);
            auto* label = ppLabel(_panel, "pathDetailHead", 15, QColor::fromRgba(kPpInk), QFont::Bold);
            label->setText(koOrE(QStringLiteral("상세 설명"), QStringLiteral("Details")));
            head->addWidget(label, 1);
            if (_playing) {
                auto* stop = new QPushButton(koOrE(QStringLiteral("정지"), QStringLiteral("Stop")), _panel);
                stop->setObjectName(QStringLiteral("pathPanelStop"));
                QPalette sp = stop->palette();
                sp.setColor(QPalette::ButtonText, QColor::fromRgba(kPpRed));
                stop->setPalette(sp);
                connect(stop, &QPushButton::clicked, this, &PathPlayerScreen::_toggle);
                head->addWidget(stop);
            } else if (_idx < count - 1) {
                auto* resume = new QPushButton(koOrE(QStringLiteral("다시 진행"), QStringLiteral("Resume")), _panel);
                resume->setObjectName(QStringLiteral("pathPanelResume"));
                connect(resume, &QPushButton::clicked, this, &PathPlayerScreen::_resume);
                head->addWidget(resume);
            }
            auto* prev = ppBarButton(_panel, "pathPanelPrev", 20);
            prev->setIcon(ppIcon(QStringLiteral("prev"), QColor::fromRgba(kPpInk)));
            prev->setToolTip(koOrE(QStringLiteral("이전 번호"), QStringLiteral("Previous")));
            prev->setEnabled(_idx >= 1);
            connect(prev, &QToolButton::clicked, this, [this] { _step(-1); });
            head->addWidget(prev);
            auto* next = ppBarButton(_panel, "pathPanelNext", 20);
            next->setIcon(ppIcon(QStringLiteral("next"), QColor::fromRgba(kPpInk)));
            next->setToolTip(koOrE(QStringLiteral("다음 번호"), QStringLiteral("Next")));
            next->setEnabled(_idx < count - 1);
            connect(next, &QToolButton::clicked, this, [this] { _step(1); });
            head->addWidget(next);
            auto* close = ppBarButton(_panel, "pathPanelClose", 20);
            close->setIcon(ppIcon(QStringLiteral("close"), QColor::fromRgba(kPpInk)));
            close->setToolTip(koOrE(QStringLiteral("닫기"), QStringLiteral("Close")));
            connect(close, &QToolButton::clicked, this, [this] {
                _detailOpen = false;
                _rebuild();
            });
            head->addWidget(close);
            col->addLayout(head);
            auto* scroll = new QScrollArea(_panel);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            _panelBody = _detailBody(_idx, scroll);
            scroll->setWidget(_panelBody);
            col->addWidget(scroll, 1);
        }
        _panel->show();
    } else if (_panel) {
        _panel->hide();
        // Forgets the stop, so the panel is filled afresh when it opens again, even for the same
        // one.
        _panelFor = -1;
    }
    _map->update();
    _layout();
    emit rebuilt();
}

} // namespace zelvora
