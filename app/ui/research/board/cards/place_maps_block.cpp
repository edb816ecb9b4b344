/*
 * Builds a card's map block from its place names and keeps it in step with the selected entry. One
 * function assembles the widgets for a single selection, and the stateful widget throws that block
 * away and builds a new one when a button or row is pressed, a focus request matches or a lookup
 * finds coordinates. The selection therefore lives in the index the widget keeps, not in the child
 * widgets. Lookups run one at a time in a coroutine that may outlast the widget, so it checks a
 * guarded pointer after each wait.
 */
#include "ui/research/board/cards/place_maps_block.h"

#include "services/research/board/place_geocode.h"
#include "services/research/board/research_cards.h"
#include "services/research/board/translit_names.h"
#include "services/shell/signal_wait.h"
#include "ui/common/map/tile_map_pins.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/cards/source_link_chips.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>

namespace zelvora {

namespace {

constexpr QRgb kFirstPlace = 0xFF7C4DFF;
constexpr QRgb kAccent = 0xFF4A148C;
constexpr QRgb kOtherRow = 0xFFB8BECB;
constexpr int kAreaHeight = 340;
// The name width in the rows is worked out from this, so the two change together.
constexpr int kSideWidth = 132;
constexpr double kMapZoom = 8;

QFont placeFont(double points, int weight) {
    QFont font;
    font.setPointSizeF(points);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Gives the fewest digits that read back as the same double, with a point whatever the locale:
// 37.5 becomes "37.5". The comma that joins latitude and longitude in the map link thus stays
// unambiguous.
QString decimal(double value) {
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// The entry number in a small filled circle.
class PlaceNumber : public QWidget {
  public:
    PlaceNumber(int number, QRgb colour, QWidget* parent) : QWidget(parent), _number(number), _colour(colour) {
        // The painted circle and the row's name width both count on these 18 pixels.
        setFixedSize(18, 18);
    }
    QRgb colour() const { return _colour; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_colour));
        p.drawEllipse(QRectF(0, 0, 18, 18));
        p.setPen(Qt::white);
        p.setFont(placeFont(8.5, 800));
        p.drawText(rect(), Qt::AlignCenter, QString::number(_number));
    }

  private:
    int _number;
    QRgb _colour;
};

// The side list, the rows and the place label paint their own backgrounds: a style sheet on
// them would polish every widget inside through the style-sheet style, most of the block's
// making and going.
void paintRounded(QWidget* widget, QRgb colour, double radius) {
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(colour));
    p.drawRoundedRect(QRectF(widget->rect()), radius, radius);
}

// One row of the side list, tinted when chosen; a press selects it.
class PlaceRow : public QFrame {
  public:
    PlaceRow(bool chosen, std::function<void()> onPress, QWidget* parent)
        : QFrame(parent), _chosen(chosen), _onPress(std::move(onPress)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (_chosen) paintRounded(this, qRgba(74, 20, 140, 36), 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // The release must still be inside the row, so dragging off before letting go selects
        // nothing. The callback comes last because it may replace the block this row belongs to.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onPress) _onPress();
    }

  private:
    bool _chosen;
    std::function<void()> _onPress;
};

// Fills itself with opaque white in its own paint event, so it needs no style sheet.
class SideList : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

// The alpha of 242 out of 255 lets a little of the map through behind the label.
class PlaceLabel : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override { paintRounded(this, qRgba(255, 255, 255, 242), 10); }
};

// The framed area clips its children to its rounded corners.
class RoundedArea : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QFrame::resizeEvent(event);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        // The mask follows the size, so it is made again on every resize; with an old one the area
        // would be cut to its former shape.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
};

// A paint device that keeps the first picture drawn on it and drops the rest: the drop shadow
// effect draws its blurred shadow first, then the widget's own picture over it.
class FirstPicture : public QPaintDevice {
  public:
    // Null until an image has been caught, which is also how the engine knows whether to take the
    // next one.
    QImage picture;
    // Top left corner of the caught image, in the coordinates it was drawn with.
    QPointF at;

    QPaintEngine* paintEngine() const override { return &_engine; }

