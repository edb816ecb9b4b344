/*
 * Shows the research page in full screen as a second, live copy pushed over it as a route.
 * rsEnterFull runs the whole visit as one coroutine: it takes a picture of the window, sets
 * rsPage().full, switches the window, pushes an RsFullRoute, waits until that is popped and then
 * undoes these steps. While the route is up, a rebuild of the page reaches it through the state's
 * _fullRebuild hook. The breadcrumbs and the orbit-only look are read afresh from rsPage() and
 * rsView() at each rebuild, and Escape and the exit button both end in rsCloseFull.
 */
#include "ui/research/board/views/rs_master_full.h"

#include "platform/plugin_registry.h"
#include "platform/window_manager_plugin.h"
#include "services/research/board/research_periods.h"
#include "services/research/board/research_store.h"
#include "services/research/board/rs_mind_topic.h"
#include "services/research/tree/my_research_store.h"
#include "services/settings/l10n_service.h"
#include "ui/common/plain_screen_page.h"
#include "ui/desk/desk_navigator.h"
#include "ui/icons/icon_painter.h"
#include "ui/research/board/page/research_page_state.h"
#include "ui/research/board/page/rs_dock_host.h"
#include "ui/research/board/page/rs_page_host.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QElapsedTimer>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr QRgb kFullBarLeft = 0xFF1B2A4A;
constexpr QRgb kFullBarRight = 0xFF2E4A6E;
constexpr QRgb kFullIcon = 0xFFFFD54F;
constexpr QRgb kFullTopic = 0xFFFFE082;
constexpr const char* kFullDivider = "#D5DCE4";

// Set by the route's constructor and emptied by QPointer itself when the route is destroyed, so
// nothing has to clear it.
QPointer<RsFullRoute>& fullRouteNow() {
    static QPointer<RsFullRoute> route;
    return route;
}

// Modifiers outside the mask, such as the keypad one, do not count as held.
bool plainEscape(const QKeyEvent* e) {
    constexpr Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier;
    return e->key() == Qt::Key_Escape && !(e->modifiers() & held);
}

// After Escape closed the route, the repeats of the same key press must not also leave the page
// beneath: they are eaten until the key comes up or is pressed anew.
class RsEscRepeatEater : public QObject {
  public:
    static void start() {
        if (!qApp) return;
        qApp->installEventFilter(new RsEscRepeatEater(qApp));
    }

  protected:
    // Repeats of Escape are swallowed as press, release and shortcut override alike. A press or
    // release that is not a repeat ends the filter and is passed on.
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride) return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape) return false;
        if (!key->isAutoRepeat()) {
            // Qt sends the override ahead of its key press, so the filter waits for the press that
            // follows.
            if (type != QEvent::ShortcutOverride) end();
            return false;
        }
        return true;
    }

  private:
    using QObject::QObject;
    void end() {
        qApp->removeEventFilter(this);
        // The filter is still running when it ends itself, so it must not be deleted directly.
        deleteLater();
    }
};

QFrame* fullLine(QWidget* parent, QFrame::Shape shape, const QString& name) {
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(shape);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color:%1").arg(QLatin1String(kFullDivider)));
    return line;
}

// Full screen on or off through the window manager; a missing or failing one is ignored.
QCoro::Task<> rsWindowFull(bool on) {
    auto* windows = PluginRegistry::instance().get<WindowManagerPlugin>(PluginId::WindowManager);
    if (!windows) co_return;
    try {
        QFuture<void> applying = windows->setFullScreen(on);
        co_await applying;
        // The future is finished by now, so this does not block; it rethrows an exception stored
        // in the future, which the catch then takes.
        applying.waitForFinished();
    } catch (...) {
        // The route works in a window that is not full screen as well.
    }
}

// The navigator the route goes on: the one the application shows, else the page's own.
DeskNavigator* fullNavigatorFor(QWidget* page) {
    if (DeskNavigator* root = vqDeskNavKey().currentNavigator()) return root;
    return page ? DeskNavigator::of(page) : nullptr;
}

