#pragma once

#include <QWidget>
#include <functional>

namespace zelvora {

// Placed by a host of the life screens around them to give them its own back action.
class LifeBackScope : public QWidget {
    Q_OBJECT
  public:
    LifeBackScope(std::function<void()> onBack, QWidget* parent = nullptr);

    void back() const;
    // The nearest scope among the widget's ancestors, or null.
    static LifeBackScope* maybeOf(const QWidget* widget);

  private:
    std::function<void()> _onBack;
};

} // namespace zelvora
