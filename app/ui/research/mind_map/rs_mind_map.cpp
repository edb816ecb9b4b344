/*
 * Shows one year or era as a side panel next to a zoomable plane of nodes, or next to an orbit
 * view in place of the plane. The map state holds what is open, focused, hovered and placed; a tap
 * or a panel button changes it and then calls build, which derives the lists again and remakes the
 * panel and the nodes. Hovering, dragging and zooming skip the build and adjust the nodes in
 * place. The view's transform lives in the state and in the plane: _applyTc carries it to the
 * plane, _tcFromPlane brings it back, and the _applying flag keeps the two from answering each
 * other.
 */
#include "ui/research/mind_map/rs_mind_map.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_resize_handle.h"
#include "ui/study/my_research_tree.h"
#include "ui/research/mind_map/mind_map_capture.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/mind_painter.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/mind_map/mm_node_look.h"
#include "ui/research/mind_map/rs_card_pictures.h"
#include "ui/research/orbit/rs_orbit_view.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QAccessibleWidget>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace zelvora {

namespace {

bool mmIsKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

// The one-letter kinds of a facet; a kind other than "e" or "p" reads as places.
QString mmKindWord(const QString& kind) {
    if (kind == QLatin1String("e")) return rsKE(QStringLiteral("사건"), QStringLiteral("events"));
    if (kind == QLatin1String("p")) return rsKE(QStringLiteral("인물"), QStringLiteral("people"));
    return rsKE(QStringLiteral("장소"), QStringLiteral("places"));
}

// The button is made without a parent, so the caller has to put it into a layout that gives it
// one.
QToolButton* mmIconButton(const QString& glyph, const QString& tip, const QString& name) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setStyleSheet(QStringLiteral("QToolButton{color:#00897B;font-size:18pt;}"));
    return b;
}

// A tappable row of the side panel.
class MmRow : public QFrame {
  public:
    explicit MmRow(std::function<void()> onTap) : _tap(std::move(onTap)) { setCursor(Qt::PointingHandCursor); }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only inside the row, so that a press can be called off by moving
        // away first. A row made with an empty function ignores the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap) _tap();
    }

  private:
    std::function<void()> _tap;
};

// The map's own widgets, then its nodes.
class MmMapAccessible : public QAccessibleWidget {
  public:
    explicit MmMapAccessible(RsMindMap* map) : QAccessibleWidget(map, QAccessible::Pane) {}
    // Indices run through the widget's own children first and then the nodes: with 3 children and
    // 5 nodes, index 3 is the first node, 7 the last and 8 gives null. child and indexOfChild must
    // keep to the same split.
    int childCount() const override { return QAccessibleWidget::childCount() + int(map()->nodesInOrder().size()); }
    QAccessibleInterface* child(int index) const override {
        const int own = QAccessibleWidget::childCount();
        if (index < own) return QAccessibleWidget::child(index);
        const QList<MmNodeItem*> nodes = map()->nodesInOrder();
        return index - own < nodes.size() ? map()->accessibleNode(nodes[index - own]->key()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int own = QAccessibleWidget::childCount();
        const QList<MmNodeItem*> nodes = map()->nodesInOrder();
        // Nodes are matched by interface pointer, so this relies on accessibleNode handing out the
        // same interface for a key each time.
        for (int i = 0; i < nodes.size(); ++i)
            if (map()->accessibleNode(nodes[i]->key()) == child) return own + i;
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        RsMindPlane* plane = map()->plane();
        if (plane && plane->isVisible()) {
            // The query comes in screen coordinates, while the plane looks up items in those of
            // its viewport.
            const QPoint at = plane->viewport()->mapFromGlobal(QPoint(x, y));
            if (plane->viewport()->rect().contains(at))
                for (QGraphicsItem* item : plane->items(at))
                    if (auto* node = dynamic_cast<MmNodeItem*>(item)) return map()->accessibleNode(node->key());
        }
        return QAccessibleWidget::childAt(x, y);
    }

  private:
    RsMindMap* map() const { return static_cast<RsMindMap*>(widget()); }
};

} // namespace

// --- map -----------------------------------------------------------------------------------------

double& RsMindMap::rsMindPanelW() {
    // One width for the process: a map opened later starts with the width the last one was dragged
    // to.
    static double w = 300;
    return w;
}

