#pragma once

#include "ui/common/kept_picture.h"
#include "ui/reader/highlight_spans.h"
#include "ui/reader/revision/rev_sel_text.h"
#include "ui/theme/palette.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <memory>

namespace zelvora {

// A text ready to draw: its character formats (backgrounds, colours, weights, strike-through)
// and the ruby names under it.
struct RubyTextContent {
    QString text;
    QList<QTextLayout::FormatRange> formats;
    QList<RubyMatch> ruby;
};

// Draws one paragraph text with its formats and, under each name, the term it renders in small
// green bold type. Only a text that has ruby gives its lines room for it. In a selectable view the
// mouse selects, and the end of a selection gesture reports it with the screen points above and
// below it; inside a RevSel a drag carries on into the texts next to it.
class RubyTextView : public QWidget, public RevSelText {
    Q_OBJECT
  public:
    static constexpr double kRubyScale = 0.62;
    static inline const QColor kRubyColour = palette::kGreen800;

    explicit RubyTextView(QWidget* parent = nullptr);

    void setContent(const RubyTextContent& content);
    // The background runs become the formats.
    void setContent(const StyledParagraph& content);
    const RubyTextContent& content() const { return _content; }
    void setTextColour(const QColor& colour);
    // Base line height as a multiple of the font's height; each line sits in the middle of it.
    void setLineHeight(double factor);
    double lineHeight() const { return _lineHeight; }
    // The opaque colour the parent fills under the view. With one, a view painted again unchanged
    // (a grid column moved beside it) shows a picture kept from the last time; without, it always
    // draws anew, since text blended onto a see-through picture is not the text drawn on its ground.
    void setGround(const QColor& ground);

    QFont rubyFont() const;

    void setSelectable(bool selectable);
    bool isSelectable() const { return _selectable; }
    void select(qsizetype start, qsizetype end);
    void clearSelection();
    QString selectedText() const;
    bool hasSelection() const { return _selStart != _selEnd; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    bool selEnabled() const override { return _selectable; }
    QString selWhole() const override { return _content.text; }
    std::pair<qsizetype, qsizetype> selRange() const override { return {_selStart, _selEnd}; }
    qsizetype selAnchorPos() const override { return _anchor; }
    qsizetype selPosAt(const QPoint& local) const override { return _cursorAt(local); }
    void selShow(qsizetype start, qsizetype end) override;
    QPoint selEdge(qsizetype pos, bool below) const override;
    void selEndDrag() override { _dragging = false; }

  Q_SIGNALS:
    void selectionChanged(const QString& text);
    void selectionFinished(QPoint above, QPoint below);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    // Lays the text out in `layout` for `width`; returns the height used.
    qreal _layout(QTextLayout& layout, qreal width) const;
    // The text laid out at the view's width, kept until text, font, line height or width change.
    const QTextLayout& _shownLayout() const;
    void _dropMeasures();
    qreal _rubyBand() const;
    qsizetype _cursorAt(const QPointF& pos) const;
    void _setSelection(qsizetype anchor, qsizetype cursor);
    void _finish();
    void _draw(QPainter& painter) const;
    // Something the picture shows changed: the next paints draw anew.
    void _dropPicture();

    RubyTextContent _content;
    QColor _textColour;
    double _lineHeight = 1.5;
    bool _selectable = false;
    qsizetype _anchor = 0;
    qsizetype _selStart = 0;
    qsizetype _selEnd = 0;
    bool _dragging = false;
    // A grid measures each text several times per pass, at a few widths.
    static constexpr int kKeptHeights = 4;
    mutable std::array<std::pair<int, int>, kKeptHeights> _heights{};
    mutable int _heightsKept = 0;
    mutable int _heightsNext = 0;
    mutable std::unique_ptr<QTextLayout> _shown;
    mutable int _shownWidth = -1;
    // The width of each ruby term in the ruby font, kept until the text or the font changes: a
    // view re-wrapped on every step of a column drag measured every term again.
    mutable QList<qreal> _rubyAdvances;
    // A view that only moves (a grid column dragged beside it) is shown from a picture drawn
    // once; it is made on the second paint with the same looks, so a view resized on every
    // frame keeps drawing straight to the screen. A live selection is always drawn anew.
    struct PictureKey {
        quint64 looks = 0;
        QSize size;
        qreal dpr = 0;
        bool operator==(const PictureKey&) const = default;
    };
    QColor _ground;
    quint64 _looks = 0;
    PictureKey _drawnKey;
    KeptPicture<quint64> _kept;
};

} // namespace zelvora
