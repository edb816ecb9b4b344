#pragma once

#include <QImage>
#include <QScrollBar>
#include <utility>
#include <vector>

class QPainter;
class QStyleOptionSlider;

namespace zelvora {

// A long list's vertical scroll bar: the style's own, painted in short strips. Drawn whole, its
// groove and slider reach the raster engine as fills of more spans than it paints on the calling
// thread; it hands them to the global thread pool and the UI thread waits for its workers, long
// on a busy machine, each time the bar's slider moves or the list's length changes.
class StripScrollBar : public QScrollBar {
  public:
    // Short enough that a strip's fills stay ones the engine paints itself.
    static constexpr int kStripLength = 48;
    explicit StripScrollBar(QWidget* parent = nullptr);
    QPaintDevice* redirected(QPoint* offset) const override;
    // Paints `area` of the bar as it paints itself, strip by strip, onto `painter` at the bar's
    // own coordinates; for a picture kept of the bar.
    void paintStrips(QPainter& painter, const QRect& area);
    // Draws the style's scroll bar of `option` for `bar` onto `painter` strip by strip, for a bar
    // that paints from an option of its own.
    static void drawInStrips(QPainter& painter, const QStyleOptionSlider& option, const QWidget* bar);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::pair<QPoint, QImage>> _paintedStrips(const QRect& area);
    // While a strip is painted, the scroll bar's own painting lands in it.
    QImage* _strip = nullptr;
    QPoint _stripAt;
};

} // namespace zelvora
