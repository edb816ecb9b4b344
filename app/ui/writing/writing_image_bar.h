#pragma once

#include <QFrame>
#include <functional>

class QToolButton;

namespace zelvora {

// The bar above a selected image of a writing: alignment, moving a line up or down, size steps
// and fitting to the line.
class WritingImageBar : public QFrame {
    Q_OBJECT
  public:
    enum class Action { alignLeft, alignCenter, alignRight, up, down, smaller, larger, fit };

    explicit WritingImageBar(QWidget* parent = nullptr);
    std::function<void(Action)> onAction;
    // Marks the button of the current alignment.
    void setAlign(const QString& align);
    QToolButton* button(Action action) const;

  private:
    QList<QPair<Action, QToolButton*>> _buttons;
};

} // namespace zelvora
