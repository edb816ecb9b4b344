#pragma once

#include "ui/common/paragraph_cell_factory.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace zelvora {

class ParagraphListView;
class SrPageState;
struct SrCell;

inline constexpr char kSrColumnMime[] = "application/x-zelvora-sr-column";

// The grid's entries as rows of a list model; the page holds the entries themselves.
class SrGridModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit SrGridModel(SrPageState* page);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void resetAll();
    void touchRange(int first, int last);
    void touch(int row);

  private:
    SrPageState* _page;
};

// Makes the row of a card, or the band of a chapter heading. Once it follows a list, it also
// makes the rows just outside the view ahead of time, one cell per turn of the event loop, so a
// row that scrolls in is taken ready instead of made within the frame.
class SrRowFactory : public ParagraphCellFactory {
  public:
    explicit SrRowFactory(SrPageState* page);
    ~SrRowFactory() override;
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override;
    int estimateHeight(const QModelIndex& index, int width) const override;
    bool estimatesFollowWidth() const override { return false; }
    // Brings a live row to the current column widths and order without making its cells anew;
    // false when it cannot (the shown columns changed).
    bool relayout(QWidget* cell) const;
    // Column `col`'s body for a card, as the grid shows it; null for a column not filled yet.
    QWidget* colBody(const SrCell& cell, int col, QWidget* parent) { return _cellBody(cell, col, parent); }

    // Makes rows ahead for `list`. Called before the list is given `model`: every change the
    // model announces drops the rows made ahead before the list asks for rows again, so no row
    // made from older data is ever shown.
    void follow(ParagraphListView* list, QAbstractItemModel* model);
    // Drops the rows made ahead, for a change that reaches rows without the model telling.
    void dropPrepared();
    // Brings the rows made ahead to the current columns, as relayout does a live row.
    void relayoutPrepared();
    // The rows made ahead and waiting, by list row.
    QList<int> preparedRows() const;

  private:
    struct Build;
    std::unique_ptr<Build> _startRow(int row, QWidget* parent);
    // Makes the next cell of the row; false once every cell is made.
    bool _stepRow(Build& build);
    // Does the next step of laying the made row out; false once the row is whole. `ahead` for a
    // row made before it is wanted, which also draws what it will show in its steps.
    bool _stepFinish(Build& build, bool ahead);
    QWidget* _finishRow(Build& build);
    QWidget* _buildNow(std::unique_ptr<Build> build);
    void _prepareNext();
    // Drops the rows made ahead that `keep` refuses.
    void _keepReady(const std::function<bool(int, QWidget*)>& keep);
    void _dropPartial();
    QList<int> _wantedRows() const;
    void _schedule();

    QWidget* _cellBody(const SrCell& cell, int col, QWidget* parent);
    QWidget* _textPair(const SrCell& cell, QWidget* parent);
    SrPageState* _page;
    QPointer<ParagraphListView> _list;
    std::unique_ptr<QTimer> _idle;
    std::map<int, QPointer<QWidget>> _ready;
    std::unique_ptr<Build> _partial;
    int _lastOffset = 0;
    bool _down = true;
};

// A wrapped run of chips in one colour, painted by one widget named "srChips"; a grey "—" for none.
QWidget* srChips(const QStringList& values, unsigned argb, bool korean, QWidget* parent);
// The texts of such a run, and where each chip lies in it; none for another widget.
QStringList srChipTexts(const QWidget* chips);
QList<QRect> srChipRects(const QWidget* chips);

// The header band: a cell per shown column in display order, each a label to drag onto another
// and an edge handle to resize (double click: default width).
class SrHeaderRow : public QWidget {
    Q_OBJECT
  public:
    explicit SrHeaderRow(SrPageState* page, QWidget* parent = nullptr);
    void rebuild();
    // The label and the edge handle of column i; null when hidden.
    QWidget* labelOf(int col) const;
    QWidget* handleOf(int col) const;
    // The column a drag is hovering over; -1 when none.
    int hoverCol() const { return _hover; }
    void setHover(int col);

  private:
    SrPageState* _page;
    int _hover = -1;
    QList<int> _shown;
};

} // namespace zelvora
