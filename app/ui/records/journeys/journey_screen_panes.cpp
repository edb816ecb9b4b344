// The screen's panes as they are built: the top bar, the selected stop's card and the body, which holds
// the map over the stop list, or in full-screen map mode the map over the open detail boxes.
#include "ui/records/journeys/journey_screen.h"

#include "services/settings/l10n_service.h"
#include "ui/common/map/map_path_kit.h"
#include "ui/common/map/tile_map_view.h"
#include "ui/records/journeys/journey_markers_layer.h"
#include "ui/records/journeys/journey_row_delegate.h"
#include "ui/records/journeys/journey_stop_model.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace zelvora {

// Builds the bar as a child of the screen and returns it; placing it is left to the caller. The
// bar and its three tool buttons are kept in members so that other methods can reach them later,
// while the back button and the title stay local. The satellite and full-screen buttons get no
// text here, only the drawer button does.
QWidget* JourneyScreen::_topBar() {
    _bar = new QWidget(this);
    _bar->setObjectName(QStringLiteral("journeyBar"));
    _bar->setAttribute(Qt::WA_StyledBackground, true);
    _bar->setStyleSheet(QStringLiteral("#journeyBar{background:#FAF8F4;} QLabel{color:#1F3A44;font-weight:700;font-size:17px;}"
                                       "QToolButton{border:none;color:#1F3A44;padding:6px;}"));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(4, 6, 6, 6);
    auto* back = new QToolButton(_bar);
    back->setObjectName(QStringLiteral("journeyBack"));
    back->setText(QStringLiteral("‹"));
    connect(back, &QToolButton::clicked, this, [this] { _leave(); });
    row->addWidget(back);
    auto* title = new QLabel(_journey.title(), _bar);
    title->setObjectName(QStringLiteral("journeyTitle"));
    row->addWidget(title, 1);
    // Each call appends to the row, so the order of the calls is the order of the buttons from
    // left to right. The title before them has stretch 1 and takes the spare width, which pushes
    // them to the right edge.
    auto tool = [this, row](const char* name) {
        auto* b = new QToolButton(_bar);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
        return b;
    };
    _satBtn = tool("journeySat");
    connect(_satBtn, &QToolButton::clicked, this, [this] { _toggleSat(); });
    _fullBtn = tool("journeyFull");
    connect(_fullBtn, &QToolButton::clicked, this, [this] { _toggleFull(); });
    _drawerBtn = tool("journeyDrawerBtn");
    _drawerBtn->setText(QStringLiteral("☰"));
    _drawerBtn->setToolTip(pairText("연도별 목록", "List by year"));
    connect(_drawerBtn, &QToolButton::clicked, this, [this] { _openDrawer(); });
    return _bar;
}