// A mode without a case here is shown by its raw name.
QString modeShown(const QString& mode) {
    L10nService& l10n = L10nService::instance();
    if (mode == QLatin1String("board")) return l10n.tr(QStringLiteral("rsBoard"));
    if (mode == QLatin1String("spectrum")) return l10n.tr(QStringLiteral("rsSpectrum"));
    if (mode == QLatin1String("hline")) return mrText(QStringLiteral("타임라인"), QStringLiteral("Timeline"));
    if (mode == QLatin1String("table")) return l10n.tr(QStringLiteral("rsTable"));
    if (mode == QLatin1String("orbit")) return mrText(QStringLiteral("1844 궤도"), QStringLiteral("Orbit"));
    return mode;
}

} // namespace

// Returned by reference, so callers write the kept width directly; nothing is clamped here, only
// in rsSideWAfterDrag.
double& rsMvSideW() {
    static double width = 420;
    return width;
}

// From 420 a drag of -200 gives 220, held to 260; from 850 a drag of 100 gives 950, held to 900.
double rsSideWAfterDrag(double width, double dx) {
    return std::clamp(width + dx, kRsSideMinW, kRsSideMaxW);
}

// The order is the meaning: rsFullCrumbs picks a label by section number, so a new entry in the
// middle would shift the names after it.
QStringList rsRailLabels() {
    L10nService& l10n = L10nService::instance();
    return {l10n.tr(QStringLiteral("rsRailMaster")),
            l10n.tr(QStringLiteral("rsRailStory")),
            l10n.tr(QStringLiteral("rsRailTimeline")),
            l10n.tr(QStringLiteral("rsPeople")),
            l10n.tr(QStringLiteral("rsPlaces")),
            mrText(QStringLiteral("사진"), QStringLiteral("Photos")),
            l10n.tr(QStringLiteral("rsRailAi")),
            mrText(QStringLiteral("영상"), QStringLiteral("Videos"))};
}

// A null state skips only the lexicon check; the other conditions come from the shared page, view
// and store objects.
bool rsOrbOnly(const TavirResearchPageState* state) {
    if (rsPage().view != 0) return false;
    const RsViewState& v = rsView();
    const ResearchStore& store = researchStore();
    return v.mode == QLatin1String("orbit") && !v.mindYear && !v.mindEra && !(state && state->_lexRole) && !store.noDb && store.loaded;
}

// An era's mind map goes before a year's, and either replaces the name of the mode. In section 0,
// grades 3 and 1 with the query " sea " add the parts ◆ 1,3 and "sea".
QStringList rsFullCrumbs() {
    const QStringList labels = rsRailLabels();
    // A section number outside the list still gets a label: with eight labels, 12 shows the last
    // one.
    QStringList parts{labels.at(std::clamp(rsPage().view, 0, int(labels.size()) - 1))};
    if (rsPage().view != 0) return parts;
    const RsViewState& v = rsView();
    const QString mind = mrText(QStringLiteral("마인드맵"), QStringLiteral("Mind map"));
    if (v.mindEra)
        parts << rsPhaseShown(*v.mindEra) + QStringLiteral(" · ") + mind;
    else if (v.mindYear)
        parts << mrText(QString::number(*v.mindYear) + QStringLiteral("년"), QString::number(*v.mindYear)) + QStringLiteral(" · ") + mind;
    else
        parts << modeShown(v.mode);
    if (!v.gradeOn.isEmpty()) {
        // Sorted, so that the part reads the same in whatever order the set yields its grades.
        QList<int> grades(v.gradeOn.begin(), v.gradeOn.end());
        std::sort(grades.begin(), grades.end());
        QStringList shown;
        for (int g : grades)
            shown << QString::number(g);
        parts << QStringLiteral("◆ ") + shown.join(QLatin1Char(','));
    }
    const QString query = v.query.trimmed();
    if (!query.isEmpty()) parts << QLatin1Char('"') + query + QLatin1Char('"');
    return parts;
}

