/*
 * Shows a caller-built widget on a sheet near a control, inside a child widget that covers the
 * whole overlay and catches presses beside the sheet. showDropPicker works out the anchor point
 * and creates the picker, whose constructor runs the builder, places the sheet and fades
 * everything in. Each way of closing ends in _finish, which reports the outcome once and schedules
 * the deletion. An event filter on the overlay keeps cover and sheet placed when the window is
 * resized.
 */
#include "ui/common/drop_picker.h"

#include "services/settings/l10n_service.h"
#include "ui/common/qt_blur_image.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>


namespace zelvora {

namespace {
const QPoint kFallbackPoint(16, 96);
constexpr int kShadowBlur = 24;
const QPoint kShadowOffset(0, 6);
const QColor kShadowColour(0, 0, 0, 90);

// Used for both the sheet's mask and its shadow, so the two keep the same corners.
QPolygon panelOutline(const QSize& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPoint(0, 0), size), DropPicker::kRadius, DropPicker::kRadius);
    return path.toFillPolygon().toPolygon();
}

bool onScreen(QWidget* w) {
    return w && w->isVisible() && w->window()->isVisible();
}

// The white sheet; its children are clipped to the rounded corners.
class PickerPanel : public QWidget {
  public:
    explicit PickerPanel(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_StyledBackground);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        // The mask is in fixed pixels and doesn't follow the widget, so it is made again for each
        // new size.
        setMask(QRegion(panelOutline(size())));
        QWidget::resizeEvent(event);
    }
};
} // namespace

// Keeps the sheet inside the overlay by moving it first and shrinking it after. With an 800 by 600
// overlay, anchor (700, 500) and 440 by 380 wanted, left becomes 348 (800 - 440 - 12), top 440
// (600 - 160) and height 148 (600 - 440 - 12).
QRect dropPickerGeometry(const QSize& overlay, const QPoint& anchorPoint, const QSize& wanted) {
    const int w = overlay.width();
    const int h = overlay.height();
    const int width = std::min(wanted.width(), w - 24);
    const int left = std::clamp(anchorPoint.x(), 12, std::max(12, w - width - 12));
    // In an overlay lower than 168 pixels, h - 160 drops under 8; the inner max keeps the upper
    // bound from falling below the lower one, which std::clamp requires.
    const int top = std::clamp(anchorPoint.y(), 8, std::max(8, h - 160));
    const int height = std::min(wanted.height(), h - top - 12);
    return QRect(left, top, width, height);
}

QPoint dropPickerAnchorPoint(QWidget* context, QWidget* anchor, QWidget* overlay) {
    // mapTo needs an ancestor, and the overlay need not be one of the anchor. Both points are
    // therefore mapped to the shared window and subtracted, which is why an anchor in another
    // window is passed over.
    if (overlay && onScreen(anchor) && anchor->window() == overlay->window())
        return anchor->mapTo(overlay->window(), QPoint(0, anchor->height() + 4)) -
               overlay->mapTo(overlay->window(), QPoint(0, 0));
    if (overlay && onScreen(context) && context->window() == overlay->window())
        return context->mapTo(overlay->window(), kFallbackPoint) -
               overlay->mapTo(overlay->window(), QPoint(0, 0));
    return kFallbackPoint;
}

