/*
 * Paints the replay, turns pointer input into hovering, pinning and opening of dots, and builds
 * the card for the hovered dot. _BbView owns the surface and forwards taps and leave events to
 * short-lived _OrbitAnimUi helpers around one shared state. The hover lives in that state as an
 * index (bbHov, -1 for none), a side (bbHovAfter) and a pin flag, and the card methods check it
 * against the drawn buffer before use. build() settles the mode and connects the controllers,
 * whose changes then lead to paintEvent and framed().
 */
#include "ui/research/replay/replay_view.h"

#include "services/research/board/research_columns.h"
#include "services/research/tavir_i18n.h"
#include "ui/research/event_editor/event_working_copy.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_painter.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_gestures.h"
#include "ui/research/orbit/orbit_hit.h"
#include "ui/research/orbit/orbit_immersive.h"
#include "ui/research/orbit/orbit_related.h"

#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <utility>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelvora {

namespace {
constexpr int kBbCardW = 250;

bool bbIs3d(_OrbMode m) { return m == _OrbMode::universe || m == _OrbMode::galaxy || m == _OrbMode::network; }

// The hover card's surface: white, rounded, with the dot's border colour.
class BbCardFrame : public QFrame {
  public:
    BbCardFrame(QColor edge, QWidget* parent) : QFrame(parent), _edge(edge) {
        setObjectName(QStringLiteral("bbHoverCard"));
        setFixedWidth(kBbCardW);
        // Read by the view's tests: the border says which kind of glyph the dot is.
        setProperty("bbEdge", edge);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(12);
        shadow->setOffset(0, 3);
        shadow->setColor(QColor(0, 0, 0, 70));
        setGraphicsEffect(shadow);
    }
    QColor edge() const { return _edge; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_edge, 1.6));
        p.setBrush(QColor(255, 255, 255, 245));
        // The inset of 0.8 is half the 1.6 pen, so the whole border falls inside the widget and is
        // not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.8, 0.8, -0.8, -0.8), 9, 9);
    }

  private:
    QColor _edge;
};

// A one-line text is shortened with an ellipsis; a longer one wraps and is cut by a maximum
// height, the only place where lineHeight counts. Sizes round to whole pixels, a half going up:
// 9.5 gives 10. The label has no parent until the card's layout takes it.
QLabel* bbCardLine(const QString& text, QRgb colour, double px, int weight, int maxLines, double lineHeight,
                   const char* name) {
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextFormat(Qt::PlainText);
    QFont f = l->font();
    f.setPixelSize(std::max(1, int(std::lround(px))));
    f.setWeight(QFont::Weight(weight));
    l->setFont(f);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(pal);
    const QFontMetricsF fm(f);
    // The 10 on each side must match the card's layout margins: 250 - 20 leaves 230 for the text.
    const double room = kBbCardW - 2 * 10;
    if (maxLines <= 1) {
        l->setText(fm.elidedText(text, Qt::ElideRight, room));
    } else {
        l->setWordWrap(true);
        l->setText(text);
        l->setMaximumHeight(int(std::ceil(fm.height() * lineHeight * maxLines)));
    }
    return l;
}
} // namespace

bool _OrbitAnimUi::_animView(QSizeF) {
    _bbEnsure();
    _bb();
    const bool is3d = bbIs3d(s.mode);
    // Every mode that bbIs3d rejects shares the flat geometry.
    _bbEnsureGeo(is3d ? s.mode : _OrbMode::flat);
    _bbSprites();
    return is3d;
}

// A stored hover can outlive the frame it came from, so its side must match the buffer's and its
// index must lie below the drawn count, the buffer's room and the list's size. Anything else
// counts as no hover. bbBuf must be set.
const _BbDot* _OrbitAnimUi::_bbHovDot() const {
    const _OrbAnim& a = s.anim;
    const _BbBuf& b = *a.bbBuf;
    if (a.bbHov < 0 || a.bbHovAfter != b.side || a.bbHov >= b.drawn || a.bbHov >= b.dotRoom()) return nullptr;
    const BbDots& list = a.bbHovAfter ? a.bbPost : a.bbPre;
    if (a.bbHov >= int(list.size())) return nullptr;
    return &list[size_t(a.bbHov)];
}

std::optional<QPointF> _OrbitAnimUi::_bbCardAt(QSizeF size) const {
    if (!_bbHovDot()) return std::nullopt;
    const _BbBuf& b = *s.anim.bbBuf;
    const double x = b.x[size_t(s.anim.bbHov)], y = b.y[size_t(s.anim.bbHov)];
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const double W = size.width(), H = size.height();
    // The card stands right of the dot, or left of it in the last 38% of the width. With W = 1000,
    // a dot at 600 puts it at 614 and a dot at 700 at 700 - 250 - 14 = 436.
    const double left = x >= 0.62 * W ? x - kBbCardW - 14 : x + 14;
    // The inner max keeps the upper bound from falling below 4 on a tiny surface, which std::clamp
    // does not allow.
    return QPointF(std::clamp(left, 4.0, std::max(4.0, W - kBbCardW - 4)), std::clamp(y - 20, 4.0, std::max(4.0, H - 150)));
}

