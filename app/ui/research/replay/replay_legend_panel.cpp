/*
 * Shows the replay's legend as a floating panel: a header with the event counts and, unfolded, a
 * hint and a wrapping flow of track chips. On a tick the panel's refresh() asks the body for new
 * texts and chips, and places itself anew only when the body reports that its size may have
 * changed. The chip flow runs its own short animations on a timer that stops when they are over.
 * Scale, fold state and language are built into the body, so a change of one of them makes a new
 * body inside the same frame.
 */
#include "ui/research/replay/replay_legend_panel.h"

#include "services/research/board/research_cards.h"
#include "services/research/tavir_i18n.h"
#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_drag_handle.h"
#include "ui/research/replay/replay_panel_layout.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_clock.h"

#include <QBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QRadialGradient>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
// These spans are compared with differences of _bbClock(), so they must be in its unit.
constexpr qint64 kBbLgEnterUs = 450000;
constexpr qint64 kBbLgOpacityUs = 600000;
constexpr qint64 kBbLgBoxUs = 250000;

double bbLgPart(qint64 now, qint64 at, qint64 span) {
    // Clamped at both ends, so a start set back by a whole span reads as 1, an animation already
    // over. setChips() relies on this.
    return std::clamp(double(now - at) / double(span), 0.0, 1.0);
}

QRgb bbLgMix(QRgb a, QRgb b, double f) {
    // Alpha is mixed like the colours: halfway between 10 and 23 is 16.5, rounded to 17.
    auto m = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return qRgba(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)), m(qAlpha(a), qAlpha(b)));
}

} // namespace

// --- chips -----------------------------------------------------------------------------------

_BbChipFlow::_BbChipFlow(double k, std::function<void(const QString&)> pick, QWidget* parent)
    : QWidget(parent), _k(k), _pick(std::move(pick)) {
    setObjectName(QStringLiteral("bbChipFlow"));
    // Without tracking, moves arrive only while a button is down, and the cursor would not change
    // over a chip.
    setMouseTracking(true);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The scroll area sizes the flow by its height for the width it gives.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // The fonts are made once for the scale, which is what lets _chipW() keep its measured widths.
    _strongFont = _bbFont(10.5 * k, 800);
    _plainFont = _bbFont(10.5 * k, 600);
    _countFont = _bbFont(9.5 * k, 600);
    _timer.setInterval(16);
    // update() comes before the check, so the tick that finds all animations over still paints the
    // settled state.
    connect(&_timer, &QTimer::timeout, this, [this] {
        update();
        const qint64 now = _bbClock();
        bool busy = false;
        for (const Anim& a : std::as_const(_anim))
            busy = busy || now - a.enteredAt < kBbLgEnterUs || now - a.opAt < kBbLgOpacityUs ||
                   now - a.boxAt < kBbLgBoxUs;
        if (!busy) _timer.stop();
    });
}

int _BbChipFlow::_chipW(const BbChipLook& c) const {
    const QString label = tavirTrackLabel(c.track);
    // The weight is part of the key, since the same label is wider in the strong font.
    const QString key = (c.strong ? u'1' : u'0') + label;
    auto it = _textW.constFind(key);
    int tw;
    if (it != _textW.cend()) {
        tw = *it;
    } else {
        tw = QFontMetrics(c.strong ? _strongFont : _plainFont).horizontalAdvance(label);
        const_cast<QHash<QString, int>&>(_textW).insert(key, tw);
    }
    // The same pieces as in _drawChip(): padding 7 on both sides, dot 8, gap 5, text, and 4 before
    // a count. At scale 1 a 40 px label gives 67. A change to one place needs the other.
    int w = _bbPx(7, _k) * 2 + _bbPx(8, _k) + _bbPx(5, _k) + tw;
    if (c.count >= 0) w += _bbPx(4, _k) + QFontMetrics(_countFont).horizontalAdvance(QString::number(c.count));
    return w;
}

