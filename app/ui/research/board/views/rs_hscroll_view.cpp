/*
 * Couples a horizontal scroll offset to the scroll area showing it and to strips that stay at the
 * left while the rest moves. A change of the scroll bar goes into the controller, whose `moved`
 * signal makes the pinned widgets place their strips again; jumpTo goes the other way, through the
 * bar. The offset stays in the controller when a view is destroyed, and a later view takes it up
 * once its range is known. Views and controller hold each other by QPointer, so either may go
 * first.
 */
#include "ui/research/board/views/rs_hscroll_view.h"

#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvora {

int RsHScrollCtl::maxExtent() const {
    RsHScrollView* v = view();
    return v ? v->horizontalScrollBar()->maximum() : 0;
}

// With one view the bar is moved, and its valueChanged brings the offset back through _set. With
// none or several there is no range to clamp to, so the offset is only stored, held at 0 or above.
void RsHScrollCtl::jumpTo(int x) {
    if (RsHScrollView* v = view()) {
        v->horizontalScrollBar()->setValue(std::clamp(x, 0, v->horizontalScrollBar()->maximum()));
        return;
    }
    _set(std::max(0, x));
}

// A second view turns single() off and pinX() falls to 0, so the signal goes out although _offset
// itself did not change.
void RsHScrollCtl::_attach(RsHScrollView* v) {
    _views.append(v);
    Q_EMIT moved(pinX());
}

void RsHScrollCtl::_detach(RsHScrollView* v) {
    // Entries whose view is already gone are dropped too, since they would still count in
    // single().
    _views.removeIf([v](const QPointer<RsHScrollView>& p) { return !p || p.data() == v; });
    Q_EMIT moved(pinX());
}

void RsHScrollCtl::_set(int x) {
    if (x == _offset) return;
    _offset = x;
    Q_EMIT moved(pinX());
}

namespace {

// The bar of every horizontal scroller of the board: always there, 10 thick, rounded.
const QString& hBarStyle() {
    static const QString style = QStringLiteral(
        "QScrollBar:horizontal{height:10px;margin:1px 0 1px 0;background:rgba(0,0,0,0.06);border-radius:5px}"
        "QScrollBar::handle:horizontal{background:rgba(0,0,0,0.35);border-radius:5px;min-width:30px}"
        "QScrollBar::add-line:horizontal,QScrollBar::sub-line:horizontal{width:0;height:0}"
        "QScrollBar::add-page:horizontal,QScrollBar::sub-page:horizontal{background:none}");
    return style;
}

} // namespace

RsHScrollView::RsHScrollView(RsHScrollCtl* ctl, QWidget* child, QMargins insets, QWidget* parent)
    : QScrollArea(parent), _ctl(ctl) {
    setObjectName(QStringLiteral("rsHScroll"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalScrollBar()->setStyleSheet(hBarStyle());
    // The content is stretched to the viewport but not squeezed below its minimum size, so a child
    // with a wide minimum is what gives the bar a range.
    setWidgetResizable(true);
    // Room under the content for the bar.
    insets.setBottom(insets.bottom() + 2);
    _content = new QWidget;
    _content->setObjectName(QStringLiteral("rsHScrollContent"));
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(insets);
    column->setSpacing(0);
    column->addWidget(child, 1);
    setWidget(_content);
    if (_ctl) {
        _ctl->_attach(this);
        // Nested scrollers inside the content have bars of their own: only this bar moves the controller.
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, _ctl, [this](int v) {
            if (_ctl) _ctl->_set(v);
        });
        // The place can only be restored once the range allows it. With a kept offset of 300, a
        // maximum of 0 changes nothing, and a later maximum of 500 puts the bar at 300.
        connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int max) {
            // A view made again takes up the place its controller kept.
            if (_ctl && _ctl->single() && horizontalScrollBar()->value() != std::min(_ctl->offset(), max))
                horizontalScrollBar()->setValue(std::min(_ctl->offset(), max));
        });
    }
}

RsHScrollView::~RsHScrollView() {
    if (_ctl) _ctl->_detach(this);
}

namespace {

// The clipped copy: page background under it and a shadow past its right edge.
class RsPinStrip : public QWidget {
  public:
    RsPinStrip(int pinWidth, bool edge, QWidget* parent) : QWidget(parent), _pinWidth(pinWidth), _edge(edge) {
        setObjectName(QStringLiteral("rsPinStrip"));
    }

  protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect().intersected(QRect(0, 0, _pinWidth, height())), palette().color(QPalette::Window));
        if (_edge) return;
        // The shadow: a soft fade over the few pixels past the strip.
        QLinearGradient g(_pinWidth, 0, width(), 0);
        g.setColorAt(0, QColor::fromRgba(0x22000000));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRect(_pinWidth, 0, width() - _pinWidth, height()).intersected(e->rect()), g);
    }

  private:
    int _pinWidth;
    bool _edge;
};

// A line drawn over the copy, inside the strip.
class RsPinEdge : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(0x33000000));
    }
};

constexpr int kShadow = 8;

} // namespace

RsPinned::RsPinned(RsHScrollCtl* ctl, const Build& build, int fullWidth, int pinWidth, bool edge, QWidget* parent)
    : QWidget(parent), _ctl(ctl), _fullWidth(fullWidth), _pinWidth(pinWidth) {
    setObjectName(QStringLiteral("rsPinned"));
    // `build` runs once per copy and must return a new widget each time; setParent covers a
    // builder that ignores its argument.
    _content = build(this);
    _content->setParent(this);
    _strip = new RsPinStrip(pinWidth, edge, this);
    _stripContent = build(_strip);
    _stripContent->setParent(_strip);
    _stripContent->setObjectName(_stripContent->objectName() + QStringLiteral("Pin"));
    if (edge) {
        auto* line = new RsPinEdge(_strip);
        // Far taller than needed and clipped by the strip, so the line needs no resizing.
        line->setGeometry(pinWidth - 1, 0, 1, 100000);
        line->raise();
    }
    _strip->raise();
    if (_ctl) connect(_ctl, &RsHScrollCtl::moved, this, [this] { _place(); });
    _place();
}

// The hint is also the minimum size, which keeps a scroller from squeezing the content below
// _fullWidth.
QSize RsPinned::sizeHint() const {
    const QSize c = _content->sizeHint();
    return {std::max(_fullWidth, c.width()), c.height()};
}

void RsPinned::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    _content->setGeometry(0, 0, std::max(width(), _fullWidth), height());
    _place();
}

void RsPinned::_place() {
    const int x = _ctl ? _ctl->pinX() : 0;
    const int w = std::max(width(), _fullWidth);
    // At offset 300 with a pin of 120, the strip covers x 300 to 428 of the content: 120 pixels of
    // copy and 8 of shadow.
    _strip->setGeometry(x, 0, std::min(_pinWidth + kShadow, w), height());
    _stripContent->setGeometry(0, 0, w, height());
    // The shadow's pixels lie over the copy's own content past the pinned part: hide them there.
    _stripContent->setMask(QRegion(0, 0, _pinWidth, QWIDGETSIZE_MAX));
}

QWidget* rsPinL(RsHScrollCtl* ctl, const RsPinned::Build& build, int fullWidth, int pinWidth, bool edge, QWidget* parent) {
    if (pinWidth <= 0) {
        QWidget* content = build(parent);
        content->setParent(parent);
        return content;
    }
    return new RsPinned(ctl, build, fullWidth, pinWidth, edge, parent);
}

} // namespace zelvora