std::optional<QString> _OrbitAnimUi::_bbHoverKey() const {
    if (!_bbHovDot()) return std::nullopt;
    // Dot 42 on the after side gives "bb|1|42"; the side belongs in the key because both lists
    // count from 0.
    return QStringLiteral("bb|%1|%2").arg(int(s.anim.bbHovAfter)).arg(s.anim.bbHov);
}

// The card comes back without a parent and not yet shown, so the caller takes ownership. Its
// position is in the coordinates of the surface that size describes.
QWidget* _OrbitAnimUi::_bbHoverCard(QSizeF size) {
    const _BbDot* dot = _bbHovDot();
    const auto at = _bbCardAt(size);
    if (!dot || !dot->event || !at) return nullptr;
    const ResearchEvent& e = *dot->event;
    // A Latin glyph decides before an Arabic one; a dot with neither lends its own colour at 80%
    // opacity (204 of 255).
    QColor edge = dot->latin >= 0    ? QColor(0xFF5C8DDA)
                  : dot->arabic >= 0 ? QColor(0xFFFFB300)
                                     : QColor(dot->color.red(), dot->color.green(), dot->color.blue(), 204);
    auto* card = new BbCardFrame(edge, nullptr);
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(10, 8, 10, 9);
    col->setSpacing(0);
    col->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    col->addWidget(bbCardLine(rsLabel(e.year, e.mon, e.day) + QStringLiteral(" · ") + rsColLabel(_rsColOf(e.track)),
                              dot->color.rgba(), 10, QFont::ExtraBold, 1, 1, "bbCardHead"));
    col->addWidget(bbCardLine(tavirTrackLabel(e.track) + QStringLiteral(" · ") + rsKindName(rsKindOf(e)), 0xFF757575, 9.5,
                              QFont::DemiBold, 1, 1, "bbCardKind"));
    col->addSpacing(2);
    col->addWidget(bbCardLine(e.titleShown(), 0xFF212121, 12, QFont::ExtraBold, 2, 1.25, "bbCardTitle"));
    if (!e.note.trimmed().isEmpty()) {
        col->addSpacing(3);
        col->addWidget(bbCardLine(e.noteShown(), 0xFF555555, 10.5, QFont::Normal, 3, 1.3, "bbCardNote"));
    }
    card->adjustSize();
    card->move(at->toPoint());
    return card;
}

// A tap is tried in order: on the card, on a dot while a dock hook is set (opens at once,
// unpinned), on empty space, and last on a dot without a hook, which pins the card.
void _OrbitAnimUi::_bbTap(QPointF pos, QRectF card) {
    _OrbAnim& a = s.anim;
    // The card lets the pointer through to the surface; a tap on it opens its event.
    if (!card.isEmpty() && card.contains(pos))
        if (const _BbDot* d = _bbHovDot(); d && d->event) {
            _orbOpen(s, d->event);
            return;
        }
    const int i = _bbHit(pos);
    const _BbBuf& b = *a.bbBuf;
    const BbDots& list = b.side ? a.bbPost : a.bbPre;
    const auto hook = rsEditorGlobals()._rsDockEventHook;
    if (i >= 0 && hook && *hook && i < int(list.size())) {
        a.bbHov = i;
        a.bbHovAfter = b.side;
        a.bbPinned = false;
        // Read out before changed() is emitted, so _orbOpen need not go back to a list that a slot
        // may have rebuilt.
        const auto event = list[size_t(i)].event;
        Q_EMIT s.changed();
        _orbOpen(s, event);
        return;
    }
    if (i < 0) {
        // The first tap on empty space only clears the hover or pin; the next one reaches the
        // immersive handler and, if that declines, toggles the replay.
        if (a.bbPinned || a.bbHov >= 0) {
            a.bbHov = -1;
            a.bbPinned = false;
            Q_EMIT s.changed();
            return;
        }
        if (_OrbImmUi{s}._immEmptyTap()) return;
        _bbToggle();
        return;
    }
    a.bbHov = i;
    a.bbHovAfter = b.side;
    a.bbPinned = true;
    Q_EMIT s.changed();
}

void _OrbitAnimUi::_bbLeave() {
    _OrbHovUi{s}._hovOut();
    _OrbAnim& a = s.anim;
    if (!a.bbPinned && a.bbHov >= 0) {
        a.bbHov = -1;
        Q_EMIT s.changed();
    }
}

bool _OrbitAnimUi::_bbHoverAt(QPointF pos, QSizeF) {
    _OrbAnim& a = s.anim;
    if (!a.bbOn) return false;
    if (a.bbPinned) return true;
    const int i = _bbHit(pos);
    const bool side = a.bbBuf->side;
    // No dot is written as (false, -1) on both sides of the comparison, so a leftover bbHovAfter
    // cannot make two empty hovers look different.
    const _OrbHovItem current = a.bbHov >= 0 ? std::pair(a.bbHovAfter, a.bbHov) : std::pair(false, -1);
    const _OrbHovItem candidate = i >= 0 ? std::pair(side, i) : std::pair(false, -1);
    if (_OrbHovUi{s}._hovDwell(current, candidate)) {
        a.bbHov = i;
        if (i >= 0) a.bbHovAfter = side;
        a.hovCand.reset();
        Q_EMIT s.changed();
    }
    return true;
}

