/*
 * Covers a host with a dimmed scrim and a panel, and turns the closing of that panel into a result
 * coroutines can await. Esc and scrim presses go through dismiss(), which asks the content's guard
 * and then calls finish(); finishFrom() and content that closes itself reach finish() directly.
 * The result is completed there or, failing that, in the destructor, so a waiter isn't left
 * suspended. The event filter keeps the overlay as large as its host, and relayout() then places
 * the panel through the virtual panelGeometry().
 */
#include "ui/common/sheets/modal_overlay.h"

#include "ui/common/gestures/page_pop_guard.h"
#include "ui/common/feedback/snack_bar_host.h"
#include "ui/common/still_shown_guard.h"
#include "ui/common/feedback/timed_snack_bar.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

namespace {

constexpr int kCentreMargin = 24;
constexpr double kCornerRadius = 16.0;
constexpr double kScrimOpacity = 0.32;

} // namespace

// The panel's own background: the palette's window colour with the corners that face the page
// rounded.
class OverlayPanel : public QWidget {
  public:
    OverlayPanel(ModalOverlay::Placement placement, QWidget* parent)
        : QWidget(parent), _placement(placement) {
        setObjectName(QStringLiteral("overlayPanel"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = rect();
        const double r = kCornerRadius;
        QPainterPath path;
        switch (_placement) {
        case ModalOverlay::Placement::centre:
            path.addRoundedRect(box, r, r);
            break;
        case ModalOverlay::Placement::bottom:
            // The box is extended by the radius past the edge that touches the host's border, so
            // the rounding there falls outside the widget and is clipped. A panel 300 high gets a
            // path down to 316, which leaves its bottom corners square. The side placements do the
            // same horizontally.
            path.addRoundedRect(box.adjusted(0, 0, 0, r), r, r);
            break;
        case ModalOverlay::Placement::left:
            path.addRoundedRect(box.adjusted(-r, 0, 0, 0), r, r);
            break;
        case ModalOverlay::Placement::right:
            path.addRoundedRect(box.adjusted(0, 0, r, 0), r, r);
            break;
        }
        p.fillPath(path, palette().color(QPalette::Window));
    }

  private:
    ModalOverlay::Placement _placement;
};

ModalOverlay::ModalOverlay(QWidget* host, QWidget* content, Placement placement)
    : QWidget(host), _host(host), _content(content), _placement(placement), _result(AwaitedResult::create()) {
    setObjectName(QStringLiteral("modalOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    // Taken before showEvent() moves the focus into the overlay, so that finish() can give it
    // back.
    _previousFocus = QApplication::focusWidget();
    // Has to exist even without a host: derived constructors call relayout() after this one
    // returns early, and that uses the panel.
    _panel = new OverlayPanel(placement, this);
    if (content) _panel->layout()->addWidget(content);
    if (!host) {
        // Never a window of its own: with nothing to cover it closes at once.
        StillShownGuard::markClosed(this);
        _result->complete();
        deleteLater();
        return;
    }
    host->installEventFilter(this);
    // Content that closes itself (a sheet's own close button) closes the overlay.
    if (content) content->installEventFilter(this);
    setGeometry(host->rect());
    relayout();
    // Under a hidden host it appears together with the host.
    show();
    _raiseAboveHost();
}

void ModalOverlay::_raiseAboveHost() {
    raise();
    // Messages stay readable above a sheet.
    if (_host)
        for (TimedSnackBar* bar : _host->findChildren<TimedSnackBar*>(Qt::FindDirectChildrenOnly))
            bar->raise();
}

ModalOverlay::~ModalOverlay() {
    // Host gone or deleted directly: whoever awaits resumes with no result.
    _result->complete();
}

QCoro::Task<QVariant> ModalOverlay::open(QWidget* from, QWidget* content, bool dismissible) {
    auto* overlay = new ModalOverlay(SnackBarHost::surfaceFor(from), content);
    overlay->setDismissible(dismissible);
    return overlay->result();
}

ModalOverlay* ModalOverlay::of(const QWidget* inside) {
    // The search starts at the widget itself and goes outwards, so with nested overlays the
    // innermost one is found.
    for (const QWidget* w = inside; w; w = w->parentWidget())
        if (auto* overlay = qobject_cast<ModalOverlay*>(const_cast<QWidget*>(w))) return overlay;
    return nullptr;
}

bool ModalOverlay::finishFrom(const QWidget* inside, const QVariant& result) {
    ModalOverlay* overlay = of(inside);
    if (!overlay || overlay->isFinished()) return false;
    overlay->finish(result);
    return true;
}

QWidget* ModalOverlay::panel() const {
    return _panel;
}

void ModalOverlay::finish(const QVariant& result) {
    if (_result->isDone()) return;
    // Deletion is deferred, so the widget outlives this call; the mark lets a StillShownGuard on
    // anything inside see at once that it is closed.
    StillShownGuard::markClosed(this);
    if (_host) _host->removeEventFilter(this);
    hide();
    // Hiding and giving the focus back come before the result is completed, so whoever resumes
    // finds the page uncovered. A former focus widget that is gone or hidden is skipped.
    if (_previousFocus && _previousFocus->isVisible()) _previousFocus->setFocus(Qt::PopupFocusReason);
    _result->complete(result);
    Q_EMIT finished(result);
    deleteLater();
}

QCoro::Task<bool> ModalOverlay::dismiss() {
    // While the guard's answer is pending, a second Esc or press must not ask the question again.
    if (_dismissing || isFinished()) co_return false;
    _dismissing = true;
    // The overlay can be deleted during the wait, for example with its host. Members may be
    // touched after the co_await only once this pointer has been checked.
    QPointer<ModalOverlay> self = this;
    const bool allowed = co_await PagePopGuard::mayClose(_content);
    if (!self) co_return false;
    self->_dismissing = false;
    // If finish() ran during the wait, its result stands and this dismissal reports that it closed
    // nothing.
    if (!allowed || self->isFinished()) co_return false;
    self->finish();
    co_return true;
}

QSize ModalOverlay::panelSizeFor(int availableWidth, int maxHeight) const {
    const int width = std::max(0, availableWidth);
    // Height-for-width content, such as wrapped text, is measured at the width it will really get;
    // a negative answer falls back to the size hint.
    int height = _panel->hasHeightForWidth() ? _panel->heightForWidth(width) : -1;
    if (height < 0) height = _panel->sizeHint().height();
    // The inner max keeps the upper bound from dropping below 0, which std::clamp doesn't allow. A
    // height of 900 with a limit of 720 gives 720, and a negative limit gives 0.
    return {width, std::clamp(height, 0, std::max(0, maxHeight))};
}

QRect ModalOverlay::panelGeometry() const {
    const QSize area = size();
    const int maxWidth = std::max(0, area.width() - 2 * kCentreMargin);
    // The minimum of 280 yields to the margins: a hint of 200 becomes 280 in an area 1000 wide,
    // but an area 300 wide leaves only 252.
    const int width = std::min(std::max(_panel->sizeHint().width(), 280), maxWidth);
    const QSize s = panelSizeFor(width, area.height() - 2 * kCentreMargin);
    return {(area.width() - s.width()) / 2, (area.height() - s.height()) / 2, s.width(), s.height()};
}

void ModalOverlay::relayout() {
    _panel->setGeometry(panelGeometry());
}

void ModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim = palette().color(QPalette::Shadow);
    scrim.setAlphaF(float(kScrimOpacity));
    p.fillRect(rect(), scrim);
}

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
    // Nothing under the scrim takes the press.
    event->accept();
    // The task is dropped on purpose of not waiting here: a QCoro task starts running at once and
    // goes on without its Task object.
    if (_dismissible && !_panel->geometry().contains(event->position().toPoint())) dismiss();
}

void ModalOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ModalOverlay::wheelEvent(QWheelEvent* event) {
    // An ignored wheel event would pass on to the parent, which is the host, and could scroll the
    // page under the scrim.
    event->accept();
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // Accepted even when the overlay can't be dismissed, so that Esc doesn't travel on to the
        // host and act on the covered page.
        event->accept();
        if (_dismissible) dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The host may have changed size while the overlay was hidden, so its rectangle is read afresh
    // before the panel is placed.
    if (_host) setGeometry(_host->rect());
    relayout();
    _raiseAboveHost();
    // Esc from anywhere inside reaches this overlay unless a child takes it.
    if (_content && _content->focusPolicy() != Qt::NoFocus)
        _content->setFocus(Qt::PopupFocusReason);
    else
        setFocus(Qt::PopupFocusReason);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host) {
        if (event->type() == QEvent::Resize) {
            setGeometry(_host->rect());
            relayout();
        }
    } else if (watched == _content && event->type() == QEvent::Close) {
        // The filter sees the close event before the content handles it, so this path finishes
        // with an empty result and doesn't ask the PagePopGuard.
        finish({});
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
