#pragma once

#include <QListView>

namespace zelvora {

// The list of a pick list's rows. The wheel and the arrows of its scroll bar move it 20 pixels a
// step, as the scrolled box of the rows' widgets did, whatever the rows' heights.
class PickListView : public QListView {
    Q_OBJECT
  public:
    using QListView::QListView;

  protected:
    void updateGeometries() override;
};

} // namespace zelvora
