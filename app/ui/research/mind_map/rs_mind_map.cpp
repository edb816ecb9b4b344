#include "ui/research/mind_map/rs_mind_map.h"

#include "services/research/board/research_periods.h"
#include "services/research/board/translit_names.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/common/flow_layout.h"
#include "ui/research/board/cards/rs_marks.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/views/rs_resize_handle.h"
#include "ui/study/my_research_tree.h"
#include "ui/research/mind_map/mind_map_capture.h"
#include "ui/research/mind_map/mind_map_year_pick.h"
#include "ui/research/mind_map/mind_painter.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/orbit/rs_orbit_view.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QCheckBox>
#include <QGraphicsProxyWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {

bool mmIsKo() { return L10nService::instance().uiLanguage() == QLatin1String("ko"); }

QFont mmUiFont(double pt, int weight) {
    QFont f;
    f.setPointSizeF(pt);
    f.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    return f;
}

// The part inside the first pair of parentheses, else the whole label.
QString mmHubEra(const QString& era) {
    const qsizetype open = era.indexOf(QLatin1Char('('));
    const qsizetype close = open < 0 ? -1 : era.indexOf(QLatin1Char(')'), open + 1);
    return close > open && open >= 0 ? era.mid(open + 1, close - open - 1) : era;
}

QString mmKindWord(const QString& kind) {
    if (kind == QLatin1String("e")) return rsKE(QStringLiteral("사건"), QStringLiteral("events"));
    if (kind == QLatin1String("p")) return rsKE(QStringLiteral("인물"), QStringLiteral("people"));
    return rsKE(QStringLiteral("장소"), QStringLiteral("places"));
}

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
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _tap) _tap();
    }

  private:
    std::function<void()> _tap;
};

} // namespace

// --- node ----------------------------------------------------------------------------------------

_MmNode::_MmNode(RsMindMap& map, QString key) : _map(map), _key(std::move(key)) {
    setObjectName(QStringLiteral("mmNode"));
    setProperty("key", _key);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    const bool hub = _key == QLatin1String("y");
    const QSizeF s = hub ? QSizeF(140, 140) : _RsMindMapState::_sizeOf(_key);
    setFixedSize(s.toSize());
    if (_key.startsWith(QLatin1String("e:"))) {
        const auto& ev = map.state()._evNodes.value(_key);
        if (ev.event) {
            const int g = rsGradeOf(*ev.event);
            if (g > 0) {
                QWidget* badge = rsGradeBadge(g, this);
                const QFontMetrics fm(mmUiFont(10.5, 900));
                badge->move(9 + fm.horizontalAdvance(rsLabel(ev.event->year, ev.event->mon, ev.event->day)) + 4, 6);
            }
        }
    }
    if (hub) return;
    _bar = new QFrame(this);
    _bar->setObjectName(QStringLiteral("mmHoverBar"));
    _bar->setStyleSheet(QStringLiteral("#mmHoverBar{background:white;border-radius:8px;border:1px solid #DDD;}"
                                       "QToolButton{color:#00897B;font-size:12pt;padding:2px;}"));
    auto* row = new QHBoxLayout(_bar);
    row->setContentsMargins(3, 1, 3, 1);
    row->setSpacing(0);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("mmCopy"));
    copy->setText(QStringLiteral("⧉"));
    copy->setAutoRaise(true);
    copy->setToolTip(rsKE(QStringLiteral("이 노드와 가지를 이미지로 (나의 리서치 마인드맵 상자)"),
                          QStringLiteral("Copy this node and its branches as an image")));
    auto* send = new QToolButton;
    send->setObjectName(QStringLiteral("mmSend"));
    send->setText(QStringLiteral("↪"));
    send->setAutoRaise(true);
    send->setToolTip(rsKE(QStringLiteral("이미지로 만들어 나의 리서치로 보내기"), QStringLiteral("Send as an image to My Research")));
    row->addWidget(copy);
    row->addWidget(send);
    connect(copy, &QToolButton::clicked, this, [this] { _map._capture(_key, false); });
    connect(send, &QToolButton::clicked, this, [this] { _map._capture(_key, true); });
    _bar->adjustSize();
    _bar->hide();
}

