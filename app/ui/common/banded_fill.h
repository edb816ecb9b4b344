#pragma once

#include <QBrush>
#include <QPainter>
#include <QPaintEvent>
#include <QRect>
#include <QWidget>
#include <algorithm>

namespace zelvora {

// Fills `r` in bands of a few dozen lines: Qt's raster engine hands a taller fill to its thread
// pool, and on a busy machine the frame then waits for those threads to be scheduled.
inline void fillInBands(QPainter& p, const QRect& r, const QBrush& brush) {
    constexpr int kBand = 64;
    for (int y = r.top(); y <= r.bottom(); y += kBand)
        p.fillRect(QRect(r.left(), y, r.width(), std::min(kBand, r.bottom() + 1 - y)), brush);
}

// A plain widget that fills itself with its background role's brush, as an auto-filled one does,
// in bands; for the column a scroll area shows, which the area would fill in one piece.
class BandedFillWidget : public QWidget {
  public:
    explicit BandedFillWidget(QWidget* parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        fillInBands(p, event->rect(), palette().brush(backgroundRole()));
    }
};

} // namespace zelvora
