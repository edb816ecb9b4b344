/*
 * Provides the dark scroll overlay and a container that pairs a page view with a controller of its
 * own. The container hands the controller and the overlay function to the builder it was given,
 * and the builder makes the view and lays the overlay on it.
 */
#include "ui/pdf/pdf_scrollbar.h"

#include "ui/pdf/pdf_page_view.h"
#include "ui/pdf/pdf_scroll_bars.h"

#include <QPainter>
#include <QVBoxLayout>

namespace zelvora {

void pdfPaintDarkThumb(QPainter& p, QSize size, std::optional<int> page) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(3, 3, -3, -3);
    p.setPen(Qt::NoPen);
    // The shadow, one down, spread over the widget's border of 3 as a blur of 4 would fade.
    for (int i = 3; i >= 1; --i) {
        QColor c = QColor::fromRgba(0x33000000);
        c.setAlphaF(c.alphaF() / 3);
        p.setBrush(c);
        p.drawRoundedRect(body.translated(0, 1).adjusted(-i, -i, i, i), 6 + i, 6 + i);
    }
    // The pen is still NoPen from the shadow, so this pill has no border.
    p.setBrush(QColor::fromRgba(0xE6334155));
    p.drawRoundedRect(body, 6, 6);
    if (!page) return;
    QFont f = p.font();
    // 11.5 logical pixels; pixel sizes are whole, so through points at the painter's resolution.
    f.setPointSizeF(11.5 * 72.0 / p.device()->logicalDpiY());
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(body, Qt::AlignCenter, QString::number(*page));
}

QList<QWidget*> pdfScrollbarOverlay(PdfPageView* view) {
    auto* track = new PdfScrollTrack(view, 14, 0x140F172A, true);
    // The pill is 44 wide over a track of 14, so it reaches out over the pages on its left.
    auto* thumb = new PdfScrollThumb(view, PdfScrollThumb::Edge::right, QSize(44, 26), 1, pdfPaintDarkThumb, false);
    pdfOverlayFollow(view, track, {thumb});
    return {track, thumb};
}

PdfWithScrollbar::PdfWithScrollbar(const Builder& builder, QWidget* parent)
    : QWidget(parent), _controller(new PdfViewController(this)) {
    setObjectName(QStringLiteral("pdfWithScrollbar"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The builder may return null; view() is then null as well and the column stays empty.
    _view = builder(_controller, PdfOverlayBuilder(pdfScrollbarOverlay), this);
    if (_view) column->addWidget(_view);
}

} // namespace zelvora
