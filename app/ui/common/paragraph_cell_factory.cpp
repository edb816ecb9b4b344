/*
 * Supplies the defaults a factory inherits: replace the cell on change, and guess no height.
 */
#include "ui/common/paragraph_cell_factory.h"

namespace zelvora {

ParagraphCellFactory::~ParagraphCellFactory() = default;

bool ParagraphCellFactory::updateCell(QWidget*, const QModelIndex&) {
    return false;
}

int ParagraphCellFactory::estimateHeight(const QModelIndex&, int) const {
    return 0;
}

} // namespace zelvora
