#pragma once

// Which frames of a gesture painted a widget: a frame that painted nothing measured nothing of
// what the user sees, so a row with such frames reports an error instead of a figure.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace zelvora::bench {

class PaintCount : public QObject {
  public:
    explicit PaintCount(QObject& painted) { painted.installEventFilter(this); }

    // Brackets one frame.
    void frameBegins() { _before = _paints; }
    // Turns the event loop once, and again while the widget has not painted since the frame began:
    // what a step posts may post in turn the paint it leads to, which the loop runs at once after.
    // Never more than a few turns: a step that paints nothing is no endless wait.
    void turnUntilPainted() {
        int turns = 0;
        do QCoreApplication::processEvents();
        while (_paints == _before && ++turns < kMaxTurns);
    }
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
    static constexpr int kMaxTurns = 16;
    int _paints = 0;
    int _before = 0;
    int _frames = 0;
    int _unpainted = 0;
};

} // namespace zelvora::bench
