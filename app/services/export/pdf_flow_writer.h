#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMarginsF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

// A page in points: its size and one margin on all four sides, or a margin per side.
struct PdfPageFormat {
    double width = 0;
    double height = 0;
    double margin = 0;
    std::optional<QMarginsF> sides;

    double left() const { return sides ? sides->left() : margin; }
    double top() const { return sides ? sides->top() : margin; }
    double right() const { return sides ? sides->right() : margin; }
    double bottom() const { return sides ? sides->bottom() : margin; }
    double contentWidth() const { return width - left() - right(); }
    double contentHeight() const { return height - top() - bottom(); }
};

// One style of text: a main family with its fallbacks, a size in points, a colour (the writer's
// black when none).
struct PdfTextStyle {
    QString family;
    QStringList fallbacks;
    bool bold = false;
    double size = 10;
    std::optional<QColor> color;
    // A slanted face of the family; it has no italic file of its own.
    bool italic = false;
    // Points between two lines of one block.
    double lineSpacing = 0;
};

struct PdfTableCell {
    QString text;
    PdfTextStyle style;
    // The text goes on from a cut in the cell above: spaces it starts with are not drawn.
    bool continued = false;
};

// One table of one row: cells side by side across the content width by their weights.
struct PdfTableRow {
    QList<double> weights;
    QList<PdfTableCell> cells;
    double inset = 3;
    double borderWidth = 0.5;
    QColor borderColor = QColor(204, 204, 204);
    std::optional<QColor> background;
};

// A piece of the flow: text that wraps at the content width, a vertical gap, a table row, a
// horizontal rule, or a label between two rules. A block is split over pages only when it is
// text marked `splittable` and taller than a page, and then at a line wrap.
struct PdfBlock {
    enum class Kind { text, gap, row, rule, separator };
    Kind kind = Kind::text;
    QString text;
    PdfTextStyle style;
    double gap = 0;
    PdfTableRow row;
    // The text goes on from a cut in the block before: spaces it starts with are not drawn.
    bool continued = false;
    bool centred = false;
    bool splittable = false;
    // Rules: their thickness and colour; a separator's label keeps `labelPadding` on either side.
    double ruleWidth = 0.7;
    QColor ruleColor = QColor(0x9E, 0x9E, 0x9E);
    double labelPadding = 10;

    static PdfBlock textBlock(const QString& text, const PdfTextStyle& style);
    static PdfBlock gapBlock(double height);
    static PdfBlock rowBlock(const PdfTableRow& row);
    static PdfBlock ruleBlock(double width, const QColor& color);
    static PdfBlock separatorBlock(const QString& label, const PdfTextStyle& style, double ruleWidth, const QColor& ruleColor,
                                   double labelPadding);
};

// A line of text at the foot of every page, made from the page's 1-based number, centred across
// the content width with a gap above it.
struct PdfFooter {
    std::function<QString(int page)> text;
    // Instead of `text`, when set: the page's number and the whole document's count of pages.
    std::function<QString(int page, int pages)> pagedText;
    PdfTextStyle style;
    double gapAbove = 6;
};

// Lays blocks from the top of the content area down, left-aligned or centred, each whole on one
// page unless split as above, and starts a new page when the next one does not fit; gives the
// PDF's bytes. Every page is placed before the first is drawn, so a footer knows the total.
class PdfFlowWriter {
  public:
    // Throws StateError (localised) when a block is taller than a page's content area or the
    // document cannot be written.
    static QByteArray render(const PdfPageFormat& format, const QList<PdfBlock>& blocks,
                             const std::optional<PdfFooter>& footer, const QString& title = {});

    // The page boxes of the writer's PDF set to the exact page size: the writer keeps its pages to
    // whole points. Each box keeps its length, so the cross-reference offsets stay true.
    static QByteArray exactMediaBoxes(const QByteArray& pdf, double width, double height);
};

} // namespace zelvora
