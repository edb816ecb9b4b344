/*
 * Lays out one orbit view: a main picture (flat canvas, 3D view, mind map or replay) with bars,
 * legends, cards and the ticker over it. State changes, filter changes and resizes run build(),
 * which refreshes the state, picks the main picture, places the overlays and sets their stacking
 * order. Clock ticks and plain moves take lighter paths that repaint or shift a few widgets. The
 * pictures other than the canvas are made when their mode is first entered and are hidden, not
 * deleted, on leaving it. The children work on one shared state object that this view owns.
 */
#include "ui/research/orbit/rs_orbit_view.h"

#include "services/research/board/research_cards.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/common/gl/gl_surface.h"
#include "ui/common/kept_picture.h"
#include "ui/research/replay/replay_bar_panel.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_legend_panel.h"
#include "ui/research/replay/replay_view.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_bars.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/orbit_float_cards.h"
#include "ui/research/orbit/orbit_fly.h"
#include "ui/research/orbit/orbit_gestures.h"
#include "ui/research/orbit/orbit_hover_card.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_graph3d.h"
#include "ui/research/orbit/orbit_mind_view.h"
#include "ui/research/orbit/orbit_related.h"
#include "ui/research/orbit/orbit_view3d.h"
#include "ui/research/orbit/orbit_ticker_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSurfaceFormat>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {
// The legend's card. Its see-through rounded ground, drawn by a style sheet, handed a few hundred
// spans to the raster engine's thread pool at every frame of the orbit beneath; kept as a picture
// per size it is one copy.
class OrbSummaryCard : public QWidget {
  public:
    using QWidget::QWidget;
    int groundDrawings() const { return _ground.drawings(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The key is the constant true because the ground has no variants; just the size and the
        // pixel ratio passed beside it differ between calls.
        _ground.draw(p, size(), devicePixelRatioF(), true, [&](QPainter& g) {
            g.setRenderHint(QPainter::Antialiasing);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor::fromRgba(0xE6FFFFFF));
            g.drawRoundedRect(QRectF(rect()), 8, 8);
        });
    }

  private:
    KeptPicture<bool> _ground;
};
} // namespace

// The answer is worked out at the first call and kept for the life of the process, so a later
// change of the environment variable has no effect. The first call needs the application object,
// since it reads the platform name and creates a context.
bool _RsOrbitCanvas::glAvailable() {
    static const bool available = [] {
        // The offscreen and minimal platforms keep the raster canvas, whose frames tests read.
        const QString platform = QGuiApplication::platformName();
        if (platform == u"offscreen" || platform == u"minimal") return false;
        QOpenGLContext probe;
        if (!probe.create()) return false;
        QOffscreenSurface surface;
        surface.setFormat(probe.format());
        surface.create();
        // The order matters: making the context current is tried only on a surface that was really
        // created.
        const bool current = surface.isValid() && probe.makeCurrent(&surface);
        if (!current) return false;
        // A software renderer draws this frame slower than the raster canvas does (26 against
        // 6 ms at 2,000 events): there the raster canvas stays, unless GL is asked for.
        const auto* renderer = reinterpret_cast<const char*>(probe.functions()->glGetString(GL_RENDERER));
        // The driver may return null here; the name is then empty, matches none of the software
        // renderers and counts as hardware.
        const QString name = QString::fromLatin1(renderer ? renderer : "").toLower();
        const bool software = name.contains(u"llvmpipe") || name.contains(u"softpipe") || name.contains(u"swrast") ||
                              name.contains(u"software");
        // Locals are destroyed in reverse order, the surface before the context, so the context is
        // released while its surface still exists.
        probe.doneCurrent();
        // The variable overrides the software check alone. It can't bring GL back on the offscreen
        // and minimal platforms or after a failed probe, which have returned false above.
        return !software || qEnvironmentVariable("ZELVORA_ORBIT_GL") == u"1";
    }();
    return available;
}

