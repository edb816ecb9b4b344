/*
 * Builds the small widgets that show and change the playback speed: round glyph buttons, a step
 * button that repeats while held, a tappable speed label and a seconds-per-event line. The speed
 * itself lives in the view state: steps and taps go through _bbSpdMul and _bbSpdSet, and the wheel
 * filter hands its factor to whatever callback it was given. Texts are worked out once, when a
 * widget is made, so a new speed shows only after the widgets are built again. The callbacks made
 * in _spdFine keep a reference to the state, which must therefore outlive the row.
 */
#include "ui/research/orbit/orbit_speed.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/replay/replay_controller.h"
#include "ui/research/replay/replay_float_panel.h"
#include "ui/research/replay/orbit_anim_ui.h"
#include "ui/research/orbit/orbit_state.h"
#include "ui/shell/keyboard_state_recovery.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace zelvora {

namespace {
class SpdWheelFilter : public QObject {
  public:
    SpdWheelFilter(std::function<void(double)> f, QObject* parent) : QObject(parent), _f(std::move(f)) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
        // A factor of exactly 1 means the signal carried no vertical movement: the callback is
        // skipped, but the event is still consumed.
        const double k = _spdWheelF(*static_cast<QWheelEvent*>(e));
        if (k != 1 && _f) _f(k);
        // The first handler takes the signal: nothing under the slider scrolls with it.
        e->accept();
        return true;
    }

  private:
    std::function<void(double)> _f;
};
} // namespace

void _spdWheel(QWidget* child, std::function<void(double)> onFactor) {
    if (!child) return;
    // The child owns the filter, so both go together. Qt asks the newest filter first and this one
    // returns true for wheel events, so after a second call on the same child only the later
    // callback hears the wheel.
    child->installEventFilter(new SpdWheelFilter(std::move(onFactor), child));
}

QToolButton* _bbRoundBtn(const QString& glyph, std::function<void()> onTap, const QString& tip, int iconPx, int d,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("bbRoundBtn"));
    b->setText(glyph);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(d, d);
    // Half the side as the radius makes the square a circle: 13 px for a 26 px button.
    b->setStyleSheet(QStringLiteral("QToolButton { background: #3A404C; border: 1px solid rgba(255,255,255,23);"
                                    " border-radius: %1px; color: #9AA3B2; font-size: %2px; padding: 0; margin: 0; }"
                                    " QToolButton:hover { background: #454B57; }")
                         .arg(d / 2)
                         .arg(iconPx));
    // An empty onTap is allowed and makes the tap do nothing.
    QObject::connect(b, &QToolButton::clicked, b, [f = std::move(onTap)] {
        if (f) f();
    });
    return b;
}

// A scale that is zero, negative or not a number fails the k > 0 test and falls back to 1.
_SpdStepBtn::_SpdStepBtn(const QString& glyph, QColor tint, const QString& tip, std::function<void()> onStep,
                         QWidget* parent, double k)
    : QWidget(parent), _glyph(glyph), _tint(tint), _onStep(std::move(onStep)), _k(k > 0 ? k : 1.0) {
    setObjectName(QStringLiteral("spdStepBtn"));
    // Rounded to whole pixels and never below 1: a scale of 1.25 gives 22.5, so 23 px.
    const int side = std::max(1, int(std::lround(18 * _k)));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    _bbTip(this, tip, 900);
    // Precise: a coarse timer may fire a few per cent early, and the steps keep their pace.
    _hold.setTimerType(Qt::PreciseTimer);
    _repeat.setTimerType(Qt::PreciseTimer);
    _hold.setSingleShot(true);
    _hold.setInterval(400);
    _repeat.setInterval(90);
    // The end of the hold only starts the repeat timer and takes no step, so the first repeated
    // step comes at 400 + 90 = 490 ms.
    connect(&_hold, &QTimer::timeout, this, [this] { _repeat.start(); });
    connect(&_repeat, &QTimer::timeout, this, [this] {
        if (_onStep) _onStep();
    });
}

void _SpdStepBtn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = _tint;
    fill.setAlphaF(_pressed ? 0.28f : 0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 5 * _k, 5 * _k);
    QFont f = font();
    f.setPixelSize(std::max(1, int(std::lround(13 * _k))));
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(_tint);
    p.drawText(rect(), Qt::AlignCenter, _glyph);
}

