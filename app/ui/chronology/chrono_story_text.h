#pragma once

#include <QList>
#include <QString>
#include <QTextLayout>
#include <QVarLengthArray>
#include <QWidget>
#include <memory>

namespace zelvora {

// A paragraph or quotation of the story: plain text with bold runs, wrapped at the widget's width
// with a line height in multiples of the font size; a quotation draws its ground and bar itself.
// It keeps its font and colour rather than the widget's and lays its text out only when asked for
// a height or painted, so a long story costs little to build.
class ChronoStoryText : public QWidget {
  public:
    struct Run {
        int start = 0;
        int length = 0;
        bool operator==(const Run&) const = default;
    };
    // The text of `marked` with every backtick removed and the "**" markers taken out, and the
    // bold runs between them (an unmatched marker makes the rest bold).
    static std::pair<QString, QList<Run>> boldRuns(const QString& marked);

    struct Look {
        int px = 15;
        QColor colour;
        double lineHeight = 1;
        // A quotation's ground and the bar at its left; none for a paragraph.
        QColor ground;
        QColor bar;
    };
    static constexpr int kBarWidth = 3;
    static constexpr int kQuoteInset = 12;
    static constexpr int kQuotePad = 8;
    static constexpr int kKeptHeights = 4;

    ChronoStoryText(const QString& marked, const Look& look, QWidget* parent = nullptr);
    ~ChronoStoryText() override;

    const QString& text() const { return _text; }
    const QList<Run>& runs() const { return _runs; }
    const Look& look() const { return _look; }
    bool quote() const { return _look.bar.isValid(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // Lays the text out at `width` unless it already is; returns the height.
    int _layOut(int width) const;
    // The height at `width`, laid out only at a width not asked before: a layout asks a block's
    // height at a few widths in turn, and each new layout shapes the whole text again.
    int _textHeight(int width) const;
    // Where the text stands inside the widget.
    QMargins _insets() const;

    QString _text;
    QList<Run> _runs;
    Look _look;
    QFont _font;
    mutable std::unique_ptr<QTextLayout> _layout;
    mutable int _laidWidth = -1;
    mutable int _height = 0;
    // Heights at the last widths asked, newest last.
    mutable QVarLengthArray<std::pair<int, int>, kKeptHeights> _heights;
};

} // namespace zelvora