_RsOrbitCanvas::_RsOrbitCanvas(_RsOrbitViewState& state, QWidget* parent) : QWidget(parent), _s(state) {
    setObjectName(QStringLiteral("orbCanvas"));
    setMouseTracking(true);
    if (glAvailable()) {
        // Draws the canvas's frames through the GL paint engine; the pointer passes through to the canvas.
        GlSurfaceHooks hooks;
        hooks.objectName = QStringLiteral("orbGlSurface");
        // The GL engine smooths edges only with multisampling.
        hooks.samples = 4;
        // The painter is made again inside the hook, so the surface draws the state as it is at
        // paint time, not as it was when the canvas was built.
        hooks.paint = [this](QPainter& p, const QSize& size) { painter().paint(p, size); };
        _gl = makeGlSurface(hooks, this);
    }
    // Tested again rather than joined to the branch above: without a surface the canvas gets no
    // layout and paints itself.
    if (_gl) {
        auto* lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_gl);
    }
    // Every frame covers the whole canvas with white first: what lies beneath is not painted.
    setAttribute(Qt::WA_OpaquePaintEvent, _gl == nullptr);
}

// Asks for a repaint of whichever widget really draws. With a GL surface, updating the canvas
// itself would show nothing new, because its paintEvent returns at once.
void _RsOrbitCanvas::frame() {
    if (_gl)
        _gl->update();
    else
        update();
}

// Gathers one frame's input from the state. Both the raster path and the GL hook go through here,
// so a new input has to be set in this one place to show on both. The cache is the part that
// carries over between frames.
_RsOrbitPainter _RsOrbitCanvas::painter() const {
    _RsOrbitPainter p;
    // Playback narrows the nodes to those that have appeared.
    p.nodes = _OrbitUi{_s}._visNodes();
    p.tracks = _s.tracks;
    p.hover = _s.hovNode;
    p.rf = _rf;
    p.pivot = _s.params.pivotYear;
    // One unit of phase is one full turn here, so 0.25 gives π/2; the 3D camera makes four turns
    // in the same span.
    p.rotation = _s.rotPhase * 2 * M_PI;
    p.zoom = _s.zoom;
    p.expansion = _s.expansion();
    p.after = _s.after;
    p.rings = _s.rings;
    p.pan = _s.pan;
    p.cache = _cache;
    p.fly = _OrbFlyUi{_s}._flyNowOrNull();
    // Both surfaces paint the frame on white.
    p.backdrop = QColor(Qt::white);
    return p;
}

void _RsOrbitCanvas::paintEvent(QPaintEvent*) {
    if (_gl) return;
    // The painter covers the frame with its backdrop.
    QPainter p(this);
    p.setClipRect(rect());
    painter().paint(p, size());
}

RsOrbitView::RsOrbitView(RsOrbitViewParams params, QWidget* parent)
    : QWidget(parent), _s(std::make_unique<_RsOrbitViewState>(std::move(params))) {
    setObjectName(QStringLiteral("rsOrbitView"));
    _canvas = new _RsOrbitCanvas(*_s, this);
    _ptr2d = new _OrbPointer(*_s, _canvas, false);
    _filt = new _OrbFiltPanel(*_s, this);
    _hovFade = new _OrbHovFade(this);
    _immLeft = _immGroup(*_s, -1, this);
    _immRight = _immGroup(*_s, 1, this);
    // The namespace prefix is needed: inside the class the bare name finds the member of the same
    // name, not the free function.
    _immChrome = zelvora::_immChrome(*_s, this);
    _immKeysNode = _immKeys(*_s, this);
    connect(_s.get(), &_RsOrbitViewState::hover, this, &RsOrbitView::_onHover);
    connect(_filt, &_OrbFiltPanel::orbitChanged, this, &RsOrbitView::build);
    connect(_s.get(), &_RsOrbitViewState::changed, this, &RsOrbitView::build);
    connect(_s.get(), &_RsOrbitViewState::moved, this, &RsOrbitView::_onMoved);
    connect(_s.get(), &_RsOrbitViewState::tick, _canvas, &_RsOrbitCanvas::frame);
    connect(_s.get(), &_RsOrbitViewState::tick, this, [this] {
        // The 3D picture exists only once its mode has been entered and stays hidden outside it,
        // so both are checked. The floating cards follow on each tick because the rotation moves
        // the nodes they stand by.
        if (_view3d && _view3d->isVisible()) {
            _view3d->update();
            if (_float) _float->follow();
        }
    });
    _s->rotClock();
    _OrbitAnimUi{*_s}._bbHooks();
    _ticker = tkInstall(this, *_s);
    // Comes last, since build() uses the canvas, the filter panel, the hover layer and the
    // immersive groups without checking them for null.
    build();
}

