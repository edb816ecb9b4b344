#pragma once

#include <QScrollBar>

class QImage;

namespace zelvora {

// The message list's vertical scroll bar: the style's own, painted in short strips. Drawn whole, its
// groove and slider reach the raster engine as fills of more spans than it paints on the calling
// thread; it hands them to the global thread pool and the UI thread waits for its workers, long
// on a busy machine, each time the list's length changes.
class MailListScrollBar : public QScrollBar {
  public:
    // Short enough that a strip's fills stay ones the engine paints itself.
    static constexpr int kStripLength = 48;
    explicit MailListScrollBar(QWidget* parent = nullptr);
    QPaintDevice* redirected(QPoint* offset) const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    // While a strip is painted, the scroll bar's own painting lands in it.
    QImage* _strip = nullptr;
    QPoint _stripAt;
};

} // namespace zelvora
