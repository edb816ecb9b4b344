#pragma once

#include "ui/research/orbit/orbit_state.h"
#include "ui/research/orbit/orbit_ticker.h"

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace zelvora {

// The ticker's clock: the moment rows are measured against, and whether arrivals are still due.
struct _TkClock {
    double t = 0;
    bool running = false;
};

// The width of the date column: the widest of two sample dates and "rsNoYear" in the date font,
// plus 2, rounded up. Measured once per font family, size and language.
double _tkDateW(const QFont& dateFont);

// The ticker's operations over one orbit view's state and its list.
struct _OrbTickUi {
    _RsOrbitViewState& s;
    _OrbTick& tick;

    // Never in the mind-map mode; otherwise while there are rows and the panel was not closed.
    bool _tkShown() const;
    // The fly clock; running while rows are due or the last came up less than 0.15 s ago.
    _TkClock _tkClock() const;
    // Lays the rows out for this build; true when a new layout was made.
    bool _tkPrep();
    // A tap on a row: during the replay its dot is selected, in 3D the event is selected, otherwise
    // it opens as the orbit opens cards.
    void _tkOpen(const _TkItem& item);
    // The row of a replay dot, `index` in its half.
    static _TkItem _tkOfDot(const _BbDot& dot, bool after, int index);
    // Manual scrolling by r rows, as the clock allows.
    void _tkScrollBy(double r);
};

// Fonts and measures of one list; the text caches keep elided titles for the present width.
struct _TkStyle {
    QFont date;
    QFont title;
    QFont glyph;
    QFont hint;
    double dateW = 0;
    _TkStyle();
};

// The list of one build: the now band, the rows near it, or the hint while there are none.
class _TkListPainter {
  public:
    static constexpr double kRowH = 19;

    _TkListPainter(_OrbTick& tick, _TkClock clock, const _TkStyle& style, QHash<QString, QString>* elided = nullptr)
        : _tick(tick), _clock(clock), _style(style), _elided(elided) {}

    // The view position: the scroll at the clock, plus the user's offset while the clock stands.
    double viewPos() const;
    // Paints into an area of `size`; records the scroll and the room above and below the line.
    void _tkList(QPainter& p, QSizeF size);
    // One row: a strip across the list holding the marker, the date and the title.
    void _tkLine(QPainter& p, const QRectF& strip, const _TkItem& item, double a, double g);
    // The shown row under y (list coordinates), or -1.
    int rowAt(double y, QSizeF size) const;
    // The rows painted by the last _tkList, first and one past the last.
    int firstPainted = 0;
    int endPainted = 0;

  private:
    QString _titleFor(const QString& title, double width);

    _OrbTick& _tick;
    _TkClock _clock;
    const _TkStyle& _style;
    QHash<QString, QString>* _elided;
};

class _TkListView;

// The floating ticker over an orbit view: the full panel with its header, list and resize grip,
// or the one-line pill while minimised. It claims every press and wheel turn over it.
class _OrbTickPanel : public QWidget {
    Q_OBJECT
  public:
    // `overOrbit` is the orbit view: the panel follows its size and lies over everything in it.
    _OrbTickPanel(_RsOrbitViewState& state, QWidget* overOrbit);
    ~_OrbTickPanel() override;

    const std::shared_ptr<_OrbTick>& tick() const { return _tick; }
    // Shows, places and refreshes the panel for a view of `size`, or hides it.
    void _tkFloat(QSizeF size);
    // Starts the one read of the saved settings.
    void _tkInit();
    // The opacity the panel is animating towards: 1 while the clock runs, else 0.72.
    double targetOpacity() const { return _targetOpacity; }
    // "k / n".
    QString counterText() const;
    // The pill's line: the shown title of the latest row that came up.
    const QString& latestText() const { return _latestText; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void _build();
    QWidget* _tkGrip(QWidget* child);
    QToolButton* _tkIconBtn(const QString& name, const QString& icon, const QString& text);
    void _tkSetMin(bool minimise);
    void _refresh();
    void _fadeTo(double opacity);
    void _afterFrame();

    QPointer<_RsOrbitViewState> _s;
    QPointer<QWidget> _over;
    std::shared_ptr<_OrbTick> _tick = std::make_shared<_OrbTick>();
    _TkStyle _style;
    QSizeF _view;
    // What the widgets were built for: minimised and the language.
    QString _builtKey;
    QWidget* _body = nullptr;
    QLabel* _counter = nullptr;
    QWidget* _latest = nullptr;
    QString _latestText;
    QToolButton* _close = nullptr;
    _TkListView* _list = nullptr;
    QWidget* _grip = nullptr;
    QGraphicsOpacityEffect* _effect = nullptr;
    QVariantAnimation* _fade = nullptr;
    double _targetOpacity = 1;
    // The animated opacity, and the replay's overlay fade it is multiplied by.
    double _base = 1;
    double _uiFade = 1;
    void _applyOpacity();
    // The replay's controller whose ticks rebuild the panel.
    QPointer<QObject> _bbFollowed;
    bool _resetQueued = false;
    struct FrameSig {
        double v = -1e300;
        int up = -1;
        int rev = -1;
        bool dark = false;
        bool operator==(const FrameSig&) const = default;
    };
    FrameSig _lastFrame;
    friend class _TkListView;
};

// Installs the ticker over an orbit view: the fly's batches reach its list from now on, and it
// follows the view's size, its frames and its rebuilds. The view owns it.
_OrbTickPanel* tkInstall(QWidget* overOrbit, _RsOrbitViewState& state);

} // namespace zelvora
