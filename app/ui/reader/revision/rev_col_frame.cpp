#include "ui/reader/revision/rev_col_frame.h"

#include "ui/common/banded_fill.h"
#include "ui/common/kept_scroll_bar.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace zelvora {

RevColFrame::RevColFrame(QWidget* child, double baseSize, QWidget* parent)
    : QScrollArea(parent), _child(child) {
    setObjectName(QStringLiteral("revColFrame"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A grid row shows one of these per card: its bar is drawn once per look.
    setVerticalScrollBar(new KeptScrollBar(Qt::Vertical, this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setWidgetResizable(true);
    setMaximumHeight(int(std::lround(kHeightFactor * baseSize)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    auto* column = new BandedFillWidget;
    column->setObjectName(QStringLiteral("revColFrameColumn"));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, kBarRoom, 0);
    layout->setSpacing(0);
    if (_child) layout->addWidget(_child);
    // Taking the column fits it to the view's width: a child that has its width already gives
    // the view its own, so that first fit is the one the column keeps, not one at a new frame's
    // default width that the first paint lays out again.
    if (_child && _child->testAttribute(Qt::WA_Resized))
        viewport()->resize(_child->width() + kBarRoom, viewport()->height());
    setWidget(column);
    column->setAutoFillBackground(false);
    // The frame's height follows the column: a column that grows or shrinks asks for a new one.
    column->installEventFilter(this);
}

int RevColFrame::_chrome() const {
    return 2 * frameWidth();
}

int RevColFrame::_columnWidth(int frameWidth) const {
    return std::max(0, frameWidth - _chrome() - verticalScrollBar()->sizeHint().width());
}

int RevColFrame::heightForWidth(int width) const {
    const QWidget* column = widget();
    if (!column) return _chrome();
    const int inner = _columnWidth(width);
    const int content =
        column->hasHeightForWidth() ? column->heightForWidth(inner) : column->sizeHint().height();
    return std::min(maximumHeight(), std::max(0, content) + _chrome());
}

QSize RevColFrame::sizeHint() const {
    const QWidget* column = widget();
    const int width =
        (column ? column->sizeHint().width() : 0) + verticalScrollBar()->sizeHint().width() + _chrome();
    return {width, heightForWidth(width)};
}

QSize RevColFrame::minimumSizeHint() const {
    // The bar's arrows and a little of its groove, however short the column.
    return {verticalScrollBar()->sizeHint().width() + _chrome(),
            verticalScrollBar()->minimumSizeHint().height()};
}

bool RevColFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace zelvora
