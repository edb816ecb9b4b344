#pragma once

#include <QModelIndex>

class QWidget;

namespace zelvora {

// Makes the widgets of a ParagraphListView: one per visible row, made when the row scrolls in
// and deleted when it scrolls out. The view measures a cell by its heightForWidth (else its size
// hint) at the cell width.
class ParagraphCellFactory {
  public:
    virtual ~ParagraphCellFactory();

    virtual QWidget* createCell(const QModelIndex& index, QWidget* parent) = 0;
    // Brings a live cell up to date after its row's data changed. False (the default) makes the
    // view replace it with a new cell.
    virtual bool updateCell(QWidget* cell, const QModelIndex& index);
    // A guess at a row's height before its cell was ever made, for the scroll range and jumps;
    // below 1 lets the view use the mean of the heights it measured.
    virtual int estimateHeight(const QModelIndex& index, int width) const;
    // False when estimateHeight ignores its width, so a new cell width needs no new guesses.
    virtual bool estimatesFollowWidth() const { return true; }
};

} // namespace zelvora
