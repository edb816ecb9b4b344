#include "services/export/pdf_flow_writer.h"

#include "services/export/pdf_font_set.h"
#include "services/export/pdf_text_box.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <cmath>
#include <numeric>

namespace zelvora {

PdfBlock PdfBlock::textBlock(const QString& text, const PdfTextStyle& style) {
    PdfBlock b;
    b.kind = Kind::text;
    b.text = text;
    b.style = style;
    return b;
}

PdfBlock PdfBlock::gapBlock(double height) {
    PdfBlock b;
    b.kind = Kind::gap;
    b.gap = height;
    return b;
}

PdfBlock PdfBlock::rowBlock(const PdfTableRow& row) {
    PdfBlock b;
    b.kind = Kind::row;
    b.row = row;
    return b;
}

PdfBlock PdfBlock::ruleBlock(double width, const QColor& color) {
    PdfBlock b;
    b.kind = Kind::rule;
    b.ruleWidth = width;
    b.ruleColor = color;
    return b;
}

PdfBlock PdfBlock::separatorBlock(const QString& label, const PdfTextStyle& style, double ruleWidth, const QColor& ruleColor,
                                  double labelPadding) {
    PdfBlock b;
    b.kind = Kind::separator;
    b.text = label;
    b.style = style;
    b.ruleWidth = ruleWidth;
    b.ruleColor = ruleColor;
    b.labelPadding = labelPadding;
    return b;
}

namespace {

QFont flowFont(const PdfTextStyle& style) {
    QFont f = PdfFontSet{style.family, style.family, style.fallbacks}.make(style.size, style.bold);
    if (style.italic) f.setItalic(true);
    return f;
}

// Text layout breaks lines only at the line separator. A text that goes on from a cut loses the
// spaces it starts with, which would show as an indent.
QString flowLines(const QString& text, bool continued = false) {
    QString out = text;
    if (continued) {
        qsizetype lead = 0;
        while (lead < out.size() && out.at(lead) == QLatin1Char(' ')) ++lead;
        if (lead < out.size()) out.remove(0, lead);
    }
    out.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
    return out;
}

QColor flowColour(const PdfTextStyle& style) {
    return style.color.value_or(QColor(Qt::black));
}

// A block measured for the page: its height and how it paints itself at a top-left point.
struct MeasuredFlowBlock {
    double height = 0;
    bool gap = false;
    std::function<void(QPainter&, QPointF)> paint;
    // Set for text that may go on over the next page: its laid-out lines.
    std::optional<PdfTextBox> lines;
    QColor colour;
};

MeasuredFlowBlock measureFlowBlock(QPaintDevice* dev, const PdfBlock& block, double width) {
    MeasuredFlowBlock m;
    switch (block.kind) {
    case PdfBlock::Kind::gap:
        m.height = block.gap;
        m.gap = true;
        m.paint = [](QPainter&, QPointF) {};
        break;
    case PdfBlock::Kind::text: {
        const PdfTextBox box(dev, flowLines(block.text, block.continued), flowFont(block.style), width, true, {}, 0,
                             block.centred ? Qt::AlignHCenter : Qt::AlignLeft, block.style.lineSpacing);
        const QColor colour = flowColour(block.style);
        m.height = box.height();
        m.paint = [box, colour](QPainter& p, QPointF at) { box.draw(p, at, colour); };
        if (block.splittable) {
            m.lines = box;
            m.colour = colour;
        }
        break;
    }
    case PdfBlock::Kind::rule: {
        m.height = block.ruleWidth;
        const double w = block.ruleWidth;
        const QColor c = block.ruleColor;
        m.paint = [w, c, width](QPainter& p, QPointF at) { p.fillRect(QRectF(at.x(), at.y(), width, w), c); };
        break;
    }
    case PdfBlock::Kind::separator: {
        const PdfTextBox label(dev, flowLines(block.text), flowFont(block.style), width, false);
        const QColor colour = flowColour(block.style);
        m.height = label.height();
        const double pad = block.labelPadding;
        const double w = block.ruleWidth;
        const QColor c = block.ruleColor;
        m.paint = [label, colour, pad, w, c, width](QPainter& p, QPointF at) {
            const double side = std::max(0.0, (width - label.naturalWidth()) / 2 - pad);
            const double mid = at.y() + label.height() / 2 - w / 2;
            p.fillRect(QRectF(at.x(), mid, side, w), c);
            p.fillRect(QRectF(at.x() + width - side, mid, side, w), c);
            label.draw(p, QPointF(at.x() + side + pad, at.y()), colour);
        };
        break;
    }
    case PdfBlock::Kind::row: {
        const PdfTableRow& row = block.row;
        const int n = int(row.cells.size());
        double total = 0;
        for (int i = 0; i < n; ++i) total += i < row.weights.size() ? row.weights.at(i) : 1.0;
        if (total <= 0) total = n;
        QList<double> widths;
        QList<PdfTextBox> boxes;
        QList<QColor> colours;
        double inner = 0;
        for (int i = 0; i < n; ++i) {
            const double w = width * (i < row.weights.size() ? row.weights.at(i) : 1.0) / total;
            widths.append(w);
            const PdfTableCell& cell = row.cells.at(i);
            boxes.append(PdfTextBox(dev, flowLines(cell.text, cell.continued), flowFont(cell.style), std::max(1.0, w - 2 * row.inset), true));
            colours.append(flowColour(cell.style));
            inner = std::max(inner, boxes.last().height());
        }
        m.height = inner + 2 * row.inset;
        const double height = m.height;
        m.paint = [row, widths, boxes, colours, height](QPainter& p, QPointF at) {
            double x = at.x();
            const double full = std::accumulate(widths.cbegin(), widths.cend(), 0.0);
            if (row.background) p.fillRect(QRectF(at.x(), at.y(), full, height), *row.background);
            for (int i = 0; i < boxes.size(); ++i) {
                boxes.at(i).draw(p, QPointF(x + row.inset, at.y() + row.inset), colours.at(i));
                x += widths.at(i);
            }
            if (row.borderWidth > 0) {
                QPen pen(row.borderColor, row.borderWidth);
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                p.drawRect(QRectF(at.x(), at.y(), full, height));
                double edge = at.x();
                for (int i = 0; i + 1 < widths.size(); ++i) {
                    edge += widths.at(i);
                    p.drawLine(QPointF(edge, at.y()), QPointF(edge, at.y() + height));
                }
            }
        };
        break;
    }
    }
    return m;
}

QByteArray pdfNumber(double v, int decimals) {
    QByteArray s = QByteArray::number(v, 'f', decimals);
    if (s.contains('.')) {
        while (s.endsWith('0')) s.chop(1);
        if (s.endsWith('.')) s.chop(1);
    }
    return s;
}

} // namespace

QByteArray PdfFlowWriter::exactMediaBoxes(const QByteArray& pdf, double width, double height) {
    // The writer's boxes hold whole points, its top edge at the rounded height; the exact box
    // keeps that top so nothing drawn moves.
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"));
    QByteArray out = pdf;
    const QString latin = QString::fromLatin1(pdf);
    auto it = box.globalMatch(latin);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const double top = m.captured(2).toDouble();
        const qsizetype length = m.capturedLength(0);
        QByteArray exact;
        for (int decimals = 6; decimals >= 0; --decimals) {
            exact = "/MediaBox [0 " + pdfNumber(top - height, decimals) + ' ' + pdfNumber(width, decimals) + ' ' +
                    pdfNumber(top, decimals) + ']';
            if (exact.size() <= length) break;
        }
        if (exact.size() > length) continue;
        exact.insert(exact.size() - 1, QByteArray(length - exact.size(), ' '));
        out.replace(m.capturedStart(0), length, exact);
    }
    return out;
}