DropPicker::DropPicker(QWidget* overlay, QPoint anchorPoint, QSize wanted, DropPickerBuilder builder)
    : QWidget(overlay), _anchorPoint(anchorPoint), _wanted(wanted), _builder(std::move(builder)) {
    setAccessibleName(L10nService::instance().tr(QStringLiteral("dropPickerBarrier")));
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(overlay->rect());
    overlay->installEventFilter(this);

    // The shadow is painted behind the clipped sheet from a picture made once per size: a shadow
    // effect on the sheet drew and blurred the whole sheet again at every change inside it.
    _panel = new PickerPanel(this);
    // The builder runs inside the constructor, before the caller has the picker and can connect to
    // closed(), so content should call close() only later, in answer to the user. The panel must
    // exist by now, because rebuild puts the content into its layout.
    rebuild();
    _place();

    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", this);
    anim->setDuration(kFadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    // Dropping the effect once the fade ends deletes it, so later repaints no longer go through an
    // offscreen picture.
    connect(anim, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    raise();
    show();
}

void DropPicker::rebuild() {
    if (_done || !_builder) return;
    // The old content is still in place while the builder runs, so the builder can read its state
    // through content(). A null result leaves the sheet empty.
    QWidget* next = _builder(this);
    if (_content) {
        _panel->layout()->removeWidget(_content);
        // Deferred, because rebuild may be called from a signal handler of the very widget being
        // replaced.
        _content->deleteLater();
    }
    _content = next;
    if (next) _panel->layout()->addWidget(next);
}

void DropPicker::_place() {
    if (!parentWidget()) return;
    setGeometry(parentWidget()->rect());
    _panel->setGeometry(dropPickerGeometry(size(), _anchorPoint, _wanted));
}

void DropPicker::close(const QVariant& value) {
    _finish(value);
}
void DropPicker::dismiss() {
    _finish(std::nullopt);
}

// The flag is set before the signal, so a listener that closes again gets no second closed().
// Deletion waits for the event loop, since the call can come from the picker's own mouse handler
// or from its content.
void DropPicker::_finish(std::optional<QVariant> value) {
    if (_done) return;
    _done = true;
    hide();
    Q_EMIT closed(std::move(value));
    deleteLater();
}

void DropPicker::mousePressEvent(QMouseEvent* event) {
    // Tests the full rectangle, so a press on a corner cut off by the mask does not dismiss.
    if (!_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DropPicker::paintEvent(QPaintEvent*) {
    const QSize size = _panel->size();
    if (size.isEmpty()) return;
    // Room for the blur plus the offset: 24 + 6 = 30 pixels a side, so a 440 by 380 sheet gets a
    // 500 by 440 picture.
    const int pad = kShadowBlur + std::max(std::abs(kShadowOffset.x()), std::abs(kShadowOffset.y()));
    if (_shadowFor != size) {
        // As the shadow effect made it: the sheet's outline moved by the offset, its alpha blurred,
        // then tinted.
        QImage outline(size + QSize(2 * pad, 2 * pad), QImage::Format_ARGB32_Premultiplied);
        outline.fill(0);
        QPainter op(&outline);
        op.setPen(Qt::NoPen);
        op.setBrush(Qt::black);
        op.drawPolygon(panelOutline(size).translated(QPoint(pad, pad) + kShadowOffset));
        op.end();
        _shadow = QImage(outline.size(), QImage::Format_ARGB32_Premultiplied);
        _shadow.fill(0);
        QPainter bp(&_shadow);
        qt_blurImage(&bp, outline, kShadowBlur, false, true, 0);
        bp.end();
        QPainter tp(&_shadow);
        // SourceIn keeps the blurred alpha as a factor and replaces the colour: a fully covered
        // pixel ends at alpha 90, a half covered one near 45.
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(_shadow.rect(), kShadowColour);
        tp.end();
        _shadowFor = size;
    }
    QPainter p(this);
    p.drawImage(_panel->pos() - QPoint(pad, pad), _shadow);
}

bool DropPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

// The context's window is preferred, with the anchor's used only without a context. When both are
// null nothing opens and the caller gets null.
DropPicker* showDropPicker(QWidget* context, QWidget* anchor, DropPickerBuilder builder, QSize wanted) {
    QWidget* overlay = context ? context->window() : (anchor ? anchor->window() : nullptr);
    if (!overlay) return nullptr;
    const QPoint point = dropPickerAnchorPoint(context, anchor, overlay);
    return new DropPicker(overlay, point, wanted, std::move(builder));
}

} // namespace zelvora
