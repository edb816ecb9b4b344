#pragma once

#include "ui/research/replay/replay_float_panel.h"
#include "ui/research/orbit/orbit_state.h"

#include <QSizeF>
#include <QWidget>
#include <optional>

class QBoxLayout;
class QLabel;
class QSlider;
class QToolButton;

namespace zelvora {

class _BbPan;

// "Selected 2 · 1817 before 40 · after 12 · 2000 drawn (sampled)": the bar's last line.
QString _bbInfoLine(const _RsOrbitViewState& s);

// The control bar's content at a scale: caption and counter, the arriving event, play, pause and
// stop, the progress and speed sliders, the time per event and the info line; folded, one row.
// Made again only when its fold, scale or language changes; every tick refreshes it in place.
class _BbBarBody : public QWidget {
    Q_OBJECT
  public:
    // `drag` moves the bar by a pointer movement; `fold` folds or unfolds it.
    _BbBarBody(_RsOrbitViewState& s, double k, bool mini, std::function<void(QPointF)> drag,
               std::function<void(bool)> fold, QWidget* parent = nullptr);
    void refresh();
    bool mini() const { return _mini; }
    double scale() const { return _k; }

    QLabel* caption() const { return _caption; }
    QLabel* counter() const { return _counter; }
    QLabel* dateLabel() const { return _date; }
    QLabel* titleLabel() const { return _title; }
    QToolButton* playButton() const { return _play; }
    QToolButton* stopButton() const { return _stop; }
    QToolButton* foldButton() const { return _fold; }
    QSlider* progress() const { return _progress; }
    QSlider* speed() const { return _speed; }
    QToolButton* speedLabel() const { return _speedLabel; }
    QLabel* perEvent() const { return _perEv; }
    QLabel* info() const { return _info; }
    _BbPan* grab() const { return _grab; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    void _header(QBoxLayout* row, double captionPx);

    _RsOrbitViewState& _s;
    double _k;
    bool _mini;
    std::function<void(QPointF)> _drag;
    std::function<void(bool)> _foldTo;
    QLabel* _caption = nullptr;
    QLabel* _counter = nullptr;
    QLabel* _date = nullptr;
    QLabel* _title = nullptr;
    QToolButton* _play = nullptr;
    QToolButton* _stop = nullptr;
    QToolButton* _fold = nullptr;
    QSlider* _progress = nullptr;
    QSlider* _speed = nullptr;
    QToolButton* _speedLabel = nullptr;
    QLabel* _perEv = nullptr;
    QLabel* _info = nullptr;
    _BbPan* _grab = nullptr;
    double _s0 = -1;
};

// The control bar floating over the replay, at its saved place, width and scale.
class _BbBarPanel : public _BbScaled {
    Q_OBJECT
  public:
    _BbBarPanel(_RsOrbitViewState& s, QWidget* parent);
    // Places the bar in a view of the size: made anew when its fold, scale or language changed.
    void _animFloat(QSizeF view);
    // The room starts this far down the view: the orbit's own bars above stay uncovered.
    void setTopInset(int top) { _top = top; }
    // A tick of the replay: the content follows in place.
    void refresh();
    _BbBarBody* body() const { return _body; }

  private:
    void _bbBarInit();
    void _bbMeasureBar();
    QString _bodyKey() const;

    _RsOrbitViewState& _s;
    QSizeF _view;
    int _top = 0;
    _BbBarBody* _body = nullptr;
    QString _key;
    bool _measureQueued = false;
    // Set by a resize: the top the next measurement keeps.
    std::optional<double> _keepTop;
};

} // namespace zelvora