void _MmNode::setHovered(bool on) {
    if (!_bar) return;
    const bool event = _key.startsWith(QLatin1String("e:"));
    if (event) {
        const auto& ev = _map.state()._evNodes.value(_key);
        if (on && !_card && ev.event && _map.state().p.cardOf) {
            _card = _map.state().p.cardOf(ev.event);
            if (_card) {
                _card->setParent(this);
                _card->setFixedWidth(290);
                _card->adjustSize();
                const int h = std::max(_card->sizeHint().height(), 76);
                setFixedSize(290, h);
                _card->setGeometry(0, 0, 290, h);
                _card->show();
            }
        } else if (!on && _card) {
            _card->deleteLater();
            _card = nullptr;
            setFixedSize(_RsMindMapState::_sizeOf(_key).toSize());
        }
    }
    _bar->move(width() - 8 - _bar->width(), 5);
    _bar->setVisible(on);
    _bar->raise();
    update();
}

void _MmNode::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const _RsMindMapState& s = _map.state();
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (_key == QLatin1String("y")) {
        QRadialGradient g(r.center(), r.width() / 2);
        g.setColorAt(0, QColor(0x26, 0xA6, 0x9A));
        g.setColorAt(1, QColor(0x00, 0x69, 0x5C));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 51));
        p.drawEllipse(r.translated(0, 3));
        p.setBrush(g);
        p.drawEllipse(r);
        p.setPen(Qt::white);
        const QString big = s.p.era ? mmHubEra(*s.p.era) : QString::number(s.p.year);
        p.setFont(mmUiFont(s.p.era ? 17 : 30, 900));
        p.drawText(QRectF(r.left() + 6, r.top() + 22, r.width() - 12, 56), Qt::AlignCenter | Qt::TextWordWrap, big);
        QColor soft(255, 255, 255, 178);
        p.setPen(soft);
        p.setFont(mmUiFont(11.5, 700));
        p.drawText(QRectF(r.left(), r.top() + 80, r.width(), 18), Qt::AlignCenter,
                   rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + QLatin1Char(' ') + QString::number(s.p.events->size()));
        if (s._focus) {
            p.setFont(mmUiFont(9.5, 400));
            p.drawText(QRectF(r.left(), r.top() + 98, r.width(), 16), Qt::AlignCenter,
                       rsKE(QStringLiteral("눌러서 모두 보기"), QStringLiteral("Tap to show all")));
        }
        return;
    }
    if (_card) return;
    if (_key.startsWith(QLatin1String("e:"))) {
        const RsMindEvNode ev = s._evNodes.value(_key);
        if (!ev.event) return;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 34));
        p.drawRoundedRect(r.translated(0, 2), 10, 10);
        p.setPen(QPen(ev.colour, 2));
        p.setBrush(palette().base());
        p.drawRoundedRect(r, 10, 10);
        p.setPen(ev.colour);
        p.setFont(mmUiFont(10.5, 900));
        p.drawText(QRectF(r.left() + 9, r.top() + 6, r.width() - 18, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   rsLabel(ev.event->year, ev.event->mon, ev.event->day));
        p.setPen(palette().text().color());
        const QFont tf = mmUiFont(11, 600);
        p.setFont(tf);
        const QFontMetricsF fm(tf);
        const QRectF tr(r.left() + 9, r.top() + 24, r.width() - 18, r.height() - 32);
        const int lines = std::max(1, std::min(3, int(tr.height() / fm.lineSpacing())));
        const QString t = fm.elidedText(ev.event->titleShown(), Qt::ElideRight, tr.width() * lines - 8);
        p.drawText(tr, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, t);
        return;
    }
    QColor fill;
    QString text;
    QString icon;
    bool high = false;
    if (_key.startsWith(QLatin1String("c:"))) {
        const QString t = _key.mid(2);
        fill = s.colorOf(t);
        text = tavirTrackLabel(t) + QStringLiteral("  ") + QString::number(s._by.value(t).size());
        high = s.anyFacetOf(t) || s._focus == _key;
    } else {
        const bool person = _key.startsWith(QLatin1String("p:"));
        fill = person ? kMindPerson : kMindPlace;
        icon = person ? QStringLiteral("👤") : QStringLiteral("📍");
        text = rsName(_key.mid(2));
        const bool open = s._xp.contains(_key);
        if (!open) text += QStringLiteral("  ") + QString::number(s._eventsWith(_key).size());
        high = open || s._focus == _key;
    }
    const QRectF pill = r.adjusted(1, 1, -1, -2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 51));
    p.drawRoundedRect(pill.translated(0, 2), std::min(24.0, pill.height() / 2), std::min(24.0, pill.height() / 2));
    p.setPen(QPen(Qt::white, high ? 3 : 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(pill, std::min(24.0, pill.height() / 2), std::min(24.0, pill.height() / 2));
    p.setPen(Qt::white);
    const QFont f = mmUiFont(12, 800);
    p.setFont(f);
    const QFontMetricsF fm(f);
    const QRectF inner = pill.adjusted(10, 2, -10, -2);
    const QString shown = (icon.isEmpty() ? QString() : icon + QStringLiteral(" ")) + text;
    const QString cut = fm.elidedText(shown, Qt::ElideRight, inner.width() * 2 - 6);
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, cut);
}

