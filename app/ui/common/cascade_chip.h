#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace zelvora {

// A compact chip with a label and a close icon that removes it.
class CascadeChip : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kFontPx = 11;
    static constexpr int kCloseIconPx = 14;
    // 1.6 pixels at the close icon's size, in grid units.
    static constexpr qreal kCloseStroke = 1.6 * 24.0 / kCloseIconPx;

    CascadeChip(const QString& label, std::function<void()> onRemove, QWidget* parent = nullptr);

    QString label() const;
    QToolButton* closeButton() const { return _close; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* _label = nullptr;
    QToolButton* _close = nullptr;
    std::function<void()> _onRemove;
};

} // namespace zelvora
