#pragma once

#include "ui/common/paragraph_cell_factory.h"

#include <QAbstractListModel>
#include <QMouseEvent>
#include <QWidget>
#include <functional>

namespace zelvora {

// Rows that hold nothing but their number, for a ParagraphListView whose cells read their data
// from their owner.
class CountedRowModel : public QAbstractListModel {
  public:
    explicit CountedRowModel(std::function<int()> count, QObject* parent = nullptr)
        : QAbstractListModel(parent), _count(std::move(count)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : _count(); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || index.row() < 0 || index.row() >= _count()) return {};
        return index.row();
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    // The cell of `row` is brought up to date: in place where its factory can, else made again.
    void touch(int row) {
        if (row < 0 || row >= _count()) return;
        Q_EMIT dataChanged(index(row), index(row));
    }

  private:
    std::function<int()> _count;
};

// Cells made by a function of the row; the estimate guesses the height of a row never made. An
// update, where given, brings a live cell up to date in place (false: the cell is made again).
class RowCellFactory : public ParagraphCellFactory {
  public:
    using Make = std::function<QWidget*(int row, QWidget* parent)>;
    using Estimate = std::function<int(int row, int width)>;
    using Update = std::function<bool(QWidget* cell, int row)>;
    explicit RowCellFactory(Make make, Estimate estimate = {}, Update update = {})
        : _make(std::move(make)), _estimate(std::move(estimate)), _update(std::move(update)) {}
    QWidget* createCell(const QModelIndex& index, QWidget* parent) override { return _make(index.row(), parent); }
    bool updateCell(QWidget* cell, const QModelIndex& index) override { return _update && _update(cell, index.row()); }
    int estimateHeight(const QModelIndex& index, int width) const override {
        return _estimate ? _estimate(index.row(), width) : 0;
    }

  private:
    Make _make;
    Estimate _estimate;
    Update _update;
};

// A cell that calls back when the left button is released over it.
class TapCell : public QWidget {
  public:
    TapCell(bool enabled, std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        if (enabled) setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _onTap();
    }

  private:
    std::function<void()> _onTap;
};

} // namespace zelvora
