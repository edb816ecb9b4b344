/*
 * Opens side panels and hands their results back to the coroutines that asked for them.
 * rsShowSidePanel() tries the dock first: it claims a key, publishes a new RsDockStack through
 * RsDockState, waits a turn for a host to place it, then pushes the content. When no dock is up it
 * falls back to a modal drawer. Either kind closes through rsClosePanel(), which finds the panel
 * by climbing from a widget inside it. RsDockState is shared by all of this, and its _rsDockNav
 * key tells a resumed caller whether the dock is still its own.
 */
#include "ui/research/board/page/rs_side_panel.h"

#include "platform/preferences.h"
#include "services/settings/l10n_service.h"
#include "services/shell/signal_wait.h"
#include "ui/common/feedback/awaited_result.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/sheets/side_drawer.h"
#include "ui/icons/icon_painter.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <memory>

namespace zelvora {

namespace {

const QString kDockWidthKey = QStringLiteral("rs_dock_w");
constexpr int kFadeMs = 120;
constexpr int kSlideMs = 180;
constexpr int kModalMaxWidth = 560;
constexpr double kModalShare = 0.92;

// One docked panel: the content on the surface noted when it was opened, and the result its
// caller awaits. A page deleted with its dock completes with none.
class RsDockPage : public QWidget {
  public:
    RsDockPage(QWidget* content, const QColor& surface, QWidget* parent)
        : QWidget(parent), _content(content), _result(AwaitedResult::create()) {
        // rsClosePanel() recognises a docked page by this name, so the two must change together.
        setObjectName(QStringLiteral("rsDockPage"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, surface);
        setPalette(pal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    // This is how a caller gets its answer after pageGone(): the stack is deleted, its page goes
    // with it, and the wait ends here.
    ~RsDockPage() override { _result->complete(); }

    QWidget* content() const { return _content; }
    std::shared_ptr<AwaitedResult> result() const { return _result; }
    // The first result wins and later calls do nothing. Deletion is deferred because the call
    // often comes from a button inside this very page, which must outlive its own click handler.
    void finish(const QVariant& value) {
        if (_result->isDone()) return;
        hide();
        _result->complete(value);
        deleteLater();
    }

  private:
    QPointer<QWidget> _content;
    std::shared_ptr<AwaitedResult> _result;
};

// The modal form: a drawer at the window's right edge over a light barrier, sliding in.
class RsModalPanel : public SideDrawer {
  public:
    RsModalPanel(QWidget* host, QWidget* content)
        : SideDrawer(host, content, SideDrawer::Side::right, [](int windowWidth) {
              // A 500 px window gives 460; a 1000 px window would give 920 and is held to 560.
              return std::min(int(kModalShare * windowWidth), kModalMaxWidth);
          }) {
        setObjectName(QStringLiteral("rsModalPanel"));
        setAccessibleName(L10nService::instance().tr(QStringLiteral("rsSidePanelBarrier")));
        auto* slide = new QVariantAnimation(this);
        slide->setDuration(kSlideMs);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(1.0);
        slide->setEndValue(0.0);
        // Set by hand so that the layout below already puts the drawer outside the window, before
        // the animation's first step.
        _offset = 1.0;
        connect(slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            _offset = v.toDouble();
            relayout();
        });
        slide->start(QAbstractAnimation::DeleteWhenStopped);
        relayout();
    }

    QRect panelGeometry() const override {
        QRect r = SideDrawer::panelGeometry();
        // The offset is a share of the drawer's own width: at 560 px, 1.0 moves it 560 px to the
        // right, 0.5 moves it 280, and 0.0 leaves it in place.
        r.translate(int(std::lround(_offset * r.width())), 0);
        return r;
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x33000000));
    }

