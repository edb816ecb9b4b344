/*
 * Frames the desk's page with a side panel, a draggable divider, a strip for the folded panel, and
 * a gem panel at the right. Signals from the side builder, the gem flag and the lock state set or
 * drop a panel's content and then run _applyVisibility(), which decides what shows and calls
 * _layout() to place it. That order matters, because _layout() reads the strip's visibility to
 * find where the page begins. Divider steps change the width and go straight to _layout(). The
 * user's hidden choice is saved, while the temporary opening over a narrow page is kept only in
 * memory.
 */
#include "ui/desk/vq_desk_shell.h"

#include "platform/preferences.h"
#include "services/settings/app_lock_state.h"
#include "services/shell/desk_tabs.h"
#include "services/settings/l10n_service.h"
#include "ui/desk/desk_navigator.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/desk/vq_desk_icons.h"
#include "ui/desk/vq_desk_side.h"
#include "ui/desk/vq_gem_panel.h"
#include "ui/desk/vq_overlay_host.h"
#include "ui/desk/vq_tab_bar.h"
#include "ui/writing/writing_editor_page.h"

#include <QFrame>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

namespace {

const QString kWidthKey = QStringLiteral("vq_side_w");
const QString kHiddenKey = QStringLiteral("vq_side_hidden");

QString hideMenuTip() {
    const L10nService& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? QStringLiteral("메뉴 숨기기") : l10n.tE(QStringLiteral("Hide menu"));
}

} // namespace

VqSideDivider::VqSideDivider(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("vqSideDivider"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
}

void VqSideDivider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor tint = palette().color(QPalette::WindowText);
    // Dragging counts as well as hovering, so the stronger tint does not depend on the pointer
    // staying over the strip.
    tint.setAlphaF(_hovered || _dragging ? 0.22f : 0.07f);
    p.fillRect(rect(), tint);
}

void VqSideDivider::enterEvent(QEnterEvent* event) {
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void VqSideDivider::leaveEvent(QEvent* event) {
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void VqSideDivider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    // Global coordinates are needed because the frame moves the divider at each step; positions
    // relative to the widget would shift along with it.
    _lastX = event->globalPosition().x();
    update();
    event->accept();
}

void VqSideDivider::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    const double dx = x - _lastX;
    // Each signal carries only the step since the last one: a press at 500 followed by moves to
    // 510 and 507 emits 10, then -3.
    _lastX = x;
    if (dx != 0) Q_EMIT dragged(dx);
    event->accept();
}

void VqSideDivider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (_dragging) {
        // The release can carry movement that no move event reported. It is sent before
        // dragEnded(), so the width saved there includes it.
        const double dx = event->globalPosition().x() - _lastX;
        if (dx != 0) Q_EMIT dragged(dx);
    }
    _end();
    event->accept();
}

void VqSideDivider::_end() {
    // Without a drag in progress nothing is emitted, so each drag ends with one dragEnded() at
    // most.
    if (!_dragging) return;
    _dragging = false;
    update();
    Q_EMIT dragEnded();
}

