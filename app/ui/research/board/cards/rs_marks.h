#pragma once

#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;
class QRectF;

namespace zelvora {

QFont rsMarkFont(qreal size, int weight);
// The font's key() for the caches of measured and shaped texts, made once per font: a board's
// cards ask it for every text they measure and draw, and making it formats the whole font.
const QString& rsFontKey(const QFont& font);
// The first of `names` that the line or the glyph icons draw; an empty icon for none.
QIcon rsFirstIcon(const QStringList& names, const QColor& color, int px);

// Lines of `text` at `width`, at most `maxLines`, the last one cut with an ellipsis when more
// would follow.
struct RsLaidText {
    QStringList lines;
    qreal lineHeight = 0;
};
RsLaidText rsLayText(const QString& text, const QFont& font, qreal width, qreal lineFactor, std::optional<int> maxLines);

// One line of `text` in the painter's font and pen, as QPainter::drawText draws it in `box` with
// Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine (and clipped to the box where it overflows),
// cut with an ellipsis to the box's width when `elide`. The glyphs of each text are shaped once
// per font: a board paints the same card texts at every frame.
void rsDrawLine(QPainter& p, const QRectF& box, const QString& text, bool elide = false);

// Fills a strip a few pixels wide in bands under 96 lines: Qt's raster engine hands a blend of 96
// lines or more to its thread pool, and for a strip the wake-ups cost more than the fill, most of
// all on a busy machine. A view draws dozens of such borders a frame.
void rsFillStrip(QPainter& p, const QRect& strip, const QColor& color);
// Runs `paint` once per band of `bands` rows of `bounds`, each under its band's clip, where the
// painter stands on whole device pixels (the bands then meet on pixel boundaries and every pixel
// is painted once, as by one paint); once, unclipped, elsewhere. For a fill whose rows the raster
// engine would hand to its thread pool: a box's gradient, a strip under a rounded clip.
void rsPaintInBands(QPainter& p, const QRect& bounds, int bands, const std::function<void()>& paint);

// The small painted marks of the research cards. Each is one widget that paints itself, since a
// board shows hundreds of them at once.

// The era label of a year: a filled chip (`big`) or coloured text; a widget of no size for a year
// without an era row. Its tooltip is the era's long name.
QWidget* rsEraTag(qint64 year, bool big = true, bool full = false, QWidget* parent = nullptr);
// The grade digit in the grade's colour; a widget of no size for grade 0.
QWidget* rsGradeBadge(int grade, QWidget* parent = nullptr);
// The insight pill of a card tile.
QWidget* rsInsightMark(QWidget* parent = nullptr);
// The author's insight under a card's text; cut to `maxLines` with an ellipsis when given.
QWidget* rsInsightBox(const QString& text, std::optional<int> maxLines = std::nullopt, QWidget* parent = nullptr);

} // namespace zelvora