RsMindMap::RsMindMap(RsMindMapParams params, QWidget* parent) : QWidget(parent), _s(std::move(params)) {
    rsInstallAccessible<RsMindMap, MmMapAccessible>();
    setObjectName(QStringLiteral("rsMindMap"));
    // The state is set up before the widgets, since the callbacks wired below read it and the
    // build at the end derives from it.
    _s.initState();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _panel = new QWidget;
    _panel->setObjectName(QStringLiteral("mmPanel"));
    _panelCol = new QVBoxLayout(_panel);
    _panelCol->setContentsMargins(10, 10, 10, 10);
    _panel->setFixedWidth(int(std::lround(rsMindPanelW())));
    row->addWidget(_panel);
    QWidget* handle = rsResizeHandle([this](double dx) {
        // A step that is not a finite number would stay in the shared width for good, so it is
        // dropped. The sum is held between 200 and 700: 300 and a step of -150 give 200.
        if (!std::isfinite(dx)) return;
        rsMindPanelW() = std::clamp(rsMindPanelW() + dx, 200.0, 700.0);
        _panel->setFixedWidth(int(std::lround(rsMindPanelW())));
    });
    row->addWidget(handle);
    _main = new QWidget;
    _main->setObjectName(QStringLiteral("mmMain"));
    row->addWidget(_main, 1);
    _plane = new RsMindPlane(_main);
    _plane->setCanvas(QSizeF(kMindMapW, kMindMapH), kMindPanMargin);
    _plane->setScaleBounds(kMindScaleLo, kMindScaleHi);
    _plane->setWheelHandler([this](QWheelEvent* e) {
        e->accept();
        // The two factors are inverses, so one step each way brings the scale back to where it
        // was, unless a bound was met on the way.
        zoomAt(e->position(), wheelDy(*e) >= 0 ? 1 / 1.18 : 1.18);
    });
    // Trackpad pinches arrive at the viewport, not at this widget; eventFilter picks them up
    // there.
    _plane->viewport()->installEventFilter(this);
    _plane->setUnderlay([this] {
        // While a branch is dragged, its links within it move whole (drawn about the branch's
        // root) and those from it to the rest bend.
        _RsMindEdges edges, still, rigid, bending;
        // With no drag the links are one drawing. The drag set stays filled after a release, so
        // the split lasts until the nodes are placed anew.
        const bool split = !_dragSet.isEmpty();
        const QPointF root = _s._pos.value(_dragRoot, kMindHub);
        QRectF reach;
        for (const RsMindEdge& e : std::as_const(_s._edges)) {
            QColor c = e.colour;
            // A link is faint as soon as one of its ends is dimmed.
            if (_s.dimmed(e.from) || _s.dimmed(e.to)) c.setAlphaF(0.12);
            const QPointF a = e.from == QLatin1String("y") ? kMindHub : _s._pos.value(e.from, kMindHub);
            const _RsMindBranch b{a, _s._pos.value(e.to, kMindHub), c};
            // The full set is gathered during a drag as well, so the underlay has a whole drawing
            // and its key besides the parts.
            edges.branches.append(b);
            if (!split) continue;
            const bool from = _dragSet.contains(e.from), to = _dragSet.contains(e.to);
            if (from && to) {
                // Taken from the branch's root, these ends stay the same while the branch moves as
                // one: a root at (100, 50) and an end at (160, 90) give (60, 40), and so they do
                // after both move 10 to the right. The key of this part therefore holds through
                // the drag, and only rigidAt changes.
                rigid.branches.append({b.from - root, b.to - root, c});
                reach |= _RsMindEdges::curve(b.from - root, b.to - root).boundingRect();
            } else {
                (from || to ? bending : still).branches.append(b);
            }
        }
        // The key has to be read before the edges are moved into the painting function, which
        // leaves this variable without them. The same order holds for the parts below.
        const size_t key = edges.key();
        RsUnderlay u{[edges = std::move(edges)](QPainter& p) { edges.paint(p, {}); }, key, {}};
        if (split) {
            RsUnderlay::Split parts;
            parts.stillKey = still.key();
            parts.still = [still = std::move(still)](QPainter& p) { still.paint(p, {}); };
            if (!rigid.branches.isEmpty()) {
                parts.rigidKey = rigid.key();
                parts.rigid = [rigid = std::move(rigid)](QPainter& p) { rigid.paint(p, {}); };
                parts.rigidAt = root;
                // The stroke's width and its smoothing beyond the curves.
                parts.rigidBounds = reach.adjusted(-3, -3, 3, 3);
            }
            // These links have one end moving and one at rest, so their shape changes with each
            // step and they carry no key.
            parts.bending = [bending = std::move(bending)](QPainter& p) { bending.paint(p, {}); };
            parts.settled = _dragSettled;
            u.split = std::move(parts);
        }
        return u;
    });
    connect(_plane->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _moved(); });
    connect(_plane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _moved(); });
    connect(_plane, &RsMindPlane::rested, this, [this] { _prepareNear(); });
    _pictures = new RsCardPictures(this);
    _still = new QTimer(this);
    _still->setSingleShot(true);
    _still->setInterval(RsMindPlane::kGlideRestMs);
    // Each move starts the timer again, so the gesture ends only after the view has been still for
    // the whole interval. Cards without a picture are then painted whole once more.
    connect(_still, &QTimer::timeout, this, [this] { _pictures->setGesture(false); });
    connect(_pictures, &RsCardPictures::ready, this, [this](const QSet<size_t>& keys) {
        // Nodes that look the same share a key, so one finished picture may call for several nodes
        // to be repainted.
        for (MmNodeItem* node : std::as_const(_nodes))
            if (keys.contains(node->card()->key)) node->update();
    });
    auto host = std::make_shared<MmNodeHost>();
    // The nodes share this one host. It points into the map and its state, so the callbacks are of
    // use only while the map lives.
    host->state = &_s;
    host->hover = [this](const QString& key, bool on) { _hoverSet(key, on); };
    host->press = [this](const QString& key) { _dragStart(key); };
    host->drag = [this](const QString& key, QPointF d) { _dragBy(key, d); };
    host->release = [this] { _dragEnd(); };
    // The tap rebuilds the plane, which takes the node away.
    host->tap = [this](const QString& key) { QTimer::singleShot(0, this, [this, key] { _tap(key); }); };
    host->capture = [this](const QString& key, bool go) { _capture(key, go); };
    host->accessible = [this](const QString& key) { return accessibleNode(key); };
    _host = std::move(host);
    _centreBtn = new QPushButton(QStringLiteral("⌖ ") + rsKE(QStringLiteral("중앙으로"), QStringLiteral("Center")), _main);
    _centreBtn->setObjectName(QStringLiteral("mmCentre"));
    _centreBtn->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#00897B;border-radius:16px;padding:6px 14px;font-weight:800;}"));
    connect(_centreBtn, &QPushButton::clicked, this, &RsMindMap::centre);
    // The first build comes last: placing the nodes needs the plane, the pictures and the host,
    // and laying out the main area needs the button.
    build();
}

