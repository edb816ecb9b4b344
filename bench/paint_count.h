#pragma once

// Which frames of a gesture painted a widget: a frame that painted nothing measured nothing of
// what the user sees, so a row with such frames reports an error instead of a figure.

#include <QEvent>
#include <QObject>

namespace zelvora::bench {

class PaintCount : public QObject {
  public:
    explicit PaintCount(QObject& painted) { painted.installEventFilter(this); }

    // Brackets one frame.
    void frameBegins() { _before = _paints; }
    void frameEnds() {
        ++_frames;
        if (_paints == _before) ++_unpainted;
    }
    bool everyFramePainted() const { return _frames > 0 && _unpainted == 0; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++_paints;
        return false;
    }

  private:
    int _paints = 0;
    int _before = 0;
    int _frames = 0;
    int _unpainted = 0;
};

} // namespace zelvora::bench