// The state is a member and is freed before the QWidget base destructor deletes the remaining
// children. The widgets below are therefore deleted by hand while it still exists, and the state
// is disposed of after them.
RsOrbitView::~RsOrbitView() {
    // Children first: they hold the state by reference.
    delete _bbBar;
    _bbBar = nullptr;
    delete _bbLeg;
    _bbLeg = nullptr;
    delete _bb;
    _bb = nullptr;
    delete _ticker;
    _ticker = nullptr;
    delete _immKeysNode;
    _immKeysNode = nullptr;
    delete _immChrome;
    _immChrome = nullptr;
    delete _filt;
    _filt = nullptr;
    delete _zoomBox;
    _zoomBox = nullptr;
    delete _float;
    _float = nullptr;
    delete _rel;
    delete _modeBar;
    delete _playBar;
    delete _progressBar;
    delete _view3d;
    delete _mind;
    _mind = nullptr;
    _rel = nullptr, _modeBar = nullptr, _playBar = nullptr, _progressBar = nullptr, _view3d = nullptr;
    _s->dispose();
}

void RsOrbitView::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    build();
}

// With 12 of 40 events visible, pivot year 1950 and a pivot count of 3, the English line reads
// "Events 12 / 40 · 1950 3". The total is left out when nothing is narrowed away.
QString RsOrbitView::summaryLine1() const {
    const bool ko = l10n().uiLanguage() == u"ko";
    // Playback narrows what is visible.
    const qsizetype vis = _OrbitUi{*_s}._visNodes().size(), all = _s->nodes.size();
    QString t = rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + u' ' + QString::number(vis);
    if (vis != all) t += QStringLiteral(" / ") + QString::number(all);
    t += QStringLiteral(" · ") + QString::number(_s->params.pivotYear) + (ko ? QStringLiteral("년") : QString()) +
         u' ' + QString::number(_s->pivotCount());
    return t;
}

// Brings every widget in line with the state; it may run at any time and as often as needed,
// because the steps reuse what they made before. The state is refreshed first, as the placing
// steps read it. The bars must be placed before the lines that show or raise them, since the first
// run creates them there, and before the replay panels, which measure them.
void RsOrbitView::build() {
    _s->_build();
    // The rotation follows the events: it starts with the first and stops with the last.
    _s->restartRotation();
    _OrbitUi{*_s}._ensureSeq();
    _canvas->setGeometry(rect());
    _place3d();
    _placeMind();
    _placeReplay();
    const QSizeF view = size();
    if (_s->bandLabels.isEmpty()) {
        _filt->hide();
    } else {
        _filt->_filtFloatPanel(view);
    }
    _placeSummary();
    _placeTrackLegend();
    _placeBars();
    // The replay brings its own counter and legend.
    const bool bbOn = _s->anim.bbOn;
    // These run after the placing steps, which show a newly made legend or bar even while the
    // replay is on.
    if (_summary) _summary->setVisible(!bbOn);
    if (_trackLegend) _trackLegend->setVisible(!bbOn);
    _progressBar->setVisible(!bbOn);
    // Bottom to top: the main view, the left group, the right group.
    _modeBar->raise();
    _filt->raise();
    if (_summary) _summary->raise();
    _playBar->raise();
    _progressBar->raise();
    _zoomBox->raise();
    if (_ticker) {
        _ticker->_tkFloat(view);
        _ticker->raise();
    }
    if (_rel && _rel->isVisible()) _rel->raise();
    if (_trackLegend) _trackLegend->raise();
    _placeReplayPanels();
    if (_float) _float->follow();
    // The hover layer spans the whole view, so positions in the view can be used in it unchanged.
    // It is sized before _onHover places a card at the end.
    _hovFade->setGeometry(rect());
    _hovFade->raise();
    _placeImmersive();
    _onHover();
}