RsMindMap::~RsMindMap() { _s.dispose(); }

QList<MmNodeItem*> RsMindMap::nodesInOrder() const {
    QList<MmNodeItem*> out;
    if (_s._orbit) return out;
    // Goes by the order of placement, since the hash of nodes has none of its own. The list is
    // empty in the orbit view, where the nodes are not on show.
    for (const QString& key : _order)
        if (MmNodeItem* node = _nodes.value(key)) out.append(node);
    return out;
}

QAccessibleInterface* RsMindMap::accessibleNode(const QString& key) const {
    if (!_nodes.contains(key)) return nullptr;
    // The query is const, but the interface it makes may later tap the node, which changes the
    // map.
    auto* self = const_cast<RsMindMap*>(this);
    return _accessible.get(key, [self, key] {
        return new RsPaintedAccessible(
            self, key,
            [self](const QString& key) -> std::optional<RsPaintedItem> {
                const MmNodeItem* node = self->node(key);
                // The interface holds the key and not the node, as a build replaces the nodes
                // under the same keys. A key whose node is gone, or a hidden plane, yields no
                // item.
                if (!node || !self->plane()->isVisible()) return std::nullopt;
                RsPaintedItem item;
                item.name = node->name();
                // Set for event cards; the hub and the pills leave the date empty.
                item.description = node->look().date;
                item.rect = node->onScreen();
                item.state.focusable = true;
                item.state.focused = self->plane()->hasFocus() && self->plane()->scene()->focusItem() == node;
                item.state.hotTracked = self->state()._hover == key;
                return item;
            },
            [self](const QString& key) {
                // Put off like a tap with the pointer, since the build that follows takes the node
                // away. With the map as context, the call is dropped if the map goes first.
                if (self->node(key)) QTimer::singleShot(0, self, [self, key] { self->_tap(key); });
            });
    });
}

void RsMindMap::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // The nodes are drawn on the theme's ground; the scene takes a new palette after the widgets.
    if ((e->type() == QEvent::PaletteChange || e->type() == QEvent::StyleChange) && _plane)
        QTimer::singleShot(0, this, [this] {
            // The orbit view needs nothing here: going back to the map places the nodes anew, with
            // the palette of that moment.
            if (!_s._orbit) _placeNodes();
        });
}

QSizeF RsMindMap::_area() const {
    // The plane has no frame and no scroll bars, so its viewport is its whole size; the viewport
    // itself takes a new size only at the plane's own resize event, which comes later while the
    // map is first shown.
    const QSize vs = _plane->size();
    // Never below 1 in either direction, so that the layout does not get an empty area before the
    // first show.
    return QSizeF(std::max(1, vs.width()), std::max(1, vs.height()));
}

QString RsMindMap::topicLine() const { return _topic; }

void RsMindMap::build() {
    // Where the build puts the view is no gesture.
    const auto restore = qScopeGuard([this, building = std::exchange(_building, true)] { _building = building; });
    // Derived before the panel and the nodes, since both read the lists this fills.
    _s.derive();
    _buildPanel();
    _buildMain();
    QStringList parts;
    // The topic line is put together from the focus, the open facets and the opened people and
    // places. The hub as focus adds nothing to it, and a part with nothing to say is left out, so
    // an untouched map has an empty topic.
    if (_s._focus && *_s._focus != QLatin1String("y")) {
        const QString& f = *_s._focus;
        const QString name = f.startsWith(QLatin1String("c:")) ? tavirTrackLabel(f.mid(2)) : rsName(f.mid(2));
        parts.append(QStringLiteral("▶ ") + name);
    }
    if (!_s._facets.isEmpty()) {
        QStringList fs;
        for (const QString& f : std::as_const(_s._facets)) {
            const auto [t, kind] = _RsMindMapState::splitFacet(f);
            fs.append(tavirTrackLabel(t) + QStringLiteral(" (") + mmKindWord(kind) + QStringLiteral(")"));
        }
        parts.append(rsKE(QStringLiteral("펼침"), QStringLiteral("Open")) + QStringLiteral(": ") + fs.join(QStringLiteral(" · ")));
    }
    if (!_s._xp.isEmpty()) {
        QStringList xs;
        for (const QString& x : std::as_const(_s._xp)) xs.append(rsName(x.mid(2)));
        parts.append(xs.join(QStringLiteral(" · ")));
    }
    _topic = parts.join(QStringLiteral("   "));
    // The topic lies outside this widget and is set once the build has returned. The text is taken
    // along by value, and setting it only when it differs spares its listeners a change that is
    // none.
    QTimer::singleShot(0, this, [t = _topic] {
        if (rsMindTopic().text() != t) rsMindTopic().setText(t);
    });
}

