/*
 * A strip on the left edge turns mouse moves into width changes for a body widget that holds the
 * content. While the button is down, each move goes through dragBy, which clamps the new width and
 * applies it at once; the release reaches dragEnd, which writes it to the preferences. The limits
 * depend on the window's width and on whether the panel is docked, so _applyWidth measures both
 * afresh on construction, showing, change of parent and each drag step.
 */
#include "ui/reader/revision/rev_side_panel.h"

#include "platform/preferences.h"
#include "ui/common/sheets/modal_overlay.h"
#include "ui/reader/revision/rev_dock_ctl.h"
#include "ui/reader/revision/rev_dock_host.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace zelvora {

namespace {

// The strip on the panel's left edge; dragging it left widens the panel.
class DragHandle : public QWidget {
  public:
    explicit DragHandle(RevSidePanel* panel) : QWidget(panel), _panel(panel) {
        setObjectName(QStringLiteral("revPanelHandle"));
        setFixedWidth(RevSidePanel::kHandleWidth);
        setCursor(Qt::SizeHorCursor);
        setAttribute(Qt::WA_OpaquePaintEvent, false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xF3, 0xE5, 0xF5, 0x80));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9E, 0x9E, 0x9E));
        p.drawRoundedRect(QRectF((width() - 3) / 2.0, (height() - 44) / 2.0, 3, 44), 1.5, 1.5);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        _dragging = true;
        // Global coordinates, because the strip itself moves as the panel widens and a local x
        // would shift under the mouse.
        _lastX = e->globalPosition().x();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (!_dragging) return;
        const double x = e->globalPosition().x();
        _panel->dragBy(x - _lastX);
        _lastX = x;
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (!_dragging || e->button() != Qt::LeftButton) return;
        _dragging = false;
        _panel->dragEnd();
    }

  private:
    RevSidePanel* _panel;
    bool _dragging = false;
    double _lastX = 0;
};

} // namespace

RevSidePanel::RevSidePanel(QString widthKey, double defaultWidth, QWidget* content, QWidget* parent)
    : QWidget(parent), _widthKey(std::move(widthKey)), _defaultWidth(defaultWidth), _content(content) {
    setObjectName(QStringLiteral("revSidePanel"));
    // While this is empty, widthFor uses the default width.
    _userWidth = Preferences::instance().getDouble(_widthKey);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new DragHandle(this));
    _body = new QWidget(this);
    _body->setObjectName(QStringLiteral("revPanelBody"));
    _body->setAttribute(Qt::WA_StyledBackground, true);
    _body->setStyleSheet(QStringLiteral("#revPanelBody{background:#FFFFFF;border-left:1px solid #E0E0E0;}"));
    auto* column = new QVBoxLayout(_body);
    column->setContentsMargins(0, 0, 0, 0);
    // The body becomes the content's parent, so the content is deleted with the panel.
    content->setParent(_body);
    column->addWidget(content);
    row->addWidget(_body, 1);
    _applyWidth();
}

int RevSidePanel::widthFor(std::optional<double> wanted, double defaultWidth, int screenWidth, bool docked) {
    // Docked, the limit is 60% of the width, held between 320 and 1400: 400 gives 320, 1500 gives
    // 900. A sheet leaves 40 free unless that falls below 320: 1000 gives 960, but 350 gives 350.
    const double upper = docked ? std::clamp(0.6 * screenWidth, double(kMinWidth), 1400.0)
                                : (screenWidth - 40 >= kMinWidth ? screenWidth - 40 : screenWidth);
    // A window narrower than the minimum keeps the panel within it.
    const double low = std::min<double>(kMinWidth, upper);
    return int(std::clamp(wanted.value_or(defaultWidth), low, upper));
}

int RevSidePanel::widthFor(int screenWidth, bool docked) const {
    return widthFor(_userWidth, _defaultWidth, screenWidth, docked);
}

int RevSidePanel::_screenWidth() const {
    // Without a parent the panel is its own window, and its width would then depend on itself.
    if (const QWidget* w = window(); w && w != this) return w->width();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->availableGeometry().width();
    return 1280;
}

void RevSidePanel::_applyWidth() {
    const bool docked = revIsDocked(this);
    const int w = widthFor(_screenWidth(), docked);
    _body->setFixedWidth(w);
    if (docked) {
        setFixedWidth(w + kHandleWidth);
    } else {
        // Lifts the fixed width an earlier docked state may have set.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void RevSidePanel::dragBy(double dx) {
    const bool docked = revIsDocked(this);
    const int screen = _screenWidth();
    // A wish far beyond any limit comes back clamped, as the upper limit itself.
    const double upper = widthFor(1e9, _defaultWidth, screen, docked);
    // Counts from the width shown, since the stored one may have been cut to fit: 520 with dx -30
    // becomes 550.
    _userWidth = std::clamp(_body->width() - dx, std::min<double>(kMinWidth, upper), upper);
    _applyWidth();
    if (!docked) {
        // The sheet takes its width from the panel; let it lay out again.
        if (ModalOverlay* overlay = ModalOverlay::of(this); overlay && overlay->host()) {
            QResizeEvent resize(overlay->host()->size(), overlay->host()->size());
            QCoreApplication::sendEvent(overlay->host(), &resize);
        }
    }
}

void RevSidePanel::dragEnd() {
    // Stored without the handle, the measure widthFor works in.
    Preferences::instance().setDouble(_widthKey, _body->width());
}

void RevSidePanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _applyWidth();
}

bool RevSidePanel::event(QEvent* event) {
    // A new parent can mean a change between dock and sheet, hence other limits.
    if (event->type() == QEvent::ParentChange) _applyWidth();
    return QWidget::event(event);
}

} // namespace zelvora
