/*
 * Lays a label and a close button in a row and paints the rounded body behind them. A click on the
 * button runs the callback given at construction. The chip neither hides nor deletes itself, so
 * that callback has to take it away.
 */
#include "ui/common/cascade_chip.h"

#include "services/settings/l10n_service.h"
#include "ui/icons/icon_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

namespace zelvora {

CascadeChip::CascadeChip(const QString& label, std::function<void()> onRemove, QWidget* parent)
    : QWidget(parent), _onRemove(std::move(onRemove)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(2);
    _label = new QLabel(label, this);
    QFont f = _label->font();
    f.setPixelSize(kFontPx);
    _label->setFont(f);
    layout->addWidget(_label);

    _close = new QToolButton(this);
    _close->setAutoRaise(true);
    // Only the 2x drawing: on a 1x screen the button scales it down, which softens the cross.
    _close->setIcon(
        QIcon(IconPainter::pixmap(IconFamily::line, QStringLiteral("close"),
                                  palette().color(QPalette::WindowText), kCloseIconPx, 2.0, kCloseStroke)));
    _close->setIconSize(QSize(kCloseIconPx, kCloseIconPx));
    // 14 + 4 gives an 18 pixel square, 2 pixels round the icon; with the margins the chip is at
    // least 22 high.
    _close->setFixedSize(kCloseIconPx + 4, kCloseIconPx + 4);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setAccessibleName(L10nService::instance().tr(QStringLiteral("chipRemove")));
    _close->setToolTip(_close->accessibleName());
    layout->addWidget(_close);
    connect(_close, &QToolButton::clicked, this, [this] {
        if (_onRemove) _onRemove();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CascadeChip::label() const {
    return _label->text();
}

void CascadeChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor fill = palette().color(QPalette::AlternateBase);
    p.setPen(QPen(palette().color(QPalette::Mid), 1));
    p.setBrush(fill);
    // A 1 pixel pen is centred on its path, so half a pixel inward keeps the outline whole: a 60
    // wide chip draws from 0.5 to 59.5, filling pixels 0 and 59.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, 8, 8);
}

} // namespace zelvora