std::vector<QRect> _BbChipFlow::_layout(int w) const {
    std::vector<QRect> out;
    out.reserve(_chips.size());
    const int gap = _bbPx(5, _k);
    // Measured with the strong font for all chips, so a row keeps its height when a chip turns
    // strong.
    const int h = _bbPx(4, _k) * 2 + std::max(QFontMetrics(_strongFont).height(), _bbPx(8, _k));
    int x = 0, y = 0;
    for (const BbChipLook& c : _chips) {
        const int cw = _chipW(c);
        // The test for x > 0 lets a chip wider than the row stand alone instead of leaving an
        // empty row above it. At width 150 with gap 5, three 67 px chips go to 0, 72 and the next
        // row, as 144 + 67 is too much.
        if (x > 0 && x + cw > w) {
            x = 0;
            y += h + gap;
        }
        out.emplace_back(x, y, cw, h);
        x += cw + gap;
    }
    return out;
}

int _BbChipFlow::heightForWidth(int w) const {
    const auto rects = _layout(w);
    // QRect::bottom() is the last row inside the rectangle, one less than the height needed.
    return rects.empty() ? 0 : rects.back().bottom() + 1;
}

QSize _BbChipFlow::sizeHint() const {
    int w = 0;
    for (const BbChipLook& c : _chips) w += _chipW(c) + _bbPx(5, _k);
    // The width is that of one single row without the gap after the last chip; with no chips the
    // max() keeps it from going negative.
    return {std::max(0, w - _bbPx(5, _k)), heightForWidth(std::max(1, width()))};
}

// Takes over a new list of chips and carries the animations on by track, not by position. The
// result says whether widths or order may differ, so that the caller fits the panel again; a mere
// change of colour or opacity gives false.
bool _BbChipFlow::setChips(const std::vector<BbChipLook>& chips) {
    const qint64 now = _bbClock();
    bool changed = chips.size() != _chips.size();
    // Points into _chips, so it may be used only until that list is replaced below.
    QHash<QString, const BbChipLook*> old;
    for (const BbChipLook& c : _chips) old.insert(c.track, &c);
    QHash<QString, Anim> next;
    bool busy = false;
    for (size_t i = 0; i < chips.size(); ++i) {
        const BbChipLook& c = chips[i];
        // `changed` is tested first because it is already true when the counts differ, and
        // _chips[i] might then not exist.
        if (!changed && (_chips[i].track != c.track || _chips[i].strong != c.strong || _chips[i].count != c.count))
            changed = true;
        Anim a;
        const auto it = _anim.constFind(c.track);
        if (it == _anim.cend()) {
            // A new chip only plays its entrance. Its opacity and box animations are dated back by
            // their whole span, so they count as finished.
            a.enteredAt = now;
            a.opFrom = a.opTo = c.opacity;
            a.opAt = now - kBbLgOpacityUs;
            a.boxFrom = c;
            a.boxAt = now - kBbLgBoxUs;
        } else {
            a = *it;
            if (c.opacity != a.opTo) {
                // The fade sets out from the value on screen, so it does not jump: halfway from 1
                // to 0.38 it restarts at 0.69.
                a.opFrom = a.opFrom + (a.opTo - a.opFrom) * bbLgPart(now, a.opAt, kBbLgOpacityUs);
                a.opTo = c.opacity;
                a.opAt = now;
            }
            const BbChipLook* was = old.value(c.track);
            if (was && (was->fill != c.fill || was->border != c.border || was->borderW != c.borderW)) {
                // The whole earlier look is stored, though the blend takes just its fill, border
                // and border width.
                a.boxFrom = *was;
                a.boxAt = now;
            }
        }
        busy = busy || now - a.enteredAt < kBbLgEnterUs || now - a.opAt < kBbLgOpacityUs || now - a.boxAt < kBbLgBoxUs;
        next.insert(c.track, a);
    }
    // Tracks missing from the new list lose their state here, so one that comes back makes its
    // entrance again.
    _anim = std::move(next);
    // Pictures of tracks that are gone are dropped too, or they would stay as long as the widget.
    for (auto it = _sprites.begin(); it != _sprites.end();)
        it = _anim.contains(it.key()) ? std::next(it) : _sprites.erase(it);
    _chips = chips;
    if (changed) {
        // The rectangles go with _chips by index and are made again only when widths or order may
        // differ.
        _rects = _layout(std::max(1, width()));
        updateGeometry();
    }
    if (busy && !_timer.isActive()) _timer.start();
    update();
    return changed;
}

double _BbChipFlow::_opacity(const Anim& a, qint64 now) const {
    const double e = bbLgPart(now, a.enteredAt, kBbLgEnterUs);
    // Fast at first, then slow: half of the time gives 1 - 0.5³ = 0.875 of the way.
    const double eased = 1 - std::pow(1 - e, 3);
    return (a.opFrom + (a.opTo - a.opFrom) * bbLgPart(now, a.opAt, kBbLgOpacityUs)) * eased;
}

