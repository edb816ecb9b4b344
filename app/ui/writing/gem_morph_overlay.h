#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>
#include <vector>

namespace zelvora {

// One character of the animation: where it stands, where its gem starts, and how it moves.
struct MorphChar {
    QString ch;
    double x = 0, y = 0;
    double startX = 0, startY = 0;
    double delay = 0;
    bool gem = false;
    double gemSize = 11;
    double spin = 0;
};

// The type-in animation: small diamonds fly from a ring around their origin to the places of the
// characters, which fade in as their gems fade out. It covers the whole window, lets every pointer
// event through and removes itself when it has run.
class GemMorphOverlay : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxChars = 220;
    static constexpr int kMaxGems = 90;

    struct Params {
        QPointF target; // global point where the first line starts
        double maxWidth = 400;
        QString text;
        std::optional<QPointF> from; // global
        QSizeF areaSize;
        QColor color;
        int durationMs = 1400;
    };

    // The first 220 UTF-16 units of a text.
    static QString cut(const QString& text) { return text.left(kMaxChars); }
    // Length of the animation for a cut text of `length` units.
    static int durationFor(int length);
    // The ease-in cubic of the motion.
    static QEasingCurve easeIn();
    // Lays out the characters; `from` is relative to the target. The same text always scatters
    // the same way.
    static std::vector<MorphChar> layout(const QString& text, double fontSize, double lineHeight, double maxWidth,
                                         std::optional<QPointF> from, QSizeF areaSize);

    GemMorphOverlay(QWidget* window, Params params);

    const std::vector<MorphChar>& chars() const { return _chars; }
    QVariantAnimation& controller() { return _ctrl; }
    // Draws the frame at animation value `v` into `p`, whose origin is the overlay's.
    void paintFrame(QPainter& p, double v) const;

  Q_SIGNALS:
    void done();

  protected:
    void paintEvent(QPaintEvent* e) override;

  private:
    Params _params;
    QFont _font;
    std::vector<MorphChar> _chars;
    QVariantAnimation _ctrl;
    QEasingCurve _curve;
};

} // namespace zelvora
