#pragma once

#include <QProgressBar>

namespace zelvora {

// The message list's background-refresh bar: the style's busy bar, painted in narrow strips.
// Drawn whole, its stripes reach the raster engine as one fill of more spans than it paints on
// the calling thread; it hands them to the global thread pool and the UI thread waits for its
// workers, long on a busy machine, each time the bar shows or steps.
class MailRefreshBar : public QProgressBar {
  public:
    // Narrow enough that a strip's stripes stay one fill the engine paints itself.
    static constexpr int kStripWidth = 48;
    explicit MailRefreshBar(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace zelvora
