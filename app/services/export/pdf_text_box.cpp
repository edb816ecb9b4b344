#include "services/export/pdf_text_box.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>

namespace zelvora {

bool PdfTextBox::needsShaping(const QString& text) {
    for (const uint c : text.toUcs4())
        if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0F00 && c <= 0x109F) ||
            (c >= 0x1780 && c <= 0x17FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF))
            return true;
    return false;
}

PdfTextBox::PdfTextBox(QPaintDevice* device, const QString& text, const QFont& font, double width, bool wrap,
                       const QList<QTextLayout::FormatRange>& formats, int maxLines, Qt::Alignment align,
                       double lineSpacing) {
    QString shown = text;
    QFont used = font;
    // Shaping swaps some glyphs (digits, spaces) for forms the font's character map does not
    // name, and a PDF reader then cannot get their text back. Only scripts that need joining
    // are shaped.
    if (!needsShaping(text)) used.setStyleStrategy(QFont::PreferNoShaping);
    if (!wrap) {
        const QFontMetricsF fm(used, device);
        shown = fm.elidedText(text, Qt::ElideRight, width);
    }
    _layout = std::make_shared<QTextLayout>(shown, used, device);
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(align);
    _layout->setTextOption(option);
    if (!formats.isEmpty()) _layout->setFormats(formats);
    _layout->beginLayout();
    double y = 0;
    for (;;) {
        QTextLine line = _layout->createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (_layout->lineCount() > 1) y += lineSpacing;
        line.setPosition(QPointF(0, y));
        y += line.height();
        _naturalWidth = std::max(_naturalWidth, line.naturalTextWidth());
        if (maxLines > 0 && _layout->lineCount() >= maxLines) break;
    }
    _layout->endLayout();
    _height = y;
}

void PdfTextBox::draw(QPainter& p, QPointF at, const QColor& colour, int first, int count) const {
    if (!_layout) return;
    p.setPen(colour);
    const int last = count < 0 ? _layout->lineCount() : std::min(_layout->lineCount(), first + count);
    const double top = first < _layout->lineCount() ? _layout->lineAt(first).y() : 0;
    for (int i = first; i < last; ++i) _layout->lineAt(i).draw(&p, at - QPointF(0, top));
}

} // namespace zelvora
