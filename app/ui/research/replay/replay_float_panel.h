#pragma once

#include <QCoro/QCoroTask>
#include <QFont>
#include <QLabel>
#include <QPointF>
#include <QPointer>
#include <QRgb>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>

class QToolButton;

namespace zelvora {

class _BbPan;

// The panels' text pieces, sizes already scaled: a font, a one-line label (ending in "…" when it
// does not fit and `elide`) or a wrapping one, and a round icon button of 28 px at scale k.
QFont _bbFont(double px, int weight);
QLabel* _bbLabel(QRgb c, double px, int weight, bool elide = false, bool wrap = false);
QToolButton* _bbIconBtn(const QString& glyph, const QString& tip, double px, double k);
// The panels' dark surface: #C70E1220 with a 1 px border #17FFFFFF.
void _bbPaintSurface(QWidget* w, double radius);
int _bbPx(double v, double k);
// Runs f on a later turn while the owner lives (after a tap whose button f may delete).
void _bbLater(QObject* owner, std::function<void()> f);
// Starts a saved layout's read when it was not read yet; when one was read and `stillUp` holds,
// `again` places the panel anew on a later turn.
void _bbReadOnce(bool loaded, QCoro::Task<bool> (*read)(), QObject* owner, std::function<bool()> stillUp,
                 std::function<void()> again);

// A tooltip that shows after the pointer has rested `ms` over the widget, on a timer of its own
// instead of the style's delay.
class _BbTip : public QObject {
    Q_OBJECT
  public:
    _BbTip(QWidget* target, const QString& text, int ms);
    QTimer* timer() { return &_timer; }
    QString text() const { return _text; }
    // The text of the tip a widget was given, empty for none.
    static QString of(const QWidget* w);

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    QWidget* _target;
    QString _text;
    QTimer _timer;
};
_BbTip* _bbTip(QWidget* target, const QString& text, int ms);

// The 28 × 28 resize grip: a drag handle with the resize cursor and its 900 ms tooltip.
_BbPan* _bbResizeGrip(std::function<void(QPointF)> move, std::function<void()> release,
                      std::function<void()> doubleTap, QWidget* parent = nullptr);

// A floating panel's frame: holds one content box (built at the panel's scale by its owner, so
// everything in it is drawn s times its size) at a width, limited in height when asked, with the
// panel's own resize grip on top at its lower right. The grip outlives any change of content, so
// a resize keeps its drag while the content is made again.
class _BbScaled : public QWidget {
    Q_OBJECT
  public:
    _BbScaled(std::function<void(QPointF)> move, std::function<void()> release, std::function<void()> doubleTap,
              QWidget* parent);
    // Takes the content (the old one is deleted later: a tap inside it may have led here).
    void setContent(QWidget* content);
    QWidget* content() const { return _content; }
    // Lays the content out at width w, no higher than maxH (≤ 0: its own height), the grip shown
    // or not; the frame takes the content's size.
    void fit(double w, double maxH, bool grip);
    _BbPan* grip() const { return _grip; }

  private:
    QPointer<QWidget> _content;
    _BbPan* _grip = nullptr;
};

} // namespace zelvora