void RsOrbitView::_placeImmersive() {
    // Tests the widget's own hidden flag, not isVisible(), which stays false for every child until
    // the window itself is on screen. Absent or hidden widgets become null entries in the lists
    // below.
    auto shown = [](QWidget* w) { return w && !w->isHidden() ? w : nullptr; };
    // Runs after the visibility of the bars and legends has been settled in build(); earlier, the
    // lists would be filled from the previous state.
    _immLeft->apply({_modeBar, shown(_filt), shown(_summary)});
    _immRight->apply({_zoomBox, _playBar, shown(_progressBar), shown(_rel), shown(_trackLegend)});
    _immChrome->apply();
}

void RsOrbitView::_onHover() {
    if (_s->anim.bbOn) {
        _bbFollow();
        return;
    }
    if (_ptr2d) _ptr2d->updateCursor();
    if (_ptr3d) _ptr3d->updateCursor();
    std::optional<QString> key;
    // This call is made for the key alone and its result is dropped. A card is requested below
    // only when the key differs from the one already up, so moving within one node doesn't build a
    // new card at every step.
    _orbHoverCardOf(*_s, &key, false);
    const QPointF at = _s->hovPos.value_or(QPointF());
    _hovFade->_orbHovFade(key, key && *key != _hovFade->key() ? _orbHoverCardOf(*_s, &key) : nullptr, at);
    // The hovered node is part of the painter's input, so the picture in view has to be painted
    // again for the highlight to change.
    if (_view3d && _view3d->isVisible())
        _view3d->update();
    else
        _canvas->frame();
}

void RsOrbitView::_onMoved() {
    // The replay and the mind map are laid out from the place itself: they are built again.
    if (_s->anim.bbOn || _s->mode == _OrbMode::mindmap) return build();
    // Refreshing can change the width of the box, and it is aligned to the right edge, so it is
    // placed again afterwards.
    _zoomBox->refresh();
    _placeZoomBox();
    // The floating cards stand by their nodes' places; the rest of the overlays by the view's.
    if (_float) _float->follow();
    _onHover();
}

void RsOrbitView::_placeReplay() {
    const bool on = _s->anim.bbOn;
    if (on && !_bb) {
        _bb = new _BbView(*_s, this);
        // Reports where the current hover card lies; an empty rectangle stands for no card.
        _bb->cardRect = [this] {
            QWidget* c = _hovFade->current();
            return c ? QRectF(c->geometry()) : QRectF();
        };
        // Queued, so the follow-up runs from the event loop and not inside the emission, for
        // instance while build() is still placing the other widgets.
        connect(_bb, &_BbView::framed, this, &RsOrbitView::_bbFollow, Qt::QueuedConnection);
    }
    if (!_bb) return;
    _bb->setVisible(on);
    if (!on) return;
    // The replay replaces every other main picture. This step follows _place3d and _placeMind in
    // build(), so what they left visible is hidden here.
    _canvas->hide();
    if (_view3d) _view3d->hide();
    if (_mind) _mind->hide();
    if (_rel) _rel->hide();
    _bb->setGeometry(rect());
    _bb->build();
    _bb->lower();
}

