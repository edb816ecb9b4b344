#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <functional>

namespace zelvora {

class _OrbPointer;

// The replay's surface in the orbit's place: it paints a frame whenever the replay, the pulse or
// the rotation moves, and hands the pointer to the orbit's zoom and hover code with the replay's
// own taps, exit and cursor.
class _BbView : public QWidget {
    Q_OBJECT
  public:
    _BbView(_RsOrbitViewState& s, QWidget* parent);
    ~_BbView() override;

    // Prepares the scene and geometry for the present mode and size.
    void build();
    bool is3d() const { return _is3d; }
    _OrbPointer* pointer() const { return _ptr; }
    void updateCursor();

    // Where the hover card stands in this surface's coordinates (empty: none), for taps on it.
    std::function<QRectF()> cardRect;

  Q_SIGNALS:
    // A frame was painted: the dots' screen data are new.
    void framed();

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void _listen();

    _RsOrbitViewState& _s;
    _OrbPointer* _ptr = nullptr;
    bool _is3d = false;
    bool _listening = false;
    QImage _frame;
};

} // namespace zelvora