  private:
    double _offset = 0.0;
};

} // namespace

RsDockState& RsDockState::instance() {
    // Allocated once and left until the process ends, so no static destructor takes it away while
    // late widgets still use it.
    static RsDockState* state = new RsDockState();
    return *state;
}

RsDockState& rsDock() {
    return RsDockState::instance();
}

// The order matters: _panel changes before the signal, so hosts that rebuild read the new stack,
// and the old one is deleted after it, once they have let go of it. The guarded pointer covers a
// slot that deletes the old stack itself.
void RsDockState::setDockPanel(RsDockStack* panel) {
    if (_panel == panel) return;
    QPointer<RsDockStack> old = _panel;
    _panel = panel;
    Q_EMIT dockPanelChanged();
    if (old) old->deleteLater();
}

void RsDockState::pageGone() {
    // The flag and the key go first, so a later open takes the modal form and a waiting one no
    // longer finds its key.
    _rsDockOn = false;
    _rsDockNav.reset();
    setDockPanel(nullptr);
}

// With 520 stored, a 1000 px window shows 520 and a 600 px one 450. At 400 px the share is only
// 300, so the upper limit is raised to 340; std::clamp needs it no lower than the minimum. NaN
// must be replaced first, as clamping would let it through.
double RsDockState::shownWidth(int windowWidth) const {
    const double hi = std::max(kMinWidth, kMaxShare * windowWidth);
    // A width read from outside may be anything; one that is no number takes the default.
    const double w = std::isfinite(_rsDockW) ? _rsDockW : kDefaultWidth;
    return std::clamp(w, kMinWidth, hi);
}

RsDockStack::RsDockStack(qint64 key, QWidget* parent) : QWidget(parent), _key(key) {
    setObjectName(QStringLiteral("rsDockStack"));
    auto* layout = new QStackedLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Something for the layout to show before push() and after pop().
    _empty = new QWidget(this);
    layout->addWidget(_empty);
}

QWidget* RsDockStack::panelContent() const {
    // The cast holds because push() is the one place that sets _page to a widget, and it makes an
    // RsDockPage.
    auto* page = static_cast<RsDockPage*>(_page.data());
    return page ? page->content() : nullptr;
}

// Not a coroutine itself: the panel is up when this returns, whether or not the task is awaited. A
// panel already open is closed first, and its caller gets an invalid result.
QCoro::Task<QVariant> RsDockStack::push(QWidget* content, const QColor& surface) {
    pop();
    auto* page = new RsDockPage(content, surface, this);
    _page = page;
    auto* layout = static_cast<QStackedLayout*>(this->layout());
    layout->addWidget(page);
    layout->setCurrentWidget(page);
    auto* fade = new QGraphicsOpacityEffect(page);
    page->setGraphicsEffect(fade);
    // The page owns both the effect and the animation, so closing it in mid-fade takes them along.
    auto* anim = new QPropertyAnimation(fade, "opacity", page);
    anim->setDuration(kFadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // The effect draws the whole panel through a picture: off once it is in.
    QObject::connect(anim, &QPropertyAnimation::finished, page, [page] { page->setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    return AwaitedResult::wait(page->result());
}

void RsDockStack::pop(const QVariant& result) {
    auto* page = static_cast<RsDockPage*>(_page.data());
    if (!page) return;
    // Cleared before finish(), so code that resumes on the result sees hasPanel() false and a
    // second pop() does nothing.
    _page = nullptr;
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(_empty);
    page->finish(result);
}

bool rsClosePanel(const QWidget* inside, const QVariant& result) {
    // The nearest panel wins. From a docked close button the climb passes the RsSidePanel and
    // reaches the page, whose parent is the stack to pop; an overlay met earlier is finished
    // instead. A null `inside` gives false.
    for (const QWidget* w = inside; w; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("rsDockPage")) {
            if (auto* stack = qobject_cast<RsDockStack*>(w->parentWidget())) {
                stack->pop(result);
                return true;
            }
        }
        if (qobject_cast<const ModalOverlay*>(w)) return ModalOverlay::finishFrom(inside, result);
    }
    return false;
}

QCoro::Task<QVariant> _rsShowSidePanelModal(QWidget* from, std::function<QWidget*()> builder) {
    QWidget* content = builder ? builder() : nullptr;
    // `from` is used before the first suspension, so it need not outlive the call. It is null when
    // a docked attempt fell back after its caller had gone.
    auto* panel = new RsModalPanel(SnackBarHost::surfaceFor(from), content);
    QCoro::Task<QVariant> closed = panel->result();
    QVariant result = co_await std::move(closed);
    co_return result;
}

QCoro::Task<QVariant> rsShowSidePanel(QWidget* from, std::function<QWidget*()> builder) {
    RsDockState& dock = rsDock();
    if (!dock._rsDockOn) {
        QCoro::Task<QVariant> modal = _rsShowSidePanelModal(from, std::move(builder));
        QVariant result = co_await std::move(modal);
        co_return result;
    }
    // The caller may be deleted during the waits below, so only this guarded pointer is used after
    // them.
    QPointer<QWidget> caller(from);
    static qint64 keys = 0;
    const qint64 key = ++keys;
    // Claimed before the open panel closes: its caller, resuming first, then leaves the dock be.
    dock._rsDockNav = key;
    if (RsDockStack* open = dock.rsDockPanel(); open && open->hasPanel()) {
        // For example, panel 1 is open and panel 2 claims key 2. The pop wakes caller 1, which
        // finds 2 instead of 1 and leaves the dock alone. The zero wait gives it that turn.
        open->pop();
        QCoro::Task<bool> turn = sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        // Another open claimed the dock meanwhile, or pageGone() emptied the key. The builder has
        // not run, so there is no content to delete.
        if (dock._rsDockNav != key) co_return QVariant();
    }
    const QColor surface = caller ? caller->palette().color(QPalette::Window) : QColor(Qt::white);
    // It has no parent until a host takes it in, and RsDockState deletes it when it is replaced.
    QPointer<RsDockStack> stack = new RsDockStack(key);
    dock.setDockPanel(stack);
    // The hosts place the stack as they hear of it; after this turn it is up or no host shows a dock.
    QCoro::Task<bool> frame = sleepFor(std::chrono::milliseconds(0));
    co_await std::move(frame);
    // The stack was deleted during the turn, no host took it, or its host is hidden. The builder
    // is still unused, so the modal form can run it.
    if (!stack || !stack->parentWidget() || !stack->isVisible()) {
        // Leave no dock that nobody shows behind.
        if (dock._rsDockNav == key) {
            dock._rsDockNav.reset();
            if (dock.rsDockPanel() == stack) dock.setDockPanel(nullptr);
        }
        QCoro::Task<QVariant> modal = _rsShowSidePanelModal(caller ? caller.data() : nullptr, std::move(builder));
        QVariant result = co_await std::move(modal);
        co_return result;
    }
    // Built only once the stack is known to be visible, so the content is made for one form, not
    // for both.
    QWidget* content = builder ? builder() : nullptr;
    // An empty widget stands in for missing content, because the page needs one to lay out.
    QCoro::Task<QVariant> closed = stack->push(content ? content : new QWidget, surface);
    QVariant result = co_await std::move(closed);
    // If the key is still ours, nobody has replaced this panel, so the stack is removed and the
    // hosts hide the handle and the box. Without this an empty dock would stay open.
    if (dock._rsDockNav == key) {
        dock._rsDockNav.reset();
        if (dock.rsDockPanel() == stack || !stack) dock.setDockPanel(nullptr);
    }
    co_return result;
}

void _rsDockWLoad() {
    RsDockState& dock = rsDock();
    if (dock._rsDockWLoaded) return;
    // Every new host calls this; the flag keeps a later one from overwriting a width dragged
    // since.
    dock._rsDockWLoaded = true;
    Preferences& prefs = Preferences::instance();
    // A whole number may be stored as an integer, so that form is tried second. The value is not
    // clamped here, as the limits depend on the window and shownWidth() applies them.
    std::optional<double> stored = prefs.getDouble(kDockWidthKey);
    if (!stored)
        if (std::optional<qint64> whole = prefs.getInt(kDockWidthKey)) stored = double(*whole);
    dock._rsDockW = stored && std::isfinite(*stored) ? *stored : RsDockState::kDefaultWidth;
}

RsSidePanel::RsSidePanel(Fields fields, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rsSidePanel"));
    const QColor accent = QColor::fromRgba(kAccent);
    // Lightness runs from 0 to 255. A dark window gets a stronger tint so that the band still
    // shows.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("rsSidePanelHeader"));
    QColor band = accent;
    band.setAlphaF(dark ? 0.18f : 0.06f);
    QColor line = accent;
    line.setAlphaF(0.25f);
    _header->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha that plain name() would drop: the light band becomes #0f4a148c. The
    // id selector keeps the border off the child widgets.
    _header->setStyleSheet(QStringLiteral("#rsSidePanelHeader { background: %1; border-bottom: 1px solid %2; }"
                                          "#rsSidePanelHeader QLabel { color: %3; font-size: 16px; font-weight: 800; }")
                               .arg(band.name(QColor::HexArgb), line.name(QColor::HexArgb), accent.name()));
    auto* head = new QHBoxLayout(_header);
    head->setContentsMargins(16, 10, 8, 10);
    head->setSpacing(8);
    for (QWidget* w : fields.title) head->addWidget(w);
    head->addStretch(1);
    if (fields.showClose) {
        auto* close = new QToolButton(_header);
        close->setObjectName(QStringLiteral("rsSidePanelClose"));
        close->setAutoRaise(true);
        close->setIcon(IconPainter::icon(IconFamily::line, QStringLiteral("close"), accent, 18));
        close->setIconSize(QSize(18, 18));
        close->setToolTip(L10nService::instance().tr(QStringLiteral("commonClose")));
        // Starts from the panel itself, so one button serves the docked and the modal form. The
        // caller receives an invalid result.
        connect(close, &QToolButton::clicked, this, [this] { rsClosePanel(this); });
        head->addWidget(close);
    }
    column->addWidget(_header);

    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("rsSidePanelBody"));
    // Text fields of every panel share one look: filled, round, framed in the accent when focused.
    _body->setStyleSheet(QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit { background: %1; border: 1px solid transparent;"
                                        " border-radius: 10px; padding: 6px 10px; font-size: 12.5px; }"
                                        "QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus { border: 2px solid %2; }")
                             .arg(palette().color(QPalette::AlternateBase).name(), accent.name()));
    auto* bodyLayout = new QVBoxLayout(_body);
    // Only unset padding takes the default; margins of zero given by the caller are kept.
    bodyLayout->setContentsMargins(fields.bodyPadding.value_or(QMargins(16, 12, 16, 12)));
    if (fields.body) bodyLayout->addWidget(fields.body);
    // The body takes all spare height even when it is empty, which keeps the action bar at the
    // bottom.
    column->addWidget(_body, 1);

    // Without actions no bar is made and actionBar() stays null, so callers must check it.
    if (!fields.actions.isEmpty()) {
        _actionBar = new QWidget(this);
        _actionBar->setObjectName(QStringLiteral("rsSidePanelActions"));
        _actionBar->setAttribute(Qt::WA_StyledBackground);
        _actionBar->setStyleSheet(QStringLiteral("#rsSidePanelActions { border-top: 1px solid %1; }")
                                      .arg(palette().color(QPalette::Mid).name()));
        auto* bar = new QHBoxLayout(_actionBar);
        bar->setContentsMargins(12, 8, 12, 8);
        bar->setSpacing(8);
        bar->addStretch(1);
        for (QWidget* w : fields.actions) bar->addWidget(w);
        column->addWidget(_actionBar);
    }
}

} // namespace zelvora