void _SpdStepBtn::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Both timers stop first, so a press that arrives without a release before it cannot leave an
    // older repeat running.
    _hold.stop();
    _repeat.stop();
    _pressed = true;
    update();
    // The step may rebuild whatever holds this button: it stays alive through its own call.
    QPointer<_SpdStepBtn> alive(this);
    if (_onStep) _onStep();
    // If the step deleted the button, its timers went with it and no member may be touched any
    // more.
    if (alive) _hold.start();
}

void _SpdStepBtn::mouseReleaseEvent(QMouseEvent*) { _release(); }

// Stops both timers because the release may fall in the first wait or among the repeats; it
// repaints only if the button was drawn as pressed.
void _SpdStepBtn::_release() {
    _hold.stop();
    _repeat.stop();
    if (_pressed) {
        _pressed = false;
        update();
    }
}

QToolButton* _spdTapLabel(QColor c, std::function<void()> onTap, double value, double fontPx, int width, int weight,
                          QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("spdTapLabel"));
    b->setText(_spdLabel(value));
    _bbTip(b, rsKE(QStringLiteral("누르면 ×1"), QStringLiteral("Tap for ×1")), 900);
    b->setFixedSize(width, 26);
    b->setCursor(Qt::PointingHandCursor);
    // HexArgb writes the colour as #AARRGGBB, so a translucent tint keeps its alpha in the style
    // sheet.
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: %2px; font-weight: %3; border: none;"
                                    " background: transparent; border-radius: 8px; }"
                                    " QToolButton:hover { background: rgba(127,127,127,30); }")
                         .arg(c.name(QColor::HexArgb))
                         // Style sheets take whole pixels only: "11.5px" would be dropped.
                         .arg(std::max(1, int(std::lround(fontPx))))
                         .arg(weight));
    QObject::connect(b, &QToolButton::clicked, b, [f = std::move(onTap)] {
        if (f) f();
    });
    return b;
}

QWidget* _spdFine(_RsOrbitViewState& s, QColor c, int weight, QWidget* parent, double k) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("spdFine"));
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // 0.8 and 1.25 are reciprocals, so one step each way returns to the starting speed unless a
    // bound cut one short: 12 stays 12 on a faster step, and the next slower one gives 9.6.
    l->addWidget(new _SpdStepBtn(QStringLiteral("−"), c,
                                 rsKE(QStringLiteral("느리게 (×0.8 · 꾹 누르면 계속)"),
                                      QStringLiteral("Slower (×0.8 · hold to repeat)")),
                                 [&s] { _bbSpdMul(s, 0.8); }, nullptr, k));
    // The three children are made without a parent; adding them to the layout makes the row their
    // owner.
    l->addWidget(_spdTapLabel(c, [&s] { _bbSpdSet(s, 1); }, s.playSpeed, 11.5 * k, int(std::lround(52 * k)), weight));
    l->addWidget(new _SpdStepBtn(QStringLiteral("+"), c,
                                 rsKE(QStringLiteral("빠르게 (×1.25 · 꾹 누르면 계속)"),
                                      QStringLiteral("Faster (×1.25 · hold to repeat)")),
                                 [&s] { _bbSpdMul(s, 1.25); }, nullptr, k));
    return row;
}

QWidget* _spdPerEv(const _RsOrbitViewState& s, QColor c, double fontPx, QWidget* parent) {
    const auto sec = _bbSecPerEv(s);
    if (!sec) {
        // With no figure to show, the caller still gets a widget under the same object name,
        // taking no room, so it can be placed without a null check.
        auto* empty = new QWidget(parent);
        empty->setObjectName(QStringLiteral("spdPerEv"));
        empty->setFixedSize(0, 0);
        return empty;
    }
    auto* label = new QLabel(_spdPerEvText(*sec), parent);
    label->setObjectName(QStringLiteral("spdPerEv"));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: 600;")
                             .arg(c.name(QColor::HexArgb))
                             .arg(fontPx));
    return label;
}

} // namespace zelvora
