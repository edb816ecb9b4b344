#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace zelvora {

// A page in points: its size and one margin on all four sides.
struct PdfPageFormat {
    double width = 0;
    double height = 0;
    double margin = 0;

    double contentWidth() const { return width - 2 * margin; }
    double contentHeight() const { return height - 2 * margin; }
};

// One style of text: a main family with its fallbacks, a size in points, a colour (the writer's
// black when none).
struct PdfTextStyle {
    QString family;
    QStringList fallbacks;
    bool bold = false;
    double size = 10;
    std::optional<QColor> color;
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

// A piece of the flow: text that wraps at the content width, a vertical gap, or a table row.
// A block is never split over pages.
struct PdfBlock {
    enum class Kind { text, gap, row };
    Kind kind = Kind::text;
    QString text;
    PdfTextStyle style;
    double gap = 0;
    PdfTableRow row;
    // The text goes on from a cut in the block before: spaces it starts with are not drawn.
    bool continued = false;

    static PdfBlock textBlock(const QString& text, const PdfTextStyle& style);
    static PdfBlock gapBlock(double height);
    static PdfBlock rowBlock(const PdfTableRow& row);
};

// A line of text at the foot of every page, made from the page's 1-based number, centred across
// the content width with a gap above it.
struct PdfFooter {
    std::function<QString(int page)> text;
    PdfTextStyle style;
    double gapAbove = 6;
};

// Lays blocks from the top of the content area down, left-aligned, each whole on one page, and
// starts a new page when the next one does not fit; gives the PDF's bytes.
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