void RsMindMap::_buildPanel() {
    if (_panelBody) {
        _panelCol->removeWidget(_panelBody);
        _panelBody->hide();
        // A build is often started by a button or a row of this very body, whose handler is still
        // running. Deleting it at once would pull the sender away, so it is hidden now and deleted
        // from the event loop.
        _panelBody->deleteLater();
    }
    _panelBody = new QWidget;
    auto* col = new QVBoxLayout(_panelBody);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    // Wraps a change of state so that the map is rebuilt right after it. Changes made without
    // this, or without a call to build, would not reach the panel.
    const auto rebuildAfter = [this](std::function<void()> change) {
        return [this, change] {
            change();
            build();
        };
    };

    auto* title = new QHBoxLayout;
    const bool era = _s.p.era.has_value();
    // The arrows step by one year, which has no meaning for an era, so they are made for a single
    // year only.
    if (!era) {
        auto* prev = mmIconButton(QStringLiteral("‹"), QString(), QStringLiteral("mmPrevYear"));
        connect(prev, &QToolButton::clicked, this, [this] {
            if (_s.p.onYear) _s.p.onYear(_s.p.year - 1);
        });
        title->addWidget(prev);
    }
    auto* block = new MmRow([this] {
        if (_s.p.onPickYear) _s.p.onPickYear();
    });
    block->setObjectName(QStringLiteral("mmTitleBlock"));
    auto* bl = new QVBoxLayout(block);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* t1 = new QLabel(era ? rsPhaseShown(*_s.p.era)
                              : (mmIsKo() ? QString::number(_s.p.year) + QStringLiteral("년") : QString::number(_s.p.year)));
    t1->setObjectName(QStringLiteral("mmTitle"));
    t1->setAlignment(Qt::AlignCenter);
    t1->setWordWrap(true);
    t1->setFont(mmUiFont(era ? 14 : 20, 900));
    t1->setStyleSheet(QStringLiteral("color:#00897B;"));
    QString sub;
    const QString n = QString::number(_s.p.events->size());
    if (!era) {
        // A single year also names the phase it falls in, looked up from the year alone with month
        // and day left empty.
        sub = rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + QLatin1Char(' ') + n + QStringLiteral(" · ") +
              rsPhaseShown(rsPhaseForYmd(QString::number(_s.p.year), QString(), QString()));
    } else {
        // The wording tells whether the era was narrowed to chosen years or is counted as a whole.
        sub = (rsMmYearsFor(_s.p.era) ? rsKE(QStringLiteral("선택한 해 · 사건"), QStringLiteral("Selected years · events"))
                                      : rsKE(QStringLiteral("시대 전체 · 사건"), QStringLiteral("Whole era · events"))) +
              QLatin1Char(' ') + n;
    }
    auto* t2 = new QLabel(sub);
    t2->setObjectName(QStringLiteral("mmSubtitle"));
    t2->setAlignment(Qt::AlignCenter);
    // An era's name is often wider than the panel.
    t2->setWordWrap(true);
    t2->setFont(mmUiFont(10.5, 400));
    t2->setStyleSheet(QStringLiteral("color:palette(placeholder-text);"));
    bl->addWidget(t1);
    bl->addWidget(t2);
    title->addWidget(block, 1);
    if (!era) {
        auto* next = mmIconButton(QStringLiteral("›"), QString(), QStringLiteral("mmNextYear"));
        connect(next, &QToolButton::clicked, this, [this] {
            if (_s.p.onYear) _s.p.onYear(_s.p.year + 1);
        });
        title->addWidget(next);
    }
    col->addLayout(title);

    // Wraps on a narrow panel rather than cutting the buttons' words.
    auto* toolsBox = new QWidget;
    auto* tools = new FlowLayout(toolsBox, 4, 4);
    tools->setContentsMargins(0, 0, 0, 0);
    auto* openAll = new QPushButton(rsKE(QStringLiteral("트리 모두 펴기"), QStringLiteral("Open all")));
    openAll->setObjectName(QStringLiteral("mmOpenAll"));
    openAll->setFlat(true);
    connect(openAll, &QPushButton::clicked, this, rebuildAfter([this] { _s.openAll(); }));
    auto* clear = new QPushButton(rsKE(QStringLiteral("맵 비우기"), QStringLiteral("Clear map")));
    clear->setObjectName(QStringLiteral("mmClear"));
    clear->setFlat(true);
    connect(clear, &QPushButton::clicked, this, rebuildAfter([this] { _s.clearMap(); }));
    // The style's wide padding would not leave the panel room for both.
    for (QPushButton* b : {openAll, clear})
        b->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 6px; }"));
    tools->addWidget(openAll);
    tools->addWidget(clear);
    auto* orbit = mmIconButton(_s._orbit ? QStringLiteral("✺") : QStringLiteral("◎"),
                               _s._orbit ? rsKE(QStringLiteral("마인드맵으로"), QStringLiteral("Mind map"))
                                         : rsKE(QStringLiteral("궤도 보기 (1844 궤도처럼)"), QStringLiteral("Orbit view")),
                               QStringLiteral("mmOrbit"));
    connect(orbit, &QToolButton::clicked, this, rebuildAfter([this] { _s._orbit = !_s._orbit; }));
    auto* close = mmIconButton(QStringLiteral("✕"), rsKE(QStringLiteral("마인드맵 닫기"), QStringLiteral("Close mind map")),
                               QStringLiteral("mmClose"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (_s.p.onClose) _s.p.onClose();
    });
    auto* reset = mmIconButton(QStringLiteral("↺"), rsKE(QStringLiteral("배치 처음대로"), QStringLiteral("Reset layout")),
                               QStringLiteral("mmReset"));
    connect(reset, &QToolButton::clicked, this, rebuildAfter([this] { _s.resetLayout(); }));
    tools->addWidget(orbit);
    tools->addWidget(close);
    tools->addWidget(reset);
    col->addWidget(toolsBox);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(3);
    if (_s._cats.isEmpty()) {
        auto* none = new QLabel(rsKE(QStringLiteral("이 해에는 사건이 없습니다"), QStringLiteral("No events in this year")));
        none->setObjectName(QStringLiteral("mmNoEvents"));
        none->setAlignment(Qt::AlignCenter);
        none->setFont(mmUiFont(12, 400));
        rows->addWidget(none);
    }
    for (const QString& t : std::as_const(_s._cats)) {
        const QColor c = _s.colorOf(t);
        const bool open = _s._tree.contains(t);
        auto* cat = new MmRow(rebuildAfter([this, t] { _s.toggleTree(t); }));
        cat->setObjectName(QStringLiteral("mmCat"));
        cat->setProperty("track", t);
        QColor bg = c;
        bg.setAlphaF(open ? 0.16 : 0.07);
        // The selector by object name keeps the background and border on the row; without it the
        // labels inside would take them too. The colour is written with its alpha, which makes an
        // open category stronger than a closed one.
        cat->setStyleSheet(QStringLiteral("#mmCat{background:%1;border-radius:8px;border-left:4px solid %2;}")
                               .arg(bg.name(QColor::HexArgb), c.name()));
        auto* cr = new QHBoxLayout(cat);
        cr->setContentsMargins(8, 4, 8, 4);
        auto* chev = new QLabel(open ? QStringLiteral("⌄") : QStringLiteral("›"));
        chev->setStyleSheet(QStringLiteral("color:%1;font-size:14pt;").arg(c.name()));
        auto* label = new QLabel(tavirTrackLabel(t));
        label->setFont(mmUiFont(12.5, 800));
        auto* count = new QLabel(QString::number(_s._by.value(t).size()));
        count->setFont(mmUiFont(11, 800));
        count->setStyleSheet(QStringLiteral("color:%1;").arg(c.name()));
        cr->addWidget(chev);
        cr->addWidget(label, 1);
        cr->addWidget(count);
        rows->addWidget(cat);
        if (!open) continue;
        struct Facet {
            QString kind;
            QString label;
            QString icon;
            QColor colour;
            qsizetype count;
        };
        // The rows of an open category. The counts come from the state: the events of the
        // category, and the people and places found for it.
        const Facet facets[] = {
            {QStringLiteral("e"), rsKE(QStringLiteral("사건"), QStringLiteral("Events")), QStringLiteral("🗒"), c, _s._by.value(t).size()},
            {QStringLiteral("p"), rsKE(QStringLiteral("인물"), QStringLiteral("People")), QStringLiteral("👤"), kMindPerson, _s._peopleOf(t).size()},
            {QStringLiteral("l"), rsKE(QStringLiteral("장소"), QStringLiteral("Places")), QStringLiteral("📍"), kMindPlace, _s._placesOf(t).size()},
        };
        for (const Facet& f : facets) {
            const bool on = _s.isFacetOpen(t, f.kind);
            const bool none = f.count == 0;
            // A facet with nothing in it gets an empty function and is disabled, so it stays
            // visible with its 0 but cannot be opened.
            auto* fr = new MmRow(none ? std::function<void()>() : rebuildAfter([this, t, k = f.kind] { _s._toggleFacet(t, k); }));
            fr->setObjectName(QStringLiteral("mmFacet"));
            fr->setProperty("facet", t + QLatin1Char('|') + f.kind);
            fr->setEnabled(!none);
            auto* h = new QHBoxLayout(fr);
            h->setContentsMargins(30, 1, 8, 1);
            const QString col2 = none ? QStringLiteral("palette(mid)") : f.colour.name();
            auto* box = new QLabel(on ? QStringLiteral("☑") : QStringLiteral("☐"));
            box->setStyleSheet(QStringLiteral("color:%1;font-size:13pt;").arg(col2));
            auto* ic = new QLabel(f.icon);
            ic->setStyleSheet(QStringLiteral("color:%1;").arg(col2));
            auto* fl = new QLabel(f.label);
            fl->setFont(mmUiFont(11.5, on ? 800 : 500));
            if (none) fl->setStyleSheet(QStringLiteral("color:palette(mid);"));
            auto* fc = new QLabel(QString::number(f.count));
            fc->setFont(mmUiFont(11, 800));
            fc->setStyleSheet(QStringLiteral("color:%1;").arg(col2));
            h->addWidget(box);
            h->addWidget(ic);
            h->addWidget(fl, 1);
            h->addWidget(fc);
            rows->addWidget(fr);
        }
        rows->addSpacing(4);
    }
    // Takes up the spare height, so that a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    _panelCol->addWidget(_panelBody);
}