QByteArray PdfFlowWriter::render(const PdfPageFormat& format, const QList<PdfBlock>& blocks,
                                 const std::optional<PdfFooter>& footer, const QString& title) {
    auto& l10n = L10nService::instance();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72); // painter units are PDF points
    const QPageSize size(QSizeF(format.width, format.height), QPageSize::Point, QString(), QPageSize::ExactMatch);
    const QPageLayout::Orientation orientation =
        format.width > format.height ? QPageLayout::Landscape : QPageLayout::Portrait;
    // A landscape layout swaps the sides of the size it is given.
    const QPageSize given = orientation == QPageLayout::Landscape
                                ? QPageSize(QSizeF(format.height, format.width), QPageSize::Point, QString(), QPageSize::ExactMatch)
                                : size;
    writer.setPageLayout(QPageLayout(given, orientation, QMarginsF(0, 0, 0, 0)));
    if (!title.isEmpty()) writer.setTitle(title);
    writer.setCreator(QStringLiteral("Zelvora"));
    QPaintDevice* dev = &writer;

    const double width = format.contentWidth();
    double footerHeight = 0;
    if (footer) footerHeight = PdfTextBox(dev, QStringLiteral("0"), flowFont(footer->style), width, false).height() + footer->gapAbove;
    const double top = format.top();
    const double bottom = format.height - format.bottom() - footerHeight;
    const double room = bottom - top;

    // A block, or the lines [first, first + count) of a split one.
    struct Placed {
        int block;
        double y;
        int first = 0;
        int count = -1;
    };
    QList<MeasuredFlowBlock> measured;
    QList<QList<Placed>> pages{{}};
    double y = top;
    for (int i = 0; i < int(blocks.size()); ++i) {
        measured.append(measureFlowBlock(dev, blocks.at(i), width));
        const MeasuredFlowBlock& m = measured.last();
        const bool atTop = pages.last().isEmpty();
        if (m.gap) {
            // A gap that does not fit ends the page; none opens one.
            if (atTop) continue;
            if (y + m.height > bottom) {
                pages.append(QList<Placed>());
                y = top;
                continue;
            }
            y += m.height;
            continue;
        }
        if (m.height > room && m.lines) {
            // Line by line from where the page stands, a new page where the next line does not fit.
            const PdfTextBox& box = *m.lines;
            int first = 0;
            while (first < box.lineCount()) {
                int count = 0;
                while (first + count < box.lineCount() &&
                       y + box.lineTop(first + count) + box.lineHeight(first + count) - box.lineTop(first) <= bottom)
                    ++count;
                if (count == 0) {
                    if (pages.last().isEmpty()) throw StateError(l10n.tr(QStringLiteral("notesPdfBlockTooTall")));
                    pages.append(QList<Placed>());
                    y = top;
                    continue;
                }
                pages.last().append({i, y, first, count});
                const int last = first + count - 1;
                y += box.lineTop(last) + box.lineHeight(last) - box.lineTop(first);
                first += count;
                if (first < box.lineCount()) {
                    pages.append(QList<Placed>());
                    y = top;
                }
            }
            continue;
        }
        if (m.height > room) throw StateError(l10n.tr(QStringLiteral("notesPdfBlockTooTall")));
        if (!atTop && y + m.height > bottom) {
            pages.append(QList<Placed>());
            y = top;
        }
        pages.last().append({i, y});
        y += m.height;
    }
    if (pages.size() > 1 && pages.last().isEmpty()) pages.removeLast();

    QPainter p;
    if (!p.begin(&writer)) throw StateError(l10n.tr(QStringLiteral("notesPdfWriteFailed")));
    const int total = int(pages.size());
    for (int pi = 0; pi < pages.size(); ++pi) {
        if (pi > 0 && !writer.newPage()) {
            p.end();
            throw StateError(l10n.tr(QStringLiteral("notesPdfWriteFailed")));
        }
        for (const Placed& placed : pages.at(pi)) {
            p.save();
            const MeasuredFlowBlock& m = measured.at(placed.block);
            if (placed.count >= 0) m.lines->draw(p, QPointF(format.left(), placed.y), m.colour, placed.first, placed.count);
            else m.paint(p, QPointF(format.left(), placed.y));
            p.restore();
        }
        if (footer) {
            const QString text = footer->pagedText ? footer->pagedText(pi + 1, total) : footer->text(pi + 1);
            const PdfTextBox box(dev, text, flowFont(footer->style), width, false);
            const double x = format.left() + (width - box.naturalWidth()) / 2;
            box.draw(p, QPointF(x, format.height - format.bottom() - box.height()), flowColour(footer->style));
        }
    }
    if (!p.end()) throw StateError(l10n.tr(QStringLiteral("notesPdfWriteFailed")));
    buffer.close();
    return exactMediaBoxes(buffer.data(), format.width, format.height);
}

} // namespace zelvora
