/*
 * Turns left-button drags on a thin strip into horizontal deltas for its owner. A press stores the
 * pointer's x, each move reports the distance from the last one, and the release calls the end
 * callback once; either callback may be empty.
 */
#include "ui/common/pane_resizer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace zelvora {

PaneResizer::PaneResizer(std::function<void(double)> onDelta, std::function<void()> onEnd, QWidget* parent)
    : QWidget(parent), _onDelta(std::move(onDelta)), _onEnd(std::move(onEnd)) {
    setFixedWidth(6);
    setCursor(Qt::SizeHorCursor);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 0, 3, 0);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    line->setFixedWidth(1);
    layout->addWidget(line);
}

void PaneResizer::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    _dragging = true;
    _lastX = e->globalPosition().x();
}

void PaneResizer::mouseMoveEvent(QMouseEvent* e) {
    if (!_dragging) return;
    // Global, because the strip itself moves as the owner resizes the panes, which would distort
    // local positions.
    const double x = e->globalPosition().x();
    const double delta = x - _lastX;
    _lastX = x;
    if (delta != 0 && _onDelta) _onDelta(delta);
}

void PaneResizer::mouseReleaseEvent(QMouseEvent* e) {
    if (!_dragging || e->button() != Qt::LeftButton) return;
    _dragging = false;
    if (_onEnd) _onEnd();
}

} // namespace zelvora