  protected:
    // Reports a very large surface (1 << 20 is 1048576) at a pixel ratio of 1, so that the size
    // gives no reason to clip and the ratio adds no scaling to the position that is caught.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1 << 20;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        default:
            return 1 << 20;
        }
    }

  private:
    class Engine : public QPaintEngine {
      public:
        explicit Engine(FirstPicture& device) : QPaintEngine(QPaintEngine::AllFeatures), _device(device) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        // The widget's own picture arrives as a pixmap and is dropped here; only the shadow, which
        // comes as an image, is wanted.
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawImage(const QRectF& target, const QImage& image, const QRectF&, Qt::ImageConversionFlags) override {
            if (!_device.picture.isNull()) return;
            _device.picture = image;
            _device.at = target.topLeft();
        }
        Type type() const override { return QPaintEngine::User; }

      private:
        FirstPicture& _device;
    };
    // Mutable because paintEngine() is const yet must hand out a pointer that can be changed. The
    // engine refers back to this very object.
    mutable Engine _engine{*this};
};

// The stock drop shadow blurs its widget's picture again on every paint beneath it, and the map
// repaints as each tile comes; the label's picture stays the same, so its shadow is blurred once
// for each picture and drawn where and as the stock effect draws it.
class LabelShadow : public QGraphicsDropShadowEffect {
  public:
    using QGraphicsDropShadowEffect::QGraphicsDropShadowEffect;

  protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        // Padding to the effective bounding rectangle leaves room for the blur around the label.
        // The offset is where the padded picture starts in device coordinates.
        const QPixmap source = sourcePixmap(Qt::DeviceCoordinates, &offset, PadToEffectiveBoundingRect);
        if (source.isNull()) return;
        QImage picture = source.toImage();
        // The pixels are compared, not the position, so a label that only moves keeps its shadow.
        // The pixel ratio is checked separately, as the same pixels at another ratio cover a
        // different area.
        if (_shadow.isNull() || picture != _picture || picture.devicePixelRatio() != _picture.devicePixelRatio()) {
            FirstPicture caught;
            QPainter catcher(&caught);
            QGraphicsDropShadowEffect::draw(&catcher);
            catcher.end();
            // With nothing caught the stock effect paints directly and the stored pictures stay as
            // they were, so the next paint tries again.
            if (caught.picture.isNull()) return QGraphicsDropShadowEffect::draw(painter);
            _shadow = caught.picture;
            // Kept relative to the source's offset so it holds after a move: caught at x 4 with
            // offset 6 it is -2, and with a later offset of 20 the shadow is drawn at 18.
            _shadowAt = caught.at - QPointF(offset);
            _picture = std::move(picture);
        }
        const QTransform restore = painter->worldTransform();
        // The offsets are already device coordinates, so the world transform would be applied
        // twice if it stayed on; it is put back afterwards.
        painter->setWorldTransform(QTransform());
        painter->drawImage(QPointF(offset) + _shadowAt, _shadow);
        painter->drawPixmap(QPointF(offset), source, QRectF());
        painter->setWorldTransform(restore);
    }

  private:
    QImage _picture;
    QImage _shadow;
    QPointF _shadowAt;
};

// The label is a child of the map and lies over it outside any layout, so it sizes and places
// itself. The parent owns it, and the result may be ignored.
QWidget* overlayLabel(const RsMapEntry& entry, int number, QWidget* parent) {
    auto* label = new PlaceLabel(parent);
    label->setObjectName(QStringLiteral("rsPlaceMapLabel"));
    auto* row = new QHBoxLayout(label);
    row->setContentsMargins(8, 5, 10, 5);
    row->setSpacing(6);
    row->addWidget(new PlaceNumber(number, number == 1 ? kFirstPlace : kAccent, label));
    auto* name = new QLabel(rsName(entry.name), label);
    name->setObjectName(QStringLiteral("rsPlaceMapName"));
    name->setFont(placeFont(12.5, 800));
    row->addWidget(name);
    // Number 1 is the first entry of the list, so the tag does not follow the selection to other
    // entries.
    if (number == 1) {
        auto* main = new QLabel(rsKE(QStringLiteral("  · 대표 지명"), QStringLiteral("  · Main place")), label);
        main->setObjectName(QStringLiteral("rsPlaceMapMain"));
        main->setFont(placeFont(10.5, 700));
        QPalette palette = main->palette();
        palette.setColor(QPalette::WindowText, QColor::fromRgba(kFirstPlace));
        main->setPalette(palette);
        row->addWidget(main);
    }
    auto* shadow = new LabelShadow(label);
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 50));
    label->setGraphicsEffect(shadow);
    // Must come after all the children are in the row, since no layout above will size the label.
    label->adjustSize();
    label->move(10, 10);
    return label;
}