// Makes the card's widgets with empty labels; `_buildBody` calls it for both modes with a
// different parent and stores the result in `_card`. The members set here point into the newest
// card. Of these pointers `_buildBody` resets only `_card`, so that is the one to test before
// using the labels and buttons.
QWidget* JourneyScreen::_stopCard(QWidget* parent) {
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("journeyStopCard"));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setStyleSheet(QStringLiteral("#journeyStopCard{background:white;border:1px solid #E4E0D6;}"
                                       "#journeyChip{color:#8A6D2F;font-size:12px;font-weight:700;background:rgba(185,154,91,38);"
                                       "padding:2px 6px;border-radius:8px;}"
                                       "#journeyCardName{font-size:16px;font-weight:700;color:#1F3A44;}"));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 8, 12, 8);
    col->setSpacing(4);
    auto* first = new QHBoxLayout;
    _chip = new QLabel(card);
    _chip->setObjectName(QStringLiteral("journeyChip"));
    _cardDates = new QLabel(card);
    _cardDates->setObjectName(QStringLiteral("journeyCardDates"));
    _prevBtn = new QToolButton(card);
    _prevBtn->setObjectName(QStringLiteral("journeyPrev"));
    _prevBtn->setText(QStringLiteral("‹"));
    _nextBtn = new QToolButton(card);
    _nextBtn->setObjectName(QStringLiteral("journeyNext"));
    _nextBtn->setText(QStringLiteral("›"));
    // `_sel` is read at the click, not when the card is built, so one connection serves every
    // selection: with `_sel` at 4 the two buttons ask for 3 and 5.
    connect(_prevBtn, &QToolButton::clicked, this, [this] { _goReveal(_sel - 1); });
    connect(_nextBtn, &QToolButton::clicked, this, [this] { _goReveal(_sel + 1); });
    first->addWidget(_chip);
    first->addWidget(_cardDates, 1);
    first->addWidget(_prevBtn);
    first->addWidget(_nextBtn);
    col->addLayout(first);
    _cardName = new QLabel(card);
    _cardName->setObjectName(QStringLiteral("journeyCardName"));
    _cardName->setWordWrap(true);
    col->addWidget(_cardName);
    _cardPlace = new QLabel(card);
    _cardPlace->setObjectName(QStringLiteral("journeyCardPlace"));
    auto* last = new QHBoxLayout;
    last->addWidget(_cardPlace, 1);
    auto* journal = new QPushButton(QStringLiteral("📝 ") + pairText("기록", "Journal"), card);
    journal->setObjectName(QStringLiteral("journeyCardJournal"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    connect(journal, &QPushButton::clicked, this, [this] { (void)_openBox(_sel); });
    last->addWidget(journal);
    col->addLayout(last);
    return card;
}

// Tears down whatever the body held and builds the panes for the current value of `_full`. The
// order matters: camera saved, old widgets released, pointers reset, then the new panes.
// Afterwards the members of the other mode are null, so `_list` is set only in list mode and
// `_boxCtl` only in full-screen mode.
void JourneyScreen::_buildBody() {
    // The map view is made anew with the mode; it starts where the last one left the camera.
    if (_map) {
        _lastCenter = GeoPoint{_map->centerLat(), _map->centerLng()};
        _lastZoom = _map->zoom();
    }
    // `deleteLater` leaves the child list unchanged during the loop, where a direct delete would
    // take entries out of it. It also lets a button of the body finish its own click before it
    // goes. The layout is a child too, but no widget, so it is skipped here.
    for (QObject* child : _body->children())
        if (child->isWidgetType()) static_cast<QWidget*>(child)->deleteLater();
    // A widget holds one layout at a time, so the old one must be gone before the new
    // `QVBoxLayout` is set on `_body`. On the first build this deletes null, which does nothing.
    delete _body->layout();
    _map = nullptr;
    _seg = nullptr;
    _card = nullptr;
    _list = nullptr;
    _hdrClip = nullptr;
    _header = nullptr;
    _backToList = nullptr;
    _closeDetails = nullptr;
    _boxCtl = nullptr;
    _mapBox = nullptr;
    _boxCol = nullptr;
    _boxKeys.clear();
    // The animations are children of the screen, not of the body, so the loop above does not reach
    // them. Deleting them at once keeps a running one from scrolling the new view.
    delete _boxAnim;
    _boxAnim = nullptr;
    delete _reveal;
    _reveal = nullptr;
    // An action still waiting was meant for the old map and is dropped with it.
    _pendingMap = nullptr;

    // Shared by both modes. It sets `_map` and `_seg`, so it has to run before the caller puts
    // `_map` into a layout.
    auto makeMap = [this](QWidget* parent) {
        _map = new TileMapView(parent);
        _map->setObjectName(QStringLiteral("journeyMap"));
        _map->setGround(QColor::fromRgb(0xE0E0E0));
        // Centre and zoom are remembered together above; the fixed values apply only while no
        // earlier map has left a camera.
        _map->moveTo(_lastCenter ? *_lastCenter : GeoPoint{32.9, 35.1}, _lastZoom ? *_lastZoom : 5);
        auto seg = std::make_unique<SegmentLayer>(_map);
        // The raw pointer is taken before the move, because the map owns the layer from then on.
        // `_seg` is therefore valid only as long as `_map` is.
        _seg = seg.get();
        _map->addLayer(std::move(seg));
        _map->addLayer(std::make_unique<JourneyMarkersLayer>(this));
        _map->installEventFilter(this);
        // Without tracking, Qt sends move events only while a button is held, and hovering would
        // go unnoticed.
        _map->setMouseTracking(true);
        _map->setFocusPolicy(Qt::StrongFocus);
        // The path button over the map's top-left corner; the player needs two placed stops.
        auto* path = new QPushButton(QStringLiteral("➜ ") + l10n().tE(QStringLiteral("Path")), _map);
        path->setObjectName(QStringLiteral("journeyPath"));
        path->setStyleSheet(QStringLiteral("QPushButton{background:rgba(47,111,126,230);color:white;font-weight:800;border:none;"
                                           "border-radius:12px;padding:4px 10px;} QPushButton:disabled{background:rgba(47,111,126,110);}"));
        // The button is in no layout, so its size and place are set by hand, after the style
        // sheet, whose padding counts in the size.
        path->adjustSize();
        path->move(8, 8);
        int placed = 0;
        for (const JourneyStop& s : _shown()) placed += s.mappable() ? 1 : 0;
        path->setEnabled(placed >= 2);
        connect(path, &QPushButton::clicked, this, [this] { _openPath(); });
        // The new layer knows nothing of the last segment, so it is handed over again under the
        // same key, and only when both ends are known.
        if (_segFrom && _segTo) _seg->show(_segKey, {*_segFrom, *_segTo, QColor::fromRgb(kPathViolet), 900, _segFromLabel, _segToLabel});
        connect(_map, &TileMapView::mapReady, this, [this] { _onMapReady(); });
        _applyTiles();
    };
    auto* col = new QVBoxLayout(_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (!_full) {
        _hdrClip = new QWidget(_body);
        _hdrClip->setObjectName(QStringLiteral("journeyHeaderClip"));
        // `_hdrClip` gets no layout, so nothing sizes or places `_header` in it automatically.
        // Being a child, the header is cut off at the clip's edges, which lets it show in part
        // when the clip is lower.
        _header = new QWidget(_hdrClip);
        _header->setObjectName(QStringLiteral("journeyHeader"));
        auto* hcol = new QVBoxLayout(_header);
        hcol->setContentsMargins(0, 0, 0, 0);
        hcol->setSpacing(0);
        makeMap(_header);
        hcol->addWidget(_map);
        if (!_shown().isEmpty()) {
            _card = _stopCard(_header);
            hcol->addWidget(_card);
        }
        col->addWidget(_hdrClip);
        _list = new QListView(_body);
        _list->setObjectName(QStringLiteral("journeyList"));
        // The scroll mode before the model: set after it, it lays out every row at once only to
        // keep the top row, and the first paint lays them out again.
        _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        _list->setUniformItemSizes(false);
        // The view does not own its model, so `_model` outlives each rebuild. It does not own the
        // delegate either, which is why that gets the list as its parent.
        _list->setModel(_model);
        _list->setItemDelegate(new JourneyRowDelegate(_list));
        _list->setFrameShape(QFrame::NoFrame);
        // The selected stop is `_sel`; the view's own selection would be a second state beside it.
        _list->setSelectionMode(QAbstractItemView::NoSelection);
        _list->setStyleSheet(QStringLiteral("QListView{background:#FAF8F4;}"));
        // Mouse events of a scroll area arrive at its viewport, so a filter on `_list` itself
        // would miss them.
        _list->viewport()->installEventFilter(this);
        // `clicked` carries the index but no position, hence the remembered press point.
        connect(_list, &QListView::clicked, this, [this](const QModelIndex& index) { _rowClicked(index, _listPressAt.toPoint()); });
        col->addWidget(_list, 1);
        _reveal = new QVariantAnimation(this);
        _reveal->setDuration(kRevealMs);
        _reveal->setEasingCurve(QEasingCurve::OutCubic);
        connect(_reveal, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (_list) _list->verticalScrollBar()->setValue(v.toInt());
        });
    } else {
        // One scroll view: the map as high as the body, then the open detail boxes.
        _boxCtl = new QScrollArea(_body);
        _boxCtl->setObjectName(QStringLiteral("journeyBoxScroll"));
        _boxCtl->setFrameShape(QFrame::NoFrame);
        _boxCtl->setWidgetResizable(true);
        _boxCtl->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* content = new QWidget(_boxCtl);
        content->setObjectName(QStringLiteral("journeyBoxContent"));
        _boxCol = new QVBoxLayout(content);
        _boxCol->setContentsMargins(0, 0, 0, 24);
        _boxCol->setSpacing(10);
        _mapBox = new QWidget(content);
        _mapBox->setObjectName(QStringLiteral("journeyFullBox"));
        auto* bcol = new QVBoxLayout(_mapBox);
        bcol->setContentsMargins(0, 0, 0, 0);
        makeMap(_mapBox);
        bcol->addWidget(_map);
        _boxCol->addWidget(_mapBox);
        _boxCtl->setWidget(content);
        col->addWidget(_boxCtl, 1);
        if (!_shown().isEmpty()) {
            // Here the card is in no layout but floats over the map inside `_mapBox`, so it needs
            // its geometry set by hand. In list mode it stands below the map in the header's
            // column.
            _card = _stopCard(_mapBox);
            _card->raise();
        }
        // No duration is set here, unlike for `_reveal`: `_scrollBoxesTo` takes its time as an
        // argument.
        _boxAnim = new QVariantAnimation(this);
        _boxAnim->setEasingCurve(QEasingCurve::OutCubic);
        connect(_boxAnim, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            if (_boxCtl) _boxCtl->verticalScrollBar()->setValue(v.toInt());
        });
        // Both buttons are children of `_body` outside its layout, so they lie over the scroll
        // area and do not move with it.
        _backToList = new QPushButton(_body);
        _backToList->setObjectName(QStringLiteral("journeyBackToList"));
        _backToList->setText(pairText("원래대로", "Back to list"));
        connect(_backToList, &QPushButton::clicked, this, [this] { _toggleFull(); });
        // Children made after their parent is shown stay hidden until told.
        _backToList->show();
        // Not shown here, unlike `_backToList`: made while the body is on screen, it stays hidden
        // until something calls `show()`.
        _closeDetails = new QPushButton(_body);
        _closeDetails->setObjectName(QStringLiteral("journeyCloseDetails"));
        _closeDetails->setText(QStringLiteral("✕ ") + pairText("상세 모두 닫기", "Close details"));
        connect(_closeDetails, &QPushButton::clicked, this, [this] {
            _openBoxes.clear();
            _rebuild();
        });
    }
}

} // namespace zelvora