double _BbChipFlow::opacityNow(const QString& track) const {
    const auto it = _anim.constFind(track);
    // -1 tells a track without a chip from one that is fully faded.
    return it == _anim.cend() ? -1 : _opacity(*it, _bbClock());
}

QRect _BbChipFlow::chipRect(const QString& track) const {
    for (size_t i = 0; i < _chips.size() && i < _rects.size(); ++i)
        if (_chips[i].track == track) return _rects[i];
    return {};
}

void _BbChipFlow::resizeEvent(QResizeEvent*) { _rects = _layout(std::max(1, width())); }

void _BbChipFlow::_drawChip(QPainter& p, const BbChipLook& c, const BbChipLook& from, double bf, QRectF r) const {
    const double k = _k;
    // `bf` blends the box from the earlier look to the present one. Dot, glow and text come from
    // the present look at once.
    const double bw = (from.borderW + (c.borderW - from.borderW) * bf) * k;
    p.setPen(QPen(QColor::fromRgba(bbLgMix(from.border, c.border, bf)), bw));
    p.setBrush(QColor::fromRgba(bbLgMix(from.fill, c.fill, bf)));
    const double rad = std::min(12 * k, r.height() / 2);
    // Drawn in by half the border, so the stroke stays within the chip's rectangle.
    p.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), rad, rad);
    double x = r.left() + 7 * k;
    const double cy = r.center().y();
    if (c.glow) {
        QRadialGradient g(QPointF(x + 4 * k, cy), 9 * k);
        QColor gc = QColor::fromRgba(c.dot);
        gc.setAlphaF(0.6f);
        g.setColorAt(0, gc);
        gc.setAlphaF(0);
        g.setColorAt(1, gc);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawEllipse(QPointF(x + 4 * k, cy), 9 * k, 9 * k);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(c.dot));
    p.drawEllipse(QPointF(x + 4 * k, cy), 4 * k, 4 * k);
    // At scale 1 the dot's centre is 11 px from the left edge and the text starts at 20.
    x += 8 * k + 5 * k;
    const QFont& f = c.strong ? _strongFont : _plainFont;
    p.setFont(f);
    p.setPen(QColor::fromRgba(c.label));
    const QString label = tavirTrackLabel(c.track);
    const double tw = QFontMetricsF(f).horizontalAdvance(label);
    // Two spare pixels keep a rounded width from cutting the last letter.
    p.drawText(QRectF(x, r.top(), tw + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    if (c.count >= 0) {
        x += tw + 4 * k;
        p.setFont(_countFont);
        p.setPen(QColor::fromRgba(0x73FFFFFF));
        p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::number(c.count));
    }
}

void _BbChipFlow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 now = _bbClock();
    const qreal dpr = devicePixelRatioF();
    for (size_t i = 0; i < _chips.size() && i < _rects.size(); ++i) {
        const BbChipLook& c = _chips[i];
        const Anim a = _anim.value(c.track);
        const double e = 1 - std::pow(1 - bbLgPart(now, a.enteredAt, kBbLgEnterUs), 3);
        const double op = _opacity(a, now);
        if (op <= 0.001) continue;
        const double bf = bbLgPart(now, a.boxAt, kBbLgBoxUs);
        // A chip rises into place while it fades in: at 0.875 of the way it is still 1 px low at
        // scale 1.
        const QRectF r = QRectF(_rects[i]).translated(0, 8 * _k * (1 - e));
        p.setOpacity(op);
        // During a blend each frame looks different, so keeping a picture would gain nothing.
        if (bf < 1) {
            _drawChip(p, c, a.boxFrom, bf, r);
            continue;
        }
        // A settled chip is drawn once and then copied: the legend repaints on every tick.
        const SpriteKey key{c.fill, c.border, c.dot, c.label, c.borderW, c.glow, c.count, _rects[i].width(), dpr};
        Sprite& sp = _sprites[c.track];
        if (sp.key != key) {
            sp.key = key;
            sp.pm = QPixmap((_rects[i].size() * dpr));
            // The pixmap is larger by the device ratio, and this lets the code below keep drawing
            // in the widget's units.
            sp.pm.setDevicePixelRatio(dpr);
            sp.pm.fill(Qt::transparent);
            QPainter q(&sp.pm);
            q.setRenderHint(QPainter::Antialiasing);
            // Drawn at the origin and in full strength. Position and opacity are applied when it
            // is copied, so a fade does not need a new picture.
            _drawChip(q, c, c, 1, QRectF(QPointF(), QSizeF(_rects[i].size())));
        }
        p.drawPixmap(r.topLeft(), sp.pm);
    }
}

