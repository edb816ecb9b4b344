/*
 * Slides a panel over its page and dims what lies behind it, all from one number, `_progress`.
 * open() and close() set `_open` and run the animation from wherever it stands; each frame goes
 * through setProgress(), which moves the panel and repaints the scrim. The widget stays visible
 * until a closing slide has finished.
 */
#include "ui/mail/mail_narrow_drawer.h"

#include <QEasingCurve>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace zelvora {

MailNarrowDrawer::MailNarrowDrawer(Side side, WidthRule width, int slideMs, QWidget* page)
    : QWidget(page), _side(side), _width(std::move(width)) {
    setAttribute(Qt::WA_NoSystemBackground);
    _panel = new QWidget(this);
    _panel->setObjectName(QStringLiteral("mail-drawer-panel"));
    _panel->setAutoFillBackground(true);
    _panelLayout = new QVBoxLayout(_panel);
    _panelLayout->setContentsMargins(0, 0, 0, 0);
    _panelLayout->setSpacing(0);
    _slide = new QVariantAnimation(this);
    _slide->setObjectName(QStringLiteral("mail-drawer-slide"));
    _slide->setDuration(slideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
    connect(_slide, &QVariantAnimation::finished, this, [this] {
        // The signal also comes at the end of an opening slide, which must stay on screen.
        if (!_open) {
            hide();
            emit closed();
        }
    });
    page->installEventFilter(this);
    hide();
}

int MailNarrowDrawer::panelWidth() const {
    const int w = parentWidget() ? parentWidget()->width() : width();
    // The inner max keeps the upper bound at 0 or more, as std::clamp needs.
    return std::clamp(_width ? _width(w) : 300, 0, std::max(0, w));
}

void MailNarrowDrawer::_place() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
    const int w = panelWidth();
    // Page 400, panel 300, progress 0.25: the shift is 225, so x is -225 on the left or 325 on the
    // right.
    const int shift = int(std::lround((1.0 - _progress) * w));
    const int x = _side == Side::left ? -shift : width() - w + shift;
    _panel->setGeometry(x, 0, w, height());
}

void MailNarrowDrawer::setProgress(double t) {
    _progress = std::clamp(t, 0.0, 1.0);
    _place();
    update();
}

void MailNarrowDrawer::open() {
    if (_open) return;
    _open = true;
    _place();
    show();
    raise();
    _slide->stop();
    _slide->setStartValue(_progress);
    _slide->setEndValue(1.0);
    _slide->start();
    emit opened();
}

void MailNarrowDrawer::close() {
    if (!_open) return;
    _open = false;
    _slide->stop();
    // Starting at `_progress` turns a half-open drawer round without a jump.
    _slide->setStartValue(_progress);
    _slide->setEndValue(0.0);
    _slide->start();
}

void MailNarrowDrawer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor scrim(0, 0, 0);
    scrim.setAlphaF(float(0.32 * _progress));
    p.fillRect(rect(), scrim);
}

void MailNarrowDrawer::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!_panel->geometry().contains(event->position().toPoint())) close();
}

bool MailNarrowDrawer::eventFilter(QObject* watched, QEvent* event) {
    // A hidden drawer can skip this: open() places it again before show().
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) _place();
    return QWidget::eventFilter(watched, event);
}

} // namespace zelvora