QString rsFullTopic() {
    const RsViewState& v = rsView();
    // The same condition under which rsFullCrumbs adds a mind map part, so a topic does not appear
    // without one.
    if (rsPage().view != 0 || (!v.mindYear && !v.mindEra)) return {};
    return rsMindTopic().text();
}

// --- title bar -----------------------------------------------------------------------------------

RsCrumbLine::RsCrumbLine(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsFullCrumbs"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont f = font();
    f.setPixelSize(15);
    setFont(f);
}

void RsCrumbLine::setParts(const QString& crumbs, const QString& topic) {
    // Every refresh comes through here, so unchanged text costs no new layout or painting.
    if (crumbs == _crumbs && topic == _topic) return;
    _crumbs = crumbs;
    _topic = topic;
    // The tooltip carries the whole text, as the painted line may be cut.
    setToolTip(topic.isEmpty() ? crumbs : crumbs + QStringLiteral("   ·   ") + topic);
    updateGeometry();
    update();
}

// Only the breadcrumbs are measured; the topic takes whatever room is left after them.
QSize RsCrumbLine::sizeHint() const {
    QFont bold = font();
    bold.setWeight(QFont::Black);
    return {QFontMetrics(bold).horizontalAdvance(_crumbs), QFontMetrics(bold).height() + 2};
}

QSize RsCrumbLine::minimumSizeHint() const {
    // A minimum width of 0 lets the line shrink and be cut instead of holding the window wide.
    return {0, sizeHint().height()};
}

void RsCrumbLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont bold = font();
    bold.setWeight(QFont::Black);
    const QFontMetrics fm(bold);
    const int w = width();
    const QString crumbs = fm.elidedText(_crumbs, Qt::ElideRight, w);
    p.setFont(bold);
    p.setPen(Qt::white);
    // Centres the text's ascent and descent: at height 20 with 14 and 4 the baseline is 15, so the
    // text spans 1 to 19.
    const int baseline = (height() + fm.ascent() - fm.descent()) / 2;
    p.drawText(0, baseline, crumbs);
    // If the breadcrumbs had to be cut, they already fill the width and no room is left for the
    // topic.
    if (_topic.isEmpty() || crumbs != _crumbs) return;
    const int left = fm.horizontalAdvance(crumbs);
    QFont topicFont = font();
    topicFont.setWeight(QFont::Bold);
    const QFontMetrics tm(topicFont);
    const QString topic = tm.elidedText(QStringLiteral("   ·   ") + _topic, Qt::ElideRight, w - left);
    p.setFont(topicFont);
    p.setPen(QColor::fromRgba(kFullTopic));
    p.drawText(left, baseline, topic);
}

RsFullTitleBar::RsFullTitleBar(std::function<void()> onExit, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsFullTitleBar"));
    // A QWidget subclass does not paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setFixedHeight(kHeight);
    setStyleSheet(QStringLiteral("QWidget#rsFullTitleBar{background:qlineargradient(x1:0,y1:0,x2:1,y2:0,stop:0 %1,stop:1 %2);"
                                 "border-bottom:1px solid %3}")
                      .arg(QColor::fromRgba(kFullBarLeft).name(), QColor::fromRgba(kFullBarRight).name(), QLatin1String(kFullDivider)));
    auto* row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the row off the border line.
    row->setContentsMargins(14, 0, 12, 1);
    row->setSpacing(10);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("rsFullIcon"));
    const QString glyph = IconPainter::knows(IconFamily::line, QStringLiteral("mosaic")) ? QStringLiteral("mosaic") : QStringLiteral("dashboard");
    icon->setPixmap(IconPainter::pixmap(IconFamily::line, glyph, QColor::fromRgba(kFullIcon), 20));
    row->addWidget(icon);
    _line = new RsCrumbLine(this);
    row->addWidget(_line, 1);
    _exit = new QPushButton(IconPainter::icon(IconFamily::line, QStringLiteral("fullscreen_exit"), QColor(Qt::white), 18),
                            mrText(QStringLiteral("나가기 (Esc)"), QStringLiteral("Exit (Esc)")), this);
    _exit->setObjectName(QStringLiteral("rsFullExit"));
    _exit->setIconSize(QSize(18, 18));
    _exit->setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    _exit->setFocusPolicy(Qt::NoFocus);
    _exit->setStyleSheet(QStringLiteral("QPushButton#rsFullExit{background:rgba(255,255,255,0.2);color:white;border:none;"
                                        "border-radius:18px;padding:7px 14px;font-weight:800}"
                                        "QPushButton#rsFullExit:hover{background:rgba(255,255,255,0.3)}"));
    connect(_exit, &QPushButton::clicked, this, [onExit = std::move(onExit)] {
        if (onExit) onExit();
    });
    row->addWidget(_exit);
    // The topic can change without a rebuild of the page, so the bar listens to it directly.
    connect(&rsMindTopic(), &RsTextCtl::textChanged, this, &RsFullTitleBar::refresh);
    refresh();
}

