#pragma once

#include <QImage>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

namespace zelvora {

class DropPicker;

// Builds the picker's content; called again by DropPicker::rebuild.
using DropPickerBuilder = std::function<QWidget*(DropPicker* picker)>;

// Where the panel goes in an overlay of the given size, from the anchor point and the wanted size.
QRect dropPickerGeometry(const QSize& overlay, const QPoint& anchorPoint, const QSize& wanted);
// 4 pixels below the anchor's bottom-left corner when it is on screen, else (16, 96) of the
// calling context when that is on screen, else (16, 96); in the overlay's coordinates.
QPoint dropPickerAnchorPoint(QWidget* context, QWidget* anchor, QWidget* overlay);

// A panel anchored under a control, above a transparent barrier over the whole window. A press on
// the barrier closes it with no value; the content closes it with one through close().
class DropPicker : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFadeMs = 120;
    static constexpr int kRadius = 12;

    DropPicker(QWidget* overlay, QPoint anchorPoint, QSize wanted, DropPickerBuilder builder);

    QWidget* panel() const { return _panel; }
    QWidget* content() const { return _content; }
    void close(const QVariant& value);
    void dismiss();
    void rebuild();

  Q_SIGNALS:
    // Once: the content's value, or none when dismissed.
    void closed(std::optional<QVariant> value);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _place();
    void _finish(std::optional<QVariant> value);

    QPoint _anchorPoint;
    QSize _wanted;
    DropPickerBuilder _builder;
    QWidget* _panel = nullptr;
    QPointer<QWidget> _content;
    bool _done = false;
    QImage _shadow;
    QSize _shadowFor;
};

// Opens the picker over the context's window. The anchor may be null; the callers ask for 440 by
// 380, 460 by 380 or 600 by 680. The picker deletes itself after closed().
DropPicker* showDropPicker(QWidget* context, QWidget* anchor, DropPickerBuilder builder, QSize wanted);

} // namespace zelvora