void RsOrbitView::_placeReplayPanels() {
    const bool on = _s->anim.bbOn && _bb;
    // The bar and the legend are made together, so the later check of the bar covers both. The
    // connections sit in this branch so that they are made once; outside it, every build would add
    // another pair.
    if (on && !_bbBar) {
        _bbBar = new _BbBarPanel(*_s, this);
        _bbLeg = new _BbLegPanel(*_s, this);
        // Both follow every tick of the replay, in place.
        _BbCtrl* c = _OrbitAnimUi{*_s}._bb();
        connect(c, &_BbCtrl::valueChanged, _bbBar, &_BbBarPanel::refresh);
        connect(c, &_BbCtrl::valueChanged, _bbLeg, &_BbLegPanel::refresh);
    }
    if (!_bbBar) return;
    _bbBar->setVisible(on);
    _bbLeg->setVisible(on);
    if (!on) return;
    // The panels float in the room below the orbit's top bars, whose buttons stay in reach.
    int top = 0;
    // Hidden bars take no room. QRect::bottom() is the last row inside the rectangle, hence the 1:
    // a bar at y 56 with height 30 ends at 85, so the panels start at 86.
    for (const QWidget* bar : {static_cast<QWidget*>(_modeBar), static_cast<QWidget*>(_zoomBox), static_cast<QWidget*>(_playBar)})
        if (bar && !bar->isHidden()) top = std::max(top, bar->geometry().bottom() + 1);
    // Keeps at least half of the height for the panels: in a view 120 high, an inset of 86 is cut
    // to 60.
    top = std::min(top, height() / 2);
    const QSizeF view(width(), height() - top);
    _bbLeg->setTopInset(top);
    _bbBar->setTopInset(top);
    _bbLeg->_animLegend(view);
    _bbBar->_animFloat(view);
    _bbLeg->raise();
    _bbBar->raise();
}

// The replay's form of _onHover. A card is built only for a new key, but the position is worked
// out on every call, so a card that stays up keeps up with its moving dot.
void RsOrbitView::_bbFollow() {
    if (!_s->anim.bbOn || !_bb) return;
    _OrbitAnimUi ui{*_s};
    const auto key = ui._bbHoverKey();
    const QSizeF z = _bb->size();
    QWidget* card = key && *key != _hovFade->key() ? ui._bbHoverCard(z) : nullptr;
    _hovFade->_orbHovFade(key, card, ui._bbCardAt(z).value_or(QPointF()), true);
    _bb->updateCursor();
}

void RsOrbitView::_place3d() {
    const bool is3d = _bbDarkUi(*_s) && !_s->anim.bbOn;
    if (is3d && !_view3d) {
        _view3d = zelvora::_view3d(*_s, this);
        // The pointer handler and the floating cards are tied to this one 3D widget, so they are
        // made with it and stay as long as it does.
        _ptr3d = new _OrbPointer(*_s, _view3d, true);
        _float = new _OrbFloatCards(*_s, _view3d);
    }
    if (_view3d) {
        _view3d->setGeometry(rect());
        _view3d->setVisible(is3d);
        // The main view: every overlay stands above it.
        if (is3d) _view3d->lower();
    }
    // Showing a picture over the replay even for a moment takes the pointer from it.
    _canvas->setVisible(!is3d && !_s->anim.bbOn);
    const int shown = _OrbitUi{*_s}._shownCount();
    // The selection itself is left alone: with event 12 selected and 10 shown, the window is
    // hidden, and it returns once playback has passed that event.
    const bool rel = is3d && _s->sel3 >= 0 && _s->sel3 < shown;
    if (rel && !_rel) _rel = new _OrbRelWindow(*_s, this);
    if (_rel) {
        if (rel)
            _rel->follow(size());
        else
            _rel->hide();
    }
}