// The map of one entry: centred on it at zoom 8, its pin standing on the point.
TileMapView* entryMap(const RsMapEntry& entry, QWidget* parent) {
    auto* map = new TileMapView(parent);
    map->setObjectName(QStringLiteral("rsdmap_%1_%2_false").arg(entry.name, decimal(entry.ll.lat)));
    map->setCenter(entry.ll.lat, entry.ll.lng);
    map->setZoom(kMapZoom);
    auto pins = std::make_unique<TileMapPins>();
    pins->setLabelFont(placeFont(11.5, 800));
    pins->add({entry.ll.lat, entry.ll.lng, entry.name.isEmpty() ? QString() : rsName(entry.name)});
    // The map takes the pins over; they cannot be reached through this pointer afterwards.
    map->addLayer(std::move(pins));
    return map;
}

} // namespace

QWidget* rsPlaceMapsBlock(const QStringList& places, const QStringList& links, std::function<void(int)> select,
                          int selected, QWidget* parent) {
    const QList<RsMapEntry> entries = rsPlaceMapEntries(places, links);
    if (entries.isEmpty()) return nullptr;
    const int count = int(entries.size());
    // There is at least one entry here, so the range is valid. An index beyond the list lands on
    // the last entry: 5 with three entries gives 2.
    const int at = std::clamp(selected, 0, count - 1);
    // Captures by value because the buttons and rows call it long after this function has
    // returned. An empty callback makes every move do nothing.
    const auto moveTo = [select, count](int target) {
        if (select) select(std::clamp(target, 0, count - 1));
    };
    const RsMapEntry& entry = entries[at];

    auto* block = new QWidget(parent);
    block->setObjectName(QStringLiteral("rsPlaceMapsBlock"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    auto* icon = new QLabel(block);
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("map"), QColor::fromRgba(kAccent), 16, block->devicePixelRatioF()));
    header->addWidget(icon);
    auto* title = new QLabel(rsKE(QStringLiteral("지도 · %1곳").arg(count), QStringLiteral("Map · %1").arg(count)), block);
    title->setObjectName(QStringLiteral("rsPlaceMapsTitle"));
    title->setFont(placeFont(13, 800));
    header->addWidget(title);
    header->addStretch(1);
    auto* counter = new QLabel(QStringLiteral("%1 / %2").arg(at + 1).arg(count), block);
    counter->setObjectName(QStringLiteral("rsPlaceMapsCounter"));
    counter->setFont(placeFont(12, 400));
    header->addWidget(counter);
    column->addLayout(header);

    auto* area = new RoundedArea(block);
    area->setObjectName(QStringLiteral("rsPlaceMapsArea"));
    area->setFixedHeight(kAreaHeight);
    area->setFrameShape(QFrame::NoFrame);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    TileMapView* map = entryMap(entry, area);
    row->addWidget(map, 1);
    overlayLabel(entry, at + 1, map);
    auto* large = new QToolButton(map);
    large->setObjectName(QStringLiteral("rsPlaceMapsOpen"));
    large->setIcon(IconPainter::icon(IconFamily::compact, QStringLiteral("open_in_new"), QColor::fromRgba(kAccent), 18));
    large->setToolTip(rsKE(QStringLiteral("지도 크게 보기(앱 안 브라우저)"), QStringLiteral("Open large map (in-app browser)")));
    large->setFixedSize(34, 34);
    large->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,242);border:none;border-radius:17px;}"));
    // Built now and copied into the click handler, since the entry belongs to a list that ends
    // with this function. Latitude 37.5 and longitude 127 give "37.5,127".
    const QString mapLink = rsNamedMap(entry.name, decimal(entry.ll.lat) + QLatin1Char(',') + decimal(entry.ll.lng));
    QObject::connect(large, &QToolButton::clicked, large, [large, mapLink] { rsOpenLink(large->window(), mapLink); });
    // The button keeps to the top right corner as the map is laid out.
    struct Corner : QObject {
        QToolButton* button;
        Corner(QToolButton* b, QObject* parent) : QObject(parent), button(b) {}
        bool eventFilter(QObject* watched, QEvent* event) override {
            // A map 500 pixels wide puts the 34 pixel button at x = 456. Returning false lets the
            // map handle its resize as usual.
            if (event->type() == QEvent::Resize) button->move(static_cast<QWidget*>(watched)->width() - button->width() - 10, 10);
            return false;
        }
    };
    // Installed before the layout gives the map its size, so that first resize already places the
    // button. The map is the filter's parent and takes it along when it goes.
    map->installEventFilter(new Corner(large, map));

    if (count >= 2) {
        auto* side = new SideList(area);
        side->setObjectName(QStringLiteral("rsPlaceMapsSide"));
        side->setFixedWidth(kSideWidth);
        auto* list = new QVBoxLayout(side);
        list->setContentsMargins(4, 4, 4, 4);
        list->setSpacing(2);
        auto* up = new QToolButton(side);
        up->setObjectName(QStringLiteral("rsPlaceMapsUp"));
        up->setArrowType(Qt::UpArrow);
        up->setToolTip(rsKE(QStringLiteral("이전 지명"), QStringLiteral("Previous")));
        up->setEnabled(at > 0);
        up->setAutoRaise(true);
        // The index is fixed at building time, so stepping on from the new place relies on the
        // block being built again after each move.
        QObject::connect(up, &QToolButton::clicked, up, [moveTo, at] { moveTo(at - 1); });
        list->addWidget(up, 0, Qt::AlignHCenter);

        auto* scroll = new QScrollArea(side);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* rows = new QWidget(scroll);
        auto* rowList = new QVBoxLayout(rows);
        rowList->setContentsMargins(0, 0, 0, 0);
        rowList->setSpacing(2);
        for (int i = 0; i < count; ++i) {
            const bool chosen = i == at;
            auto* placeRow = new PlaceRow(chosen, [moveTo, i] { moveTo(i); }, rows);
            placeRow->setObjectName(QStringLiteral("rsPlaceMapsRow"));
            auto* line = new QHBoxLayout(placeRow);
            line->setContentsMargins(6, 5, 6, 5);
            line->setSpacing(6);
            // The chosen row's circle matches the one on the map label; every other row gets the
            // muted colour.
            const QRgb circle = chosen ? (i == 0 ? kFirstPlace : kAccent) : kOtherRow;
            line->addWidget(new PlaceNumber(i + 1, circle, placeRow), 0, Qt::AlignTop);
            const QFont font = placeFont(11.5, chosen ? 800 : 500);
            // At most two lines, the rest elided.
            const QString shownName = entries[i].name.isEmpty() ? QString() : rsName(entries[i].name);
            const QFontMetricsF metrics(font);
            // 132 less the list margins (4 + 4), the row margins (6 + 6), the circle, the spacing
            // and a further 4 leaves 84 pixels for the name.
            const double width = kSideWidth - 8 - 12 - 18 - 6 - 4;
            QString firstLine = shownName;
            QString secondLine;
            if (metrics.horizontalAdvance(shownName) > width) {
                // Drops one character at a time from the end until the rest fits, so the break can
                // fall inside a word. At least one character stays on the first line, however
                // narrow the space.
                int cut = int(shownName.size());
                while (cut > 1 && metrics.horizontalAdvance(shownName.left(cut)) > width) --cut;
                firstLine = shownName.left(cut);
                secondLine = metrics.elidedText(shownName.mid(cut), Qt::ElideRight, width);
            }
            auto* name = new QLabel(secondLine.isEmpty() ? firstLine : firstLine + QLatin1Char('\n') + secondLine, placeRow);
            name->setObjectName(QStringLiteral("rsPlaceMapsRowName"));
            name->setFont(font);
            line->addWidget(name, 1);
            rowList->addWidget(placeRow);
        }
        // Keeps a short list of rows at the top instead of spreading it over the height.
        rowList->addStretch(1);
        scroll->setWidget(rows);
        list->addWidget(scroll, 1);

        auto* down = new QToolButton(side);
        down->setObjectName(QStringLiteral("rsPlaceMapsDown"));
        down->setArrowType(Qt::DownArrow);
        down->setToolTip(rsKE(QStringLiteral("다음 지명"), QStringLiteral("Next")));
        down->setEnabled(at < count - 1);
        down->setAutoRaise(true);
        QObject::connect(down, &QToolButton::clicked, down, [moveTo, at] { moveTo(at + 1); });
        list->addWidget(down, 0, Qt::AlignHCenter);
        row->addWidget(side);
    }
    column->addWidget(area);
    return block;
}