void RsFullTitleBar::refresh() {
    _line->setParts(rsFullCrumbs().join(QString::fromUtf16(kRsCrumbJoin)), rsFullTopic());
}

QWidget* _fullTitleBar(std::function<void()> onExit, QWidget* parent) {
    return new RsFullTitleBar(std::move(onExit), parent);
}

// --- route ---------------------------------------------------------------------------------------

RsFullRoute::RsFullRoute(RsPageHost* page, std::function<void()> close, QWidget* parent)
    : QWidget(parent), _page(page), _close(std::move(close)) {
    setObjectName(QStringLiteral("rsFullRoute"));
    PlainScreenPage::applyPageTheme(this);
    einkFilter(this);
    // Painted here, so that black behind the orbit does not reach the children's palettes.
    setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _holder = new QWidget(this);
    _holder->setObjectName(QStringLiteral("rsFullFocus"));
    // Takes the focus when the route is shown, so that keys not handled here travel up to the
    // route's keyPressEvent.
    _holder->setFocusPolicy(Qt::StrongFocus);
    outer->addWidget(_holder);
    _column = new QVBoxLayout(_holder);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    _title = new RsFullTitleBar([this] {
        // The button must not go in its own click.
        QTimer::singleShot(0, this, [this] {
            if (_close) _close();
        });
    }, _holder);
    _column->addWidget(_title);
    _row = new QWidget;
    _row->setObjectName(QStringLiteral("rsFullRow"));
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    // Stays in the layout for the route's whole life and marks the places: rebuild puts the rail
    // before it and the main area after it.
    _railLine = fullLine(_row, QFrame::VLine, QStringLiteral("rsFullRailLine"));
    _rowLayout->addWidget(_railLine);
    _dock = new RsDockHost(_row, _holder);
    _column->addWidget(_dock, 1);
    // Registered before the first rebuild, so rsFullRoute() already answers while the views are
    // being made.
    fullRouteNow() = this;
    // The page's views go with the page; the copy then has nothing left to show.
    if (page)
        connect(page->hostWidget(), &QObject::destroyed, this, [this] {
            if (_mainW) delete _mainW.data();
            if (_railW) delete _railW.data();
        });
    // Must come last, as it uses the title bar, the row, the rail line and the dock made above.
    rebuild();
}

RsFullRoute::~RsFullRoute() {
    // The docked panel belongs to the dock state, not to this copy: hand it back before going.
    _dock->setDockShown(false);
}

