#pragma once

#include "ui/research/orbit/orbit_state.h"

#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QVariantAnimation;

namespace zelvora {

inline constexpr int kImmHintMs = 2000;
inline constexpr int kImmRunMs = 750;
inline constexpr int kImmSlideMs = 250;

// Immersive mode of one view's state.
struct _OrbImmUi {
    _RsOrbitViewState& s;

    // Sets the mode, or flips it without an argument.
    void _immToggle(std::optional<bool> on = std::nullopt);
    // Calls a group back (-1 left, 1 right) or sends it away (0).
    void _immSetSide(int side);
    // A tap on empty space: sends a called-back group away; true when it did.
    bool _immEmptyTap();
    // The replay's side: pausing it, scheduling its run and the run. They reach the replay through
    // the hooks of _OrbAnim, which the replay sets when it is built.
    void _immHold();
    void _immScheduleRun();
    void _immRun();
};

// One group of overlays: shown while immersive mode is off or has called it back, else slid out by
// 60 % of the view's width, faded and deaf to the pointer; changes take 250 ms.
class _OrbImmGroup : public QObject {
    Q_OBJECT
  public:
    _OrbImmGroup(_RsOrbitViewState& s, int side, QWidget* view);
    // Follows the state after the view placed its members: `members` stand where the layout put
    // them, the group moves them by its present slide.
    void apply(const QList<QWidget*>& members);
    bool shownNow() const;
    // The slide of the moment, 0 shown to 1 hidden.
    double slide() const { return _t; }
    QWidget* returnButton() const { return _ret; }

  private:
    void _place();
    _RsOrbitViewState& _s;
    int _side;
    QWidget* _view;
    QList<QPointer<QWidget>> _members;
    QList<QPoint> _base;
    QVariantAnimation* _anim = nullptr;
    double _t = 0;
    // The slide last applied, in pixels.
    int _dx = 0;
    bool _target = true;
    QWidget* _ret = nullptr;
};

// The view's left (-1) or right (1) group.
_OrbImmGroup* _immGroup(_RsOrbitViewState& s, int side, QWidget* view);

// The overlays of immersive mode: the edge strips, the swipe-back catcher, the return button and
// the hint, kept over the view while immersive mode is on.
class _OrbImmChrome : public QObject {
    Q_OBJECT
  public:
    _OrbImmChrome(_RsOrbitViewState& s, QWidget* view);
    ~_OrbImmChrome() override;
    void apply();
    QWidget* strip(int side) const { return side < 0 ? _left : _right; }
    QWidget* returnButton() const { return _ret; }
    QLabel* hint() const { return _hint; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _immSwipeBack(QEvent* event);
    _RsOrbitViewState& _s;
    QWidget* _view;
    QWidget* _left = nullptr;
    QWidget* _right = nullptr;
    QWidget* _ret = nullptr;
    QLabel* _hint = nullptr;
    bool _watching = false;
};

_OrbImmChrome* _immChrome(_RsOrbitViewState& s, QWidget* view);

// The return button: dark, rounded, "Return"; 40 % opaque when dim. A tap leaves immersive mode.
QWidget* _immReturnBtn(_RsOrbitViewState& s, bool dim, QWidget* parent);

// The focus node, the key handler and the back guard of one orbit view. H (without Control, Meta
// or Alt) flips immersive mode; Escape leaves it and is not handled otherwise; a refused back
// request leaves immersive mode instead of the page.
class _OrbImmKeys : public QWidget {
    Q_OBJECT
  public:
    _OrbImmKeys(_RsOrbitViewState& s, QWidget* view);
    ~_OrbImmKeys() override;
    // A back request: true when the page may go.
    bool backRequest();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    _RsOrbitViewState& _s;
    QWidget* _view;
};
_OrbImmKeys* _immKeys(_RsOrbitViewState& s, QWidget* view);

} // namespace zelvora
