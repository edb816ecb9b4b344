#pragma once

#include <QListView>
#include <functional>

namespace zelvora {

// The memo rows: taps go to the part under the pointer, a drag carries the memo's text under a
// small note held where the row was grabbed.
class MemoStripListView : public QListView {
    Q_OBJECT
  public:
    explicit MemoStripListView(QWidget* parent = nullptr);

    // Row and part (MemoStripRowDelegate::Part) of a tap.
    std::function<void(int, int)> onTap;
    // The drag's picture and hot spot for a row grabbed at `grab`, in the row's own coordinates.
    QPixmap dragPicture(const QModelIndex& index, const QPoint& grab, QPoint* hotSpot) const;

  protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void startDrag(Qt::DropActions actions) override;

  private:
    QPoint _pressAt;
};

} // namespace zelvora
