/*
 * Draws the translate icon from proportions of a single size, so it scales without image files.
 * The icon engine resolves size and colour through the same layout function that the painting
 * uses, then draws the hieut and the letter A as vectors each time. The named-icon function at the
 * end chooses between this drawing and the general icon painter.
 */
#include "ui/common/hangul_translate_icon.h"

#include "ui/icons/icon_painter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace zelvora {

namespace {

// The hieut in an area of w by h: short top bar, long bar, ring, all stroked at 0.15·w.
void paintHieut(QPainter& p, const QRectF& area, const QColor& color) {
    const double w = area.width();
    const double h = area.height();
    QPen pen(color, 0.15 * w, Qt::SolidLine, Qt::RoundCap);
    p.save();
    p.translate(area.topLeft());
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The top bar is thinner, its height measured from the width.
    QPen top = pen;
    // For an area 14.4 wide the main pen is 2.16 and this one 1.296.
    top.setWidthF(0.6 * 0.15 * w);
    p.setPen(top);
    p.drawLine(QPointF(0.36 * w, 0.09 * w), QPointF(0.64 * w, 0.09 * w));
    p.setPen(pen);
    p.drawLine(QPointF(0.1 * w, 0.3 * h), QPointF(0.9 * w, 0.3 * h));
    // The radius comes from the height on both axes, so the ring stays a circle although the area
    // is not square.
    p.drawEllipse(QPointF(0.5 * w, 0.66 * h), 0.21 * h, 0.21 * h);
    p.restore();
}

class HangulIconEngine : public QIconEngine {
  public:
    HangulIconEngine(std::optional<double> size, std::optional<QColor> color) : _size(size), _color(color) {}
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        // The rectangle's width stands in as the theme size, so it counts only when the icon was
        // made without a size; an explicit size is drawn from the top left corner whatever the
        // rectangle's extent.
        const HangulTranslateIcon::Layout l = HangulTranslateIcon::layoutFor(_size, _color, rect.width());
        HangulTranslateIcon::paint(*painter, QRectF(rect.topLeft(), QSizeF(l.size, l.size)), l.color);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pm(size);
        // A new pixmap's contents are undefined, so it is cleared before the strokes are blended
        // onto it.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new HangulIconEngine(_size, _color); }

  private:
    std::optional<double> _size;
    std::optional<QColor> _color;
};

} // namespace

// Each value falls back from the explicit argument to the theme's and then to the default. A size
// of 24 gives a letter area of 14.4 by 15.84 and a font size of 12.48; the default alpha is 0.87 *
// 255 + 0.5, cut to 222.
HangulTranslateIcon::Layout HangulTranslateIcon::layoutFor(std::optional<double> size, std::optional<QColor> color,
                                                           std::optional<double> themeSize, std::optional<QColor> themeColor) {
    Layout l;
    l.size = size.value_or(themeSize.value_or(kDefaultSize));
    l.letterArea = QRectF(0, 0, 0.6 * l.size, 0.66 * l.size);
    l.aFontSize = 0.52 * l.size;
    l.color = color.value_or(themeColor.value_or(QColor(0, 0, 0, int(0.87 * 255 + 0.5))));
    return l;
}

void HangulTranslateIcon::paint(QPainter& painter, const QRectF& square, const QColor& color) {
    const Layout l = layoutFor(square.width(), color);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintHieut(painter, l.letterArea.translated(square.topLeft()), color);
    QFont f = painter.font();
    // Rounded to whole pixels, so 12.48 becomes 12; the lower bound matters because Qt rejects a
    // pixel size of zero.
    f.setPixelSize(std::max(1, int(l.aFontSize + 0.5)));
    f.setWeight(QFont::ExtraBold);
    painter.setFont(f);
    painter.setPen(color);
    const QFontMetricsF fm(f);
    const double x = square.right() - fm.horizontalAdvance(QLatin1Char('A'));
    // Puts the bottom of the font's descent 2 % of the size below the square, 0.48 at size 24,
    // which lowers the A, a letter with no descender.
    const double baseline = square.bottom() + 0.02 * l.size - fm.descent();
    painter.drawText(QPointF(x, baseline), QStringLiteral("A"));
    painter.restore();
}

QIcon HangulTranslateIcon::icon(std::optional<double> size, std::optional<QColor> color) {
    return QIcon(new HangulIconEngine(size, color));
}

QIcon htiIcon(const QString& iconName, const QColor& color, int size) {
    if (iconName == QLatin1String("translate")) return HangulTranslateIcon::icon(double(size), color);
    return IconPainter::icon(IconFamily::line, iconName, color, size);
}

} // namespace zelvora