// Shows either the orbit view or the plane and hides or drops the other. The nodes are remade on
// each build of the plane, while the orbit view is kept as long as its key stays the same.
void RsMindMap::_buildMain() {
    if (_s._orbit) {
        _plane->hide();
        _centreBtn->hide();
        const QString key = QStringLiteral("mmorb_") + _s._ck() + QString::number(_s._facets.size());
        if (!_orbitView || key != _orbKey) {
            if (_orbitView) _orbitView->deleteLater();
            RsOrbitViewParams op;
            auto evs = std::make_shared<RsEventList>();
            QSet<QString> open;
            // Facets are reduced to their categories, so two open facets of one category count
            // once. With none open, the set is empty and the events all go in.
            for (const QString& f : std::as_const(_s._facets)) open.insert(_RsMindMapState::splitFacet(f).first);
            for (const auto& e : *_s.p.events)
                if (open.isEmpty() || open.contains(e->track)) evs->append(e);
            op.events = evs;
            op.colorOf = _s.p.colorOf;
            op.onOpen = _s.p.onOpen;
            op.cardOf = _s.p.cardOf;
            op.pivotYear = _s.p.year;
            _orbitView = new RsOrbitView(std::move(op), _main);
            _orbitView->setObjectName(QStringLiteral("mmOrbitView"));
            _orbKey = key;
        }
        _orbitView->setGeometry(_main->rect());
        _orbitView->show();
        return;
    }
    if (_orbitView) {
        _orbitView->deleteLater();
        _orbitView = nullptr;
        // Without this, coming back with the same key would rest on the null check alone to make a
        // new view.
        _orbKey.clear();
    }
    _plane->show();
    _centreBtn->show();
    // The plane takes its size first, since _area reads it for the layout and the transform below.
    _plane->setGeometry(_main->rect());
    _placeNodes();
    _s.layoutArea(_area());
    _applyTc();
    _centreBtn->adjustSize();
    // Keeps 14 free on the right and below: in an area of 800 by 600, a button of 100 by 32 stands
    // at (686, 554).
    _centreBtn->move(_main->width() - 14 - _centreBtn->width(), _main->height() - 14 - _centreBtn->height());
    // The button and the plane are siblings, so it has to be raised to stay above the plane.
    _centreBtn->raise();
}

