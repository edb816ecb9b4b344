#pragma once

#include <QWidget>

namespace zelvora {

// Around the home: one key-state resynchronisation after the first frame, and one at each
// change of the application to the active or the inactive state.
class KeyboardStateRecoveryScope : public QWidget {
    Q_OBJECT
  public:
    explicit KeyboardStateRecoveryScope(QWidget* child, QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    bool _shown = false;
};

} // namespace zelvora
