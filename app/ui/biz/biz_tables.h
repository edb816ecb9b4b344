#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace zelvora {

struct BizTableData {
    QStringList header;
    QList<QStringList> rows;
    std::optional<QStringList> total;
    std::function<void(int)> onRow; // a body row's index; header and total never call it
};

// The painted grid of a table: one line per row, thin rules between rows, tabular figures.
class BizTableGrid : public QWidget {
    Q_OBJECT
  public:
    // Columns [first, last) of the data; widths fitted to their cells, or a fixed one per column.
    BizTableGrid(const BizTableData& data, int firstColumn, int lastColumn, QWidget* parent = nullptr);

    void setFixedColumnWidths(const QList<int>& widths);
    void setRightBorder(bool on) { _rightBorder = on; }
    const QList<int>& columnWidths() const { return _widths; }
    // The body row under a point, -1 for the header, the total and outside.
    int bodyRowAt(const QPoint& pos) const;
    int headerHeight() const { return 32; }
    int bodyHeight() const { return _data.onRow ? 42 : 34; }
    int totalHeight() const { return 34; }
    // The text a cell shows, cut to its column.
    QString shownText(int row, int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void _measure();
    QString _cell(const QStringList& row, int column) const;

    BizTableData _data;
    int _first, _last;
    QList<int> _widths;
    bool _rightBorder = false;
    bool _fixedWidths = false;
};

// A table scrolling sideways, each column as wide as its widest cell.
class BizTable : public QWidget {
    Q_OBJECT
  public:
    explicit BizTable(const BizTableData& data, QWidget* parent = nullptr);
    BizTableGrid* grid() const { return _grid; }

  private:
    BizTableGrid* _grid;
};

// The phone table: below 700 px, when the columns overflow, the first column stays put.
class RfTable : public QWidget {
    Q_OBJECT
  public:
    explicit RfTable(const BizTableData& data, QWidget* parent = nullptr);
    const BizTableData& data() const { return _data; }

    // Each column's widest one-line text in its row's style, plus 22.
    QList<int> _colWidths() const;
    bool isFrozen() const { return _frozen; }
    BizTableGrid* frozenColumn() const { return _left; }
    BizTableGrid* scrolledColumns() const { return _right; }
    QScrollArea* scroller() const { return _scroll; }
    BizTable* plainTable() const { return _plain; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _arrange(int width);
    void _clear();

    BizTableData _data;
    QVBoxLayout* _column;
    QWidget* _shown = nullptr;
    BizTable* _plain = nullptr;
    BizTableGrid* _left = nullptr;
    BizTableGrid* _right = nullptr;
    QScrollArea* _scroll = nullptr;
    bool _frozen = false;
    int _arrangedFor = -1;
};

class BizSplitHandle;

// Two panes with a draggable divider from 860 px; narrower, one column with the left views in a card.
class BizSplitPane : public QWidget {
    Q_OBJECT
  public:
    BizSplitPane(const QString& paneId, const QList<QWidget*>& left, QWidget* header, const QList<QWidget*>& right,
                 int defaultLeftWidth, QWidget* parent = nullptr);

    // Dragged left widths by pane id, for this run only.
    static QHash<QString, int>& _widths();
    // The stored or default width, between 300 and the larger of 300 and half the width.
    static int clampedLeft(int stored, int width);
    int leftWidth() const;
    bool isSplit() const { return _split; }
    BizSplitHandle* handle() const { return _handle; }
    QWidget* leftBox() const { return _leftBox; }
    QWidget* rightBox() const { return _rightBox; }
    // Adds a horizontal drag to the current clamped width and stores it.
    void dragBy(int dx);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _arrange(bool split);

    QString _id;
    int _default;
    QWidget* _header;
    QWidget* _leftBox;
    QWidget* _rightBox;
    QScrollArea* _leftScroll = nullptr;
    QScrollArea* _rightScroll = nullptr;
    QScrollArea* _singleScroll = nullptr;
    QWidget* _card = nullptr;
    BizSplitHandle* _handle = nullptr;
    bool _split = false;
    bool _arranged = false;
};

class BizSplitHandle : public QWidget {
    Q_OBJECT
  public:
    explicit BizSplitHandle(BizSplitPane* pane);
    bool hovered() const { return _hover; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    BizSplitPane* _pane;
    bool _hover = false;
    int _lastX = 0;
};

} // namespace zelvora
