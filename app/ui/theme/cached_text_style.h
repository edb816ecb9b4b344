#pragma once

#include <QProxyStyle>

namespace zelvora {

// The application's style: Fusion, with the text of labels and buttons drawn from laid-out text
// kept between paints. Laying a line out again costs a hundred times more than drawing it, and a
// colour emoji is decoded from its font's PNG every time it is laid out, so a screen of emoji
// labels repainted for a frame spent most of it there. Text is placed exactly where
// QPainter::drawText would place it; a case that needs its formatting (mnemonics, tabs, more than
// one line without word wrap, text clipped by its rectangle, disabled text that is etched or
// dithered) is drawn by the base style as before. Word-wrapped text is kept laid out per width.
class CachedTextStyle : public QProxyStyle {
public:
    explicit CachedTextStyle(QStyle* base = nullptr);

    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;

    // How many laid-out lines are kept now; for tests.
    static int keptLinesForTests();
    // How many wrapped texts are kept laid out now; for tests.
    static int keptLayoutsForTests();

  private:
    void _drawWrapped(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole) const;
};

} // namespace zelvora
