#include "ui/reader/revision/rev_col_frame.h"

#include "ui/common/banded_fill.h"
#include "ui/common/kept_scroll_bar.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

// Places the child and the bar whenever the frame's size or the child's hints change. A layout
// hears of a child's changed hint even while the frame is hidden, as in a grid row made ahead,
// where a posted request would be dropped; it holds no items of its own.
class RevColFrameLayout : public QLayout {
  public:
    explicit RevColFrameLayout(RevColFrame* frame) : QLayout(frame), _frame(frame) {
        setContentsMargins(0, 0, 0, 0);
        // The frame's own minimum and maximum stand: the layout sets neither.
        setSizeConstraint(QLayout::SetNoConstraint);
    }
    void addItem(QLayoutItem* item) override { delete item; }
    QLayoutItem* itemAt(int) const override { return nullptr; }
    QLayoutItem* takeAt(int) override { return nullptr; }
    int count() const override { return 0; }
    QSize sizeHint() const override { return _frame->sizeHint(); }
    QSize minimumSize() const override { return _frame->minimumSizeHint(); }
    // What holds the frame asks the frame's layout, not the frame, for its height at a width.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _frame->heightForWidth(width); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        _frame->_place();
    }

  private:
    RevColFrame* _frame;
};

RevColFrame::RevColFrame(QWidget* child, double baseSize, QWidget* parent) : QWidget(parent), _child(child) {
    setObjectName(QStringLiteral("revColFrame"));
    // Keys scroll the column as they do a scroll area's.
    setFocusPolicy(Qt::StrongFocus);
    setMaximumHeight(int(std::lround(kHeightFactor * baseSize)));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A grid row shows one of these per card: its bar is drawn once per look.
    _bar = new KeptScrollBar(Qt::Vertical, this);
    _bar->setSingleStep(kSingleStep);
    connect(_bar, &QScrollBar::valueChanged, this, &RevColFrame::_follow);
    new RevColFrameLayout(this);
    if (!_child) return;
    // Taking the child keeps the width it has: a child sized already is then laid out once at its
    // column's width, not again at a new frame's default width.
    const bool sized = _child->testAttribute(Qt::WA_Resized);
    const int width = _child->width();
    _child->setParent(this);
    _child->show();
    if (sized) {
        resize(width + kBarRoom + _barWidth(), height());
        _place();
    }
}

int RevColFrame::_barWidth() const { return _bar->sizeHint().width(); }

int RevColFrame::columnWidth() const {
    const int room = std::max(0, width() - _barWidth());
    if (!_child) return room;
    // Never narrower than the child can be, as a scroll area's resizable column.
    return std::max(room, _child->minimumSizeHint().width() + kBarRoom);
}

int RevColFrame::_childHeight(int width) const {
    const int h = _child->hasHeightForWidth() ? _child->heightForWidth(width) : _child->sizeHint().height();
    return std::clamp(h, _child->minimumHeight(), _child->maximumHeight());
}

int RevColFrame::heightForWidth(int width) const {
    if (!_child) return 0;
    const int inner = std::max(0, width - _barWidth() - kBarRoom);
    return std::min(maximumHeight(), std::max(0, _childHeight(inner)));
}

QSize RevColFrame::sizeHint() const {
    const int width = (_child ? _child->sizeHint().width() + kBarRoom : 0) + _barWidth();
    return {width, heightForWidth(width)};
}

QSize RevColFrame::minimumSizeHint() const {
    // The bar's arrows and a little of its groove, however short the column.
    return {_barWidth(), _bar->minimumSizeHint().height()};
}

void RevColFrame::_place() {
    const int view = height();
    const int barWidth = _barWidth();
    _bar->setGeometry(width() - barWidth, 0, barWidth, view);
    if (!_child) return;
    _placing = true;
    const int inner = std::max(0, columnWidth() - kBarRoom);
    const int content = std::max(view, _childHeight(inner));
    _bar->setRange(0, content - view);
    _bar->setPageStep(view);
    _child->setGeometry(0, -_bar->value(), inner, content);
    _placing = false;
}

void RevColFrame::_follow(int value) {
    if (_child && !_placing) _child->move(0, -value);
}

void RevColFrame::paintEvent(QPaintEvent* event) {
    // The column's ground under and beside the child; the bar draws its own.
    QPainter p(this);
    fillInBands(p, event->rect() & QRect(0, 0, std::max(0, width() - _barWidth()), height()),
                palette().brush(backgroundRole()));
}

void RevColFrame::wheelEvent(QWheelEvent* event) {
    // A sideways roll, or one past either end, goes on to the grid.
    if (std::abs(event->angleDelta().x()) > std::abs(event->angleDelta().y())) return event->ignore();
    QCoreApplication::sendEvent(_bar, event);
}

void RevColFrame::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::MoveToPreviousPage)) {
        _bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    } else if (event->matches(QKeySequence::MoveToNextPage)) {
        _bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    } else if (event->key() == Qt::Key_Up) {
        _bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    } else if (event->key() == Qt::Key_Down) {
        _bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else {
        return QWidget::keyPressEvent(event);
    }
    event->accept();
}

} // namespace zelvora
