#include "ui/common/drop_picker.h"

#include "services/settings/l10n_service.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace zelvora {

namespace {
const QPoint kFallbackPoint(16, 96);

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
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), DropPicker::kRadius, DropPicker::kRadius);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        QWidget::resizeEvent(event);
    }
};
} // namespace

QRect dropPickerGeometry(const QSize& overlay, const QPoint& anchorPoint, const QSize& wanted) {
    const int w = overlay.width();
    const int h = overlay.height();
    const int width = std::min(wanted.width(), w - 24);
    const int left = std::clamp(anchorPoint.x(), 12, std::max(12, w - width - 12));
    const int top = std::clamp(anchorPoint.y(), 8, std::max(8, h - 160));
    const int height = std::min(wanted.height(), h - top - 12);
    return QRect(left, top, width, height);
}

QPoint dropPickerAnchorPoint(QWidget* context, QWidget* anchor, QWidget* overlay) {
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

    // The shadow sits on a frame around the clipped sheet: a mask would cut it off.
    _panel = new PickerPanel(this);
    auto* shadow = new QGraphicsDropShadowEffect(_panel);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    shadow->setColor(QColor(0, 0, 0, 90));
    _panel->setGraphicsEffect(shadow);
    rebuild();
    _place();

    auto* fade = new QGraphicsOpacityEffect(this);
    fade->setOpacity(0);
    setGraphicsEffect(fade);
    auto* anim = new QPropertyAnimation(fade, "opacity", this);
    anim->setDuration(kFadeMs);
    anim->setStartValue(0.0);
    anim->setEndValue(1.0);
    connect(anim, &QPropertyAnimation::finished, this, [this] { setGraphicsEffect(nullptr); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
    raise();
    show();
}

void DropPicker::rebuild() {
    if (_done || !_builder) return;
    QWidget* next = _builder(this);
    if (_content) {
        _panel->layout()->removeWidget(_content);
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

void DropPicker::_finish(std::optional<QVariant> value) {
    if (_done) return;
    _done = true;
    hide();
    Q_EMIT closed(std::move(value));
    deleteLater();
}

void DropPicker::mousePressEvent(QMouseEvent* event) {
    if (!_panel->geometry().contains(event->position().toPoint())) {
        event->accept();
        dismiss();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool DropPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) _place();
    return QWidget::eventFilter(watched, event);
}

DropPicker* showDropPicker(QWidget* context, QWidget* anchor, DropPickerBuilder builder, QSize wanted) {
    QWidget* overlay = context ? context->window() : (anchor ? anchor->window() : nullptr);
    if (!overlay) return nullptr;
    const QPoint point = dropPickerAnchorPoint(context, anchor, overlay);
    return new DropPicker(overlay, point, wanted, std::move(builder));
}

} // namespace zelvora
