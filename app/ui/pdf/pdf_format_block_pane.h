#pragma once

#include "services/pdf/pdf_layout_map_service.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QTextLayout>
#include <QWidget>
#include <memory>
#include <optional>

class QPainter;

namespace zelvora {

// The format viewer's right half below its label: the page rebuilt from the layout map, each
// block at its place in a type that follows its font size, showing its translation or its source.
// Laid out from the map alone; a block whose text did not change keeps its laid-out text, so a
// note from the translation job costs one block's layout. The whole page is one selection area.
class PdfFormatBlockPane : public QWidget {
    Q_OBJECT
  public:
    static constexpr QRgb kPaneGrey = 0xFFF0F2F5;
    static constexpr QRgb kRefused = 0xFFD32F2F;
    static constexpr QRgb kSource = 0xFF1A1A2E;
    static constexpr QRgb kTranslated = 0xFF00695C;

    explicit PdfFormatBlockPane(QWidget* parent = nullptr);

    // Lays the page out again from the map; cheap when only a few texts changed.
    void setSource(PdfLayoutMap map, int page, bool showOriginal, double textScale);
    void refresh();

    // What a block shows.
    static bool _isJunk(const PdfLayoutJson& block);
    static QString _indentPad(const PdfLayoutJson& block);
    static QString _cellText(const PdfLayoutJson& block, bool showOriginal);
    static QColor cellColor(const PdfLayoutJson& block, bool showOriginal);
    static double fontPx(const PdfLayoutJson& block, double scale, double textScale);
    // Pixels per point for a pane of that size and a page of that size.
    static double pageScale(QSizeF pane, QSizeF page);

    // The page's box and the shown blocks, in pane pixels, for tests and the tray.
    struct Cell {
        int index = 0; // in the page's "blocks"
        QRectF box;
        QString text;
        double px = 0;
        QColor color;
        std::shared_ptr<QTextLayout> layout;
    };
    bool hasPage() const { return _hasPage; }
    QRectF pageBox() const { return _pageBox; }
    double scale() const { return _scale; }
    const QList<Cell>& cells() const { return _cells; }
    // Text layouts made by the last refresh (the others were kept).
    int lastLayouts() const { return _lastLayouts; }

    QString selectedText() const;
    void selectAll();
    void clearSelection();

  signals:
    void blockTapped(int page, int index);
    void selectionChanged(const QString& text);
    // The selection's trimmed text for a memo list: 0 the editor's, 1 the find-and-replace one.
    void memoRequested(int list, const QString& text);
    void pinchStarted();
    void pinchScaled(double factor);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

  private:
    struct Caret {
        int cell = 0;
        int pos = 0;
    };
    std::optional<Caret> caretAt(QPointF p) const;
    int cellAt(QPointF p) const;
    void selectionUpdated();
    void _paintBackdrop(QPainter& p) const;

    PdfLayoutMap _map;
    int _page = 0;
    bool _showOriginal = false;
    double _textScale = 1;

    bool _hasPage = false;
    QRectF _pageBox;
    double _scale = 1;
    QList<Cell> _cells;
    QHash<QString, std::shared_ptr<QTextLayout>> _layouts;
    int _lastLayouts = 0;
    QSize _laidFor; // the size of the last refresh
    // The pane without its blocks, at the size and page box it was drawn for.
    QImage _backdrop;
    QRectF _backdropBox;

    std::optional<Caret> _anchor, _end;
    QPointF _pressAt;
    bool _pressed = false;
    bool _dragged = false;
    QString _lastSelection;
    double _pinchFactor = 1;
};

} // namespace zelvora
