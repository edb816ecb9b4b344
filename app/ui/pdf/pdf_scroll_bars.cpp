/*
 * Draws draggable thumbs and a faint track over a page view and ties them to its scroll position
 * in both directions. The view's viewChanged signal makes the track and then the thumbs place
 * themselves from documentSize() and visibleRect(), while dragging a thumb turns pointer movement
 * into a setPosition() call on the view. The scroll position itself is not stored here: it is read
 * from the view when needed, and a drag keeps just its starting point. pdfScrollBars() builds the
 * light set; pdfOverlayFollow() ties up other sets in the same way.
 */
#include "ui/pdf/pdf_scroll_bars.h"

#include "ui/pdf/pdf_page_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace zelvora {

PdfScrollTrack::PdfScrollTrack(PdfPageView* view, int width, QRgb colour, bool always)
    : QWidget(view), _view(view), _colour(colour), _always(always) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setObjectName(QStringLiteral("pdfScrollTrack"));
    setFixedWidth(width);
    // A view that is not ready moves nothing when resized; the track still follows its edge.
    _viewport = view->viewport();
    // The viewport already has its new size when a resize event reaches this filter, so follow()
    // can read the geometry at once.
    _viewport->installEventFilter(this);
}

bool PdfScrollTrack::eventFilter(QObject* watched, QEvent* event) {
    // The viewport still sends events while the view tears down: only its pointer is compared,
    // and only a resize reads the view.
    if (event->type() == QEvent::Resize && watched == _viewport) follow();
    return QWidget::eventFilter(watched, event);
}

void PdfScrollTrack::follow() {
    // The slack of 1 keeps a rounding difference between the two heights from showing the track:
    // 800.6 against 800 stays hidden, 802 shows it.
    const bool shown = _always || (_view->isReady() && _view->documentSize().height() > _view->visibleRect().height() + 1);
    const QRect vp = _view->viewport()->geometry();
    // QRect::right() is x + width - 1, hence the + 1: a viewport 800 wide from x 0 puts a track 34
    // wide at 766.
    setGeometry(vp.right() + 1 - width(), vp.top(), width(), vp.height());
    setVisible(shown);
    if (shown) raise();
}

void PdfScrollTrack::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(_colour));
}

void pdfPaintLightThumb(QPainter& p, QSize size, std::optional<int> page) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(3, 3, -3, -3);
    // The shadow, offset one down, blurred over three pixels.
    p.setPen(Qt::NoPen);
    // Three stacked layers, largest first, each with a third of the alpha, so the shadow is
    // darkest next to the pill and fades outwards.
    for (int i = 3; i >= 1; --i) {
        QColor c = QColor::fromRgba(0x40000000);
        c.setAlphaF(c.alphaF() / 3);
        p.setBrush(c);
        p.drawRoundedRect(body.translated(0, 1).adjusted(-i, -i, i, i), 6 + i, 6 + i);
    }
    p.setBrush(QColor::fromRgba(0xF2FFFFFF));
    p.setPen(QPen(QColor::fromRgba(0x33000000), 1));
    p.drawRoundedRect(body, 6, 6);
    // The sideways thumb passes no page and stays blank.
    if (!page) return;
    QFont f = p.font();
    f.setPixelSize(11);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(QColor::fromRgba(0xFF334155));
    p.drawText(body, Qt::AlignCenter, QString::number(*page));
}

PdfScrollThumb::PdfScrollThumb(PdfPageView* view, Edge edge, QSize size, int margin, Look look, bool grabCursor)
    : QWidget(view), _view(view), _edge(edge), _margin(margin), _look(std::move(look)) {
    // Room for the shadow around the pill.
    setFixedSize(size + QSize(6, 6));
    setObjectName(edge == Edge::right ? QStringLiteral("pdfScrollThumbV") : QStringLiteral("pdfScrollThumbH"));
    if (grabCursor) setCursor(Qt::OpenHandCursor);
    hide();
}

// How far the pill can move, measured without the shadow border: a viewport 600 high and a widget
// 50 high leave 600 - 44 = 556. It is never negative, which the clamp in mouseMoveEvent() relies
// on.
double PdfScrollThumb::travel() const {
    const QSize vp = _view->viewport()->size();
    const int inner = _edge == Edge::right ? height() - 6 : width() - 6;
    return std::max(0.0, double(_edge == Edge::right ? vp.height() : vp.width()) - inner);
}