// The mind-map mode: its plane takes the place of the flat canvas, under every overlay.
void RsOrbitView::_placeMind() {
    // Must run after _place3d, which shows the flat canvas whenever neither the 3D picture nor the
    // replay is on; the canvas is hidden again here.
    const bool mind = _s->mode == _OrbMode::mindmap && !_s->anim.bbOn;
    if (mind && !_mind) _mind = new _OrbMindView(*_s, this);
    if (!_mind) return;
    _mind->setVisible(mind);
    if (!mind) return;
    _canvas->hide();
    _mind->setGeometry(rect());
    _mind->build();
    _mind->lower();
}

void RsOrbitView::_placeBars() {
    const QString key = _OrbBar::styleKey(*_s);
    // The bar is taken by reference so that the member itself gets the new widget. While the style
    // key is unchanged the bar is only refreshed; otherwise it is made again, because its look was
    // fixed when it was built.
    auto remake = [this, &key](auto*& bar, auto make) {
        if (bar && bar->madeFor() == key) {
            bar->refresh();
            return;
        }
        // The old bar may be handling the click that led here.
        if (bar) {
            bar->hide();
            bar->deleteLater();
        }
        bar = make(*_s, this);
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        bar->show();
    };
    remake(_modeBar, &zelvora::_modeBar);
    remake(_playBar, &zelvora::_playBar);
    remake(_progressBar, &zelvora::_progressBar);
    remake(_zoomBox, &zelvora::_zoomBox);
    _placeZoomBox();
    _modeBar->adjustSize();
    _modeBar->move(10, 8);
    _playBar->adjustSize();
    // The size has to be settled before the move, since the left edge is counted back from the
    // right: in a view 800 wide, a bar of 200 goes to 590. In a view narrower than the bar it
    // stays at 0, so its start remains visible.
    _playBar->move(std::max(0, width() - 10 - _playBar->width()), 56);
    _progressBar->adjustSize();
    _progressBar->move(std::max(0, (width() - _progressBar->width()) / 2),
                       std::max(0, height() - 10 - _progressBar->height()));
}

void RsOrbitView::_placeZoomBox() {
    _zoomBox->adjustSize();
    _zoomBox->move(std::max(0, width() - 10 - _zoomBox->width()), 8);
}

namespace {
QLabel* orbDot(QColor c, int d) {
    auto* dot = new QLabel;
    dot->setFixedSize(d, d);
    // A radius of half the side turns the square into a circle: 4.5 for a dot of 9. QColor::name()
    // gives no alpha, so the dot is opaque.
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;").arg(c.name()).arg(d / 2.0));
    return dot;
}
} // namespace

// Joins what the legends are built from, apart from the counts, which are updated in place.
// Anything else a legend comes to depend on has to be added here, or the old widgets would stay.
// The summary wraps at half the view's width, so width counts for it: 800 gives 400, and all
// widths up to 320 give 160 and share one key. The track legend uses the height instead.
QString RsOrbitView::_legendKey(bool summary) const {
    QString key = l10n().uiLanguage() + u'|' + QString::number(_s->params.pivotYear) + u'|' + QString::number(_s->after) +
                  u'|' + QString::number(summary ? std::max(160, width() / 2) : height());
    for (const QString& t : _s->tracks) {
        const QColor c = _s->params.colorOf ? _s->params.colorOf(t) : QColor(0xFF7F8C8D);
        key += u'|' + t + u'#' + QString::number(c.rgba());
    }
    return key;
}

