#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <functional>

namespace zelvora {

// The small rounded label of the grade and kind bars: tinted in its colour when on, faint when
// off; a press runs its action.
class RsPill : public QAbstractButton {
    Q_OBJECT
  public:
    struct Fields {
        bool on = false;
        QColor color;
        QWidget* leading = nullptr;
        QString label;
        std::function<void()> onTap;
        int height = 22;
    };

    explicit RsPill(Fields fields, QWidget* parent = nullptr);

    bool on() const { return _on; }
    QColor color() const { return _color; }
    QString label() const { return text(); }
    void setOn(bool on);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QFont _labelFont() const;
    int _textLeft() const;

    bool _on;
    QColor _color;
    QPointer<QWidget> _leading;
    int _height;
};

} // namespace zelvora
