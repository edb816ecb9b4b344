#include "ui/research/orbit/orbit_speed.h"

#include "services/research/board/research_cards.h"
#include "services/settings/l10n_service.h"
#include "ui/research/orbit/bb_ctrl.h"
#include "ui/research/orbit/bb_float.h"
#include "ui/research/orbit/orbit_anim_ui.h"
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

const double _kSpdL2Min = std::log2(kSpdMin);
const double _kSpdL2Max = std::log2(kSpdMax);

double _spdL2(double v, double min, double max) {
    if (std::isnan(v)) v = 1;
    return std::log2(std::clamp(v, min, max));
}

double _spdOfL2(double x) {
    if (std::isnan(x) || std::abs(x) < 0.06) return 1;
    return std::exp2(x);
}

double _spdMul(double a, double f) {
    const double c = std::clamp(a * f, kSpdMin, kSpdMax);
    if (std::isnan(c)) return a;
    return std::abs(c - 1) < 0.01 ? 1 : c;
}

namespace {
// The exponent of y's two-significant-digit form after rounding (0.0999 rounds to 0.10: -1).
int spdExp2(double y) {
    const QString e = QString::number(y, 'e', 1);
    return e.mid(e.indexOf(u'e') + 1).toInt();
}

// y with two significant digits, trailing zeros kept ("0.50"); 4 decimals where the short form
// would need an exponent.
QString spdTwoDigits(double y) {
    if (y == 0) return QStringLiteral("0.0");
    const int ex = spdExp2(y);
    if (ex < -6) return QString::number(y, 'f', 4);
    return QString::number(y, 'f', std::max(0, 1 - ex));
}
} // namespace

QString _spdLabel(double x) {
    const double y = std::abs(x);
    if (!std::isfinite(y)) return QStringLiteral("×—");
    QString t;
    if (y >= 9.95)
        t = QString::number(y, 'f', 0);
    else if (y >= 0.995)
        t = QString::number(y, 'f', 1);
    else if (y >= 0.0995)
        t = QString::number(y, 'f', 2);
    else {
        t = spdTwoDigits(y);
        while (t.contains(u'.') && !t.endsWith(QStringLiteral(".0")) && t.endsWith(u'0')) t.chop(1);
    }
    return QStringLiteral("×") + t;
}

double _spdWheelF(const QWheelEvent& e) {
    // One notch (120 units upward) stands for 100 px of scrolling up.
    const double dy = -wheelDy(e) / 120.0 * 100.0;
    if (dy == 0 || !std::isfinite(dy)) return 1;
    return std::pow(1.1, std::clamp(-dy / 100.0, -2.0, 2.0));
}

namespace {
class SpdWheelFilter : public QObject {
  public:
    SpdWheelFilter(std::function<void(double)> f, QObject* parent) : QObject(parent), _f(std::move(f)) {}

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Wheel) return false;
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
    child->installEventFilter(new SpdWheelFilter(std::move(onFactor), child));
}

QString _spdPerEvText(double x) {
    const bool ko = l10n().uiLanguage() == u"ko";
    const bool minutes = x >= 90;
    const double v = minutes ? x / 60 : x;
    QString n;
    if (v >= 10)
        n = QString::number(v, 'f', 0);
    else if (v >= 1)
        n = QString::number(v, 'f', 1);
    else
        n = spdTwoDigits(v);
    if (ko) return QStringLiteral("사건당 약 ") + n + (minutes ? QStringLiteral("분") : QStringLiteral("초"));
    return l10n().tF(minutes ? QStringLiteral("≈{0} min per event") : QStringLiteral("≈{0} s per event"), {n});
}

std::optional<double> _bbSecPerEv(const _RsOrbitViewState& s) {
    const double sp = std::clamp(std::isnan(s.playSpeed) ? 1.0 : s.playSpeed, kSpdMin, kSpdMax);
    if (s.anim.bbOn) {
        // 5.58 s: the pour-out's share (0.31) of the replay's 18 s at ×1.
        const int after = s.anim.bbPostAll;
        if (after > 0) return 5.58 / sp / double(after);
        return std::nullopt;
    }
    const qsizetype n = s.seq.size();
    if (n > 1) return 45.0 / sp / double(n);
    return std::nullopt;
}

void _bbSpdSet(_RsOrbitViewState& s, double x) {
    if (std::isnan(x)) return;
    const double v = std::clamp(x, kSpdMin, kSpdMax);
    if (v == s.playSpeed) return;
    s.playSpeed = v;
    Q_EMIT s.changed();
    _OrbitAnimUi{s}._bbSpeedChanged();
}

void _OrbitAnimUi::_bbSpeedChanged() {
    _BbCtrl* c = s.anim.bbCtrl;
    if (!c) return;
    // A replay under way keeps its place and runs the rest at the new pace.
    const bool running = c->isAnimating();
    c->setDuration(_bbDur());
    if (running) c->forward(c->value());
}

void _bbSpdMul(_RsOrbitViewState& s, double f) { _bbSpdSet(s, _spdMul(s.playSpeed, f)); }

QToolButton* _bbRoundBtn(const QString& glyph, std::function<void()> onTap, const QString& tip, int iconPx, int d,
                         QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QStringLiteral("bbRoundBtn"));
    b->setText(glyph);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedSize(d, d);
    b->setStyleSheet(QStringLiteral("QToolButton { background: #3A404C; border: 1px solid rgba(255,255,255,23);"
                                    " border-radius: %1px; color: #9AA3B2; font-size: %2px; padding: 0; margin: 0; }"
                                    " QToolButton:hover { background: #454B57; }")
                         .arg(d / 2)
                         .arg(iconPx));
    QObject::connect(b, &QToolButton::clicked, b, [f = std::move(onTap)] {
        if (f) f();
    });
    return b;
}

_SpdStepBtn::_SpdStepBtn(const QString& glyph, QColor tint, const QString& tip, std::function<void()> onStep,
                         QWidget* parent, double k)
    : QWidget(parent), _glyph(glyph), _tint(tint), _onStep(std::move(onStep)), _k(k > 0 ? k : 1.0) {
    setObjectName(QStringLiteral("spdStepBtn"));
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
    _hold.stop();
    _repeat.stop();
    _pressed = true;
    update();
    // The step may rebuild whatever holds this button: it stays alive through its own call.
    QPointer<_SpdStepBtn> alive(this);
    if (_onStep) _onStep();
    if (alive) _hold.start();
}

void _SpdStepBtn::mouseReleaseEvent(QMouseEvent*) { _release(); }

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
    l->addWidget(new _SpdStepBtn(QStringLiteral("−"), c,
                                 rsKE(QStringLiteral("느리게 (×0.8 · 꾹 누르면 계속)"),
                                      QStringLiteral("Slower (×0.8 · hold to repeat)")),
                                 [&s] { _bbSpdMul(s, 0.8); }, nullptr, k));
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