// Brings the copy in line with the page. The rail is made anew each time, while the main area goes
// through the page's _placeMain with the widget and key held so far. Once the page is gone or
// unmounted, nothing is touched.
void RsFullRoute::rebuild() {
    if (!_page || !_page->state()->mounted()) return;
    RsPageHost* page = _page;
    _orbOnly = rsOrbOnly(page->state());
    const QColor back = _orbOnly ? QColor(Qt::black) : mobileTheme().page;
    if (back != _back) {
        _back = back;
        update();
    }
    _title->setVisible(!_orbOnly);
    if (!_orbOnly) _title->refresh();

    if (_railW) {
        _rowLayout->removeWidget(_railW);
        _railW->hide();
        // Deleted later, because a handler of the rail itself may have caused this rebuild and
        // would still be running.
        _railW->deleteLater();
    }
    _railW = nullptr;
    if (!_orbOnly) {
        _railW = page->_rail();
        _railW->setParent(_row);
        _rowLayout->insertWidget(0, _railW);
        _railW->show();
    }
    _railLine->setVisible(!_orbOnly);
    // Worked out after the rail is placed: 2 with a rail before the line, 1 without.
    const int mainAt = _rowLayout->indexOf(_railLine) + 1;
    page->_placeMain(_rowLayout, mainAt, _mainW, _mainKey, page->_viewKey(), true);
    // A widget added under a parent that is already visible stays hidden until shown; before the
    // route is shown, it comes up together with it.
    if (_mainW && !_mainW->isVisible() && isVisible()) _mainW->show();
    _dock->setDockShown(true);
}

// Lays `under` over the route and lets it go transparent until kRsFullFadeMs have passed since the
// request, then emits faded(). A null picture means no fade, and the signal comes at once.
void RsFullRoute::fadeIn(const QPixmap& under, qint64 sinceRequestMs) {
    if (under.isNull()) {
        Q_EMIT faded();
        return;
    }
    // The route is opaque: showing what lay beneath fading out is the same as fading the route in.
    // The cover draws both pictures itself, so that a fade frame does not paint the route's views
    // again beneath it.
    class Cover : public QWidget {
      public:
        Cover(QWidget* parent, QPixmap shot) : QWidget(parent), _shot(std::move(shot)) {
            setObjectName(QStringLiteral("rsFullFade"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // Opacity of the old picture, from 1 down to 0; the route's picture beneath is drawn
        // solid.
        double opacity = 1;
        void setRoute(QPixmap route) {
            _route = std::move(route);
            // With the route's picture the cover fills each pixel itself, and Qt can skip what
            // lies beneath. Without one the real route has to show through, so the attribute stays
            // off.
            setAttribute(Qt::WA_OpaquePaintEvent, !_route.isNull());
        }

      protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            if (!_route.isNull()) p.drawPixmap(rect(), _route);
            p.setOpacity(opacity);
            p.drawPixmap(rect(), _shot);
        }

      private:
        QPixmap _shot;
        QPixmap _route;
    };
    auto* cover = new Cover(this, under);
    cover->setGeometry(rect());
    cover->raise();
    _cover = cover;
    // The fade goes by the clock from the request, each frame showing where it stands then: an
    // animation's steps slip by a frame at its start and at each late frame.
    _fadeClock.start();
    // A request made 60 ms ago starts the fade at 60 of 180, with opacity 0.67. One made 250 ms
    // ago is held to 180, and the first step ends the fade at once.
    _fadeFrom = std::clamp<qint64>(sinceRequestMs, 0, kRsFullFadeMs);
    _fade = new QTimer(this);
    _fade->setTimerType(Qt::PreciseTimer);
    _fade->setSingleShot(true);
    // Runs once directly and then from each timeout. The pointers are cleared before faded() goes
    // out, so fading() is already false for its receivers, and the timer is deleted later because
    // this may be its own timeout.
    const auto step = [this, cover] {
        const qint64 t = _fadeFrom + _fadeClock.elapsed();
        if (t >= kRsFullFadeMs) {
            _cover->hide();
            _cover->deleteLater();
            _cover = nullptr;
            _fade->deleteLater();
            _fade = nullptr;
            Q_EMIT faded();
            return;
        }
        cover->opacity = 1.0 - double(t) / kRsFullFadeMs;
        cover->update();
        // Waits at most a frame, and less near the end: at 170 ms the next step comes after 10,
        // not 16.
        _fade->start(int(std::min<qint64>(16, kRsFullFadeMs - t)));
    };
    connect(_fade, &QTimer::timeout, this, step);
    cover->opacity = 1.0 - double(_fadeFrom) / kRsFullFadeMs;
    // The route as it stands, laid out, drawn once for the frames of the fade.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    cover->setGeometry(rect());
    // Taken while the cover is still hidden, so it is not part of the picture. The fade clock is
    // already running, so the time this takes counts as part of the fade.
    if (isVisible() && !size().isEmpty()) cover->setRoute(grab());
    cover->show();
    step();
}

void RsFullRoute::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), _back);
}