VqDeskShell::VqDeskShell(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("vqDeskShell"));
    setProperty("page", true);
    setAttribute(Qt::WA_StyledBackground, true);
    new WritingEditorHost(this);

    _main = new QWidget(this);
    _main->setObjectName(QStringLiteral("vqDeskMain"));
    auto* column = new QVBoxLayout(_main);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _tabBar = new VqTabBar(_main);
    column->addWidget(_tabBar);
    // The layout reparents the page into _main. A null child is allowed and leaves the tab bar
    // alone in the column.
    if (child) column->addWidget(child, 1);

    _side = new VqOverlayHost(nullptr, this);
    _side->setObjectName(QStringLiteral("vqDeskSide"));
    _hideButton = new QToolButton(_side);
    _hideButton->setObjectName(QStringLiteral("vqSideHide"));
    _hideButton->setAutoRaise(true);
    _hideButton->setFixedSize(22, 22);
    _hideButton->setIconSize(QSize(16, 16));
    _hideButton->setCursor(Qt::PointingHandCursor);
    connect(_hideButton, &QToolButton::clicked, this, [this] {
        // A panel opened over a narrow page is only folded back. _sideHidden stays false and
        // nothing is saved, so the panel returns by itself once the frame is wide enough.
        if (_sidePeek) {
            _sidePeek = false;
            _applyVisibility();
        } else {
            setSideHidden(true);
        }
    });

    _divider = new VqSideDivider(this);
    connect(_divider, &VqSideDivider::dragged, this, [this](double dx) {
        // Only the layout runs here. Whether the frame counts as narrow is not judged again during
        // the drag, so a step does not hide the divider under the pointer.
        _sideWidth = clampSideWidth(_sideWidth + dx);
        _layout();
    });
    // The preferences are written once at the end of the drag, not at each step.
    connect(_divider, &VqSideDivider::dragEnded, this, [this] { _save(); });

    auto* strip = new QToolButton(this);
    strip->setObjectName(QStringLiteral("vqSideStrip"));
    strip->setAutoRaise(true);
    strip->setIconSize(QSize(16, 16));
    strip->setCursor(Qt::PointingHandCursor);
    strip->setStyleSheet(QStringLiteral("QToolButton#vqSideStrip { border: none; border-right: 1px solid rgba(128,128,128,0.28);"
                                        " background: transparent; }"
                                        "QToolButton#vqSideStrip:hover { background: rgba(128,128,128,0.12); }"));
    connect(strip, &QToolButton::clicked, this, [this] {
        // Folded by the width alone, the user's choice stays as it was: the panel opens over the page.
        if (_narrow() && !_sideHidden) {
            _sidePeek = true;
            _applyVisibility();
        } else {
            setSideHidden(false);
        }
    });
    _strip = strip;

    _gem = new VqOverlayHost(nullptr, this);
    _gem->setObjectName(QStringLiteral("vqDeskGem"));
    _gemEdge = new QFrame(this);
    _gemEdge->setObjectName(QStringLiteral("vqDeskGemEdge"));
    _gemEdge->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.28);"));

    // Runs once now and again on a language change, because the tooltip is translated text.
    const auto paintIcons = [this, strip] {
        const QColor c = palette().color(QPalette::WindowText);
        _hideButton->setIcon(vqDeskIcon(QStringLiteral("chevron_left"), c, 16));
        _hideButton->setToolTip(hideMenuTip());
        strip->setIcon(vqDeskIcon(QStringLiteral("chevron_right"), c, 16));
    };
    paintIcons();
    connect(&L10nService::instance(), &L10nService::changed, this, paintIcons);
    connect(&vqDeskSide(), &VqDeskSide::changed, this, &VqDeskShell::_onSideBuilderChanged);
    connect(&vqDeskGemOpen(), &VqFlag::changed, this, &VqDeskShell::_onGemChanged);
    connect(&AppLockState::instance(), &AppLockState::changed, this, &VqDeskShell::_onLockChanged);
    // A child that is not a DeskNavigator is framed without this watch. The zero timer lets the
    // navigator finish its own change before pages are popped, and _clearAboveLock() tests the
    // lock again in case it has opened meanwhile.
    if (auto* nav = qobject_cast<DeskNavigator*>(child))
        connect(nav, &DeskNavigator::topChanged, this, [this] {
            // Nothing is shown over the lock screen: a page pushed while locked goes again.
            if (appLocked()) QTimer::singleShot(0, this, &VqDeskShell::_clearAboveLock);
        });

    // The width and hidden flag must be loaded first, since both handlers below lay the frame out
    // with them. They are called by hand because the signals report only later changes.
    _load();
    _onSideBuilderChanged();
    _onGemChanged();
}

VqDeskShell* VqDeskShell::of(const QWidget* inside) {
    // The search starts at the widget itself, so a frame passed in finds itself; null gives null.
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* shell = qobject_cast<VqDeskShell*>(const_cast<QWidget*>(w))) return shell;
    return nullptr;
}

double VqDeskShell::clampSideWidth(double width) {
    // NaN fails both comparisons in std::clamp and would come back unchanged, so it is caught
    // first. A width of 90 becomes 180, 600 becomes 420 and NaN becomes 250.
    if (std::isnan(width)) return kSideDefault;
    return std::clamp(width, kSideMin, kSideMax);
}

QWidget* VqDeskShell::sideContent() const {
    return _sideShown() ? _side->content() : nullptr;
}

VqGemPanel* VqDeskShell::gemPanel() const {
    return _gemShown() ? qobject_cast<VqGemPanel*>(_gem->content()) : nullptr;
}

void VqDeskShell::setSideHidden(bool hidden) {
    _sideHidden = hidden;
    _save();
    _applyVisibility();
}

void VqDeskShell::_load() {
    const Preferences& prefs = Preferences::instance();
    // A missing preference gives the default, and a stored width outside the range is pulled back
    // into it.
    _sideWidth = clampSideWidth(prefs.getDouble(kWidthKey).value_or(kSideDefault));
    _sideHidden = prefs.getBool(kHiddenKey).value_or(false);
}

void VqDeskShell::_save() {
    Preferences& prefs = Preferences::instance();
    prefs.setDouble(kWidthKey, _sideWidth);
    prefs.setBool(kHiddenKey, _sideHidden);
}