int _BbChipFlow::_at(QPoint pt) const {
    for (size_t i = 0; i < _rects.size() && i < _chips.size(); ++i)
        if (_rects[i].contains(pt)) return int(i);
    // The gaps between chips belong to none of them.
    return -1;
}

void _BbChipFlow::mousePressEvent(QMouseEvent* e) {
    // Another button clears the mark, so its release cannot pass for a tap.
    _pressed = e->button() == Qt::LeftButton ? _at(e->position().toPoint()) : -1;
    e->accept();
}

void _BbChipFlow::mouseReleaseEvent(QMouseEvent* e) {
    const int i = _at(e->position().toPoint());
    // Press and release must meet the same chip; sliding off it before letting go cancels the tap.
    const bool tap = i >= 0 && i == _pressed;
    _pressed = -1;
    e->accept();
    if (tap && _pick) _pick(_chips[size_t(i)].track);
}

void _BbChipFlow::mouseMoveEvent(QMouseEvent* e) {
    setCursor(_at(e->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// --- legend content ------------------------------------------------------------------------------

_BbLegBody::_BbLegBody(_RsOrbitViewState& s, double k, bool mini, std::function<void(QPointF)> drag,
                       std::function<void(bool)> fold, QWidget* parent)
    : QWidget(parent), _s(s), _k(k), _mini(mini), _foldTo(std::move(fold)) {
    setObjectName(QStringLiteral("bbLegend"));
    auto* col = new QVBoxLayout(this);
    col->setSpacing(_bbPx(4, k));
    col->setContentsMargins(_bbPx(mini ? 10 : 12, k), _bbPx(4, k), _bbPx(6, k), _bbPx(4, k));
    _header = new QWidget;
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* grabBox = new QWidget;
    auto* gl = new QHBoxLayout(grabBox);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(_bbPx(4, k));
    auto* handle = _bbLabel(0x40FFFFFF, 17 * k, 400);
    handle->setText(QStringLiteral("⠿"));
    gl->addWidget(handle);
    if (mini) {
        // The folded title elides and takes the free width, so the panel can be narrower than its
        // text.
        _title = _bbLabel(0xB3FFFFFF, 11 * k, 700, true);
        gl->addWidget(_title, 1);
    } else {
        _title = _bbLabel(0xB3FFFFFF, 11.5 * k, 700);
        gl->addWidget(_title);
        gl->addSpacing(_bbPx(4, k));
        _side = _bbLabel(0x73FFFFFF, 10.5 * k, 400);
        _side->setObjectName(QStringLiteral("bbLegSide"));
        gl->addWidget(_side);
        gl->addStretch(1);
    }
    _title->setObjectName(QStringLiteral("bbLegTitle"));
    // Only the handle and title are inside the drag area. The buttons are its neighbours in the
    // row, so a press on them does not begin a drag. The place is saved at the end of the drag,
    // not on each step.
    _grab = new _BbPan(std::move(drag), [] { rsOrbAnimLegSave(); }, nullptr, Qt::SizeAllCursor, grabBox);
    _grab->setObjectName(QStringLiteral("bbLegGrab"));
    _bbTip(_grab, rsKE(QStringLiteral("끌어서 옮기기"), QStringLiteral("Drag to move")), 700);
    row->addWidget(_grab, 1);
    if (!mini) {
        _all = new QToolButton;
        _all->setObjectName(QStringLiteral("bbLegAll"));
        _all->setText(rsKE(QStringLiteral("전체"), QStringLiteral("All")));
        _all->setCursor(Qt::PointingHandCursor);
        _all->setMinimumSize(_bbPx(28, k), _bbPx(28, k));
        _all->setStyleSheet(QStringLiteral("QToolButton { color: #9AA3B2; font-size: %1px; font-weight: 800; border: none;"
                                           " background: transparent; padding: 0 %2px; border-radius: 8px; }"
                                           " QToolButton:hover { background: rgba(255,255,255,20); }")
                                .arg(std::max(1, _bbPx(11, k)))
                                .arg(_bbPx(4, k)));
        connect(_all, &QToolButton::clicked, this, [this] { _OrbitAnimUi{_s}._bbLegPick(std::nullopt); });
        row->addWidget(_all);
    }
    _fold = mini ? _bbIconBtn(QStringLiteral("▴"), rsKE(QStringLiteral("펼치기"), QStringLiteral("Expand")), 18, k)
                 : _bbIconBtn(QStringLiteral("▾"), rsKE(QStringLiteral("작게 접기"), QStringLiteral("Minimize")), 18, k);
    _fold->setObjectName(QStringLiteral("bbLegFold"));
    connect(_fold, &QToolButton::clicked, this, [this] {
        // Asks for the opposite state and changes nothing itself; the panel answers by making
        // another body.
        if (_foldTo) _foldTo(!_mini);
    });
    row->addWidget(_fold);
    col->addWidget(_header);
    if (!mini) {
        _hint = _bbLabel(0x73FFFFFF, 9.5 * k, 400, false, true);
        _hint->setObjectName(QStringLiteral("bbLegHint"));
        // Room for two lines, rounded up, with one pixel to spare; heightForWidth() uses the same
        // limit.
        _hint->setMaximumHeight(int(std::ceil(QFontMetricsF(_hint->font()).lineSpacing() * 2)) + 1);
        col->addWidget(_hint);
        _flow = new _BbChipFlow(k, [this](const QString& track) { _OrbitAnimUi{_s}._bbLegPick(track); });
        _scroll = new QScrollArea;
        _scroll->setObjectName(QStringLiteral("bbLegScroll"));
        _scroll->setFrameShape(QFrame::NoFrame);
        _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        _scroll->setWidgetResizable(true);
        _scroll->setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; }"
            " QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
            " QScrollBar::handle:vertical { background: rgba(255,255,255,46); border-radius: 3px; min-height: 20px; }"
            " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        _scroll->viewport()->setAutoFillBackground(false);
        _scroll->setWidget(_flow);
        // The scroll area gives its widget a background of its own; the panel's surface shows.
        _flow->setAutoFillBackground(false);
        col->addWidget(_scroll, 1);
    }
    // Comes last because it writes to the labels, the flow and the scroll area made above.
    refresh();
}

QString _BbLegBody::title() const {
    // Without a controller the replay counts as standing at its start.
    const double t = _s.anim.bbCtrl ? _s.anim.bbCtrl->value() : 0.0;
    const auto [reached, pivot] = _OrbitAnimUi{_s}._bbLegCount(t);
    const bool ko = l10n().uiLanguage() == u"ko";
    return rsKE(QStringLiteral("사건"), QStringLiteral("Events")) + u' ' + QString::number(reached) +
           QStringLiteral(" · ") + QString::number(_s.params.pivotYear) + (ko ? QStringLiteral("년") : QString()) +
           u' ' + QString::number(pivot);
}

// Writes the state at the present moment into the widgets and returns whether the panel has to be
// fitted again. The folded form ends after its title.
bool _BbLegBody::refresh() {
    const _OrbAnim& a = _s.anim;
    const double t = a.bbCtrl ? a.bbCtrl->value() : 0.0;
    const QString T = title();
    if (_mini) {
        const QString text = rsKE(QStringLiteral("범례"), QStringLiteral("Legend")) + QStringLiteral(" · ") + T;
        // Compared by length, not by text: the numbers change often, and a new fit is asked for
        // only when a digit is gained or lost, as from 9 to 10.
        const bool grew = text.size() != _title->text().size();
        _title->setText(text);
        return grew;
    }
    bool changed = false;
    _title->setText(T);
    const QString P = QString::number(_s.params.pivotYear);
    const bool ko = l10n().uiLanguage() == u"ko";
    // 0.55 lies between the end of the gathering at 0.4 and the start of the pour-out at 0.64.
    _side->setText(t >= 0.55 ? (ko ? QStringLiteral("● ") + P + QStringLiteral(" 이후")
                                   : l10n().tF(QStringLiteral("● after {0}"), {P}))
                             : (ko ? QStringLiteral("○ ") + P + QStringLiteral(" 까지")
                                   : l10n().tF(QStringLiteral("○ up to {0}"), {P})));
    const bool picking = !a.bbPick.isEmpty();
    // The shown state is kept in an int of its own because isVisible() is false while a parent is
    // hidden. A call that changes nothing does not ask for a new fit.
    auto toggle = [&changed](QWidget* w, int& was, bool on) {
        if (was == int(on)) return;
        was = int(on);
        w->setVisible(on);
        changed = true;
    };
    toggle(_all, _allShown, picking);
    // 0.95 is the end of the pour-out, 0.64 + 0.31. A pick lists all categories from the start, so
    // more can be added or removed during the run.
    const bool showAll = picking || t >= 0.95;
    toggle(_hint, _hintShown, showAll);
    if (showAll)
        _hint->setText(picking ? rsKE(QStringLiteral("고른 칸"), QStringLiteral("Selected")) + u' ' +
                                     QString::number(a.bbPick.size()) + QStringLiteral(" · ") +
                                     rsKE(QStringLiteral("누르면 더하기·빼기"), QStringLiteral("tap to add or remove"))
                               : rsKE(QStringLiteral("칸을 누르면 그 칸만 다시 보여 줍니다(여러 개 고르기)"),
                                      QStringLiteral("Tap a category to replay only it (multi-select)")));
    _OrbitAnimUi ui{_s};
    auto colour = [this](const QString& track) {
        return _s.params.colorOf ? _s.params.colorOf(track) : QColor(0xFF7F8C8D);
    };
    std::vector<BbChipLook> chips;
    if (showAll) {
        const QStringList& tracks = a.bbAllTracks.isEmpty() ? a.bbLegTracks : a.bbAllTracks;
        chips.reserve(size_t(tracks.size()));
        for (const QString& track : tracks) {
            const bool picked = a.bbPick.contains(track);
            // In the full list a track that has not arrived is raised from -1 to 0 and looks
            // present. The not-picked state of -2 is chosen outside the max() and so survives.
            const int st = picking && !picked ? int(kBbChipNotPicked) : std::max(0, ui._bbLegState(track, t));
            chips.push_back(_bbLegChip(track, st, true, picked, colour(track), a.bbTrackCounts.value(track)));
        }
    } else {
        for (const QString& track : a.bbLegTracks) {
            const int st = ui._bbLegState(track, t);
            // A chip shows up with the first dot of its track.
            if (st >= 0) chips.push_back(_bbLegChip(track, st, false, false, colour(track), -1));
        }
    }
    // setChips() stands left of the ||, or an earlier change would skip the call and leave the old
    // chips.
    changed = _flow->setChips(chips) || changed;
    toggle(_scroll, _chipsShown, !chips.empty());
    auto* col = static_cast<QVBoxLayout*>(layout());
    const int bottom = _bbPx(chips.empty() ? 4 : 10, _k);
    // Set only when it differs, since new margins make the layout start over.
    if (col->contentsMargins().bottom() != bottom) {
        QMargins m = col->contentsMargins();
        m.setBottom(bottom);
        col->setContentsMargins(m);
    }
    return changed;
}

int _BbLegBody::naturalWidth() const {
    const QMargins m = layout()->contentsMargins();
    int w = _header->sizeHint().width();
    // The folded title shortens itself: it asks for its whole text here.
    if (_mini) w += _title->fontMetrics().horizontalAdvance(_title->text()) + 2;
    // The scroll bar's width is added so that all chips still fit in one row when the bar appears.
    if (_flow && !_flow->chips().empty())
        w = std::max(w, _flow->sizeHint().width() + _scroll->verticalScrollBar()->sizeHint().width());
    return w + m.left() + m.right();
}

int _BbLegBody::heightForWidth(int w) const {
    const QMargins m = layout()->contentsMargins();
    const int inner = std::max(1, w - m.left() - m.right());
    const int gap = layout()->spacing();
    int h = m.top() + m.bottom() + _header->sizeHint().height();
    // Goes by the remembered state, which is right even before the panel itself is shown.
    if (_hint && _hintShown == 1) h += gap + std::min(_hint->heightForWidth(inner), _hint->maximumHeight());
    // Asks the flow, not the scroll area, for its full height. When fit() allows less, the scroll
    // area takes the loss and the header stays whole.
    if (_flow && _chipsShown == 1) h += gap + _flow->heightForWidth(inner);
    return h;
}

void _BbLegBody::paintEvent(QPaintEvent*) { _bbPaintSurface(this, (_mini ? 20 : 12) * _k); }

// --- legend panel --------------------------------------------------------------------------------

_BbLegPanel::_BbLegPanel(_RsOrbitViewState& s, QWidget* parent)
    : _BbScaled(
          [this](QPointF d) {
              // The base class gets this function before _s is set; that works because it runs on
              // a drag, after construction.
              _OrbitAnimUi{_s}._bbLegResize(d, _view);
              _animLegend(_view);
          },
          [] { rsOrbAnimLegSave(); },
          [this] {
              _OrbitAnimUi{_s}._bbLegReset();
              _animLegend(_view);
              rsOrbAnimLegSave();
          },
          parent),
      _s(s) {
    setObjectName(QStringLiteral("bbLegPanel"));
    _effect = new QGraphicsOpacityEffect(this);
    // An enabled effect draws the panel through an extra pixmap at each repaint, so it stays off
    // until a fade needs it.
    _effect->setEnabled(false);
    setGraphicsEffect(_effect);
}

double _BbLegPanel::fade() const {
    const double t = _s.anim.bbCtrl ? _s.anim.bbCtrl->value() : 0.0;
    return _OrbitAnimUi{_s}._bbUiFade(t);
}

void _BbLegPanel::_animLegend(QSizeF view) {
    _view = view;
    // May start the read of the saved layout. Until that ends the panel stands by the present
    // values, and it is placed again afterwards.
    _bbLegInit();
    const BbLegPlan plan = _bbLegPlan(view);
    // The scale goes into fonts and margins, so another scale means another body, not a
    // transformed one.
    const double k = plan.scaled ? plan.scale : 1.0;
    const QString key = l10n().uiLanguage() + u'|' + QString::number(_bbLegMini) + u'|' + QString::number(k, 'g', 12);
    if (!_body || key != _key) {
        _key = key;
        _body = new _BbLegBody(
            _s, k, _bbLegMini,
            [this](QPointF d) {
                _OrbitAnimUi{_s}._bbLegDrag(d, _view);
                // A drag only places the panel again. Making a new body here would delete the
                // handle that is being dragged.
                _fit();
            },
            [this](bool mini) {
                // After the tap: the button goes with the old content.
                _bbLater(this, [this, mini] {
                    _bbLegMini = mini;
                    _animLegend(_view);
                    rsOrbAnimLegSave();
                });
            });
        setContent(_body);
    } else {
        _body->refresh();
    }
    _fit();
}

void _BbLegPanel::_fit() {
    if (!_body) return;
    // Planned anew instead of taken from the caller, because a drag step comes here directly after
    // changing the layout.
    const BbLegPlan plan = _bbLegPlan(_view);
    if (plan.scaled) {
        // The height limit does not fall below 40 at the panel's scale: at scale 1.5 that is 60
        // px.
        fit(plan.width, std::max(40 * plan.scale, plan.maxH), plan.grip);
    } else {
        // Without a scale of its own the panel is as wide as its content asks, up to the plan's
        // limit.
        const double w = std::min(double(_body->naturalWidth()), plan.maxW);
        fit(w, plan.maxH, plan.grip);
    }
    // The place depends on the size, so this has to follow fit().
    const QPointF at = _bbLegAt(plan, _view, QSizeF(size()));
    move(int(std::lround(at.x())), _top + int(std::lround(at.y())));
    // Size and panel are left in the shared state, where code outside this class can read them.
    _s.anim.bbLegSize = QSizeF(size());
    _s.anim.bbLegKey = this;
    const double o = fade();
    _effect->setOpacity(std::clamp(o, 0.0, 1.0));
    _effect->setEnabled(o < 0.999);
}

void _BbLegPanel::refresh() {
    if (!_body) return;
    // The usual tick ends with just the opacity below; the costlier fit is kept for a change of
    // size.
    if (_body->refresh()) {
        _fit();
        return;
    }
    const double o = fade();
    _effect->setOpacity(std::clamp(o, 0.0, 1.0));
    _effect->setEnabled(o < 0.999);
}

void _BbLegPanel::_bbLegInit() {
    // The second call leads back here through _animLegend(), where _bbLegLoaded ends the round
    // once it is set. A view no longer mounted is not placed again.
    _bbReadOnce(_bbLegLoaded, &rsOrbAnimLegLoad, this, [this] { return _s.anim.bbMounted; },
                [this] { _animLegend(_view); });
}

} // namespace zelvora