void RsOrbitView::_placeSummary() {
    // An era tap changes only the first line's counts.
    const QString key = _legendKey(true);
    // The line is set again and the card measured again, because a longer count changes its size
    // and it stands on the bottom edge.
    if (_summary && _summaryLine1 && key == _summaryKey) {
        _summaryLine1->setText(summaryLine1());
        _summary->adjustSize();
        _summary->move(12, std::max(0, height() - 10 - _summary->height()));
        return;
    }
    _summaryKey = key;
    delete _summary;
    const bool ko = l10n().uiLanguage() == u"ko";
    const QString pv = QString::number(_s->params.pivotYear);
    _summary = new OrbSummaryCard(this);
    _summary->setObjectName(QStringLiteral("orbSummary"));
    // Presses and wheel turns over the card go to the picture beneath it.
    _summary->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* col = new QVBoxLayout(_summary);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);
    auto* l1 = new QLabel(summaryLine1());
    l1->setObjectName(QStringLiteral("orbSummaryLine1"));
    l1->setStyleSheet(orbCss(0xFF212121, 11, 700));
    _summaryLine1 = l1;
    QString line2;
    if (_s->after)
        line2 = ko ? QStringLiteral("● ") + pv + QStringLiteral(" 이후 · 가운데를 누르면 ") + pv + QStringLiteral(" 까지")
                   : l10n().tF(QStringLiteral("● after {0} · tap the centre for before"), {pv});
    else
        line2 = ko ? QStringLiteral("○ ") + pv + QStringLiteral(" 까지 · 가운데를 누르면 ") + pv + QStringLiteral(" 이후")
                   : l10n().tF(QStringLiteral("○ before {0} · tap the centre for after"), {pv});
    auto* l2 = new QLabel(line2);
    l2->setStyleSheet(orbCss(0xFF616161, 10.5, 400));
    col->addWidget(l1);
    col->addWidget(l2);
    if (!_s->tracks.isEmpty()) {
        col->addSpacing(4);
        auto* wrap = new QWidget;
        auto* grid = new QVBoxLayout(wrap);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(2);
        // A plain wrap: rows filled up to the legend's width.
        const int maxW = std::max(160, width() / 2);
        QHBoxLayout* row = nullptr;
        int used = 0;
        for (const QString& t : _s->tracks) {
            auto* entry = new QWidget;
            auto* el = new QHBoxLayout(entry);
            el->setContentsMargins(0, 0, 0, 0);
            el->setSpacing(3);
            el->addWidget(orbDot(_s->params.colorOf ? _s->params.colorOf(t) : QColor(0xFF7F8C8D), 9));
            auto* name = new QLabel(tavirTrackLabel(t));
            name->setStyleSheet(orbCss(0xFF424242, 10.5, 400));
            el->addWidget(name);
            const int w = entry->sizeHint().width();
            // With a limit of 400 and entries 150 wide, the first two bring the used width to 316
            // including gaps; the third would reach 466 and starts a new row. An entry wider than
            // the limit still gets a row of its own.
            if (!row || used + w > maxW) {
                row = new QHBoxLayout;
                row->setSpacing(8);
                grid->addLayout(row);
                used = 0;
            }
            row->addWidget(entry);
            used += w + 8;
        }
        // The stretch is added once the rows are complete, so it stands at the end of each and
        // packs the entries to the left.
        for (int i = 0; i < grid->count(); ++i)
            if (auto* r = qobject_cast<QHBoxLayout*>(grid->itemAt(i)->layout())) r->addStretch(1);
        col->addWidget(wrap);
    }
    // Applies the style sheets' fonts before measuring; with the default font the card would get
    // the wrong size and so the wrong place above the bottom edge.
    _summary->ensurePolished();
    _summary->adjustSize();
    _summary->move(12, std::max(0, height() - 10 - _summary->height()));
    _summary->show();
}