void PdfScrollThumb::follow() {
    if (!_view->isReady()) return hide();
    const QSizeF doc = _view->documentSize();
    const QRectF vis = _view->visibleRect();
    const QRect vp = _view->viewport()->geometry();
    const bool vertical = _edge == Edge::right;
    const double d = vertical ? doc.height() : doc.width();
    const double v = vertical ? vis.height() : vis.width();
    // Besides hiding a thumb with nothing to scroll, this keeps the divisor below above zero.
    if (d <= v) return hide();
    // With a document of 3000, 600 of it visible and the top at 1200, half of the 2400 range is
    // passed, so a travel of 556 gives 278.
    const double at = (vertical ? vis.top() : vis.left()) / (d - v) * travel();
    // The pill's box sits inside the widget's shadow border of 3.
    if (vertical)
        move(vp.right() + 1 - _margin - (width() - 3), vp.top() + int(std::lround(at)) - 3);
    else
        move(vp.left() + int(std::lround(at)) - 3, vp.bottom() + 1 - _margin - (height() - 3));
    show();
    raise();
    update();
}

void PdfScrollThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    _look(p, size(), _edge == Edge::right ? _view->currentPage() : std::nullopt);
}

void PdfScrollThumb::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _dragging = true;
    // Global coordinates, because the thumb moves under the pointer during the drag and local ones
    // would shift with it.
    const QPointF g = event->globalPosition();
    _dragStartPointer = _edge == Edge::right ? g.y() : g.x();
    const QRectF vis = _view->visibleRect();
    const QSizeF doc = _view->documentSize();
    const double d = _edge == Edge::right ? doc.height() - vis.height() : doc.width() - vis.width();
    _dragStartThumb = d > 0 ? (_edge == Edge::right ? vis.top() : vis.left()) / d * travel() : 0;
    // The open hand is set only when the thumb was made with grabCursor, so the shape serves as
    // that flag.
    if (cursor().shape() == Qt::OpenHandCursor) setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void PdfScrollThumb::mouseMoveEvent(QMouseEvent* event) {
    if (!_dragging) return;
    const QPointF g = event->globalPosition();
    const double moved = (_edge == Edge::right ? g.y() : g.x()) - _dragStartPointer;
    const double t = travel();
    const double at = std::clamp(_dragStartThumb + moved, 0.0, t);
    const QRectF vis = _view->visibleRect();
    const QSizeF doc = _view->documentSize();
    if (t <= 0) return;
    // The other axis keeps its position. From 278, a drag of 139 gives 417 of 556, three quarters
    // of the 2400 range, so the view goes to 1800.
    if (_edge == Edge::right)
        _view->setPosition(QPointF(vis.left(), at / t * (doc.height() - vis.height())));
    else
        _view->setPosition(QPointF(at / t * (doc.width() - vis.width()), vis.top()));
    event->accept();
}

void PdfScrollThumb::mouseReleaseEvent(QMouseEvent* event) {
    _dragging = false;
    if (cursor().shape() == Qt::ClosedHandCursor) setCursor(Qt::OpenHandCursor);
    event->accept();
}

void pdfOverlayFollow(PdfPageView* view, PdfScrollTrack* track, const QList<PdfScrollThumb*>& thumbs) {
    // Order matters: the track raises itself first and the thumbs after it, so they end up on top.
    const auto follow = [track, thumbs] {
        track->follow();
        for (PdfScrollThumb* thumb : thumbs) thumb->follow();
    };
    QObject::connect(view, &PdfPageView::viewChanged, track, follow);
    for (PdfScrollThumb* thumb : thumbs)
        QObject::connect(view, &PdfPageView::pageChanged, thumb, [thumb] { thumb->update(); });
    follow();
}

QList<QWidget*> pdfScrollBars(PdfPageView* view) {
    auto* track = new PdfScrollTrack(view, 34, 0x0F000000, false);
    auto* vertical = new PdfScrollThumb(view, PdfScrollThumb::Edge::right, QSize(28, 44), 3, pdfPaintLightThumb, true);
    auto* horizontal = new PdfScrollThumb(view, PdfScrollThumb::Edge::bottom, QSize(48, 14), 3, pdfPaintLightThumb, true);
    pdfOverlayFollow(view, track, {vertical, horizontal});
    return {track, vertical, horizontal};
}

} // namespace zelvora