void RsMindMap::_placeNodes() {
    // The items go together with the hashes that point to them and with the drag: a drag set kept
    // past this point would speak of nodes from the former build. The hover is kept in the state
    // and put back further down.
    _plane->clearItems();
    _dragRoot.clear();
    _dragSet.clear();
    _dragSettled = false;
    _nodes.clear();
    _z.clear();
    // This order gives both the stacking and the order in which assistive tools meet the nodes:
    // the hub at z 1, then categories, people, places, and the events on top.
    QStringList keys{QStringLiteral("y")};
    for (const QString& t : std::as_const(_s._cats)) keys.append(QStringLiteral("c:") + t);
    keys += _s._people;
    keys += _s._places;
    keys += _s._evOrder;
    _order = keys;
    // What was asked for ahead belonged to the former nodes, whose looks may have changed.
    _preparedReach = QRectF();
    // The nodes' ground and ink are the theme's, as a widget in the scene would take them.
    const QPalette palette = _plane->scene()->palette();
    double z = 1;
    for (const QString& k : keys) {
        auto* node = new MmNodeItem(_host, _pictures, k, mmNodeLook(_s, k, palette));
        _z.insert(k, z);
        _plane->addCardItem(node, QPointF(), z++);
        // The item copies pictures of its own; a cache of Qt's would only be a second copy.
        node->setCacheMode(QGraphicsItem::NoCache);
        // Stored before it is placed, because _placeNode finds the node by its key.
        _nodes.insert(k, node);
        if (k != QLatin1String("y") && _s.dimmed(k)) node->setOpacity(0.14);
        _placeNode(k);
    }
    // A rebuild under a resting pointer makes new nodes, so the hovered one is lifted and shown at
    // full strength again, without a fade. A hovered key that no longer has a node is passed over.
    if (_s._hover && _nodes.contains(*_s._hover)) {
        MmNodeItem* hovered = _nodes.value(*_s._hover);
        hovered->setZValue(1e6);
        hovered->setOpacity(1);
        hovered->setHovered(true);
    }
    _plane->updateUnderlay();
    _prepareNear();
}