void RsOrbitView::_placeTrackLegend() {
    // An era tap changes only the counts: the pills stay and are measured again.
    const QString key = _legendKey(false);
    if (_trackLegend && key == _trackKey) {
        for (auto it = _trackCounts.cbegin(); it != _trackCounts.cend(); ++it)
            (*it)->setText(QString::number(_s->trackCount(it.key())));
        _sizeTrackLegend();
        return;
    }
    _trackKey = key;
    // The map points at labels inside the old legend, which are deleted with it, so it is emptied
    // first.
    _trackCounts.clear();
    delete _trackLegend;
    _trackLegend = nullptr;
    _trackBody = nullptr;
    // Without tracks the pointers stay null, which is why build() checks the legend before using
    // it.
    if (_s->tracks.isEmpty()) return;
    _trackLegend = new QScrollArea(this);
    _trackLegend->setObjectName(QStringLiteral("orbTrackLegend"));
    _trackLegend->setFrameShape(QFrame::NoFrame);
    _trackLegend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _trackLegend->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _trackLegend->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setStyleSheet(QStringLiteral("background: transparent;"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    for (const QString& t : _s->tracks) {
        const QColor c = _s->params.colorOf ? _s->params.colorOf(t) : QColor(0xFF7F8C8D);
        auto* pill = new QWidget;
        pill->setObjectName(QStringLiteral("orbTrackPill"));
        pill->setAttribute(Qt::WA_StyledBackground);
        // The rule is bound to the object name; without a selector the border and the ground would
        // be passed on to the labels inside the pill.
        pill->setStyleSheet(QStringLiteral("#orbTrackPill { background: rgba(255,255,255,235); border-radius: 12px;"
                                           " border: 0.8px solid rgba(%1,%2,%3,115); }")
                                .arg(c.red())
                                .arg(c.green())
                                .arg(c.blue()));
        auto* pl = new QHBoxLayout(pill);
        pl->setContentsMargins(8, 3, 8, 3);
        pl->setSpacing(5);
        pl->addWidget(orbDot(c, 7));
        auto* name = new QLabel(tavirTrackLabel(t));
        name->setStyleSheet(orbCss(0xFF1F2A44, 11, 600));
        pl->addWidget(name);
        pl->addSpacing(1);
        // Three quarters of each channel, so the number reads darker than its dot: a red of 200
        // becomes 150.
        const QColor dark = QColor::fromRgbF(c.redF() * 0.75f, c.greenF() * 0.75f, c.blueF() * 0.75f);
        auto* count = new QLabel(QString::number(_s->trackCount(t)));
        count->setObjectName(QStringLiteral("orbTrackCount"));
        _trackCounts.insert(t, count);
        count->setStyleSheet(orbCss(dark.rgba(), 10.5, 800));
        pl->addWidget(count);
        auto* line = new QHBoxLayout;
        // The stretch before the pill pushes it to the right edge and lets each pill keep its own
        // width.
        line->addStretch(1);
        line->addWidget(pill);
        col->addLayout(line);
    }
    _trackLegend->setWidgetResizable(true);
    // The scroll area takes ownership of the body, so deleting the legend also deletes the pills
    // and count labels.
    _trackLegend->setWidget(body);
    _trackBody = body;
    _sizeTrackLegend();
    _trackLegend->show();
}

// Needs both the legend and its body; the two callers reach it only when they exist. It runs after
// each change of the counts too, since a longer number widens its pill.
void RsOrbitView::_sizeTrackLegend() {
    // Measured once it sits in the scroll area, with its style sheets applied.
    QWidget* body = _trackBody;
    body->ensurePolished();
    body->adjustSize();
    const QSize want = body->sizeHint();
    // In a view 600 high the limit is 430: pills needing 300 get 302 and no scroll bar, pills
    // needing 500 get 430 and scroll. Below a height of 290 the limit stays at 120.
    const int h = std::min(want.height() + 2, std::max(120, height() - 170));
    // Room for the scroll bar whether or not it shows: the pills never sit under it.
    const int w = want.width() + _trackLegend->verticalScrollBar()->sizeHint().width() + 4;
    _trackLegend->setVerticalScrollBarPolicy(h >= want.height() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    // Starting at 112 with at most the height less 170, the legend leaves 58 free at the bottom in
    // views of 290 or more.
    _trackLegend->setGeometry(std::max(0, width() - 12 - w), 112, w, h);
}

} // namespace zelvora
