/*
 * Plays a one-shot animation in which the characters of a text appear out of flying diamonds. The
 * constructor lays the text out once, in coordinates relative to the target point, and starts a
 * value animation from 0 to 1. Each new value asks for a repaint, and paintFrame derives the
 * picture from that value and the stored characters alone, so a frame never depends on the one
 * before it. At the end the widget hides, emits done and schedules its own deletion.
 */
#include "ui/writing/gem_morph_overlay.h"

#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QStringView>
#include <cmath>

namespace zelvora {

namespace {
constexpr double kFontSize = 15;
constexpr double kLineHeight = 1.7;
const QColor kTextColour(0x21, 0x21, 0x21);
} // namespace

int GemMorphOverlay::durationFor(int length) {
    // 42 units or fewer get the minimum of 1400 ms, 43 give 1401, and a full cut of 220 gives
    // 2640.
    return std::clamp(7 * length + 1100, 1400, 3400);
}

QEasingCurve GemMorphOverlay::easeIn() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.55, 0.055), QPointF(0.675, 0.19), QPointF(1, 1));
    return curve;
}

std::vector<MorphChar> GemMorphOverlay::layout(const QString& text, double fs, double lineHeight, double maxWidth,
                                               std::optional<QPointF> from, QSizeF area) {
    if (fs <= 0) fs = kFontSize;
    if (lineHeight <= 0) lineHeight = kLineHeight;
    const double advanceLine = fs * lineHeight;
    const QPointF origin = from ? *from : QPointF(area.width() * 0.5 - 28, area.height() * 0.7);
    // The fixed seed and the same five draws per character, in the same order, make the scatter
    // repeatable. Spaces and characters past the gem limit draw too, so adding or reordering a
    // draw moves the gems.
    QRandomGenerator rng(11);
    std::vector<MorphChar> out;
    int gems = 0;
    double y = 0;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        double x = 0;
        for (qsizetype i = 0; i < line.size();) {
            // A valid surrogate pair becomes one character of two units; a lone surrogate passes
            // as a single unit.
            const char32_t cp = line.at(i).isHighSurrogate() && i + 1 < line.size() && line.at(i + 1).isLowSurrogate()
                                    ? QChar::surrogateToUcs4(line.at(i), line.at(i + 1))
                                    : line.at(i).unicode();
            const qsizetype units = cp > 0xFFFF ? 2 : 1;
            MorphChar c;
            c.ch = line.mid(i, units);
            i += units;
            // Widths are estimated, not measured: at 15 px a narrow character takes 9.3 and one
            // above U+2000 takes 15.81. A width of 400 holds 43 narrow ones (399.9), and the 44th
            // wraps.
            const double advance = 0.62 * fs * (cp > 8192 ? 1.7 : 1.0);
            if (x + advance > maxWidth) {
                x = 0;
                y += advanceLine;
            }
            c.gem = !c.ch.trimmed().isEmpty() && gems < kMaxGems;
            if (c.gem) ++gems;
            const double angle = rng.generateDouble() * 2 * M_PI;
            const double radius = rng.generateDouble() * 220 + 40;
            c.delay = rng.generateDouble() * 0.5;
            c.gemSize = rng.generateDouble() * 8 + 11;
            c.spin = (rng.generateDouble() - 0.5) * 10;
            c.startX = origin.x() + std::cos(angle) * radius;
            c.startY = origin.y() + std::sin(angle) * radius;
            c.x = x;
            c.y = y;
            out.push_back(std::move(c));
            x += advance;
        }
        y += advanceLine;
    }
    return out;
}

GemMorphOverlay::GemMorphOverlay(QWidget* window, Params params)
    : QWidget(window), _params(std::move(params)), _curve(easeIn()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(window->rect());
    _font.setPixelSize(int(kFontSize));
    _font.setWeight(QFont::Medium);
    std::optional<QPointF> fromRel;
    // The layout is relative to the target, so the global start point is too; paintFrame adds the
    // target back.
    if (_params.from) fromRel = *_params.from - _params.target;
    _chars = layout(_params.text, kFontSize, kLineHeight, _params.maxWidth, fromRel, _params.areaSize);
    _ctrl.setStartValue(0.0);
    _ctrl.setEndValue(1.0);
    _ctrl.setDuration(_params.durationMs);
    connect(&_ctrl, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // This runs inside a signal of the member _ctrl, so deletion has to wait for the event loop;
    // receivers of done still find a live overlay.
    connect(&_ctrl, &QVariantAnimation::finished, this, [this] {
        hide();
        emit done();
        deleteLater();
    });
    raise();
    show();
    _ctrl.start();
}

void GemMorphOverlay::paintFrame(QPainter& p, double v) const {
    // The rounded point is mapped and the fraction lost in rounding is added back, which keeps
    // subpixel placement.
    const QPointF target = mapFromGlobal(_params.target.toPoint()) + (_params.target - _params.target.toPoint());
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(_font);
    const QFontMetricsF metrics(_font);
    for (const MorphChar& c : _chars) {
        // Each character runs in the time left after its delay, and all finish together at v = 1:
        // with delay 0.4, v = 0.7 gives 0.3 / 0.6 = 0.5.
        const double t = std::clamp((v - c.delay) / std::clamp(1 - c.delay, 0.001, 1.0), 0.0, 1.0);
        if (t <= 0) continue;
        const double e = _curve.valueForProgress(t);
        if (c.gem) {
            // The gem stays opaque for the first half and then fades; at t = 0.775 it stands at
            // 0.45 and the character at 0.5.
            const double opacity = std::clamp(1 - (t - 0.5) / 0.5, 0.0, 1.0);
            if (opacity > 0.02) {
                const QPointF start(c.startX, c.startY);
                const QPointF at = target + start + (QPointF(c.x, c.y) - start) * e;
                const double h = c.gemSize / 2;
                p.save();
                p.setOpacity(opacity);
                p.translate(at + QPointF(h, h));
                // The spin is held in radians, from -5 to 5, while QPainter turns in degrees.
                p.rotate(c.spin * e * 180 / M_PI);
                QPainterPath diamond;
                diamond.moveTo(0, -h);
                diamond.lineTo(h * 0.8, 0);
                diamond.lineTo(0, h);
                diamond.lineTo(-h * 0.8, 0);
                diamond.closeSubpath();
                p.fillPath(diamond, _params.color);
                p.restore();
            }
        }
        const double opacity = std::clamp((t - 0.55) / 0.45, 0.0, 1.0);
        if (opacity > 0.02) {
            p.setOpacity(opacity);
            p.setPen(kTextColour);
            // c.y is the top of the line, but drawText expects the baseline, hence the ascent.
            p.drawText(target + QPointF(c.x, c.y + metrics.ascent()), c.ch);
            p.setOpacity(1);
        }
    }
}

void GemMorphOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, _ctrl.currentValue().toDouble());
}

} // namespace zelvora