RsPlaceMaps::RsPlaceMaps(QStringList places_, QStringList links_, std::shared_ptr<RsPlaceFocus> focusPlace, QString key_,
                         QWidget* parent)
    : QWidget(parent), places(std::move(places_)), links(std::move(links_)), key(std::move(key_)), _focus(std::move(focusPlace)) {
    setObjectName(key);
    _layout = new QVBoxLayout(this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _rebuild();
    // Only changes from now on are followed; a value set earlier is not read here. The connection
    // ends with this widget, while the shared pointer keeps the focus object alive until then.
    if (_focus) connect(_focus.get(), &RsPlaceFocus::changed, this, &RsPlaceMaps::_onFocus);
    (void)_fill();
}

RsPlaceMaps::~RsPlaceMaps() = default;

void RsPlaceMaps::_rebuild() {
    // The old block may be the one whose button is being pressed: it goes after the event.
    if (_block) {
        // Deletion waits for the event loop, so without hiding the old block would show beside the
        // new one until then.
        _block->hide();
        _block->deleteLater();
        _block = nullptr;
    }
    // The callback is stored in the block's widgets, so it holds a guarded pointer rather than a
    // bare one.
    QPointer<RsPlaceMaps> self(this);
    _block = rsPlaceMapsBlock(
        places, links,
        [self](int target) {
            if (!self) return;
            self->_index = target;
            self->_rebuild();
        },
        _index, this);
    // With no coordinates yet there is no block and the widget stays empty; a later lookup that
    // succeeds comes back here.
    if (_block) _layout->addWidget(_block);
}

void RsPlaceMaps::_onFocus() {
    // Clearing the value at the end emits the change signal again, and that nested call stops
    // here.
    if (!_focus || !_focus->value()) return;
    const QString wanted = *_focus->value();
    if (isVisible()) {
        // Counts only the places that have coordinates. With A unknown and B and C known, a
        // request for C gives 1, not 2.
        int position = 0;
        for (const QString& place : places) {
            if (!rsPlaceLLSync(place)) continue;
            if (place == wanted) {
                _index = position;
                _rebuild();
                break;
            }
            ++position;
        }
    }
    // Cleared even when nothing matched or the block is hidden. Setting an equal value emits
    // nothing, so without this a second request for the same place would go unnoticed.
    _focus->setValue(std::nullopt);
}

QCoro::Task<> RsPlaceMaps::_fill() {
    QPointer<RsPlaceMaps> self(this);
    // The coroutine's own copy, because the loop must not depend on a member of a widget that may
    // be gone when it resumes.
    const QStringList names = places;
    for (const QString& place : names) {
        // A world word never shows on the map: it is not searched either.
        if (rsIsWorldWord(place) || rsPlaceLLSync(place) || rsGeoCached(place)) continue;
        // The first place in the list with known coordinates goes along with the search, or none
        // when there is none yet. It is looked up afresh for each search.
        std::optional<RsLatLng> reference;
        for (const QString& other : names)
            if (const auto ll = rsPlaceLLSync(other)) {
                reference = ll;
                break;
            }
        QCoro::Task<std::optional<RsLatLng>> search = rsGeocode(place, reference);
        const std::optional<RsLatLng> found = co_await search;
        // The widget may have been deleted during the search, so this check must come before any
        // use of it.
        if (!self) co_return;
        if (found) self->_rebuild();
        // The pause follows every search, found or not, while places skipped above cost no time:
        // three searches add at least 3.3 seconds of waiting. A false result ends the whole run.
        QCoro::Task<bool> spaced = sleepFor(std::chrono::milliseconds(1100), self.data());
        const bool stayed = co_await spaced;
        if (!stayed || !self) co_return;
    }
}

} // namespace zelvora