void _MmNode::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    if (_key != QLatin1String("y")) _map._hoverSet(_key, true);
}

void _MmNode::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    if (_key != QLatin1String("y")) _map._hoverSet(_key, false);
}

void _MmNode::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    _press = e->globalPosition();
    _last = e->globalPosition();
    _moved = false;
    setCursor(Qt::ClosedHandCursor);
    if (_key != QLatin1String("y")) _map._dragStart(_key);
    e->accept();
}

void _MmNode::mouseMoveEvent(QMouseEvent* e) {
    if (!_press || _key == QLatin1String("y")) return;
    const QPointF d = e->globalPosition() - _last;
    if (!_moved && (e->globalPosition() - *_press).manhattanLength() < 4) return;
    _moved = true;
    _last = e->globalPosition();
    _map._dragBy(_key, d);
    e->accept();
}

void _MmNode::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !_press) return QWidget::mouseReleaseEvent(e);
    _press.reset();
    setCursor(Qt::OpenHandCursor);
    _map._dragEnd();
    if (!_moved) {
        const QString key = _key;
        RsMindMap& map = _map;
        // The tap rebuilds the plane, which takes this node away.
        QTimer::singleShot(0, &map, [&map, key] { map._tap(key); });
    }
    e->accept();
}

// --- map -----------------------------------------------------------------------------------------

double& RsMindMap::rsMindPanelW() {
    static double w = 300;
    return w;
}

RsMindMap::RsMindMap(RsMindMapParams params, QWidget* parent) : QWidget(parent), _s(std::move(params)) {
    setObjectName(QStringLiteral("rsMindMap"));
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
        zoomAt(e->position(), wheelDy(*e) >= 0 ? 1 / 1.18 : 1.18);
    });
    _plane->viewport()->installEventFilter(this);
    _plane->setUnderlay([this] {
        // While a branch is dragged, its links within it move whole (drawn about the branch's
        // root) and those from it to the rest bend.
        _RsMindEdges edges, still, rigid, bending;
        const bool split = !_dragSet.isEmpty();
        const QPointF root = _s._pos.value(_dragRoot, kMindHub);
        QRectF reach;
        for (const RsMindEdge& e : std::as_const(_s._edges)) {
            QColor c = e.colour;
            if (_s.dimmed(e.from) || _s.dimmed(e.to)) c.setAlphaF(0.12);
            const QPointF a = e.from == QLatin1String("y") ? kMindHub : _s._pos.value(e.from, kMindHub);
            const _RsMindBranch b{a, _s._pos.value(e.to, kMindHub), c};
            edges.branches.append(b);
            if (!split) continue;
            const bool from = _dragSet.contains(e.from), to = _dragSet.contains(e.to);
            if (from && to) {
                rigid.branches.append({b.from - root, b.to - root, c});
                reach |= _RsMindEdges::curve(b.from - root, b.to - root).boundingRect();
            } else {
                (from || to ? bending : still).branches.append(b);
            }
        }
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
            parts.bending = [bending = std::move(bending)](QPainter& p) { bending.paint(p, {}); };
            parts.settled = _dragSettled;
            u.split = std::move(parts);
        }
        return u;
    });
    connect(_plane->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { _tcFromPlane(); });
    connect(_plane->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _tcFromPlane(); });
    _centreBtn = new QPushButton(QStringLiteral("⌖ ") + rsKE(QStringLiteral("중앙으로"), QStringLiteral("Center")), _main);
    _centreBtn->setObjectName(QStringLiteral("mmCentre"));
    _centreBtn->setStyleSheet(QStringLiteral("QPushButton{color:white;background:#00897B;border-radius:16px;padding:6px 14px;font-weight:800;}"));
    connect(_centreBtn, &QPushButton::clicked, this, &RsMindMap::centre);
    build();
}