void _OrbitAnimUi::_bbImmHold() {
    _OrbAnim& a = s.anim;
    if (a.bbOn && a.bbCtrl && a.bbCtrl->isAnimating()) {
        a.bbCtrl->stop();
        Q_EMIT s.changed();
    }
}

void _OrbitAnimUi::_bbImmRun() {
    // A replay that is on resumes and its pulse restarts; one that is off is toggled, except in
    // the mindmap mode.
    if (s.anim.bbOn) {
        _bbResume();
        s.anim.bbPulse->repeat();
        Q_EMIT s.changed();
    } else if (s.mode != _OrbMode::mindmap) {
        _bbToggle();
    }
}

void _OrbitAnimUi::_bbHooks() {
    // The hooks capture the state, not this: the helper is a temporary, while the closures live
    // inside the state they point to.
    _RsOrbitViewState* st = &s;
    s.anim.bbHover = [st](QPointF pos, QSizeF size, bool) { return _OrbitAnimUi{*st}._bbHoverAt(pos, size); };
    s.anim.immReplayHold = [st] { _OrbitAnimUi{*st}._bbImmHold(); };
    s.anim.immReplayRun = [st] { _OrbitAnimUi{*st}._bbImmRun(); };
}

_BbView::_BbView(_RsOrbitViewState& s, QWidget* parent) : QWidget(parent), _s(s) {
    setObjectName(QStringLiteral("bbView"));
    // Qt no longer clears the background, so each frame has to cover the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    _ptr = new _OrbPointer(s, this, false);
    _ptr->tapHook = [this](QPointF pos) { _OrbitAnimUi{_s}._bbTap(pos, cardRect ? cardRect() : QRectF()); };
    _ptr->exitHook = [this] { _OrbitAnimUi{_s}._bbLeave(); };
    _ptr->cursorHook = [this] { updateCursor(); };
    connect(&s, &_RsOrbitViewState::tick, this, [this] {
        if (isVisible()) update();
    });
}

_BbView::~_BbView() {
    // The pointer's hooks reach into this view: they go before the view's teardown sends its last
    // leave event.
    delete std::exchange(_ptr, nullptr);
}

void _BbView::build() {
    _is3d = _OrbitAnimUi{_s}._animView(size());
    _ptr->setIs3d(_is3d);
    _listen();
    updateCursor();
    update();
}

void _BbView::_listen() {
    _OrbAnim& a = _s.anim;
    // Either controller can still be null, so each build() tries again until both exist; the flag
    // then prevents doubled connections.
    if (_listening || !a.bbCtrl || !a.bbPulse) return;
    _listening = true;
    for (_BbCtrl* c : {a.bbCtrl, a.bbPulse})
        connect(c, &_BbCtrl::valueChanged, this, [this] {
            if (isVisible()) update();
        });
}

void _BbView::updateCursor() {
    if (_s.anim.bbHov >= 0)
        setCursor(Qt::PointingHandCursor);
    else if (_is3d)
        setCursor(Qt::OpenHandCursor);
    else
        unsetCursor();
}

void _BbView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double rot = _s.rotPhase;
    const double t = _s.anim.bbCtrl ? _s.anim.bbCtrl->value() : 0;
    // A spinning view makes four turns while rotPhase runs from 0 to 1, so 0.25 is one full turn.
    // A whole number of turns means that a phase wrapping from 1 to 0 causes no jump.
    const double yaw = _s.yaw + (_s.spin ? 8 * std::numbers::pi * rot : 0);
    _RsBigBangPainter painter(_s.anim, _s.params.pivotYear, !_is3d, _bbSprites(), _s.pan, _s.pitch, t,
                              2 * std::numbers::pi * rot, double(_bbClock()) / 1e6, yaw, _s.zoom, _s.pan3, _rf);
    // At one device pixel to a logical one the frame is painted on a kept opaque picture and then
    // copied: the links and dots are added straight into its pixels, and the copy is a blit.
    if (devicePixelRatioF() == 1.0 && !size().isEmpty()) {
        if (_frame.size() != size()) _frame = QImage(size(), QImage::Format_RGB32);
        {
            QPainter fp(&_frame);
            // A painter on an image does not inherit the widget's font and layout direction, so
            // both are handed over.
            fp.setFont(p.font());
            fp.setLayoutDirection(p.layoutDirection());
            painter.paint(fp, QSizeF(size()));
        }
        p.drawImage(QPoint(0, 0), _frame);
    } else {
        painter.paint(p, QSizeF(size()));
    }
    Q_EMIT framed();
}

} // namespace zelvora
