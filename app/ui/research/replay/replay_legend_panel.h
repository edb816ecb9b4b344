#pragma once

#include "ui/research/replay/replay_float_panel.h"
#include "ui/research/replay/replay_legend_count.h"
#include "ui/research/orbit/orbit_state.h"

#include <QHash>
#include <QPixmap>
#include <QSizeF>
#include <QTimer>
#include <QWidget>
#include <functional>

class QGraphicsOpacityEffect;
class QPainter;
class QLabel;
class QScrollArea;
class QToolButton;

namespace zelvora {

class _BbPan;

// The legend's chips in one painted flow, wrapping 5 px apart: each chip keeps its entrance
// (450 ms, rising 8 px), its opacity (600 ms) and its box (250 ms) animations by its track, so a
// chip that stays does not enter again. A tap on a chip calls the pick.
class _BbChipFlow : public QWidget {
    Q_OBJECT
  public:
    _BbChipFlow(double k, std::function<void(const QString&)> pick, QWidget* parent = nullptr);
    // True when the chips' sizes or order changed (the flow must be laid out again).
    bool setChips(const std::vector<BbChipLook>& chips);
    const std::vector<BbChipLook>& chips() const { return _chips; }
    // The drawn opacity of a track's chip now, with its entrance; -1 when it has no chip.
    double opacityNow(const QString& track) const;
    bool animating() const { return _timer.isActive(); }
    // Where a track's chip stands, empty when it has none.
    QRect chipRect(const QString& track) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void resizeEvent(QResizeEvent*) override;

  private:
    struct Anim {
        qint64 enteredAt = 0;
        double opFrom = 1, opTo = 1;
        qint64 opAt = 0;
        BbChipLook boxFrom;
        qint64 boxAt = 0;
        int width = 0;
    };
    int _chipW(const BbChipLook& c) const;
    std::vector<QRect> _layout(int w) const;
    double _opacity(const Anim& a, qint64 now) const;
    int _at(QPoint p) const;
    // One chip's box at the blend bf from `from`, its dot, label and count, in r.
    void _drawChip(QPainter& p, const BbChipLook& c, const BbChipLook& from, double bf, QRectF r) const;
    // What a settled chip's picture depends on; compared as values, since building a text key for
    // every chip on every tick cost more than copying the pictures.
    struct SpriteKey {
        QRgb fill = 0, border = 0, dot = 0, label = 0;
        double borderW = 0;
        bool glow = false;
        int count = 0, width = -1;
        qreal dpr = 0;
        bool operator==(const SpriteKey&) const = default;
    };
    struct Sprite {
        SpriteKey key;
        QPixmap pm;
    };
    QHash<QString, Sprite> _sprites;

    double _k;
    std::function<void(const QString&)> _pick;
    std::vector<BbChipLook> _chips;
    QHash<QString, Anim> _anim;
    std::vector<QRect> _rects;
    QFont _strongFont, _plainFont, _countFont;
    QHash<QString, int> _textW;
    QTimer _timer;
    int _pressed = -1;
};

// The legend's content at a scale: the title with its counts, the side hint, "All" while a pick
// exists, the fold button, the hint line and the chips in a scroll area; folded, one pill row.
class _BbLegBody : public QWidget {
    Q_OBJECT
  public:
    _BbLegBody(_RsOrbitViewState& s, double k, bool mini, std::function<void(QPointF)> drag,
               std::function<void(bool)> fold, QWidget* parent = nullptr);
    // True when the content's size may have changed.
    bool refresh();
    // The title: "Events 12 · 1817 3".
    QString title() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    // The width the content asks for, before the legend's limit.
    int naturalWidth() const;

    QLabel* titleLabel() const { return _title; }
    QLabel* sideHint() const { return _side; }
    QLabel* hint() const { return _hint; }
    QToolButton* allButton() const { return _all; }
    QToolButton* foldButton() const { return _fold; }
    _BbChipFlow* flow() const { return _flow; }
    QScrollArea* scroll() const { return _scroll; }
    _BbPan* grab() const { return _grab; }

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    _RsOrbitViewState& _s;
    double _k;
    bool _mini;
    std::function<void(bool)> _foldTo;
    QLabel* _title = nullptr;
    QLabel* _side = nullptr;
    QLabel* _hint = nullptr;
    QToolButton* _all = nullptr;
    QToolButton* _fold = nullptr;
    _BbChipFlow* _flow = nullptr;
    QScrollArea* _scroll = nullptr;
    _BbPan* _grab = nullptr;
    QWidget* _header = nullptr;
    // Whether the "All" button, the hint and the chips are shown (-1: not decided yet).
    int _allShown = -1;
    int _hintShown = -1;
    int _chipsShown = -1;
};

// The legend floating over the replay, at its saved place, width and scale, fading with the
// overlays while the light vanishes.
class _BbLegPanel : public _BbScaled {
    Q_OBJECT
  public:
    _BbLegPanel(_RsOrbitViewState& s, QWidget* parent);
    void _animLegend(QSizeF view);
    // The room starts this far down the view: the orbit's own bars above stay uncovered.
    void setTopInset(int top) { _top = top; }
    // A tick of the replay: the content follows in place and the panel is placed again when its
    // size may have changed.
    void refresh();
    _BbLegBody* body() const { return _body; }
    double fade() const;

  private:
    void _bbLegInit();
    void _fit();

    _RsOrbitViewState& _s;
    QSizeF _view;
    int _top = 0;
    _BbLegBody* _body = nullptr;
    QString _key;
    QGraphicsOpacityEffect* _effect = nullptr;
};

} // namespace zelvora