RsMindMap::~RsMindMap() { _s.dispose(); }

QSizeF RsMindMap::_area() const {
    // The plane has no frame and no scroll bars, so its viewport is its whole size; the viewport
    // itself takes a new size only at the plane's own resize event, which comes later while the
    // map is first shown.
    const QSize vs = _plane->size();
    return QSizeF(std::max(1, vs.width()), std::max(1, vs.height()));
}

QString RsMindMap::topicLine() const { return _topic; }

void RsMindMap::build() {
    _s.derive();
    _buildPanel();
    _buildMain();
    QStringList parts;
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
    QTimer::singleShot(0, this, [t = _topic] {
        if (rsMindTopic().text() != t) rsMindTopic().setText(t);
    });
}

void RsMindMap::_buildPanel() {
    if (_panelBody) {
        _panelCol->removeWidget(_panelBody);
        _panelBody->hide();
        _panelBody->deleteLater();
    }
    _panelBody = new QWidget;
    auto* col = new QVBoxLayout(_panelBody);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const auto rebuildAfter = [this](std::function<void()> change) {
        return [this, change] {
            change();
            build();
        };
    };

    auto* title = new QHBoxLayout;
    const bool era = _s.p.era.has_value();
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
        sub = rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + QLatin1Char(' ') + n + QStringLiteral(" · ") +
              rsPhaseShown(rsPhaseForYmd(QString::number(_s.p.year), QString(), QString()));
    } else {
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
        const Facet facets[] = {
            {QStringLiteral("e"), rsKE(QStringLiteral("사건"), QStringLiteral("Events")), QStringLiteral("🗒"), c, _s._by.value(t).size()},
            {QStringLiteral("p"), rsKE(QStringLiteral("인물"), QStringLiteral("People")), QStringLiteral("👤"), kMindPerson, _s._peopleOf(t).size()},
            {QStringLiteral("l"), rsKE(QStringLiteral("장소"), QStringLiteral("Places")), QStringLiteral("📍"), kMindPlace, _s._placesOf(t).size()},
        };
        for (const Facet& f : facets) {
            const bool on = _s.isFacetOpen(t, f.kind);
            const bool none = f.count == 0;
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
    rows->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll, 1);
    _panelCol->addWidget(_panelBody);
}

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
        _orbKey.clear();
    }
    _plane->show();
    _centreBtn->show();
    _plane->setGeometry(_main->rect());
    _placeNodes();
    _s.layoutArea(_area());
    _applyTc();
    _centreBtn->adjustSize();
    _centreBtn->move(_main->width() - 14 - _centreBtn->width(), _main->height() - 14 - _centreBtn->height());
    _centreBtn->raise();
}

void RsMindMap::_placeNodes() {
    _plane->clearItems();
    _dragRoot.clear();
    _dragSet.clear();
    _dragSettled = false;
    _nodes.clear();
    _proxies.clear();
    _z.clear();
    QStringList keys{QStringLiteral("y")};
    for (const QString& t : std::as_const(_s._cats)) keys.append(QStringLiteral("c:") + t);
    keys += _s._people;
    keys += _s._places;
    keys += _s._evOrder;
    double z = 1;
    for (const QString& k : keys) {
        auto* node = new _MmNode(*this, k);
        _z.insert(k, z);
        QGraphicsProxyWidget* proxy = _plane->addCard(node, QPointF(), z++);
        _nodes.insert(k, node);
        _proxies.insert(k, proxy);
        if (k != QLatin1String("y") && _s.dimmed(k)) proxy->setOpacity(0.14);
        _placeNode(k);
    }
    if (_s._hover && _proxies.contains(*_s._hover)) {
        _proxies.value(*_s._hover)->setZValue(1e6);
        _proxies.value(*_s._hover)->setOpacity(1);
        _nodes.value(*_s._hover)->setHovered(true);
        _placeNode(*_s._hover);
    }
    _plane->updateUnderlay();
}

