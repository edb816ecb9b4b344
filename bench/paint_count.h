#pragma once

// Which frames of a gesture painted a widget: a frame that painted nothing measured nothing of
// what the user sees, so a row with such frames reports an error instead of a figure.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace zelvora::bench {

class PaintCount : public QObject {
  public:
    // The paints of `painted` itself; with `Of::window`, those of any widget of its window (a
    // page whose pieces repaint, not the page).
    enum class Of { widget, window };
    explicit PaintCount(QWidget& painted, Of of = Of::widget) {
        if (of == Of::widget) {
            painted.installEventFilter(this);
        } else {
            _window = painted.window();
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    ~PaintCount() override {
        if (_window && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    }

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
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && (!_window || static_cast<QWidget*>(watched)->window() == _window)) ++_paints;
        return false;
    }

  private:
    static constexpr int kMaxTurns = 16;
    QPointer<QWidget> _window;
    int _paints = 0;
    int _before = 0;
    int _frames = 0;
    int _unpainted = 0;
};

} // namespace zelvora::bench