void VqDeskShell::_onSideBuilderChanged() {
    // VqDeskSide::setValue() never stores an empty function, so a builder that is present can be
    // called without another test. During a reservation there is none, and the panel keeps its
    // place with no content.
    const auto& builder = vqDeskSide().value();
    // A new builder builds the content again; none takes it away.
    _side->setContent(builder ? (*builder)() : nullptr);
    // Newly set content may be stacked above the button, which would then be out of reach.
    _hideButton->raise();
    _applyVisibility();
}

void VqDeskShell::_onGemChanged() {
    // Behind the lock the gem panel is not even built; its switch keeps its value for later.
    if (_gemShown()) {
        // A panel already there is kept, so a repeated signal does not build its cards again.
        if (!qobject_cast<VqGemPanel*>(_gem->content())) _gem->setContent(new VqGemPanel);
    } else {
        _gem->setContent(nullptr);
    }
    _applyVisibility();
}

void VqDeskShell::_onLockChanged(bool locked) {
    if (locked) _clearAboveLock();
    // Despite its name this call serves the side panel too, because it ends in _applyVisibility(),
    // where both panels are tested against the lock.
    _onGemChanged();
}

void VqDeskShell::_clearAboveLock() {
    if (!appLocked()) return;
    if (auto* nav = qobject_cast<DeskNavigator*>(_child.data())) nav->popToFirst();
    // Sheets and dialogs over the frame close unanswered, as a dismissal would.
    if (QWidget* surface = SnackBarHost::surfaceFor(this))
        for (ModalOverlay* overlay : surface->findChildren<ModalOverlay*>())
            if (!overlay->isFinished()) overlay->finish();
}

bool VqDeskShell::_sideShown() const {
    return vqDeskSide().takesPlace() && !appLocked();
}

bool VqDeskShell::_narrow() const {
    // With a side width of 250 the limit is 735: 735 - 250 - 5 leaves 480, which is enough, while
    // 734 leaves 479 and counts as narrow.
    return width() - std::lround(_sideWidth) - VqSideDivider::kWidth < kMainMinWidth;
}

bool VqDeskShell::_gemShown() const {
    return vqDeskGemOpen().value() && !appLocked();
}

void VqDeskShell::_applyVisibility() {
    const bool side = _sideShown();
    const bool narrow = _narrow();
    // Opening over the page has a meaning only in a narrow frame whose panel is not hidden by
    // choice. Clearing it otherwise makes the next narrowing start folded.
    if (!narrow || _sideHidden) _sidePeek = false;
    const bool open = !_sideHidden && (!narrow || _sidePeek);
    _side->setVisible(side && open);
    // A panel lying over the page has no divider, so it cannot be resized there.
    _divider->setVisible(side && open && !narrow);
    // The strip stays visible under a panel opened over the page, so the page keeps its left edge
    // at 22 and does not jump.
    _strip->setVisible(side && (!open || narrow));
    _gem->setVisible(_gemShown());
    _gemEdge->setVisible(_gemShown());
    _layout();
}

void VqDeskShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides whether the panel folds, so a resize needs the visibility worked out again
    // and not just the geometry.
    _applyVisibility();
}

void VqDeskShell::_layout() {
    // Placed by hand: a box layout would mirror the order in a right-to-left UI.
    const int h = height();
    int left = 0;
    if (_sideShown()) {
        // isVisibleTo() tells whether the strip would show with the frame. isVisible() would be
        // false until the frame itself is on screen, and the first layout runs in the constructor.
        if (_strip->isVisibleTo(this)) {
            _strip->setGeometry(0, 0, kStripWidth, h);
            left = kStripWidth;
        }
        if (_sidePeek) {
            // Over the page, which keeps its width.
            const int w = std::min(int(std::lround(_sideWidth)), width());
            _side->setGeometry(0, 0, w, h);
            _side->raise();
            _hideButton->move(w - _hideButton->width() - 2, 4);
            _hideButton->raise();
        } else if (!_sideHidden && !_strip->isVisibleTo(this)) {
            const int w = int(std::lround(_sideWidth));
            _side->setGeometry(0, 0, w, h);
            _hideButton->move(w - _hideButton->width() - 2, 4);
            _divider->setGeometry(w, 0, VqSideDivider::kWidth, h);
            left = w + VqSideDivider::kWidth;
        }
    }
    int right = width();
    if (_gemShown()) {
        // In a frame 1000 wide with the side at 250, left is 255 and right 660, so the page gets
        // 405. At 300 wide with the strip showing, 300 - 340 is negative, right stays at 22 and
        // the page gets 0.
        right = std::max(left, width() - kGemWidth);
        _gem->setGeometry(right, 0, kGemWidth, h);
        _gemEdge->setGeometry(right, 0, 1, h);
        // The edge shares its left position with the gem panel and has to lie above it to be seen.
        _gemEdge->raise();
    }
    _main->setGeometry(left, 0, std::max(0, right - left), h);
}

} // namespace zelvora
