/*
 * Lays out a page and the shared dock in one row, and moves the dock's stack into and out of this
 * host's box. The stack and its width live in rsDock(), so a new stack there reaches the host
 * through dockPanelChanged and ends in rebuild(). A drag on the handle writes the width to that
 * state, and the release saves it in the preferences.
 */
#include "ui/research/board/page/rs_dock_host.h"

#include "platform/preferences.h"
#include "ui/research/board/page/rs_side_panel.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

namespace zelvora {

namespace {
constexpr QRgb kDockAccent = 0xFF4A148C;
}

RsDockHandle::RsDockHandle(std::function<void(double dx)> onDrag, QWidget* parent)
    : ResizeHandle(std::move(onDrag), parent) {
    setObjectName(QStringLiteral("rsDockHandle"));
    setFixedWidth(kWidth);
    setCursor(Qt::SplitHCursor);
}

void RsDockHandle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hover = isHovered();
    QColor fill = QColor::fromRgba(kDockAccent);
    fill.setAlphaF(0.35f);
    p.fillRect(rect(), hover ? fill : palette().color(QPalette::Mid));
    const QColor grip = hover ? QColor::fromRgba(kDockAccent) : QColor(0, 0, 0, 66);
    p.setPen(Qt::NoPen);
    p.setBrush(grip);
    p.drawRoundedRect(QRectF((width() - 2) / 2.0, (height() - 36) / 2.0, 2, 36), 1, 1);
}

void RsDockHandle::mouseReleaseEvent(QMouseEvent* event) {
    const bool dragged = isDragging();
    ResizeHandle::mouseReleaseEvent(event);
    // The same key that _rsDockWLoad() reads. Saving waits for the release, so the moves of a drag
    // write no preferences here.
    if (dragged) Preferences::instance().setDouble(QStringLiteral("rs_dock_w"), rsDock()._rsDockW);
}

RsDockHost::RsDockHost(QWidget* content, QWidget* parent) : QWidget(parent), _content(content) {
    setObjectName(QStringLiteral("rsDockHost"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (_content) row->addWidget(_content, 1);
    _handle = new RsDockHandle([this](double dx) {
        RsDockState& dock = rsDock();
        const double hi = std::max(RsDockState::kMinWidth, RsDockState::kMaxShare * _windowWidth());
        // The dock is on the right, so a positive dx narrows it. The sum starts from the shown
        // width, not the stored one: with 900 stored, a 1000 px window shows 750, and dx = 10
        // gives 740 at once.
        dock._rsDockW = std::clamp(dock.shownWidth(_windowWidth()) - dx, RsDockState::kMinWidth, hi);
        rebuild();
    }, this);
    row->addWidget(_handle);
    _box = new QWidget(this);
    _box->setObjectName(QStringLiteral("rsDockBox"));
    auto* boxLayout = new QVBoxLayout(_box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_box);
    _rsDockWLoad();
    connect(&rsDock(), &RsDockState::dockPanelChanged, this, &RsDockHost::rebuild);
    rebuild();
}

void RsDockHost::setDockShown(bool shown) {
    if (_shown == shown) return;
    _shown = shown;
    rebuild();
}

int RsDockHost::_windowWidth() const {
    return window() ? window()->width() : width();
}

void RsDockHost::rebuild() {
    RsDockStack* panel = _shown ? rsDock().rsDockPanel() : nullptr;
    // Another host may have taken the stack into its own box since; the parent check leaves it
    // there.
    if (_placed && _placed != panel && _placed->parentWidget() == _box) {
        _placed->hide();
        _placed->setParent(nullptr);
    }
    if (panel && _placed != panel) {
        panel->setParent(_box);
        _box->layout()->addWidget(panel);
        panel->show();
    }
    _placed = panel;
    _handle->setVisible(panel != nullptr);
    _box->setVisible(panel != nullptr);
    if (panel) _box->setFixedWidth(int(std::lround(rsDock().shownWidth(_windowWidth()))));
}

void RsDockHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit follows the window: a width of 520 shows as 450 on a 600 px window and returns
    // when it widens, since _rsDockW is not touched.
    if (_placed) _box->setFixedWidth(int(std::lround(rsDock().shownWidth(_windowWidth()))));
}

} // namespace zelvora
