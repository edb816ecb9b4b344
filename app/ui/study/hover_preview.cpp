/*
 * Waits a short while after the pointer enters the wrapped widget, then builds a card as a child
 * of the window and lays it beside that widget. Entering starts the timer, its timeout runs _show,
 * and leaving, hiding or destroying the wrapper runs _hide, which stops the timer and drops the
 * card. _entry is the shared state: while it is set, no second card is made.
 */
#include "ui/study/hover_preview.h"

#include <QGraphicsDropShadowEffect>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

HoverPreview::HoverPreview(QWidget* child, Build preview, double previewWidth, double previewMaxHeight, QWidget* parent)
    : QWidget(parent), _child(child), _preview(std::move(preview)), _previewWidth(previewWidth), _previewMaxHeight(previewMaxHeight) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    _timer.setSingleShot(true);
    _timer.setInterval(kDelayMs);
    connect(&_timer, &QTimer::timeout, this, &HoverPreview::_show);
}

HoverPreview::~HoverPreview() {
    _hide();
}

// The left side wins when it offers the preview width or 420 pixels, whichever is less, or at
// least as much room as the right. In a 1000x800 layer, a child at (600,100) that is 300 wide has
// 588 on the left and 88 on the right; with limits 900 and 640 the box is 588x640 at (8,76), x
// rising from 4 to the 8-pixel margin.
HoverPreview::Placement HoverPreview::place(const QRect& child, const QSize& layer, double previewWidth, double previewMaxHeight) {
    const double W = layer.width(), H = layer.height();
    const double x0 = child.left(), x1 = child.left() + child.width(), y0 = child.top();
    const double leftSpace = x0 - 12, rightSpace = W - x1 - 12;
    Placement out;
    out.left = leftSpace >= std::min(previewWidth, 420.0) || leftSpace >= rightSpace;
    const double width = std::min(previewWidth, std::max(240.0, out.left ? leftSpace : rightSpace));
    double x = out.left ? x0 - 8 - width : x1 + 8;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires, when the layer is narrow.
    x = std::clamp(x, 8.0, std::max(8.0, W - width - 8));
    const double maxHeight = std::min(H - 24, previewMaxHeight);
    const double y = std::clamp(y0 - 24, 12.0, std::max(12.0, H - maxHeight - 12));
    out.box = QRect(int(x), int(y), int(width), int(maxHeight));
    return out;
}

void HoverPreview::enterEvent(QEnterEvent* e) {
    QWidget::enterEvent(e);
    _timer.start();
}

void HoverPreview::leaveEvent(QEvent* e) {
    QWidget::leaveEvent(e);
    _hide();
}

void HoverPreview::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    _hide();
}

void HoverPreview::_hide() {
    _timer.stop();
    // The card belongs to the window, so it would outlive the wrapper if not removed here.
    // Clearing _entry at once lets the next _show build a new card before the old one is deleted.
    if (_entry) _entry->deleteLater();
    _entry = nullptr;
}

void HoverPreview::_show() {
    if (_entry || !isVisible() || !_child || _child->width() <= 0) return;
    QWidget* layer = window();
    const QRect at(_child->mapTo(layer, QPoint(0, 0)), _child->size());
    const Placement p = place(at, layer->size(), _previewWidth, _previewMaxHeight);
    auto* card = new QWidget(layer);
    card->setObjectName(QStringLiteral("hoverPreview"));
    // A card that took the pointer where it overlaps the child would cause a leave event and so
    // hide itself.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#hoverPreview{background:white;border-radius:12px}"));
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 70));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    if (QWidget* content = _preview ? _preview() : nullptr) {
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
        column->addWidget(content);
    }
    card->setFixedWidth(p.box.width());
    // Pictures take the height their width gives them, up to the greatest height.
    const int wanted = card->hasHeightForWidth() ? card->heightForWidth(p.box.width()) : card->sizeHint().height();
    const int height = std::min(p.box.height(), std::max(1, wanted));
    card->setGeometry(p.box.x(), p.box.y(), p.box.width(), height);
    card->show();
    card->raise();
    _entry = card;
    Q_EMIT shown();
}

} // namespace zelvora
