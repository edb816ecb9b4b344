#pragma once

#include "ui/reader/highlight_spans.h"

#include <QColor>
#include <QFont>
#include <QWidget>

class QTextLayout;

namespace zelvora {

// Draws one paragraph text with its background runs and, under each name, the term it renders
// in small green bold type. Only a text that has ruby gives its lines room for it.
class RubyTextView : public QWidget {
    Q_OBJECT
  public:
    static constexpr double kRubyScale = 0.62;
    static constexpr QRgb kRubyColour = 0xFF2E7D32;

    explicit RubyTextView(QWidget* parent = nullptr);

    void setContent(const StyledParagraph& content);
    const StyledParagraph& content() const { return _content; }
    void setTextColour(const QColor& colour);
    // Base line height as a multiple of the font's height.
    void setLineHeight(double factor);

    QFont rubyFont() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Lays the text out in `layout` for `width`; returns the height used.
    qreal _layout(QTextLayout& layout, qreal width) const;
    qreal _rubyBand() const;

    StyledParagraph _content;
    QColor _textColour;
    double _lineHeight = 1.5;
};

} // namespace zelvora
