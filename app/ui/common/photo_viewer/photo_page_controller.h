#pragma once

#include <QObject>

class QVariantAnimation;

namespace zelvora {

// Where a row of pictures stands: a page position that is whole at rest and fractional while
// the row is dragged or settles on a page.
class PhotoPageController : public QObject {
    Q_OBJECT
  public:
    PhotoPageController(int initial, int settleMs, QObject* parent = nullptr);

    double position() const { return _position; }
    void jumpTo(double position);
    // Moves to a whole page over the settle time, easing out; at once when that is 0.
    void settleOn(int page);
    // Stops any settling and stands on `page` at once.
    void placeAt(int page);
    bool settling() const;

  Q_SIGNALS:
    void moved(double position);
    // The row came to rest on a page.
    void settled(int page);

  private:
    double _position;
    QVariantAnimation* _animation;
};

} // namespace zelvora