void RsMindMap::_placeNode(const QString& key) {
    QGraphicsProxyWidget* proxy = _proxies.value(key);
    _MmNode* node = _nodes.value(key);
    if (!proxy || !node) return;
    const QPointF c = key == QLatin1String("y") ? kMindHub : _s._pos.value(key, kMindHub);
    if (node->boardCard())
        proxy->setPos(c.x() - node->width() / 2.0, c.y() - 38);
    else
        proxy->setPos(c.x() - node->width() / 2.0, c.y() - node->height() / 2.0);
}

void RsMindMap::_applyTc() {
    _applying = true;
    const double s = _s._scale();
    // A new scale while the map is shown is a zoom step: the cards show their pictures, scaled,
    // instead of being drawn anew at each step.
    if (s != _plane->scale() && _plane->isVisible()) _plane->glide();
    _plane->setTransform(QTransform::fromScale(s, s));
    bool ok = false;
    const QPointF mid = _s._tc.inverted(&ok).map(QPointF(_area().width() / 2, _area().height() / 2));
    if (ok) _plane->centreOn(mid);
    _applying = false;
}

void RsMindMap::_tcFromPlane() {
    if (_applying || _s._orbit) return;
    const double s = _plane->scale();
    const QPointF m = _plane->centre();
    const QPointF t = QPointF(_area().width() / 2, _area().height() / 2) - m * s;
    _s._tc = QTransform(s, 0, 0, s, t.x(), t.y());
}

void RsMindMap::zoomAt(QPointF at, double factor) {
    _s.zoomAt(at, factor, _area());
    _applyTc();
}

void RsMindMap::centre() {
    _s.centre(_area());
    _applyTc();
}

void RsMindMap::_tap(const QString& key) {
    if (key == QLatin1String("y")) {
        _s._focus.reset();
    } else if (key.startsWith(QLatin1String("c:"))) {
        _s._toggleFacet(key.mid(2), QStringLiteral("e"));
    } else if (key.startsWith(QLatin1String("e:"))) {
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
        if (_s._hover && *_s._hover != key) _hoverSet(*_s._hover, false);
        _s._hover = key;
    } else {
        if (_s._hover != key) return;
        _s._hover.reset();
    }
    QGraphicsProxyWidget* proxy = _proxies.value(key);
    _MmNode* node = _nodes.value(key);
    if (!proxy || !node) return;
    node->setHovered(on);
    _placeNode(key);
    proxy->setZValue(on ? 1e6 : _z.value(key, 1));
    const double to = on || !_s.dimmed(key) ? 1.0 : 0.14;
    auto* anim = new QPropertyAnimation(proxy, "opacity", proxy);
    anim->setDuration(180);
    anim->setEndValue(to);
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

void RsMindMap::_dragStart(const QString& key) {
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
    _plane->updateUnderlay();
}

void RsMindMap::_dragBy(const QString& key, QPointF screenDelta) {
    _dragStart(key);
    const double s = _s._scale();
    _s._moveTree(key, screenDelta / s);
    for (const QString& k : std::as_const(_dragSet)) _placeNode(k);
    _plane->updateUnderlay();
}

void RsMindMap::_dragEnd() {
    if (_dragSet.isEmpty() || _dragSettled) return;
    _dragSettled = true;
    _plane->updateUnderlay();
}

void RsMindMap::_capture(const QString& key, bool go) { _captureBranch(_s, key, go, this); }

void RsMindMap::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    if (_s._orbit) {
        if (_orbitView) _orbitView->setGeometry(_main->rect());
        return;
    }
    // The view's scroll bars move while it resizes; the transform follows the size change below,
    // not what the bars report on the way.
    _applying = true;
    _plane->setGeometry(_main->rect());
    _applying = false;
    _s.layoutArea(_area());
    _applyTc();
    _centreBtn->adjustSize();
    _centreBtn->move(_main->width() - 14 - _centreBtn->width(), _main->height() - 14 - _centreBtn->height());
}

bool RsMindMap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _plane->viewport() && event->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(event);
        if (g->gestureType() == Qt::BeginNativeGesture) {
            _pinchLast = 1;
            _pinch = 1;
        } else if (g->gestureType() == Qt::ZoomNativeGesture) {
            _pinch *= 1 + g->value();
            if (std::isfinite(_pinch) && _pinch > 0 && std::abs(_pinch - _pinchLast) > 0.01) {
                zoomAt(g->position(), _pinch / _pinchLast);
                _pinchLast = _pinch;
            }
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