void RsMindMap::_placeNode(const QString& key) {
    MmNodeItem* node = _nodes.value(key);
    if (!node) return;
    const QPointF c = key == QLatin1String("y") ? kMindHub : _s._pos.value(key, kMindHub);
    // The state keeps centres while an item is placed by its top-left corner: the 140 by 140 hub
    // centred on (500, 300) would go to (430, 230). A key without a position falls back on the
    // hub's centre.
    node->setPos(c - QPointF(node->look().size.width(), node->look().size.height()) / 2.0);
}

void RsMindMap::_moved() {
    // Runs before the checks below, so the state knows the new view whoever moved it; while
    // _applying is set, it leaves the state as it is.
    _tcFromPlane();
    // A pan or a zoom: what comes into sight is not laid out here until it rests.
    if ((!_applying && !_building) || _plane->gliding()) {
        _pictures->setGesture(true);
        _still->start();
    }
    _prepareNear();
}

void RsMindMap::_prepareNear() {
    // A zoom asks for the pictures of what it shows itself, and for the rest once it rests.
    if (!_plane->isVisible() || _nodes.isEmpty() || _plane->gliding()) return;
    const QRect view = _plane->viewport()->rect();
    // Pictures are kept per device scale, so the screen's pixel ratio belongs in it: a map scale
    // of 0.5 on a screen with ratio 2 asks for scale 1.
    const double scale = _plane->scale() * _plane->viewport()->devicePixelRatio();
    const QRectF shownNow = _plane->mapToScene(view).boundingRect();
    // Asked for already while the view stays half a view inside what was asked for.
    const QRectF inner = _preparedReach.adjusted(shownNow.width() / 2, shownNow.height() / 2, -shownNow.width() / 2,
                                                 -shownNow.height() / 2);
    // For a view 1000 wide the reach is 3000 wide, and half a view off each side leaves 2000. The
    // view can thus pan by 500 either way before pictures are asked for again. A changed scale
    // asks at once.
    if (scale == _preparedScale && inner.contains(shownNow)) return;
    const QRectF reach = _plane->mapToScene(view.adjusted(-view.width(), -view.height(), view.width(), view.height())).boundingRect();
    _preparedReach = reach;
    _preparedScale = scale;
    // The nearest first.
    const QPointF mid = shownNow.center();
    QList<std::pair<double, const MmNodeItem*>> near;
    for (const MmNodeItem* node : std::as_const(_nodes)) {
        // The whole node counts, so one that only touches the reach is prepared too.
        const QRectF at = node->sceneBoundingRect();
        if (at.intersects(reach)) near.append({QLineF(at.center(), mid).length(), node});
    }
    // The pictures are queued in the order of this list, so those nearest to the middle of the
    // view come in first.
    std::sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<RsCardPictures::CardPtr> cards;
    cards.reserve(near.size());
    for (const auto& [distance, node] : std::as_const(near)) cards.append(node->card());
    _pictures->prepare(cards, scale);
}

void RsMindMap::_applyTc() {
    // Setting the transform and the centre moves the scroll bars, which report whole numbers. With
    // the flag set, _tcFromPlane does not write those rounded values over the exact transform.
    _applying = true;
    const double s = _s._scale();
    // A new scale while the map is shown is a zoom step: the cards show their pictures, scaled,
    // instead of being drawn anew at each step.
    if (s != _plane->scale() && _plane->isVisible()) _plane->glide();
    // The plane takes the scale alone; the shift follows from the point it is centred on.
    _plane->setTransform(QTransform::fromScale(s, s));
    bool ok = false;
    // Finds the map point under the middle of the view: with scale 2, a shift of (-100, -50) and a
    // view of 800 by 600, the middle (400, 300) maps to (250, 175). A transform that cannot be
    // inverted leaves the centre as it is.
    const QPointF mid = _s._tc.inverted(&ok).map(QPointF(_area().width() / 2, _area().height() / 2));
    if (ok) _plane->centreOn(mid);
    _applying = false;
}

void RsMindMap::_tcFromPlane() {
    if (_applying || _s._orbit) return;
    const double s = _plane->scale();
    const QPointF m = _plane->centre();
    // The inverse of _applyTc: a centre of (250, 175) at scale 2 in a view of 800 by 600 gives
    // (400, 300) - (500, 350), a shift of (-100, -50) again.
    const QPointF t = QPointF(_area().width() / 2, _area().height() / 2) - m * s;
    _s._tc = QTransform(s, 0, 0, s, t.x(), t.y());
}

void RsMindMap::zoomAt(QPointF at, double factor) {
    // The state works out the new transform about the given point and the plane only follows.
    // Zooming the plane directly would leave the state to be read back from rounded scroll bars.
    _s.zoomAt(at, factor, _area());
    _applyTc();
}

void RsMindMap::centre() {
    _s.centre(_area());
    _applyTc();
}