bool RsFullRoute::fading() const {
    return _fade != nullptr;
}

// Escape is accepted even when the route could not be closed, so it goes no further. The repeat
// filter starts only after a successful close, and no member is used after that, as the route may
// be on its way out.
void RsFullRoute::keyPressEvent(QKeyEvent* e) {
    if (plainEscape(e)) {
        e->accept();
        if (rsCloseFull()) RsEscRepeatEater::start();
        return;
    }
    QWidget::keyPressEvent(e);
}

void RsFullRoute::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The cover is in no layout, so its size has to be set by hand.
    if (_cover) _cover->setGeometry(rect());
    const QWidget* focused = QApplication::focusWidget();
    // Focus already inside the route, in a text field for example, is left alone.
    if (!focused || !isAncestorOf(focused)) _holder->setFocus(Qt::OtherFocusReason);
}

RsFullRoute* rsFullRoute() {
    return fullRouteNow();
}

bool rsCloseFull() {
    RsFullRoute* route = fullRouteNow();
    if (!route) return false;
    DeskNavigator* nav = DeskNavigator::of(route);
    // pop() takes the top page, so with another page above the route nothing may be popped.
    if (!nav || nav->top() != route) return false;
    return nav->pop();
}

void rsEnterFullFrom(QWidget* from) {
    // The task may be dropped: a QCoro task starts at once and runs on without its handle. A
    // widget that is not a page host is ignored.
    if (auto* page = dynamic_cast<RsPageHost*>(from)) (void)rsEnterFull(page);
}

QCoro::Task<> rsEnterFull(RsPageRef page) {
    // The flag is set below before the first suspension, so a second call finds it even while the
    // window is still switching.
    if (rsPage().full || !page) co_return;
    // Started before the picture is taken, so that the time for it and for the window switch
    // counts toward the fade.
    QElapsedTimer asked;
    asked.start();
    // The page can be closed during any of the awaits below, so page and state are checked again
    // after them.
    QPointer<TavirResearchPageState> state(page->state());
    DeskNavigator* nav = fullNavigatorFor(page.widget());
    // Must come before the rebuild, which may already change what the page shows.
    const QPixmap under = nav && nav->isVisible() ? nav->grab() : QPixmap();
    state->rebuild([] { rsPage().full = true; });

    QCoro::Task<> going = rsWindowFull(true);
    co_await going;

    // Looked up again, because the navigator found before the await may be gone or no longer the
    // one shown.
    nav = fullNavigatorFor(page.widget());
    if (page && state && state->mounted() && nav) {
        RsPageRef owner(page);
        auto* route = new RsFullRoute(page, [] { rsCloseFull(); });
        QPointer<RsFullRoute> routePtr(route);
        // Holds the route weakly: it can be destroyed before the hook is cleared below.
        state->_fullRebuild = [routePtr] {
            if (routePtr) routePtr->rebuild();
        };
        // push() hands back a task that is awaited only after the fade has started; it completes
        // when the route has left the navigator.
        QCoro::Task<QVariant> shown = nav->push(route);
        // The old page's picture stood on screen while the route was made: that was the fade's start.
        if (routePtr) routePtr->fadeIn(under, asked.elapsed());
        co_await shown;
    }
    // Reached also when no route was pushed, so the window and the flag are put back in that case
    // too.
    if (state) state->_fullRebuild = nullptr;

    // The flag stays set until the window has been switched back, which holds off a new entry in
    // the meantime.
    QCoro::Task<> leaving = rsWindowFull(false);
    co_await leaving;
    // Cleared even when the page went meanwhile: a later page must not find full screen up.
    rsPage().full = false;
    if (state && state->mounted()) state->rebuild();
}

} // namespace zelvora