// The hub drops the focus, a category toggles its events, a person or a place opens or closes.
// These change what stands on the map and end in a build.
void RsMindMap::_tap(const QString& key) {
    if (key == QLatin1String("y")) {
        _s._focus.reset();
    } else if (key.startsWith(QLatin1String("c:"))) {
        _s._toggleFacet(key.mid(2), QStringLiteral("e"));
    } else if (key.startsWith(QLatin1String("e:"))) {
        // An event opens through the callback and leaves the map as it is, hence the return before
        // the build. A key whose event is gone gives null and does nothing.
        const auto ev = _s._evNodes.value(key).event;
        if (ev && _s.p.onOpen) _s.p.onOpen(ev);
        return;
    } else {
        _s._toggleXp(key);
    }
    build();
}

void RsMindMap::_hoverSet(const QString& key, bool on) {
    if (on) {
        // At most one node is hovered: entering a node first puts the one before back to its rest
        // state, even if its leave has not come yet.
        if (_s._hover && *_s._hover != key) _hoverSet(*_s._hover, false);
        _s._hover = key;
    } else {
        // A leave that arrives after another node was entered, or after the hover was cleared,
        // must not reset the present one.
        if (_s._hover != key) return;
        _s._hover.reset();
    }
    MmNodeItem* node = _nodes.value(key);
    if (!node) return;
    node->setHovered(on);
    // Lifted above its neighbours while hovered, then put back to the place in the stack that
    // _placeNodes noted for it.
    node->setZValue(on ? 1e6 : _z.value(key, 1));
    const double to = on || !_s.dimmed(key) ? 1.0 : 0.14;
    // No start value is set, so the fade begins at the present opacity and a quick leave turns it
    // around smoothly. The animation belongs to the node and goes with it when the map is rebuilt.
    auto* anim = new QPropertyAnimation(node, "opacity", node);
    anim->setDuration(180);
    anim->setEndValue(to);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void RsMindMap::_dragStart(const QString& key) {
    // _dragBy calls this at each step; while the same drag is under way the branch need not be
    // gathered again. After a release, a new drag of the same node does start afresh.
    if (key == _dragRoot && !_dragSettled) return;
    _dragRoot = key;
    _dragSet = {key};
    QStringList stack{key};
    // The nodes the drag moves (a node not placed stays where it is drawn).
    while (!stack.isEmpty())
        for (const QString& c : _s._kids.value(stack.takeLast()))
            if (!_dragSet.contains(c) && _s._pos.contains(c)) {
                _dragSet.insert(c);
                stack.append(c);
            }
    _dragSettled = false;
    // Has the links split into their parts from the start of the drag on.
    _plane->updateUnderlay();
}

void RsMindMap::_dragBy(const QString& key, QPointF screenDelta) {
    _dragStart(key);
    const double s = _s._scale();
    // The pointer moves in screen units and the positions are in map units: at scale 2, a step of
    // 30 on screen moves the branch by 15.
    _s._moveTree(key, screenDelta / s);
    // Only the items of the branch are set anew; the others have not moved. The links come after,
    // since they are drawn from the new positions.
    for (const QString& k : std::as_const(_dragSet)) _placeNode(k);
    _plane->updateUnderlay();
}

void RsMindMap::_dragEnd() {
    // A release without a drag, or a second one, changes nothing.
    if (_dragSet.isEmpty() || _dragSettled) return;
    // The set and the root stay as they are, so the underlay keeps its parts and just learns that
    // they have come to rest.
    _dragSettled = true;
    _plane->updateUnderlay();
}

void RsMindMap::_capture(const QString& key, bool go) { _captureBranch(_s, key, go, this); }

void RsMindMap::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_s._orbit) {
        // The hidden plane is left alone here; it takes its size when the map is shown again.
        if (_orbitView) _orbitView->setGeometry(_main->rect());
        return;
    }
    // The view's scroll bars move while it resizes; the transform follows the size change below,
    // not what the bars report on the way.
    _applying = true;
    _plane->setGeometry(_main->rect());
    _applying = false;
    // The state lays out for the new area first, then _applyTc brings the result to the plane,
    // whose size already is the new one.
    _s.layoutArea(_area());
    _applyTc();
    _centreBtn->adjustSize();
    _centreBtn->move(_main->width() - 14 - _centreBtn->width(), _main->height() - 14 - _centreBtn->height());
}

bool RsMindMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _plane->viewport() && event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::BeginNativeGesture) {
            // A new pinch starts from 1, so that what the last one gathered does not carry over.
            _pinchLast = 1;
            _pinch = 1;
        } else if (g->gestureType() == Qt::ZoomNativeGesture) {
            // Each event reports a small change against the one before, so the factors are
            // multiplied up to the zoom since the pinch began.
            _pinch *= 1 + g->value();
            // Small changes are pooled, not lost: with steps of 0.004 the product goes 1.004,
            // 1.008, 1.012, and the third one zooms by 1.012 at once. A product that is not finite
            // or not above 0 never reaches the zoom.
            if (std::isfinite(_pinch) && _pinch > 0 && std::abs(_pinch - _pinchLast) > 0.01) {
                zoomAt(g->position(), _pinch / _pinchLast);
                _pinchLast = _pinch;
            }
        }
        // The native gestures at the viewport end here, including the kinds not used above, so the
        // view does not act on them as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
